// The sound list: the start-up check and the reader agree. A list the check passes is read whole,
// every entry kept with settings in range; clips are not synthesized here (Parse does that once
// per run, which would only slow the search).
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "engine/audio/AudioSource.h"
#include "game/audio/SoundList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietLog quiet;
    std::string error;
    const bool passes = Grainfall::SoundListLoader::Check(AsText(data, size), "sounds.json", &error);
    FUZZ_CHECK(passes == error.empty());
    if (!passes) return 0;
    SFXList list;
    FUZZ_CHECK(Grainfall::SoundListLoader::ReadEntries(AsText(data, size), "sounds.json", list));
    for (const SFXListItem& item : list.sfxList) {
        FUZZ_CHECK(!item.name.empty());
        FUZZ_CHECK(item.settings.volume >= 0 && item.settings.volume <= 1);
        FUZZ_CHECK(item.settings.pitch >= engine::AudioSource::kMinPitch &&
                   item.settings.pitch <= engine::AudioSource::kMaxPitch);
    }
    return 0;
}
