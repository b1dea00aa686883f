/*
 * Turns, orders, compares and stores a shape as a list of integer cells. Equality compares the
 * lists entry by entry, so the same shape in another cell order does not match; a turn keeps the
 * list order, and Sort has to run again before a turned shape is compared with a sorted one.
 * FromJson checks only types and number ranges, while ShapeProblem judges separately whether the
 * cells can form a piece.
 */
#include "game/board/PieceScheme.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/json/Json.h"
#include "engine/log/Log.h"
#include "engine/math/Mathf.h"

using engine::Vector2Int;
using nlohmann::ordered_json;

PieceScheme PieceScheme::GetCopy() const {
    return PieceScheme(cells);
}

void PieceScheme::Rotate(bool clockwise) {
    // With y up, clockwise takes (1, 0) to (0, -1) and counter-clockwise to (0, 1). The new vector
    // is built in full before the assignment, so no coordinate is read after it has been
    // overwritten.
    for (Vector2Int& c : cells) c = clockwise ? Vector2Int(c.y, -c.x) : Vector2Int(-c.y, c.x);
}

void PieceScheme::Rotate(int steps) {
    // Through sine and cosine, rounded: the rounding absorbs the float error, so every step count
    // lands on the exact integer quarter-turn mapping.
    const float radians = static_cast<float>(steps) * -90.0f * engine::Mathf::Deg2Rad;
    // One step is -90 degrees, giving s = -1 and c near 0, so (1, 0) becomes (0, -1), the same as
    // Rotate(true).
    const float s = std::sin(radians);
    const float c = std::cos(radians);
    for (Vector2Int& v : cells) {
        const float x = static_cast<float>(v.x);
        const float y = static_cast<float>(v.y);
        v = Vector2Int(static_cast<int>(std::lround(x * c - y * s)), static_cast<int>(std::lround(x * s + y * c)));
    }
}

void PieceScheme::Sort() {
    std::stable_sort(cells.begin(), cells.end(), [](const Vector2Int& a, const Vector2Int& b) {
        // For example (0, 0), (1, 0), (0, 1) becomes (0, 1), (1, 0), (0, 0).
        return a.y != b.y ? a.y > b.y : a.x > b.x;
    });
}

bool PieceScheme::Equals(const PieceScheme* other) const {
    if (other == nullptr) {
        engine::Log::Debug("NULL or not type");
        return false;
    }
    return cells == other->cells;
}

ordered_json PieceScheme::ToJson() const {
    ordered_json list = ordered_json::array();
    for (const Vector2Int& c : cells) list.push_back(ordered_json{{"x", c.x}, {"y", c.y}});
    return ordered_json{{"cells", std::move(list)}, {"probability", engine::Json::TidyFloat(probability)}};
}

namespace {
bool FitsInt(const ordered_json& n) {
    // Unsigned values are tested in their own type: read as signed, 2^64 - 1 would turn into -1
    // and pass the range check below.
    if (n.is_number_unsigned()) return n.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    const std::int64_t v = n.get<std::int64_t>();
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}
} // namespace

bool PieceScheme::FromJson(const ordered_json& j, PieceScheme& out, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!j.is_object()) return fail("a shape is not an object");
    // Everything is read into a local and moved out only at the end, so a failed read leaves out
    // untouched.
    PieceScheme read;
    if (const auto it = j.find("cells"); it != j.end()) {
        if (!it->is_array()) return fail("\"cells\" is not an array");
        for (const ordered_json& c : *it) {
            if (!c.is_object()) return fail("a cell is not an object");
            Vector2Int v;
            for (const char* key : {"x", "y"}) {
                const auto m = c.find(key);
                if (m == c.end()) continue;
                // A value written as 1.0 is refused too, since the parser stores it as a
                // floating-point number.
                if (!m->is_number_integer()) return fail(std::string("a cell's \"") + key + "\" is not an integer");
                if (!FitsInt(*m)) return fail(std::string("a cell's \"") + key + "\" " + m->dump() + " is out of range");
                (key[0] == 'x' ? v.x : v.y) = m->get<int>();
            }
            read.cells.push_back(v);
        }
    }
    if (const auto it = j.find("probability"); it != j.end()) {
        if (!it->is_number()) return fail("\"probability\" is not a number");
        const double weight = it->get<double>();
        // The negated comparison also rejects NaN, and the check comes before the cast because
        // converting a double beyond float's range is undefined.
        if (!(std::fabs(weight) <= std::numeric_limits<float>::max()))
            return fail("\"probability\" " + it->dump() + " is out of range");
        read.probability = static_cast<float>(weight);
    }
    out = std::move(read);
    return true;
}

std::string PieceScheme::ShapeProblem() const {
    if (cells.empty()) return "a shape without cells";
    // Bounding the count first keeps the copy and sort below small.
    if (cells.size() > static_cast<size_t>(MaxCells))
        return "a shape of " + std::to_string(cells.size()) + " cells (at most " + std::to_string(MaxCells) + ")";
    auto text = [](const Vector2Int& c) { return "(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")"; };
    // Compared with both bounds instead of through an absolute value, which would overflow for the
    // lowest int.
    for (const Vector2Int& c : cells)
        if (c.x < -MaxOffset || c.x > MaxOffset || c.y < -MaxOffset || c.y > MaxOffset)
            return "cell " + text(c) + " lies beyond " + std::to_string(MaxOffset) + " from the origin";
    // Sorting a copy puts equal cells side by side, so one pass over neighbours finds a repeat
    // while the shape keeps its own order.
    std::vector<Vector2Int> sorted = cells;
    std::sort(sorted.begin(), sorted.end(), [](const Vector2Int& a, const Vector2Int& b) {
        return a.x != b.x ? a.x < b.x : a.y < b.y;
    });
    for (size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i] == sorted[i - 1]) return "cell " + text(sorted[i]) + " listed twice";
    return {};
}

