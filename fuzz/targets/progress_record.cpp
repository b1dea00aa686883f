// The progress-record reader: any stored text reads without harm, and every record it gives is
// one the game writes and reads back to the same values.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "game/core/GameStats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietLog quiet;
    GameStats read;
    if (!GameStats::FromJson(AsText(data, size), read)) return 0;
    const std::string written = read.ToJson();
    GameStats again;
    bool repaired = true;
    FUZZ_CHECK(GameStats::FromJson(written, again, nullptr, &repaired));
    FUZZ_CHECK(!repaired);
    FUZZ_CHECK(again == read);
    FUZZ_CHECK(again.ToJson() == written);
    return 0;
}
