#include "game/core/GameStateFrame.h"

using nlohmann::ordered_json;

std::string GameStateFrame::ProblemForBoard(int boardWidth, int traySlots) const {
    const int width = occupiedCells.width;
    if (width != boardWidth)
        return "board width " + std::to_string(width) + " is not " + std::to_string(boardWidth);
    const size_t slots = static_cast<size_t>(width) * static_cast<size_t>(width);
    if (occupiedCells.occupiedPositions.size() != slots)
        return "board occupancy has " + std::to_string(occupiedCells.occupiedPositions.size()) + " slots, not " +
               std::to_string(slots);
    if (previewPieces.size() != static_cast<size_t>(traySlots))
        return "tray has " + std::to_string(previewPieces.size()) + " shapes, not " + std::to_string(traySlots);
    if (previewPiecesLockState.size() != static_cast<size_t>(traySlots))
        return "tray has " + std::to_string(previewPiecesLockState.size()) + " lock flags, not " +
               std::to_string(traySlots);
    for (size_t i = 0; i < previewPieces.size(); ++i)
        if (previewPieces[i] && previewPieces[i]->cells.empty())
            return "tray shape " + std::to_string(i) + " has no cells";
    return {};
}

ordered_json GameStateFrame::ToJson() const {
    ordered_json occupied = ordered_json::array();
    for (bool b : occupiedCells.occupiedPositions) occupied.push_back(b);
    ordered_json shapes = ordered_json::array();
    for (const auto& s : previewPieces) shapes.push_back(s ? s->ToJson() : ordered_json(nullptr));
    ordered_json locks = ordered_json::array();
    for (bool b : previewPiecesLockState) locks.push_back(b);
    ordered_json j{
        {"occupiedCells", ordered_json{{"occupiedPositions", std::move(occupied)}, {"width", occupiedCells.width}}},
        {"previewPieces", std::move(shapes)},
        {"previewPiecesLockState", std::move(locks)},
        {"score", score},
    };
    if (chain) j["chain"] = *chain;
    return j;
}

namespace {
bool ReadBools(const ordered_json& j, const char* name, std::vector<bool>& out, std::string& error) {
    if (!j.is_array()) {
        error = std::string("\"") + name + "\" is not an array";
        return false;
    }
    std::vector<bool> read;
    read.reserve(j.size());
    for (const ordered_json& b : j) {
        if (!b.is_boolean()) {
            error = std::string("\"") + name + "\" holds a value that is not a boolean";
            return false;
        }
        read.push_back(b.get<bool>());
    }
    out = std::move(read);
    return true;
}
} // namespace

bool GameStateFrame::FromJson(const ordered_json& j, GameStateFrame& out, std::string* error) {
    std::string why;
    auto fail = [&](std::string reason) {
        if (error) *error = std::move(reason);
        return false;
    };
    if (!j.is_object()) return fail("the frame is not an object");
    GameStateFrame read;
    if (const auto it = j.find("occupiedCells"); it != j.end()) {
        if (!it->is_object()) return fail("\"occupiedCells\" is not an object");
        if (const auto p = it->find("occupiedPositions"); p != it->end())
            if (!ReadBools(*p, "occupiedPositions", read.occupiedCells.occupiedPositions, why)) return fail(why);
        if (const auto w = it->find("width"); w != it->end()) {
            if (!w->is_number_integer()) return fail("\"width\" is not an integer");
            read.occupiedCells.width = w->get<int>();
        }
    }
    if (const auto it = j.find("previewPieces"); it != j.end()) {
        if (!it->is_array()) return fail("\"previewPieces\" is not an array");
        for (const ordered_json& s : *it) {
            if (s.is_null()) {
                read.previewPieces.emplace_back();
                continue;
            }
            PieceScheme scheme;
            if (!PieceScheme::FromJson(s, scheme, &why)) return fail("\"previewPieces\": " + why);
            read.previewPieces.emplace_back(std::move(scheme));
        }
    }
    if (const auto it = j.find("previewPiecesLockState"); it != j.end())
        if (!ReadBools(*it, "previewPiecesLockState", read.previewPiecesLockState, why)) return fail(why);
    if (const auto it = j.find("score"); it != j.end()) {
        if (!it->is_number_integer()) return fail("\"score\" is not an integer");
        read.score = it->get<int>();
    }
    if (const auto it = j.find("chain"); it != j.end()) {
        if (!it->is_number_integer()) return fail("\"chain\" is not an integer");
        read.chain = it->get<int>();
    }
    out = std::move(read);
    return true;
}

bool operator==(const GameStateFrame& a, const GameStateFrame& b) {
    return a.occupiedCells.width == b.occupiedCells.width &&
           a.occupiedCells.occupiedPositions == b.occupiedCells.occupiedPositions &&
           a.previewPieces == b.previewPieces && a.previewPiecesLockState == b.previewPiecesLockState &&
           a.score == b.score && a.chain == b.chain;
}
