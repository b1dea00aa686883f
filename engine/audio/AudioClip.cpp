#include "engine/audio/AudioClip.h"

#include <atomic>

#include "engine/audio/Audio.h"
#include "engine/log/Log.h"

namespace engine {

namespace {
std::atomic<uint64_t> g_nextClipId{1};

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
} // namespace

AudioClip::AudioClip(std::string name, std::vector<float> data, int frequency, int channels)
    : name_(std::move(name)), data_(std::move(data)), frequency_(frequency), channels_(channels),
      id_(g_nextClipId.fetch_add(1)) {}

AudioClip::~AudioClip() { Audio::ReleaseClip(id_); }

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, std::vector<float> samples, int frequency,
                                             int channels) {
    if (!ValidShape(name, samples.size(), frequency, channels)) return nullptr;
    return std::shared_ptr<AudioClip>(new AudioClip(std::move(name), std::move(samples), frequency, channels));
}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, const std::vector<int16_t>& samples, int frequency,
                                             int channels) {
    std::vector<float> data(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) data[i] = static_cast<float>(samples[i]) / 32768.0f;
    return Create(std::move(name), std::move(data), frequency, channels);
}

} // namespace engine
