#pragma once
#include <memory>
#include <vector>

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"

namespace engine {

// Plays clips, all heard in 2D. The source's own clip plays with Play (one at a time, restarting);
// PlayOneShot adds overlapping sounds that follow the source's volume and pitch but never loop.
// Disabling or removing the source stops everything it plays.
class AudioSource : public Component {
public:
    static constexpr float kMinPitch = 0.01f;
    static constexpr float kMaxPitch = 3.0f;

    ~AudioSource() override;

    std::shared_ptr<AudioClip> clip;
    // Plays the clip each time the source becomes enabled.
    bool playOnAwake = false;

    float volume() const { return volume_; }
    void volume(float v); // 0..1
    float pitch() const { return pitch_; }
    void pitch(float v); // kMinPitch..kMaxPitch
    bool loop() const { return loop_; }
    void loop(bool v);
    bool mute() const { return mute_; }
    void mute(bool v);
    int priority() const { return priority_; }
    void priority(int v); // 0 most important .. 256; used when every voice is busy

    void Play();
    void Stop();
    void Pause();
    void UnPause();
    void PlayOneShot(std::shared_ptr<AudioClip> oneShot, float volumeScale = 1);

    // Anything of this source sounding (not paused).
    bool isPlaying();
    // Play head of the source's own clip, in seconds; 0 when it is not playing.
    float time();
    void time(float seconds);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    struct OneShot {
        VoiceId id;
        float volumeScale;
    };
    float VoiceVolume(float scale) const { return mute_ ? 0.0f : volume_ * scale; }
    bool CanPlay(const char* what);
    void Prune(AudioBackend& backend);
    void StopAll();

    float volume_ = 1;
    float pitch_ = 1;
    bool loop_ = false;
    bool mute_ = false;
    int priority_ = 128;
    bool paused_ = false;
    VoiceId main_ = 0;
    std::vector<OneShot> oneShots_;
};

} // namespace engine
