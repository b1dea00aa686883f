#pragma once
// What the sources ask of whatever makes the sound: a device (OpenAL) or nothing (NullAudioBackend).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace engine {

// Names one playing instance of a clip. Ids are never reused in a process, so a stale id simply
// reads as finished, even across backends.
using VoiceId = uint64_t;

struct VoiceRequest {
    std::shared_ptr<const AudioClip> clip;
    float volume = 1;   // the source's volume times any one-shot scale, 0 when muted; master applies on top
    float pitch = 1;    // playback speed factor
    bool loop = false;
    int priority = 128; // 0 most important .. 256 least
};

// A backend's view of one voice, for diagnostics and tests.
struct VoiceInfo {
    VoiceId id = 0;
    std::string clipName;
    float gain = 0; // what reaches the output: volume * master
    float pitch = 1;
    bool loop = false;
    int priority = 128;
    bool paused = false; // paused by its source (the listener pause is separate)
    float time = 0;
};

// The gain a voice plays at.
inline float EffectiveGain(float volume, float masterVolume) { return volume * masterVolume; }

// Which voice a new sound of `priority` takes over when every voice is busy: the least important
// one, the oldest among equals, and only if it is no more important than the newcomer. -1 refuses.
struct StealCandidate {
    int priority;
    uint64_t startOrder;
};
int ChooseVoiceToSteal(const std::vector<StealCandidate>& busy, int priority);

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual const char* Name() const = 0;

    // False when the sound cannot play (every voice busy with more important sounds, a device fault).
    virtual bool Start(VoiceId id, const VoiceRequest& request) = 0;
    virtual void Stop(VoiceId id) = 0;
    virtual void SetPaused(VoiceId id, bool paused) = 0;
    virtual void SetVolume(VoiceId id, float volume) = 0;
    virtual void SetPitch(VoiceId id, float pitch) = 0;
    virtual void SetLoop(VoiceId id, bool loop) = 0;
    virtual void SetTime(VoiceId id, float seconds) = 0;
    // Still sounding or paused: not finished, stopped or taken over by another sound.
    virtual bool IsActive(VoiceId id) = 0;
    virtual float Time(VoiceId id) = 0;

    virtual void SetMasterVolume(float volume) = 0;
    virtual void SetListenerPaused(bool paused) = 0;

    // Once a frame: notices voices that ended and frees them. `frame` is the frame being run, so a
    // voice started during it is not charged for time that passed before it began.
    virtual void Update(float unscaledDeltaTime, int frame) = 0;
    // The clip is gone; drop any copy of it.
    virtual void ReleaseClip(uint64_t /*clipId*/) {}

    virtual std::vector<VoiceInfo> Voices() = 0;
};

} // namespace engine
