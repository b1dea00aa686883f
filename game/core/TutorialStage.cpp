/*
 * Turns the tutorial's JSON into stages that are checked against the board. Load reads the file
 * and hands its text to Parse, which runs ReadStage on each entry; ReadStage uses ReadSlot for
 * coordinates. Error text grows from the inside out: the inner readers describe the problem, and
 * each caller puts its place in front, up to the file name. Results are built in local variables
 * and moved to the caller only when everything has passed, so a failed load leaves the caller's
 * list as it was.
 */
#include "game/core/TutorialStage.h"

#include <cstdint>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/log/Log.h"
#include "game/content/ContentFiles.h"

using engine::Vector2Int;
using nlohmann::ordered_json;

// Piece cells are offsets from placePosition: with a position of (3, 4), the cell (1, 0) gives the
// slot (4, 4).
std::vector<Vector2Int> TutorialStage::TargetSlots() const {
    std::vector<Vector2Int> slots;
    slots.reserve(pieceToSelect.cells.size());
    for (const Vector2Int& offset : pieceToSelect.cells) slots.push_back(placePosition + offset);
    return slots;
}

namespace Grainfall {

namespace {

bool Fail(std::string message, std::string* error) { return ContentFiles::Fail("Tutorial", std::move(message), error); }

std::string Slot(Vector2Int v) { return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ")"; }

// On failure out may already hold a new x, so callers must drop it when this returns false.
bool ReadSlot(const ordered_json& j, Vector2Int& out, std::string& problem) {
    if (!j.is_object()) {
        problem = "a slot is not an object";
        return false;
    }
    for (const char* key : {"x", "y"}) {
        const auto m = j.find(key);
        // A number written with a fraction, such as 1.0, is refused too.
        if (m == j.end() || !m->is_number_integer()) {
            problem = std::string("a slot's \"") + key + "\" is missing or not an integer";
            return false;
        }
        // Board slots are small; anything else is refused before it is added to an offset.
        if (m->is_number_unsigned() ? m->get<std::uint64_t>() > 1000000u
                                    : m->get<std::int64_t>() < -1000000 || m->get<std::int64_t>() > 1000000) {
            problem = std::string("a slot's \"") + key + "\" " + m->dump() + " is out of range";
            return false;
        }
        (key[0] == 'x' ? out.x : out.y) = m->get<int>();
    }
    return true;
}

// The order of the steps matters: the target check needs the piece's cells, and the occupied check
// needs the target's slots.
bool ReadStage(const ordered_json& j, int boardSize, TutorialStageContent& out, std::string& problem) {
    if (!j.is_object()) {
        problem = "not an object";
        return false;
    }
    // Valid coordinates run from 0 to boardSize - 1, so on a board of 8 the slot (7, 0) passes and
    // (8, 0) does not.
    auto onBoard = [boardSize](Vector2Int v) { return v.x >= 0 && v.x < boardSize && v.y >= 0 && v.y < boardSize; };

    TutorialStageContent read;
    const auto caption = j.find("caption");
    // The contains tests must come before the [] lookups, because [] on a const object requires
    // the key to exist. An empty text is accepted, an empty key is not.
    if (caption == j.end() || !caption->is_object() || !caption->contains("key") || !caption->contains("text") ||
        !(*caption)["key"].is_string() || !(*caption)["text"].is_string() ||
        (*caption)["key"].get<std::string>().empty()) {
        problem = "\"caption\": needs a \"key\" and a \"text\"";
        return false;
    }
    read.captionKey = (*caption)["key"].get<std::string>();
    read.captionText = (*caption)["text"].get<std::string>();

    const auto piece = j.find("piece");
    if (piece == j.end()) {
        problem = "\"piece\": missing";
        return false;
    }
    if (!PieceScheme::FromJson(*piece, read.stage.pieceToSelect, &problem)) {
        problem = "\"piece\": " + problem;
        return false;
    }
    // ShapeProblem returns an empty string when it has no objection.
    if (const std::string why = read.stage.pieceToSelect.ShapeProblem(); !why.empty()) {
        problem = "\"piece\": " + why;
        return false;
    }

    const auto target = j.find("target");
    // The end test comes first so that ReadSlot never dereferences a missing entry.
    if (target == j.end() || !ReadSlot(*target, read.stage.placePosition, problem)) {
        problem = "\"target\": " + (target == j.end() ? std::string("missing") : problem);
        return false;
    }
    std::set<std::pair<int, int>> targetSlots;
    // Every covered slot is checked, not just the position: on a board of 8, a target of (7, 0)
    // with a cell (1, 0) would cover (8, 0) and is refused.
    for (const Vector2Int& slot : read.stage.TargetSlots()) {
        if (!onBoard(slot)) {
            problem = "\"target\": the piece would cover " + Slot(slot) + ", off the board";
            return false;
        }
        // Stored as pairs because std::set needs an ordering.
        targetSlots.insert({slot.x, slot.y});
    }

    // This entry is optional; without it the stage starts with no occupied slots.
    const auto occupied = j.find("occupied");
    if (occupied != j.end()) {
        if (!occupied->is_array()) {
            problem = "\"occupied\": not an array";
            return false;
        }
        for (size_t i = 0; i < occupied->size(); ++i) {
            Vector2Int slot;
            const std::string where = "\"occupied\"[" + std::to_string(i) + "]: ";
            if (!ReadSlot((*occupied)[i], slot, problem)) {
                problem = where + problem;
                return false;
            }
            if (!onBoard(slot)) {
                problem = where + Slot(slot) + " is off the board";
                return false;
            }
            if (targetSlots.count({slot.x, slot.y})) {
                problem = where + Slot(slot) + " is one of the target's slots";
                return false;
            }
            // A slot listed twice is not refused and is stored twice.
            read.stage.occupiedPositions.push_back(slot);
        }
    }

    out = std::move(read);
    return true;
}

} // namespace

std::string TutorialContentLoader::DefaultPath() {
    return ContentFiles::Find(std::filesystem::path("tutorial") / "stages.json").string();
}

bool TutorialContentLoader::Load(const std::string& path, int boardSize, std::vector<TutorialStageContent>& out,
                                 std::string* error) {
    std::string text;
    // An empty path fails without a read, and the message then names the default file instead.
    if (path.empty() || !ContentFiles::ReadText(path, text))
        return Fail((path.empty() ? std::string("tutorial/stages.json") : path) + ": cannot read the file", error);
    return Parse(text, path, boardSize, out, error);
}

bool TutorialContentLoader::Parse(const std::string& text, const std::string& name, int boardSize,
                                  std::vector<TutorialStageContent>& out, std::string* error) {
    // With exceptions switched off, malformed text gives a discarded value, which the next line
    // turns into an error.
    const ordered_json j = ordered_json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return Fail(name + ": not a JSON object", error);
    const auto list = j.find("stages");
    if (list == j.end() || !list->is_array()) return Fail(name + ": \"stages\": missing or not an array", error);
    if (list->empty()) return Fail(name + ": \"stages\": no stage listed", error);

    std::vector<TutorialStageContent> read;
    for (size_t i = 0; i < list->size(); ++i) {
        TutorialStageContent stage;
        std::string problem;
        // The first bad stage ends the whole parse; the index in its message counts from 0.
        if (!ReadStage((*list)[i], boardSize, stage, problem))
            return Fail(name + ": \"stages\"[" + std::to_string(i) + "]: " + problem, error);
        read.push_back(std::move(stage));
    }
    out = std::move(read);
    return true;
}

} // namespace Grainfall
