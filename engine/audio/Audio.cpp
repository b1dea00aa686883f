#include "engine/audio/Audio.h"

#include <algorithm>
#include <chrono>
#include <future>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/NullAudioBackend.h"
#include "engine/audio/OpenALAudioBackend.h"
#include "engine/core/Application.h"
#include "engine/log/Log.h"
#include "engine/time/Time.h"

namespace engine {

namespace {
// Notices voices that ended once a frame, after the components have started this frame's sounds.
class AudioSystem final : public FrameSystem {
public:
    void OnUpdate() override {
        if (AudioBackend* b = Audio::backendIfAny()) b->Update(Time::unscaledDeltaTime(), Time::frameCount());
    }
    // The first frame is on screen: the sounds still to be made can be made now.
    void OnEndOfFrame() override;
};

// Plain pointers, never destroyed at exit: clips held in static data may go after everything else.
AudioBackend* g_backend = nullptr;
AudioSystem* g_system = nullptr;
VoiceId g_nextVoice = 1;
int g_framesBeforeDevice = 0; // InitAfterFirstFrame: frames still to end before the device opens
#if !defined(__EMSCRIPTEN__)
bool g_openOnThread = false; // the device is opened on a thread of its own (InitAfterFirstFrameInBackground)
std::future<std::unique_ptr<OpenALAudioBackend>> g_opening;
#endif

void Install(std::unique_ptr<AudioBackend> backend) {
    Audio::Shutdown();
    AudioClip::KeepSamples(true);
    g_backend = backend.release();
    g_backend->SetMasterVolume(AudioListener::volume());
    g_backend->SetListenerPaused(AudioListener::pause());
    if (!g_system) g_system = new AudioSystem();
    Application::AddSystem(g_system);
}

void InstallSilent() {
    Log::Info("No sound device: the game runs silently");
    Install(std::make_unique<NullAudioBackend>());
}

// The device opened after the first frame replaces the silent backend (or, when none opened, the
// silent backend stays).
void TakeDevice(std::unique_ptr<AudioBackend> device) {
    if (!device) {
        Log::Info("No sound device: the game runs silently");
        AudioClip::KeepSamples(false);
        return;
    }
    // The backend changes under the running system: cleared first, as in Shutdown.
    AudioBackend* old = g_backend;
    g_backend = nullptr;
    delete old;
    g_backend = device.release();
    AudioClip::KeepSamples(true);
    g_backend->SetMasterVolume(AudioListener::volume());
    g_backend->SetListenerPaused(AudioListener::pause());
}

void AudioSystem::OnEndOfFrame() {
    AudioClip::StartBackgroundWork();
    AudioClip::LetUnheardSamplesGo();
#if !defined(__EMSCRIPTEN__)
    if (g_opening.valid()) {
        if (g_opening.wait_for(std::chrono::seconds(0)) == std::future_status::ready) TakeDevice(g_opening.get());
        return;
    }
#endif
    if (g_framesBeforeDevice == 0 || --g_framesBeforeDevice > 0) return;
#if !defined(__EMSCRIPTEN__)
    if (g_openOnThread) {
        g_opening = std::async(std::launch::async, [] { return OpenALAudioBackend::Open(); });
        return;
    }
#endif
    TakeDevice(OpenALAudioBackend::Open());
}
} // namespace

void Audio::Init(bool headless) {
    if (!headless) {
        if (auto device = OpenALAudioBackend::Open()) {
            Install(std::move(device));
            return;
        }
    }
    InstallSilent();
    // A window without a sound device: no one will hear the clips (headless runs keep them).
    if (!headless) AudioClip::KeepSamples(false);
}

void Audio::Init(std::unique_ptr<AudioBackend> backend) {
    if (!backend) {
        Log::Error("Audio::Init: no backend given");
        return;
    }
    Install(std::move(backend));
}

void Audio::InitAfterFirstFrame() {
    Install(std::make_unique<NullAudioBackend>());
    g_framesBeforeDevice = 2;
}

#if !defined(__EMSCRIPTEN__)
void Audio::InitAfterFirstFrameInBackground() {
    InitAfterFirstFrame();
    g_openOnThread = true;
}
#endif

void Audio::Shutdown() {
    g_framesBeforeDevice = 0;
#if !defined(__EMSCRIPTEN__)
    g_openOnThread = false;
    // A device still being opened is waited for and closed.
    if (g_opening.valid()) g_opening.get();
#endif
    if (g_system) Application::RemoveSystem(g_system);
    // Cleared first: clips freed while the backend goes call back into Audio.
    AudioBackend* old = g_backend;
    g_backend = nullptr;
    delete old;
}

bool Audio::initialized() { return g_backend != nullptr; }

AudioBackend& Audio::backend() {
    if (!g_backend) InstallSilent();
    return *g_backend;
}

AudioBackend* Audio::backendIfAny() { return g_backend; }

VoiceId Audio::NextVoiceId() { return g_nextVoice++; }

void Audio::ReleaseClip(uint64_t clipId) {
    if (g_backend) g_backend->ReleaseClip(clipId);
}

void AudioListener::volume(float v) {
    volume_ = std::clamp(v, 0.0f, 1.0f);
    if (AudioBackend* b = Audio::backendIfAny()) b->SetMasterVolume(volume_);
}

void AudioListener::pause(bool paused) {
    pause_ = paused;
    if (AudioBackend* b = Audio::backendIfAny()) b->SetListenerPaused(paused);
}

} // namespace engine
