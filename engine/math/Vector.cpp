#include <ostream>
#include <string>

#include "engine/log/Log.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector2Int.h"
#include "engine/math/Vector3.h"

namespace engine {

namespace detail {
float& InvalidComponent(const char* typeName, int index) {
    Log::Error(std::string(typeName) + ": component index " + std::to_string(index) + " is out of range");
    // Per thread and reset each time, so stray writes neither race nor leak into later reads.
    thread_local float scratch = 0.0f;
    scratch = 0.0f;
    return scratch;
}

int& InvalidIntComponent(const char* typeName, int index) {
    Log::Error(std::string(typeName) + ": component index " + std::to_string(index) + " is out of range");
    thread_local int scratch = 0;
    scratch = 0;
    return scratch;
}
} // namespace detail

Vector3 Vector3::Slerp(const Vector3& a, const Vector3& b, float t) {
    return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

Vector3 Vector3::SlerpUnclamped(const Vector3& a, const Vector3& b, float t) {
    const float lenA = a.magnitude();
    const float lenB = b.magnitude();
    if (lenA < 1e-5f || lenB < 1e-5f) return LerpUnclamped(a, b, t);

    const Vector3 dirA = a / lenA;
    const Vector3 dirB = b / lenB;
    const Vector3 cross = Cross(dirA, dirB);
    const float sinAngle = cross.magnitude();
    const float cosAngle = Dot(dirA, dirB);
    const float angle = std::atan2(sinAngle, cosAngle);

    // Unit vector in the plane of a and b, perpendicular to a, pointing toward b.
    Vector3 toward;
    if (sinAngle > 1e-6f) {
        toward = Cross(cross / sinAngle, dirA);
    } else if (cosAngle > 0.0f) {
        toward = zero(); // same direction: only the length changes
    } else {
        // Opposite: any perpendicular plane will do; use the axis least aligned with a.
        const Vector3 ref = std::fabs(dirA.x) < 0.9f ? right() : up();
        toward = Cross(Cross(dirA, ref), dirA).normalized();
    }

    const float turn = angle * t;
    const Vector3 dir = dirA * std::cos(turn) + toward * std::sin(turn);
    return dir * (lenA + (lenB - lenA) * t);
}

std::ostream& operator<<(std::ostream& os, const Vector2& v) {
    return os << '(' << v.x << ", " << v.y << ')';
}

std::ostream& operator<<(std::ostream& os, const Vector3& v) {
    return os << '(' << v.x << ", " << v.y << ", " << v.z << ')';
}

std::ostream& operator<<(std::ostream& os, const Vector2Int& v) {
    return os << '(' << v.x << ", " << v.y << ')';
}

} // namespace engine
