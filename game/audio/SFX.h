#pragma once
// Every sound of the game is a short clip played by name through the one sound player of the
// scene. The sound list maps names to clips with their own playback settings; plain sounds share
// one source and may overlap, anything with its own pitch or a loop gets a source of its own.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"

struct AudioSourceSettings {
    float volume = 1;
    float pitch = 1;
    bool loop = false;
    bool playOnAwake = false;
};

struct SFXListItem {
    std::string name;
    std::shared_ptr<engine::AudioClip> clip; // may be empty
    AudioSourceSettings settings;
};

// A read-only asset once built (see SoundList.h for the shipped one).
class SFXList {
public:
    std::vector<SFXListItem> sfxList;

    // The first item of that name; an item with no name and no clip when there is none.
    const SFXListItem& Get(const std::string& name) const;
    // Logs every name with its clip, in one message, for checking the list on a device.
    void PrintNames() const;
};

class SFX : public engine::Component {
public:
    // The live player, or null.
    static engine::Ref<SFX> instance;

    // Null until the scene gives it one: then every sound warns as missing.
    std::shared_ptr<const SFXList> sfxList;
    // Where the list is read from on first need, for a scene that leaves it for later.
    std::shared_ptr<const SFXList> (*sfxListSource)() = nullptr;
    engine::Ref<engine::AudioSource> defaultSource;

    // pitch < 0: the list item's pitch. Only sounds on a source of their own take the override.
    static void Play(const std::string& name, bool useDefaultSource = true, float pitch = -1);
    void PlaySFX(const std::string& name, bool useDefaultSource = true, float pitch = -1);
    // A sound on a new source of its own, returned so the caller can stop it (a looping tick);
    // null when the name is unknown.
    engine::Ref<engine::AudioSource> PlayAndAddAudioSource(const std::string& name);

    // How often each sound has started on this player, for the observable state.
    const std::map<std::string, int>& PlayedCounts() const { return played_; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    // Null when the name is not playable; the warning is logged then.
    const SFXListItem* Find(const std::string& name);
    engine::AudioSource* PlayOnOwnSource(const SFXListItem& item, float pitch);
    bool inert_ = false;
    std::map<std::string, int> played_;
};

// Plays a sound named by the caller on the shared source; bound to an interface event.
class SFXPlayerHelper : public engine::Component {
public:
    void Play(const std::string& sfxName);
};

// Plays `on` or `off` by a switch's new state; bound to the switch's value change.
class SFXPlayerHelperToggle : public engine::Component {
public:
    std::string on;
    std::string off;
    void Play(bool isOn);
};
