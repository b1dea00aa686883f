#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// A sound held in memory: interleaved PCM (mono or stereo) at a sample rate. Clips are shared
// (std::shared_ptr) between the sources that play them; a playing voice keeps its clip alive, and
// the backend drops its device copy when the clip goes.
class AudioClip {
public:
    // Samples are interleaved when there are two channels; floats are in -1..1.
    static std::shared_ptr<AudioClip> Create(std::string name, std::vector<float> samples, int frequency,
                                             int channels = 1);
    static std::shared_ptr<AudioClip> Create(std::string name, const std::vector<int16_t>& samples, int frequency,
                                             int channels = 1);
    ~AudioClip();
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    const std::string& name() const { return name_; }
    // Sample frames per channel.
    int samples() const { return channels_ ? static_cast<int>(data_.size()) / channels_ : 0; }
    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    float length() const { return frequency_ > 0 ? static_cast<float>(samples()) / frequency_ : 0.0f; }
    const std::vector<float>& data() const { return data_; }
    // Unique for the life of the process, so a backend can key its device copies by it.
    uint64_t id() const { return id_; }

private:
    AudioClip(std::string name, std::vector<float> data, int frequency, int channels);

    std::string name_;
    std::vector<float> data_;
    int frequency_;
    int channels_;
    uint64_t id_;
};

} // namespace engine
