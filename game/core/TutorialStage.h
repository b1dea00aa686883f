#pragma once
// One staged board of the first-launch tutorial: the piece the player is given, the slot its
// origin has to go to, the slots shown filled, and the hint objects shown only while it is up.
// The stages themselves are content (content/tutorial/stages.json), read and checked at scene
// build:
//   {"stages": [{"caption": {"key": "tutorial-stage-1", "text": "..."},
//                "piece": {"cells": [{"x": 0, "y": 0}, ...]},
//                "target": {"x": 3, "y": 4},
//                "occupied": [{"x": 0, "y": 4}, ...]}, ...]}
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/math/Vector2Int.h"
#include "game/board/PieceScheme.h"

struct TutorialStage {
    PieceScheme pieceToSelect;
    engine::Vector2Int placePosition{0, 0};
    std::vector<engine::Vector2Int> occupiedPositions;
    std::vector<engine::Ref<engine::GameObject>> objectsToActivate;

    // placePosition plus each offset of the shape.
    std::vector<engine::Vector2Int> TargetSlots() const;
};

namespace Grainfall {

// A stage as the content file gives it, with the caption the overlay shows over it.
struct TutorialStageContent {
    TutorialStage stage;
    std::string captionKey;
    std::string captionText;
};

class TutorialContentLoader {
public:
    // content/tutorial/stages.json as found by ContentFiles; empty when there is none.
    static std::string DefaultPath();

    // Reads and checks every stage against a square board of `boardSize` slots a side: a caption,
    // a shape with cells and no cell twice, a target whose slots all lie on the board (so that
    // with every other slot filled the target is the one place the shape fits), and filled slots
    // on the board and off the target. On a fault logs an error naming the file and the entry,
    // leaves out untouched and returns false.
    static bool Load(const std::string& path, int boardSize, std::vector<TutorialStageContent>& out,
                     std::string* error = nullptr);
    static bool Parse(const std::string& text, const std::string& name, int boardSize,
                      std::vector<TutorialStageContent>& out, std::string* error = nullptr);
};

} // namespace Grainfall
