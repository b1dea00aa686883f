#pragma once
// JSON conversions for the math types (found by ADL: `json j = v;`, `j.get<Vector3>()`), plus a
// parse helper that reports errors instead of throwing.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/math/Color.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector2Int.h"
#include "engine/math/Vector3.h"

namespace engine {

// Reading: members that are missing keep the type's default (so {"x": 1} is Vector3(1, 0, 0)
// and a Quaternion without "w" has w = 1). A value that is not an object, or a member of the wrong
// type, throws nlohmann::json::type_error like any other get<>().
void to_json(nlohmann::json& j, const Vector2& v);
void from_json(const nlohmann::json& j, Vector2& v);
void to_json(nlohmann::json& j, const Vector3& v);
void from_json(const nlohmann::json& j, Vector3& v);
void to_json(nlohmann::json& j, const Vector2Int& v);
void from_json(const nlohmann::json& j, Vector2Int& v);
void to_json(nlohmann::json& j, const Quaternion& q);
void from_json(const nlohmann::json& j, Quaternion& q);
void to_json(nlohmann::json& j, const Color& c); // {"r","g","b","a"}
void from_json(const nlohmann::json& j, Color& c);
void to_json(nlohmann::json& j, const Rect& r); // {"x","y","width","height"}
void from_json(const nlohmann::json& j, Rect& r);
void to_json(nlohmann::json& j, const Bounds& b); // {"center":{...},"extents":{...}}
void from_json(const nlohmann::json& j, Bounds& b);

namespace Json {
// Never throws. On failure out is left untouched, false is returned and, if error is given, it
// receives the parser's message (with the byte position).
bool TryParse(std::string_view text, nlohmann::json& out, std::string* error = nullptr);

// The double nearest to the float's shortest decimal form, so 0.1f is written as 0.1 rather than
// 0.10000000149011612; it still reads back as exactly the same float.
double TidyFloat(float value);
} // namespace Json

} // namespace engine
