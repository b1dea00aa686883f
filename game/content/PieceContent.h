#pragma once
// The piece sets shipped in content/pieces: a manifest, sets.json, names the set files in the
// order of their "abpieces" index and the onboarding set:
//   {"sets": ["classic.json", "compact.json"], "onboarding": "onboarding.json"}
// and each set file holds {"schemes": [{"cells": [{"x": 0, "y": 0}, ...], "probability": 8}, ...]}.
// Loading checks everything the supply counts on; a fault fails the whole load with an error that
// names the file and the entry, since the game cannot deal pieces without them.
#include <string>
#include <string_view>
#include <vector>

#include "game/board/Pieces.h"

namespace Grainfall {

struct PieceContent {
    // Indexed by "abpieces".
    std::vector<Pieces> pieceSchemes;
    Pieces onboardingPieces;
};

class PieceContentLoader {
public:
    static constexpr const char* ManifestName = "sets.json";

    // Reads <directory>/sets.json and the set files it names (relative to the same folder). On
    // failure logs the error, leaves out untouched and returns false.
    static bool Load(const std::string& directory, PieceContent& out, std::string* error = nullptr);
    // One set file; the same checks, the same reporting.
    static bool LoadSet(const std::string& path, Pieces& out, std::string* error = nullptr);
    // The text of a set file, named `path` in the errors.
    static bool ParseSet(std::string_view text, const std::string& path, Pieces& out, std::string* error = nullptr);

    // $GRAINFALL_CONTENT_DIR/pieces when that is set; else the first content/pieces holding a
    // manifest, looking in the working folder, then upward from the executable's folder. Empty
    // when none is found.
    static std::string DefaultDirectory();
};

} // namespace Grainfall
