/*
 * Checks a recorded position against the board it must be rebuilt on, and carries it to and from
 * JSON. Reading takes two steps: FromJson judges JSON types and integer ranges, then
 * ProblemForBoard judges whether the members fit the board and each other. GameStats::FromJson
 * runs them in that order and drops the stored game when either gives a reason. A frame that has
 * only passed FromJson may still have the wrong sizes or a negative score.
 */
#include "game/core/GameStateFrame.h"

#include <climits>
#include <cstdint>

using nlohmann::ordered_json;

// Reports the first problem it meets. The sizes are settled first because the tray loop below
// relies on them.
std::string GameStateFrame::ProblemForBoard(int boardWidth, int traySlots) const {
    const int width = occupiedCells.width;
    if (width != boardWidth)
        return "board width " + std::to_string(width) + " is not " + std::to_string(boardWidth);
    // The board is square, so a width of 9 needs 9 * 9 = 81 flags.
    const size_t slots = static_cast<size_t>(width) * static_cast<size_t>(width);
    if (occupiedCells.occupiedPositions.size() != slots)
        return "board occupancy has " + std::to_string(occupiedCells.occupiedPositions.size()) + " slots, not " +
               std::to_string(slots);
    if (previewPieces.size() != static_cast<size_t>(traySlots))
        return "tray has " + std::to_string(previewPieces.size()) + " shapes, not " + std::to_string(traySlots);
    // The loop below reads a lock flag for each tray slot by the same index, so a shorter list
    // would be read past its end.
    if (previewPiecesLockState.size() != static_cast<size_t>(traySlots))
        return "tray has " + std::to_string(previewPiecesLockState.size()) + " lock flags, not " +
               std::to_string(traySlots);
    bool playable = false;
    for (size_t i = 0; i < previewPieces.size(); ++i) {
        // An empty slot is legal, but its lock flag says nothing about play: three empty slots
        // with three open locks still leave the tray unplayable.
        if (!previewPieces[i]) continue;
        if (std::string why = previewPieces[i]->ShapeProblem(); !why.empty())
            return "tray shape " + std::to_string(i) + ": " + why;
        if (!previewPiecesLockState[i]) playable = true;
    }
    // The tray refills only after a placement and unlocks only when a refill leaves every piece
    // locked, so a tray without an unlocked piece could neither be played nor refilled.
    if (!playable) return "the tray holds no piece that can be played";
    if (score < 0) return "score " + std::to_string(score) + " is below 0";
    // A frame without a chain passes; UndoMove then leaves the running combo count as it is.
    if (chain && *chain < 0) return "chain " + std::to_string(*chain) + " is below 0";
    return {};
}

ordered_json GameStateFrame::ToJson() const {
    ordered_json occupied = ordered_json::array();
    for (bool b : occupiedCells.occupiedPositions) occupied.push_back(b);
    ordered_json shapes = ordered_json::array();
    // An empty slot is written as null rather than skipped, so each shape keeps its index and
    // stays paired with its lock flag.
    for (const auto& s : previewPieces) shapes.push_back(s ? s->ToJson() : ordered_json(nullptr));
    ordered_json locks = ordered_json::array();
    for (bool b : previewPiecesLockState) locks.push_back(b);
    ordered_json j{
        {"occupiedCells", ordered_json{{"occupiedPositions", std::move(occupied)}, {"width", occupiedCells.width}}},
        {"previewPieces", std::move(shapes)},
        {"previewPiecesLockState", std::move(locks)},
        {"score", score},
    };
    // Left out when unset, not written as null: FromJson reads a missing chain as empty but
    // refuses null as not an integer.
    if (chain) j["chain"] = *chain;
    return j;
}

namespace {
// Fills `out` only after the whole array has been read, so a failure leaves it as it was. Numbers
// are not taken for flags: a 0 or 1 in the array is refused.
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

// Everything is read into a local frame and moved to `out` at the end, so a refused text never
// leaves `out` half filled. Members it does not know are ignored.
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
            // The range is tested in the number's own 64-bit type before narrowing to int.
            // Otherwise 4294967305 (2^32 + 9) could be cut down to 9 and pass for a real board
            // width.
            if (w->is_number_unsigned() ? w->get<std::uint64_t>() > 1024u
                                        : w->get<std::int64_t>() < 0 || w->get<std::int64_t>() > 1024)
                return fail("\"width\" " + w->dump() + " is out of range");
            read.occupiedCells.width = w->get<int>();
        }
    }
    if (const auto it = j.find("previewPieces"); it != j.end()) {
        if (!it->is_array()) return fail("\"previewPieces\" is not an array");
        for (const ordered_json& s : *it) {
            if (s.is_null()) {
                // Null holds its place as an empty slot, the counterpart of what ToJson writes.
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
        // Only int's range is tested here, again before narrowing. A score of -5 gets through and
        // is left for ProblemForBoard to refuse; the same goes for the chain below.
        if (it->is_number_unsigned() ? it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT_MAX)
                                     : it->get<std::int64_t>() < INT_MIN || it->get<std::int64_t>() > INT_MAX)
            return fail("\"score\" " + it->dump() + " is out of range");
        read.score = it->get<int>();
    }
    if (const auto it = j.find("chain"); it != j.end()) {
        if (!it->is_number_integer()) return fail("\"chain\" is not an integer");
        if (it->is_number_unsigned() ? it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT_MAX)
                                     : it->get<std::int64_t>() < INT_MIN || it->get<std::int64_t>() > INT_MAX)
            return fail("\"chain\" " + it->dump() + " is out of range");
        read.chain = it->get<int>();
    }
    out = std::move(read);
    return true;
}

// An unset chain differs from a chain of 0, so two frames alike in all else are unequal when only
// one recorded its chain.
bool operator==(const GameStateFrame& a, const GameStateFrame& b) {
    return a.occupiedCells.width == b.occupiedCells.width &&
           a.occupiedCells.occupiedPositions == b.occupiedCells.occupiedPositions &&
           a.previewPieces == b.previewPieces && a.previewPiecesLockState == b.previewPiecesLockState &&
           a.score == b.score && a.chain == b.chain;
}
