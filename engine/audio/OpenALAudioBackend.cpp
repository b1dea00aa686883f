/*
 * Plays voices on a fixed pool of OpenAL sources. Open makes the device, context and sources;
 * Start fetches or uploads the clip's buffer, takes a source from free_ or from a less important
 * voice, and plays it unless a pause holds it. A source is either in free_ or owned by one entry
 * of voices_, and Release is the step that moves it back. Stop, Update, stealing and the
 * destructor all go through Release, and each keeps the returned clip reference until the lists
 * are consistent, because a dying clip may call back into ReleaseClip.
 */
#include "engine/audio/OpenALAudioBackend.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>

#include "engine/log/Log.h"

namespace engine {

namespace {
// The header stores both handles as void*, so it does not need the OpenAL headers; these casts
// restore the types.
ALCdevice* Dev(void* p) { return static_cast<ALCdevice*>(p); }
ALCcontext* Ctx(void* p) { return static_cast<ALCcontext*>(p); }

// Logs and clears a pending AL error; true when there was one.
bool Failed(const char* what) {
    const ALenum error = alGetError();
    if (error == AL_NO_ERROR) return false;
    const ALchar* text = alGetString(error);
    Log::Error(std::string("OpenAL: ") + what + " failed: " + (text ? text : std::to_string(error)));
    return true;
}
} // namespace

std::unique_ptr<OpenALAudioBackend> OpenALAudioBackend::Open(int sourceCount) {
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) {
        Log::Info("OpenAL: no output device could be opened");
        return nullptr;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context || !alcMakeContextCurrent(context)) {
        Log::Info("OpenAL: the device opened but no context could be made on it");
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return nullptr;
    }
    // Once the handles are stored, the destructor does the cleanup, so the early return for an
    // empty pool below also closes the context and device.
    std::unique_ptr<OpenALAudioBackend> backend(new OpenALAudioBackend());
    backend->device_ = device;
    backend->context_ = context;
    // Clears any earlier error, so that the check in the loop speaks only for alGenSources.
    alGetError();
    // A device may offer fewer sources than asked for; take what it has.
    for (int i = 0; i < sourceCount; ++i) {
        ALuint source = 0;
        alGenSources(1, &source);
        if (alGetError() != AL_NO_ERROR) break;
        // A source placed at zero relative to the listener stays on top of it, so mono clips are
        // neither panned nor weakened by distance.
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source, AL_POSITION, 0, 0, 0);
        backend->sources_.push_back(source);
    }
    if (backend->sources_.empty()) {
        Log::Info("OpenAL: the device gives no sources");
        return nullptr;
    }
    backend->free_ = backend->sources_;
    // Sources are taken from the back, so reversing hands them out in the order they were made.
    std::reverse(backend->free_.begin(), backend->free_.end());
    const ALCchar* name = alcGetString(device, ALC_DEVICE_SPECIFIER);
    Log::Info(std::string("OpenAL: playing on '") + (name ? name : "?") + "' with " +
              std::to_string(backend->sources_.size()) + " sources");
    return backend;
}

OpenALAudioBackend::~OpenALAudioBackend() {
    if (!context_) return;
    // Holds the clips alive until the buffers and the context are gone. Sources and buffers must
    // be deleted first, while the context is still current.
    std::vector<std::shared_ptr<const AudioClip>> dropped;
    while (!voices_.empty()) dropped.push_back(Release(voices_.size() - 1));
    if (!sources_.empty()) alDeleteSources(static_cast<ALsizei>(sources_.size()), sources_.data());
    for (const auto& [clipId, buffer] : buffers_) alDeleteBuffers(1, &buffer);
    buffers_.clear();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(Ctx(context_));
    alcCloseDevice(Dev(device_));
    context_ = nullptr;
    // The clips may free themselves now; they find no buffer left to drop.
    dropped.clear();
}

OpenALAudioBackend::Voice* OpenALAudioBackend::Find(VoiceId id) {
    for (Voice& v : voices_)
        if (v.id == id) return &v;
    return nullptr;
}

// Returns the clip's cached buffer, uploading it on first use. 0 means failure; nothing is cached
// then, so a later Start tries again.
unsigned OpenALAudioBackend::BufferFor(const AudioClip& clip) {
    if (auto it = buffers_.find(clip.id()); it != buffers_.end()) return it->second;
    // 16-bit PCM is the format every OpenAL implementation takes.
    const std::vector<int16_t>& pcm = clip.pcm();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (Failed("making a buffer")) return 0;
    alBufferData(buffer, clip.channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(),
                 static_cast<ALsizei>(pcm.size() * sizeof(int16_t)), clip.frequency());
    if (Failed(("uploading clip '" + clip.name() + "'").c_str())) {
        alDeleteBuffers(1, &buffer);
        return 0;
    }
    buffers_.emplace(clip.id(), buffer);
    // The device has its own copy now.
    clip.LetSamplesGo();
    return buffer;
}

void OpenALAudioBackend::ApplyGain(const Voice& v) {
    alSourcef(v.source, AL_GAIN, EffectiveGain(v.request.volume, master_));
}

// Plays the source only when neither the voice's own pause nor the listener's holds it. The state
// check matters because alSourcePlay on a source that is already playing restarts it from the
// beginning.
void OpenALAudioBackend::Resume(const Voice& v) {
    if (v.paused || listenerPaused_) return;
    ALint state = AL_STOPPED;
    alGetSourcei(v.source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) alSourcePlay(v.source);
}

std::shared_ptr<const AudioClip> OpenALAudioBackend::Release(size_t index) {
    // Moved out before the erase, so the clip reference outlives its entry and cannot be dropped
    // while voices_ is changing.
    Voice v = std::move(voices_[index]);
    voices_.erase(voices_.begin() + static_cast<std::ptrdiff_t>(index));
    // Rewound rather than stopped: the next voice on this source then starts from AL_INITIAL,
    // which reads as alive even while a pause keeps it from playing.
    alSourceRewind(v.source);
    // OpenAL refuses to delete a buffer that is still attached to a source, so it is detached
    // here.
    alSourcei(v.source, AL_BUFFER, 0);
    free_.push_back(v.source);
    return std::move(v.request.clip);
}

bool OpenALAudioBackend::Start(VoiceId id, const VoiceRequest& request) {
    if (!request.clip || request.clip->samples() == 0) return false;
    // The buffer comes before the search for a source, so a failed upload does not cost another
    // voice its place.
    const unsigned buffer = BufferFor(*request.clip);
    if (!buffer) return false;
    // Keeps the stolen voice's clip alive until Start returns, when voices_ and free_ are settled.
    std::shared_ptr<const AudioClip> stolen;
    if (free_.empty()) {
        std::vector<StealCandidate> busy;
        busy.reserve(voices_.size());
        for (const Voice& v : voices_) busy.push_back({v.request.priority, v.startOrder});
        const int victim = ChooseVoiceToSteal(busy, request.priority);
        if (victim < 0) return false;
        stolen = Release(static_cast<size_t>(victim));
    }
    Voice v{id, free_.back(), request};
    free_.pop_back();
    v.startOrder = nextOrder_++;
    alSourcei(v.source, AL_BUFFER, static_cast<ALint>(buffer));
    // The floor applies only to what OpenAL gets: a pitch of 0 plays at 0.01, while the stored
    // request keeps 0 and Voices reports that.
    alSourcef(v.source, AL_PITCH, std::max(request.pitch, 0.01f));
    alSourcei(v.source, AL_LOOPING, request.loop ? AL_TRUE : AL_FALSE);
    alSourcef(v.source, AL_SEC_OFFSET, 0);
    ApplyGain(v);
    if (Failed(("setting up a voice for '" + request.clip->name() + "'").c_str())) {
        // The source was already taken from free_, so it must be detached and given back, or the
        // pool would shrink by one.
        alSourcei(v.source, AL_BUFFER, 0);
        free_.push_back(v.source);
        return false;
    }
    voices_.push_back(std::move(v));
    // Under a listener pause this does nothing; the voice waits in its initial state until
    // SetListenerPaused(false) starts it.
    Resume(voices_.back());
    return true;
}

void OpenALAudioBackend::Stop(VoiceId id) {
    for (size_t i = 0; i < voices_.size(); ++i)
        if (voices_[i].id == id) {
            // The local takes the last step: the clip reference is dropped on return, after
            // Release has finished.
            auto clip = Release(i);
            return;
        }
}

void OpenALAudioBackend::SetPaused(VoiceId id, bool paused) {
    Voice* v = Find(id);
    if (!v || v->paused == paused) return;
    v->paused = paused;
    if (paused)
        alSourcePause(v->source);
    else
        Resume(*v);
}

void OpenALAudioBackend::SetVolume(VoiceId id, float volume) {
    if (Voice* v = Find(id)) {
        v->request.volume = volume;
        ApplyGain(*v);
    }
}

void OpenALAudioBackend::SetPitch(VoiceId id, float pitch) {
    if (Voice* v = Find(id)) {
        v->request.pitch = pitch;
        alSourcef(v->source, AL_PITCH, std::max(pitch, 0.01f));
    }
}

void OpenALAudioBackend::SetLoop(VoiceId id, bool loop) {
    if (Voice* v = Find(id)) {
        v->request.loop = loop;
        alSourcei(v->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    }
}

void OpenALAudioBackend::SetTime(VoiceId id, float seconds) {
    if (Voice* v = Find(id)) alSourcef(v->source, AL_SEC_OFFSET, std::clamp(seconds, 0.0f, v->request.clip->length()));
}

// Asks the source itself, so a voice that has played out reads as inactive even before Update
// collects it.
bool OpenALAudioBackend::IsActive(VoiceId id) {
    const Voice* v = Find(id);
    if (!v) return false;
    ALint state = AL_STOPPED;
    alGetSourcei(v->source, AL_SOURCE_STATE, &state);
    // A voice held by a pause may never have started (AL_INITIAL).
    return state != AL_STOPPED;
}

float OpenALAudioBackend::Time(VoiceId id) {
    const Voice* v = Find(id);
    if (!v) return 0;
    ALfloat seconds = 0;
    alGetSourcef(v->source, AL_SEC_OFFSET, &seconds);
    return seconds;
}

void OpenALAudioBackend::SetMasterVolume(float volume) {
    master_ = volume;
    for (const Voice& v : voices_) ApplyGain(v);
}

void OpenALAudioBackend::SetListenerPaused(bool paused) {
    if (listenerPaused_ == paused) return;
    listenerPaused_ = paused;
    // The voices' own paused flags are left untouched, so Resume starts again only those not
    // paused individually.
    for (const Voice& v : voices_) {
        if (paused)
            alSourcePause(v.source);
        else
            Resume(v);
    }
}

// Collects the voices that played to their end. Both arguments are unused because the device keeps
// its own time.
void OpenALAudioBackend::Update(float, int) {
    std::vector<std::shared_ptr<const AudioClip>> finished;
    // Release erases entry i and the next one slides into its place, so i moves on only when
    // nothing was removed.
    for (size_t i = 0; i < voices_.size();) {
        ALint state = AL_STOPPED;
        alGetSourcei(voices_[i].source, AL_SOURCE_STATE, &state);
        if (state == AL_STOPPED)
            finished.push_back(Release(i));
        else
            ++i;
    }
    Failed("polling the voices");
}

// A voice holds a shared reference to its clip, so a clip that is being destroyed has no voice
// left with its buffer attached.
void OpenALAudioBackend::ReleaseClip(uint64_t clipId) {
    auto it = buffers_.find(clipId);
    if (it == buffers_.end()) return;
    if (context_) alDeleteBuffers(1, &it->second);
    buffers_.erase(it);
}

std::vector<VoiceInfo> OpenALAudioBackend::Voices() {
    std::vector<VoiceInfo> out;
    out.reserve(voices_.size());
    for (const Voice& v : voices_) {
        ALfloat gain = 0, seconds = 0;
        // The gain read back already includes the master volume, since ApplyGain sent the combined
        // value.
        alGetSourcef(v.source, AL_GAIN, &gain);
        alGetSourcef(v.source, AL_SEC_OFFSET, &seconds);
        out.push_back({v.id, v.request.clip->name(), gain, v.request.pitch, v.request.loop, v.request.priority,
                       v.paused, seconds});
    }
    return out;
}

} // namespace engine
