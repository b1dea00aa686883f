/*
 * Builds sound clips as 16-bit PCM, either at once from given samples or later from a recipe run
 * on first use. A deferred clip is made and let go under its own mutex, with two atomics telling
 * readers whether the samples are there and how long the clip is. Clips handed over for background
 * work wait in one process-wide queue until StartBackgroundWork passes the batch to a worker
 * thread. Samples nobody will hear are dropped only once that queue is empty and the worker is
 * done.
 */
#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "engine/audio/Audio.h"
#include "engine/log/Log.h"

namespace engine {

namespace {
// Starts at 1, so no clip gets id 0; atomic, so clips created on different threads still get
// different ids.
std::atomic<uint64_t> g_nextClipId{1};

// The channel check comes first because the modulo further down would divide by zero with 0
// channels. Zero samples pass: an empty clip is valid.
bool ValidShape(const std::string& name, size_t sampleCount, int frequency, int channels) {
    if (channels != 1 && channels != 2) {
        Log::Error("AudioClip '" + name + "': " + std::to_string(channels) + " channels; only mono and stereo play");
        return false;
    }
    if (frequency <= 0) {
        Log::Error("AudioClip '" + name + "': sample rate must be positive");
        return false;
    }
    if (sampleCount % static_cast<size_t>(channels) != 0) {
        Log::Error("AudioClip '" + name + "': stereo data has an odd number of samples");
        return false;
    }
    return true;
}
// One worker at a time makes the clips handed to PrepareInBackground; joined before exit.
struct BackgroundMaker {
    std::mutex lock;
    std::thread worker;
    std::vector<std::shared_ptr<AudioClip>> queued;
    // Every clip handed over, and whether their samples are to go once the worker is done
    // (KeepSamples(false)); only the main thread lets samples go, so a pcm() it holds stays valid.
    std::vector<std::weak_ptr<const AudioClip>> handed;
    bool dropPending = false;
    std::atomic<bool> working{false};
    std::atomic<bool> stop{false};
    // At exit the clips not yet made are left unmade.
    ~BackgroundMaker() {
        stop = true;
        Join();
    }
    void Join() {
        // The thread is moved out under the lock but joined outside it, so other callers are not
        // held up while the work finishes. The member left behind is not joinable, which lets
        // StartBackgroundWork launch another batch.
        std::thread t;
        {
            std::lock_guard<std::mutex> hold(lock);
            t = std::move(worker);
        }
        if (t.joinable()) t.join();
    }
};
BackgroundMaker& Maker() {
    static BackgroundMaker m;
    return m;
}
} // namespace

std::shared_ptr<AudioClip> AudioClip::CreateDeferred(std::string name, std::function<std::vector<float>()> make,
                                                     int frequency) {
    if (!make || !ValidShape(name, 0, frequency, 1)) return nullptr;
    auto clip = std::shared_ptr<AudioClip>(new AudioClip(std::move(name), {}, frequency, 1));
    clip->make_ = std::move(make);
    // The constructor has just counted the empty PCM as 0 frames and left the clip ready; without
    // these two stores it would pass for a finished clip of no length.
    clip->frames_.store(-1, std::memory_order_relaxed);
    clip->ready_.store(false, std::memory_order_release);
    return clip;
}

void AudioClip::Make(bool firstTimeOnly) const {
    std::lock_guard<std::mutex> hold(making_);
    // Checked again under the mutex: another thread may have made the samples while this one
    // waited.
    if (ready_.load(std::memory_order_acquire)) return;
    if (firstTimeOnly && frames_.load(std::memory_order_acquire) >= 0) return;
    pcm_ = ToPcm(make_());
    frames_.store(static_cast<int>(pcm_.size()) / channels_, std::memory_order_release);
    // Stored last: this release pairs with the acquire load in pcm(), so a thread that sees true
    // also sees the filled pcm_.
    ready_.store(true, std::memory_order_release);
}

void AudioClip::LetSamplesGo() const {
    std::lock_guard<std::mutex> hold(making_);
    if (!make_ || !ready_.load(std::memory_order_acquire)) return;
    ready_.store(false, std::memory_order_release);
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    // frames_ is left alone, so samples() and length() still answer without running the recipe.
    std::vector<int16_t>().swap(pcm_);
}

void AudioClip::KeepSamples(bool keep) {
    BackgroundMaker& m = Maker();
    std::lock_guard<std::mutex> hold(m.lock);
    m.dropPending = !keep;
}

void AudioClip::LetUnheardSamplesGo() {
    BackgroundMaker& m = Maker();
    std::vector<std::weak_ptr<const AudioClip>> handed;
    {
        std::lock_guard<std::mutex> hold(m.lock);
        if (!m.dropPending || m.working || !m.queued.empty()) return;
        m.dropPending = false;
        handed.swap(m.handed);
    }
    for (const auto& weak : handed)
        if (auto clip = weak.lock()) clip->LetSamplesGo();
}

void AudioClip::PrepareInBackground(std::vector<std::shared_ptr<AudioClip>> clips) {
#if defined(__EMSCRIPTEN__)
    (void)clips; // no threads of our own there: each clip is made when first played
#else
    BackgroundMaker& m = Maker();
    std::lock_guard<std::mutex> hold(m.lock);
    std::erase_if(m.handed, [](const std::weak_ptr<const AudioClip>& w) { return w.expired(); });
    // Has to run before the move below, which leaves the pointers in clips null.
    for (const auto& c : clips)
        if (c) m.handed.push_back(c);
    m.queued.insert(m.queued.end(), std::make_move_iterator(clips.begin()), std::make_move_iterator(clips.end()));
#endif
}

void AudioClip::StartBackgroundWork() {
#if !defined(__EMSCRIPTEN__)
    BackgroundMaker& m = Maker();
    std::vector<std::shared_ptr<AudioClip>> clips;
    {
        std::lock_guard<std::mutex> hold(m.lock);
        if (m.queued.empty() || m.worker.joinable()) return;
        clips.swap(m.queued);
        // Set here rather than by the worker: the queue is already empty, so LetUnheardSamplesGo
        // could otherwise take the batch for finished before the thread got going.
        m.working = true;
        m.worker = std::thread([clips = std::move(clips), &stop = m.stop, &working = m.working] {
#if defined(__linux__)
            // Behind the frames on a busy machine: a clip the game needs sooner is made on the spot.
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
#endif
            // A clip already made (and perhaps let go once a device took it) is not made again here.
            for (const auto& c : clips)
                if (c && !stop) c->Make(true);
            working = false;
        });
    }
#endif
}

void AudioClip::WaitForBackgroundWork() {
    StartBackgroundWork();
    Maker().Join();
}

AudioClip::AudioClip(std::string name, std::vector<int16_t> pcm, int frequency, int channels)
    : name_(std::move(name)), pcm_(std::move(pcm)), frequency_(frequency), channels_(channels),
      id_(g_nextClipId.fetch_add(1)) {
    // The factories run ValidShape first, so channels is 1 or 2 here. Eight stereo samples count
    // as 4 frames.
    frames_.store(static_cast<int>(pcm_.size()) / channels, std::memory_order_relaxed);
}

AudioClip::~AudioClip() { Audio::ReleaseClip(id_); }

int16_t AudioClip::ToPcm(float sample) {
    // 0.5 gives 16383.5, which rounds away from zero to 16384; -1 gives -32767, so the clamped
    // range fits int16_t and -32768 is not produced.
    return static_cast<int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
}

std::vector<int16_t> AudioClip::ToPcm(const std::vector<float>& samples) {
    std::vector<int16_t> pcm(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) pcm[i] = ToPcm(samples[i]);
    return pcm;
}

std::vector<float> AudioClip::Samples() const {
    const std::vector<int16_t>& p = pcm();
    std::vector<float> out(p.size());
    for (size_t i = 0; i < p.size(); ++i) out[i] = FromPcm(p[i]);
    return out;
}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, std::vector<float> samples, int frequency,
                                             int channels) {
    if (!ValidShape(name, samples.size(), frequency, channels)) return nullptr;
    return std::shared_ptr<AudioClip>(new AudioClip(std::move(name), ToPcm(samples), frequency, channels));
}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, const std::vector<int16_t>& samples, int frequency,
                                             int channels) {
    if (!ValidShape(name, samples.size(), frequency, channels)) return nullptr;
    return std::shared_ptr<AudioClip>(new AudioClip(std::move(name), samples, frequency, channels));
}

} // namespace engine
