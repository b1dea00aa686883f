#pragma once
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/audio/AudioBackend.h"

namespace engine {

// Sound through OpenAL Soft: one device and context for the run, each clip uploaded once into a
// cached buffer, and a fixed pool of sources shared by every voice, taken over by priority when all
// are busy. A voice that ends gives its source back at the next Update.
class OpenALAudioBackend final : public AudioBackend {
public:
    static constexpr int kDefaultSourceCount = 32;

    // Null (with the reason logged at information level) when no device or context can be opened.
    static std::unique_ptr<OpenALAudioBackend> Open(int sourceCount = kDefaultSourceCount);
    ~OpenALAudioBackend() override;

    const char* Name() const override { return "openal"; }
    bool Start(VoiceId id, const VoiceRequest& request) override;
    void Stop(VoiceId id) override;
    void SetPaused(VoiceId id, bool paused) override;
    void SetVolume(VoiceId id, float volume) override;
    void SetPitch(VoiceId id, float pitch) override;
    void SetLoop(VoiceId id, bool loop) override;
    void SetTime(VoiceId id, float seconds) override;
    bool IsActive(VoiceId id) override;
    float Time(VoiceId id) override;
    void SetMasterVolume(float volume) override;
    void SetListenerPaused(bool paused) override;
    void Update(float unscaledDeltaTime, int frame) override;
    void ReleaseClip(uint64_t clipId) override;
    std::vector<VoiceInfo> Voices() override;

    int sourceCount() const { return static_cast<int>(sources_.size()); }
    int freeSourceCount() const { return static_cast<int>(free_.size()); }
    int cachedBufferCount() const { return static_cast<int>(buffers_.size()); }

private:
    struct Voice {
        VoiceId id;
        unsigned source;
        VoiceRequest request;
        bool paused = false;
        uint64_t startOrder = 0;
    };
    OpenALAudioBackend() = default;
    Voice* Find(VoiceId id);
    unsigned BufferFor(const AudioClip& clip);
    void ApplyGain(const Voice& v);
    void Resume(const Voice& v);
    // Stops the voice and returns its source to the pool; the clip reference is handed back so the
    // caller drops it once the voice list is consistent again.
    std::shared_ptr<const AudioClip> Release(size_t index);

    void* device_ = nullptr;
    void* context_ = nullptr;
    std::vector<unsigned> sources_;
    std::vector<unsigned> free_;
    std::vector<Voice> voices_;
    std::unordered_map<uint64_t, unsigned> buffers_;
    float master_ = 1;
    bool listenerPaused_ = false;
    uint64_t nextOrder_ = 0;
};

} // namespace engine
