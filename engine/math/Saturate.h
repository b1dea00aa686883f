#pragma once
// Integer arithmetic that stops at the ends of the type instead of wrapping: scores and counts
// that could run for years must never turn negative.
#include <cstdint>
#include <limits>

namespace engine::Saturate {

constexpr int Clamp(std::int64_t value) {
    constexpr std::int64_t lo = std::numeric_limits<int>::min();
    constexpr std::int64_t hi = std::numeric_limits<int>::max();
    return static_cast<int>(value < lo ? lo : value > hi ? hi : value);
}

constexpr int Add(int a, int b) { return Clamp(static_cast<std::int64_t>(a) + b); }
constexpr int Mul(int a, int b) { return Clamp(static_cast<std::int64_t>(a) * b); }

} // namespace engine::Saturate
