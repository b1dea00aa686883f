/*
 * Plays clips through the current audio backend, keeping one main voice and a list of one-shots by
 * id, where 0 means no main voice. The volume, pitch and loop setters store their value for later
 * sounds and also pass it to voices already playing. A voice can end without the source being
 * told, so its id stays until Prune asks the backend about it.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>

#include "engine/audio/Audio.h"
#include "engine/log/Log.h"

namespace engine {

AudioSource::~AudioSource() { StopAll(); }

void AudioSource::volume(float v) {
    volume_ = std::clamp(v, 0.0f, 1.0f);
    AudioBackend* b = Audio::backendIfAny();
    if (!b) return;
    if (main_) b->SetVolume(main_, VoiceVolume(1));
    for (const OneShot& s : oneShots_) b->SetVolume(s.id, VoiceVolume(s.volumeScale));
}

void AudioSource::mute(bool v) {
    mute_ = v;
    // Goes through volume() so that voices already playing get their level worked out again.
    volume(volume_);
}

void AudioSource::pitch(float v) {
    pitch_ = std::clamp(v, kMinPitch, kMaxPitch);
    AudioBackend* b = Audio::backendIfAny();
    if (!b) return;
    if (main_) b->SetPitch(main_, pitch_);
    for (const OneShot& s : oneShots_) b->SetPitch(s.id, pitch_);
}

void AudioSource::loop(bool v) {
    loop_ = v;
    if (AudioBackend* b = Audio::backendIfAny(); b && main_) b->SetLoop(main_, v);
}

// Handed over only when a voice starts; one already playing keeps the priority it began with.
void AudioSource::priority(int v) { priority_ = std::clamp(v, 0, 256); }

bool AudioSource::CanPlay(const char* what) {
    if (!isActiveAndEnabled()) {
        Log::Warning(std::string(what) + ": the audio source is disabled", this);
        return false;
    }
    return true;
}

void AudioSource::Play() {
    if (!CanPlay("Play")) return;
    if (!clip) {
        Log::Warning("Play: the audio source has no clip", this);
        return;
    }
    AudioBackend& b = Audio::backend();
    if (main_) b.Stop(main_);
    main_ = 0;
    paused_ = false;
    // One-shots held by Pause must go on too: with paused_ cleared, UnPause would return early and
    // leave them held.
    for (const OneShot& s : oneShots_) b.SetPaused(s.id, false);
    const VoiceId id = Audio::NextVoiceId();
    if (b.Start(id, {clip, VoiceVolume(1), pitch_, loop_, priority_})) main_ = id;
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> oneShot, float volumeScale) {
    if (!CanPlay("PlayOneShot")) return;
    if (!oneShot) {
        Log::Warning("PlayOneShot: no clip given", this);
        return;
    }
    AudioBackend& b = Audio::backend();
    Prune(b);
    // A negative scale becomes 0; scales above 1 are passed on.
    volumeScale = std::max(volumeScale, 0.0f);
    const VoiceId id = Audio::NextVoiceId();
    if (!b.Start(id, {std::move(oneShot), VoiceVolume(volumeScale), pitch_, false, priority_})) return;
    // The new voice joins the pause and waits with the others until UnPause or Play.
    if (paused_) b.SetPaused(id, true);
    oneShots_.push_back({id, volumeScale});
}

void AudioSource::StopAll() {
    AudioBackend* b = Audio::backendIfAny();
    if (b) {
        if (main_) b->Stop(main_);
        for (const OneShot& s : oneShots_) b->Stop(s.id);
    }
    // Reset even without a backend. A repeated call, as when disabling is followed by destruction,
    // then finds nothing left to stop.
    main_ = 0;
    oneShots_.clear();
    paused_ = false;
}

void AudioSource::Stop() { StopAll(); }

void AudioSource::Pause() {
    AudioBackend* b = Audio::backendIfAny();
    if (!b) return;
    // Set even when nothing is playing, so a one-shot started later is held as well.
    paused_ = true;
    if (main_) b->SetPaused(main_, true);
    for (const OneShot& s : oneShots_) b->SetPaused(s.id, true);
}

void AudioSource::UnPause() {
    AudioBackend* b = Audio::backendIfAny();
    if (!b || !paused_) return;
    paused_ = false;
    if (main_) b->SetPaused(main_, false);
    for (const OneShot& s : oneShots_) b->SetPaused(s.id, false);
}

void AudioSource::Prune(AudioBackend& backend) {
    // Paused voices count as active, so pruning during a pause does not lose them.
    if (main_ && !backend.IsActive(main_)) main_ = 0;
    oneShots_.erase(std::remove_if(oneShots_.begin(), oneShots_.end(),
                                   [&](const OneShot& s) { return !backend.IsActive(s.id); }),
                    oneShots_.end());
}

bool AudioSource::isPlaying() {
    AudioBackend* b = Audio::backendIfAny();
    if (!b) return false;
    Prune(*b);
    return !paused_ && (main_ || !oneShots_.empty());
}

float AudioSource::time() {
    AudioBackend* b = Audio::backendIfAny();
    if (!b || !main_) return 0;
    return b->Time(main_);
}

void AudioSource::time(float seconds) {
    if (AudioBackend* b = Audio::backendIfAny(); b && main_) b->SetTime(main_, std::max(seconds, 0.0f));
}

void AudioSource::OnEnable() {
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() { StopAll(); }

void AudioSource::OnDestroy() { StopAll(); }

} // namespace engine
