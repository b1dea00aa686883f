#include "game/board/PieceScheme.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/log/Log.h"
#include "engine/math/Mathf.h"

using engine::Vector2Int;
using nlohmann::ordered_json;

PieceScheme PieceScheme::GetCopy() const {
    return PieceScheme(cells);
}

void PieceScheme::Rotate(bool clockwise) {
    for (Vector2Int& c : cells) c = clockwise ? Vector2Int(c.y, -c.x) : Vector2Int(-c.y, c.x);
}

void PieceScheme::Rotate(int steps) {
    // Through sine and cosine, rounded: the rounding absorbs the float error, so every step count
    // lands on the exact integer quarter-turn mapping.
    const float radians = static_cast<float>(steps) * -90.0f * engine::Mathf::Deg2Rad;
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
    return ordered_json{{"cells", std::move(list)}, {"probability", JsonText::TidyFloat(probability)}};
}

bool PieceScheme::FromJson(const ordered_json& j, PieceScheme& out, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!j.is_object()) return fail("a shape is not an object");
    PieceScheme read;
    if (const auto it = j.find("cells"); it != j.end()) {
        if (!it->is_array()) return fail("\"cells\" is not an array");
        for (const ordered_json& c : *it) {
            if (!c.is_object()) return fail("a cell is not an object");
            Vector2Int v;
            for (const char* key : {"x", "y"}) {
                const auto m = c.find(key);
                if (m == c.end()) continue;
                if (!m->is_number_integer()) return fail(std::string("a cell's \"") + key + "\" is not an integer");
                (key[0] == 'x' ? v.x : v.y) = m->get<int>();
            }
            read.cells.push_back(v);
        }
    }
    if (const auto it = j.find("probability"); it != j.end()) {
        if (!it->is_number()) return fail("\"probability\" is not a number");
        read.probability = it->get<float>();
    }
    out = std::move(read);
    return true;
}

namespace JsonText {
double TidyFloat(float value) {
    if (!std::isfinite(value)) return value;
    char buf[32];
    const auto written = std::to_chars(buf, buf + sizeof buf, value);
    double d = value;
    std::from_chars(buf, written.ptr, d);
    return d;
}
} // namespace JsonText
