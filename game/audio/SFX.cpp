/*
 * Looks a sound up by name and starts it either on a shared source, added on first need, or on a
 * new source of its own. The static Play forwards to the live player, which Awake registers and
 * OnDestroy clears; a second player stays inert. Both playing routes go through Find, so an
 * unknown name or an item without a clip logs a warning and makes no sound.
 */
#include "game/audio/SFX.h"

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"

engine::Ref<SFX> SFX::instance;

namespace {
// A non-looping source outlives its clip by this much, so the tail is never cut.
constexpr float kSourceLinger = 0.1f;
} // namespace

const SFXListItem& SFXList::Get(const std::string& name) const {
    // Static so that the returned reference outlives the call. Its empty clip is what makes Find
    // report the name as missing.
    static const SFXListItem none;
    for (const SFXListItem& item : sfxList)
        if (item.name == name) return item;
    return none;
}

void SFXList::PrintNames() const {
    std::string text = "Songs list log";
    for (const SFXListItem& item : sfxList) {
        text += "\n" + item.name + " (";
        text += item.clip ? item.clip->name() + ".wav" : std::string("no audio file assigned");
        text += ")";
    }
    engine::Log::Info(text);
}

void SFX::Awake() {
    // A player already marked destroyed does not count as live, so its successor can take over.
    if (SFX* live = instance.Get(); live && !live->IsDestroyed()) {
        engine::Log::Warning("Multiple SFX instances in the scene", this);
        inert_ = true;
        return;
    }
    instance = this;
}

void SFX::OnDestroy() {
    // An inert duplicate must not clear the live player's registration when it goes.
    if (instance.Get() == this) instance = nullptr;
}

void SFX::Play(const std::string& name, bool useDefaultSource, float pitch) {
    SFX* live = instance.Get();
    if (!live || live->IsDestroyed()) {
        engine::Log::Warning("No SFX instance in the scene");
        return;
    }
    live->PlaySFX(name, useDefaultSource, pitch);
}

const SFXListItem* SFX::Find(const std::string& name) {
    // While the function yields null it is asked again on the next lookup; once a list is held, it
    // is kept.
    if (!sfxList && sfxListSource) sfxList = sfxListSource();
    const SFXListItem* item = sfxList ? &sfxList->Get(name) : nullptr;
    if (!item || !item->clip) {
        engine::Log::Warning("Clip " + name + " not found", this);
        return nullptr;
    }
    return item;
}

void SFX::PlaySFX(const std::string& name, bool useDefaultSource, float pitch) {
    if (inert_) return;
    const SFXListItem* item = Find(name);
    if (!item) return;
    ++played_[name];
    if (!defaultSource) {
        auto* source = gameObject()->AddComponent<engine::AudioSource>();
        source->volume(1);
        source->pitch(1);
        source->loop(false);
        source->playOnAwake = false;
        defaultSource = source;
    }
    // Volume is passed with each one-shot but pitch belongs to the source, so an item with a pitch
    // other than 1 leaves the shared source even when the caller asked for it.
    if (item->settings.pitch == 1 && useDefaultSource) {
        defaultSource->PlayOneShot(item->clip, item->settings.volume);
        return;
    }
    PlayOnOwnSource(*item, pitch);
}

engine::Ref<engine::AudioSource> SFX::PlayAndAddAudioSource(const std::string& name) {
    if (inert_) return nullptr;
    const SFXListItem* item = Find(name);
    if (!item) return nullptr;
    // A negative pitch means no override, so the item's own pitch stands.
    return PlayOnOwnSource(*item, -1);
}

engine::AudioSource* SFX::PlayOnOwnSource(const SFXListItem& item, float pitch) {
    auto* source = gameObject()->AddComponent<engine::AudioSource>();
    source->volume(item.settings.volume);
    source->pitch(item.settings.pitch);
    source->loop(item.settings.loop);
    source->playOnAwake = item.settings.playOnAwake;
    source->clip = item.clip;
    source->priority(0);
    if (pitch >= 0) source->pitch(pitch);
    source->Play();
    // A looping sound has no end to time, so its source gets no scheduled removal.
    if (!item.settings.loop) engine::Destroy(source, item.clip->length() + kSourceLinger);
    return source;
}

void SFXPlayerHelper::Play(const std::string& sfxName) { SFX::Play(sfxName, true); }

void SFXPlayerHelperToggle::Play(bool isOn) { SFX::Play(isOn ? on : off, true); }
