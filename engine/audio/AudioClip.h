#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

// A sound held in memory: interleaved PCM (mono or stereo) at a sample rate. Clips are shared
// (std::shared_ptr) between the sources that play them; a playing voice keeps its clip alive, and
// the backend drops its device copy when the clip goes.
class AudioClip {
public:
    // Samples are interleaved when there are two channels; floats are in -1..1 (clamped), kept as
    // 16-bit PCM.
    static std::shared_ptr<AudioClip> Create(std::string name, std::vector<float> samples, int frequency,
                                             int channels = 1);
    static std::shared_ptr<AudioClip> Create(std::string name, const std::vector<int16_t>& samples, int frequency,
                                             int channels = 1);
    // A mono clip whose samples are made on first use (or earlier by PrepareInBackground), so
    // start-up does not wait for sounds nobody has played yet. `make` runs once, on whichever
    // thread needs the samples first, and again only if the samples were let go (LetSamplesGo) and
    // are wanted once more; it must give the same samples each time and not touch the game's state.
    static std::shared_ptr<AudioClip> CreateDeferred(std::string name, std::function<std::vector<float>()> make,
                                                     int frequency);
    // Makes the samples of deferred clips on a low-priority worker thread, in order, once the
    // first frame is on screen (StartBackgroundWork, which the sound system calls at the end of a
    // frame). Where the build has no threads of its own they stay deferred until first played.
    static void PrepareInBackground(std::vector<std::shared_ptr<AudioClip>> clips);
    static void StartBackgroundWork();
    // Waits for the background work (at shutdown, and in tests).
    static void WaitForBackgroundWork();
    // False once the game knows it runs without a sound device: nothing will read the samples of
    // the deferred clips handed to PrepareInBackground, so once the worker has made them all they
    // keep only their length (LetUnheardSamplesGo, which the sound system calls at the end of a
    // frame). True again when a backend that may want them is installed.
    static void KeepSamples(bool keep);
    static void LetUnheardSamplesGo();
    // A deferred clip whose samples a device now holds (or nobody will hear) frees its own copy,
    // keeping its length; pcm() makes them again from the recipe. Clips without a recipe keep theirs.
    // Main thread only: a reference pcm() gave there is valid until this is called.
    void LetSamplesGo() const;
    ~AudioClip();
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    const std::string& name() const { return name_; }
    // Sample frames per channel.
    int samples() const {
        const int known = frames_.load(std::memory_order_acquire);
        if (known >= 0) return known;
        return channels_ ? static_cast<int>(pcm().size()) / channels_ : 0;
    }
    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    float length() const { return frequency_ > 0 ? static_cast<float>(samples()) / frequency_ : 0.0f; }
    // The samples as 16-bit PCM, the form every sound device takes (and half the memory of floats).
    const std::vector<int16_t>& pcm() const {
        if (!ready_.load(std::memory_order_acquire)) Make();
        return pcm_;
    }
    // The samples as floats in -1..1 (a copy, through the same conversion a device hears).
    std::vector<float> Samples() const;
    static int16_t ToPcm(float sample);
    static float FromPcm(int16_t sample) { return static_cast<float>(sample) / 32768.0f; }
    // False while a deferred clip's samples are still to be made (or were let go).
    bool ready() const { return ready_.load(std::memory_order_acquire); }
    // Unique for the life of the process, so a backend can key its device copies by it.
    uint64_t id() const { return id_; }

private:
    AudioClip(std::string name, std::vector<int16_t> pcm, int frequency, int channels);
    static std::vector<int16_t> ToPcm(const std::vector<float>& samples);

    // With `firstTimeOnly`, samples that were made once and let go are not made again.
    void Make(bool firstTimeOnly = false) const;

    std::string name_;
    mutable std::vector<int16_t> pcm_;
    // A deferred clip's recipe, run under making_; ready_ says pcm_ holds the samples, frames_ is
    // their count per channel once known (-1 before the recipe first ran).
    mutable std::function<std::vector<float>()> make_;
    mutable std::mutex making_;
    mutable std::atomic<bool> ready_{true};
    mutable std::atomic<int> frames_{-1};
    int frequency_;
    int channels_;
    uint64_t id_;
};

} // namespace engine
