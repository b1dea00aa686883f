#pragma once
#include <vector>

#include "engine/audio/AudioBackend.h"

namespace engine {

// Plays nothing, but keeps every voice's play head moving with the frame clock (clip length over
// pitch), with the same voice limit and stealing as a device, so the game behaves the same silently.
class NullAudioBackend final : public AudioBackend {
public:
    explicit NullAudioBackend(int voiceLimit = 32) : voiceLimit_(voiceLimit > 0 ? voiceLimit : 1) {}
    const char* Name() const override { return "null"; }

    bool Start(VoiceId id, const VoiceRequest& request) override;
    void Stop(VoiceId id) override;
    void SetPaused(VoiceId id, bool paused) override;
    void SetVolume(VoiceId id, float volume) override;
    void SetPitch(VoiceId id, float pitch) override;
    void SetLoop(VoiceId id, bool loop) override;
    void SetTime(VoiceId id, float seconds) override;
    bool IsActive(VoiceId id) override { return Find(id) != nullptr; }
    float Time(VoiceId id) override;
    void SetMasterVolume(float volume) override { master_ = volume; }
    void SetListenerPaused(bool paused) override { listenerPaused_ = paused; }
    void Update(float unscaledDeltaTime, int frame) override;
    std::vector<VoiceInfo> Voices() override;

private:
    struct Voice {
        VoiceId id;
        VoiceRequest request;
        bool paused = false;
        double time = 0;
        int startFrame = 0;
        uint64_t startOrder = 0;
    };
    Voice* Find(VoiceId id);

    std::vector<Voice> voices_;
    int voiceLimit_;
    float master_ = 1;
    bool listenerPaused_ = false;
    uint64_t nextOrder_ = 0;
};

} // namespace engine
