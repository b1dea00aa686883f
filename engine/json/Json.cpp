/*
 * Turns the math types into JSON objects and back, and adds a parse helper and a float helper. The
 * writers pass float components through TidyFloat; the readers first check that the value is an
 * object, then reset the target to its defaults and overwrite the members they find. So a value of
 * the wrong kind leaves the target as it was, while a bad member can leave it half read.
 */
#include "engine/json/Json.h"

#include <charconv>
#include <cmath>
#include <exception>

namespace engine {

using nlohmann::json;

namespace {
// Throws type_error when j is not an object; a plain find() would quietly return end() instead.
const json::object_t& RequireObject(const json& j) {
    // A reference into j, not a copy, so it must not outlive j.
    return j.get_ref<const json::object_t&>();
}

double Tidy(float f) { return Json::TidyFloat(f); }

// An explicit null counts as present, so it throws rather than keeping the default.
template <typename T> void ReadMember(const json::object_t& obj, const char* key, T& field) {
    if (const auto it = obj.find(key); it != obj.end()) it->second.get_to(field);
}
} // namespace

void to_json(json& j, const Vector2& v) {
    j = json{{"x", Tidy(v.x)}, {"y", Tidy(v.y)}};
}
void from_json(const json& j, Vector2& v) {
    const auto& obj = RequireObject(j);
    v = Vector2{};
    ReadMember(obj, "x", v.x);
    ReadMember(obj, "y", v.y);
}

void to_json(json& j, const Vector3& v) {
    j = json{{"x", Tidy(v.x)}, {"y", Tidy(v.y)}, {"z", Tidy(v.z)}};
}
void from_json(const json& j, Vector3& v) {
    const auto& obj = RequireObject(j);
    v = Vector3{};
    ReadMember(obj, "x", v.x);
    ReadMember(obj, "y", v.y);
    ReadMember(obj, "z", v.z);
}

void to_json(json& j, const Vector2Int& v) {
    j = json{{"x", v.x}, {"y", v.y}};
}
void from_json(const json& j, Vector2Int& v) {
    const auto& obj = RequireObject(j);
    v = Vector2Int{};
    ReadMember(obj, "x", v.x);
    ReadMember(obj, "y", v.y);
}

void to_json(json& j, const Quaternion& q) {
    j = json{{"x", Tidy(q.x)}, {"y", Tidy(q.y)}, {"z", Tidy(q.z)}, {"w", Tidy(q.w)}};
}
void from_json(const json& j, Quaternion& q) {
    const auto& obj = RequireObject(j);
    // Nothing is normalised: {"x": 1} gives x = 1 with w = 1, which is not a unit quaternion.
    q = Quaternion{};
    ReadMember(obj, "x", q.x);
    ReadMember(obj, "y", q.y);
    ReadMember(obj, "z", q.z);
    ReadMember(obj, "w", q.w);
}

void to_json(json& j, const Color& c) {
    j = json{{"r", Tidy(c.r)}, {"g", Tidy(c.g)}, {"b", Tidy(c.b)}, {"a", Tidy(c.a)}};
}
void from_json(const json& j, Color& c) {
    const auto& obj = RequireObject(j);
    c = Color{};
    ReadMember(obj, "r", c.r);
    ReadMember(obj, "g", c.g);
    ReadMember(obj, "b", c.b);
    ReadMember(obj, "a", c.a);
}

void to_json(json& j, const Rect& r) {
    j = json{{"x", Tidy(r.x)}, {"y", Tidy(r.y)}, {"width", Tidy(r.width)}, {"height", Tidy(r.height)}};
}
void from_json(const json& j, Rect& r) {
    const auto& obj = RequireObject(j);
    r = Rect{};
    ReadMember(obj, "x", r.x);
    ReadMember(obj, "y", r.y);
    ReadMember(obj, "width", r.width);
    ReadMember(obj, "height", r.height);
}

void to_json(json& j, const Bounds& b) {
    j = json{{"center", b.center}, {"extents", b.extents}};
}
void from_json(const json& j, Bounds& b) {
    const auto& obj = RequireObject(j);
    b = Bounds{};
    ReadMember(obj, "center", b.center);
    ReadMember(obj, "extents", b.extents);
}

namespace Json {
bool TryParse(std::string_view text, json& out, std::string* error) {
    try {
        // The assignment happens only once parse has succeeded, which is what keeps out untouched
        // on failure. Empty text is a failure too.
        out = json::parse(text.begin(), text.end());
        return true;
    } catch (const std::exception& e) {
        if (error != nullptr) *error = e.what();
    } catch (...) {
        if (error != nullptr) *error = "unknown JSON parse failure";
    }
    return false;
}

// Prints the shortest text that identifies the float and parses it as a double: 0.3f gives "0.3",
// then 0.3, where plain widening gives 0.30000001192092896.
double TidyFloat(float value) {
    // Infinities and NaN have no decimal digits to shorten.
    if (!std::isfinite(value)) return value;
    char buf[32];
    const auto written = std::to_chars(buf, buf + sizeof buf, value);
    double d = value;
    std::from_chars(buf, written.ptr, d);
    return d;
}
} // namespace Json

} // namespace engine
