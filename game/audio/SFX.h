#pragma once
// Sounds played by name through the one sound player of the scene. This is the minimal player: it
// knows its clips by name and warns about the missing ones; the full sound list comes later.
#include <map>
#include <memory>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"

class SFX : public engine::Component {
public:
    // The live player, or null.
    static SFX* instance;

    std::map<std::string, std::shared_ptr<engine::AudioClip>> clips;

    // pitch < 0 leaves the clip's own pitch.
    static void Play(const std::string& name, bool useDefaultSource = true, float pitch = -1);
    void PlaySFX(const std::string& name, bool useDefaultSource = true, float pitch = -1);

protected:
    void Awake() override;
    void OnDestroy() override;
};
