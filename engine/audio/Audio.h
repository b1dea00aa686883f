#pragma once
#include <memory>

#include "engine/audio/AudioBackend.h"

namespace engine {

// The process-wide sound output. Init picks the backend once at start; until then (and after a
// failed device open) sources play through the silent backend, which keeps their timing truthful.
class Audio {
public:
    // Headless, or when no OpenAL device opens, the silent backend is used (logged once).
    static void Init(bool headless);
    // Installs a given backend (another platform's, or one a test inspects).
    static void Init(std::unique_ptr<AudioBackend> backend);
    // Where making the device is slow (a browser's audio context takes a few hundred milliseconds),
    // the first picture does not wait for it: the silent backend plays the first two frames and the
    // device is opened at the end of the second. Sounds started before then are not heard (a
    // browser keeps its audio shut until the player's first touch anyway).
    static void InitAfterFirstFrame();
#if !defined(__EMSCRIPTEN__)
    // The same, with the device opened on a thread of its own, which starts at the end of the second
    // frame; the silent backend plays until the end of the frame in which it is ready. Probing the
    // sound servers takes a few milliseconds of CPU that the first picture does not wait for.
    static void InitAfterFirstFrameInBackground();
#endif
    // Stops every sound and closes the device.
    static void Shutdown();

    static bool initialized();
    // The backend in use; the silent one is made on first use when Init was never called.
    static AudioBackend& backend();
    // Null when nothing was initialised: nothing can be playing then.
    static AudioBackend* backendIfAny();

    static VoiceId NextVoiceId();
    // Called by AudioClip when it goes away.
    static void ReleaseClip(uint64_t clipId);
};

} // namespace engine
