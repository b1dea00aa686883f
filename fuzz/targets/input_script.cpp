// The input-script parser: any text is refused naming its line, or parsed into commands whose
// numbers lie within the script's limits.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "engine/platform/ScriptPlayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietLog quiet;
    std::string error;
    const auto script = engine::ScriptPlayer::Parse(std::string(AsText(data, size)), "script.txt", error);
    if (!script) {
        FUZZ_CHECK(error.rfind("script.txt:", 0) == 0);
        return 0;
    }
    for (const engine::ScriptCommand& c : script->commands()) {
        FUZZ_CHECK(c.line >= 1);
        FUZZ_CHECK(c.seconds >= 0 && c.seconds <= engine::ScriptPlayer::kMaxSeconds);
        FUZZ_CHECK(c.frames >= 0 && c.frames <= engine::ScriptPlayer::kMaxFrames);
    }
    return 0;
}
