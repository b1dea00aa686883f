// The tutorial stages file: any text is refused or accepted without harm, and every stage accepted
// has its target on the board and its filled slots off the target.
#include <cstddef>
#include <cstdint>
#include <set>

#include "FuzzSupport.h"
#include "game/core/TutorialStage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietLog quiet;
    constexpr int kBoard = 9;
    std::vector<Grainfall::TutorialStageContent> stages;
    if (!Grainfall::TutorialContentLoader::Parse(std::string(AsText(data, size)), "stages.json", kBoard, stages)) return 0;
    FUZZ_CHECK(!stages.empty());
    for (const auto& content : stages) {
        std::set<std::pair<int, int>> target;
        for (const engine::Vector2Int& slot : content.stage.TargetSlots()) {
            FUZZ_CHECK(slot.x >= 0 && slot.x < kBoard && slot.y >= 0 && slot.y < kBoard);
            target.insert({slot.x, slot.y});
        }
        for (const engine::Vector2Int& slot : content.stage.occupiedPositions) FUZZ_CHECK(!target.count({slot.x, slot.y}));
    }
    return 0;
}
