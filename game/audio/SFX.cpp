#include "game/audio/SFX.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/log/Log.h"

SFX* SFX::instance = nullptr;

void SFX::Awake() {
    if (instance && !instance->IsDestroyed()) {
        engine::Log::Warning("Multiple SFX instances in the scene", this);
        return;
    }
    instance = this;
}

void SFX::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void SFX::Play(const std::string& name, bool useDefaultSource, float pitch) {
    if (!instance) {
        engine::Log::Warning("No SFX instance in the scene");
        return;
    }
    instance->PlaySFX(name, useDefaultSource, pitch);
}

void SFX::PlaySFX(const std::string& name, bool /*useDefaultSource*/, float /*pitch*/) {
    auto it = clips.find(name);
    if (it == clips.end() || !it->second) {
        engine::Log::Warning("Clip " + name + " not found", this);
        return;
    }
    // Until the sound list brings per-sound settings, every clip is a one-shot on the shared source.
    auto* source = gameObject()->GetComponent<engine::AudioSource>();
    if (!source) source = gameObject()->AddComponent<engine::AudioSource>();
    source->PlayOneShot(it->second);
}
