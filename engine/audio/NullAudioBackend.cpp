/*
 * Simulates sounding voices by arithmetic alone, without a device. Start adds a voice to voices_,
 * evicting one of equal or lesser importance when the limit is reached, and the setters find a
 * voice by id and change its stored state. Update then moves the play heads on and drops voices
 * that reached their end, so a finished voice still counts as active until the next Update. An id
 * that is no longer held is ignored, or reads as time 0.
 */
#include "engine/audio/NullAudioBackend.h"

#include <algorithm>
#include <cmath>

#include "engine/time/Time.h"

namespace engine {

// A higher number means less important, so only voices at or above the request's number can go:
// the highest number first, then the oldest start. With busy priorities 128, 200, 200 and start
// orders 5, 9, 3, a request at 128 picks index 2, while a request at 201 gets -1.
int ChooseVoiceToSteal(const std::vector<StealCandidate>& busy, int priority) {
    int best = -1;
    for (int i = 0; i < static_cast<int>(busy.size()); ++i) {
        const StealCandidate& c = busy[i];
        if (c.priority < priority) continue;
        if (best < 0 || c.priority > busy[best].priority ||
            (c.priority == busy[best].priority && c.startOrder < busy[best].startOrder))
            best = i;
    }
    return best;
}

NullAudioBackend::Voice* NullAudioBackend::Find(VoiceId id) {
    for (Voice& v : voices_)
        if (v.id == id) return &v;
    return nullptr;
}

bool NullAudioBackend::Start(VoiceId id, const VoiceRequest& request) {
    if (!request.clip) return false;
    if (static_cast<int>(voices_.size()) >= voiceLimit_) {
        std::vector<StealCandidate> busy;
        busy.reserve(voices_.size());
        for (const Voice& v : voices_) busy.push_back({v.request.priority, v.startOrder});
        // busy was filled in the order of voices_, so the victim's index holds for both.
        const int victim = ChooseVoiceToSteal(busy, request.priority);
        if (victim < 0) return false;
        voices_.erase(voices_.begin() + victim);
    }
    Voice v{id, request};
    v.startFrame = Time::frameCount();
    v.startOrder = nextOrder_++;
    voices_.push_back(std::move(v));
    return true;
}

void NullAudioBackend::Stop(VoiceId id) {
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [id](const Voice& v) { return v.id == id; }),
                  voices_.end());
}

void NullAudioBackend::SetPaused(VoiceId id, bool paused) {
    if (Voice* v = Find(id)) v->paused = paused;
}
void NullAudioBackend::SetVolume(VoiceId id, float volume) {
    if (Voice* v = Find(id)) v->request.volume = volume;
}
void NullAudioBackend::SetPitch(VoiceId id, float pitch) {
    if (Voice* v = Find(id)) v->request.pitch = pitch;
}
void NullAudioBackend::SetLoop(VoiceId id, bool loop) {
    if (Voice* v = Find(id)) v->request.loop = loop;
}
void NullAudioBackend::SetTime(VoiceId id, float seconds) {
    // Seeking to the full length ends a voice that does not loop at the next Update that runs,
    // even if that voice is paused.
    if (Voice* v = Find(id)) v->time = std::clamp(static_cast<double>(seconds), 0.0, double(v->request.clip->length()));
}

float NullAudioBackend::Time(VoiceId id) {
    const Voice* v = Find(id);
    return v ? static_cast<float>(v->time) : 0.0f;
}

void NullAudioBackend::Update(float unscaledDeltaTime, int frame) {
    if (listenerPaused_) return;
    for (Voice& v : voices_) {
        // A voice started during this frame began after the time this frame stands for.
        if (v.paused || v.startFrame == frame) continue;
        v.time += static_cast<double>(unscaledDeltaTime) * v.request.pitch;
    }
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                                 [](Voice& v) {
                                     const double length = v.request.clip->length();
                                     // An empty clip has to go before the fmod below, where a
                                     // length of 0 would give NaN.
                                     if (length <= 0) return true;
                                     if (v.time < length) return false;
                                     if (!v.request.loop) return true;
                                     // Keeps the overshoot so a loop stays in step: a 2 s clip
                                     // that reached 2.3 s goes on from 0.3 s.
                                     v.time = std::fmod(v.time, length);
                                     return false;
                                 }),
                  voices_.end());
}

std::vector<VoiceInfo> NullAudioBackend::Voices() {
    std::vector<VoiceInfo> out;
    out.reserve(voices_.size());
    for (const Voice& v : voices_)
        out.push_back({v.id, v.request.clip->name(), EffectiveGain(v.request.volume, master_), v.request.pitch,
                       v.request.loop, v.request.priority, v.paused, static_cast<float>(v.time)});
    return out;
}

} // namespace engine
