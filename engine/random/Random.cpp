#include "engine/random/Random.h"

#include <cmath>
#include <mutex>

namespace engine {

namespace {
constexpr float kTwoPi = 2.0f * Mathf::PI;
} // namespace

float RandomGenerator::value() {
    // Top 24 bits over 2^24 - 1: every step is exactly representable and both 0 and 1 occur.
    return static_cast<float>(NextUInt() >> 8) / 16777215.0f;
}

double RandomGenerator::NextDouble() {
    const std::uint32_t high = NextUInt() >> 5; // 27 bits
    const std::uint32_t low = NextUInt() >> 6;  // 26 bits
    return (high * 67108864.0 + low) / 9007199254740992.0;
}

float RandomGenerator::Range(float min, float max) {
    // The clamp keeps float rounding in min + span * t from stepping past either bound.
    const float r = min + (max - min) * value();
    return min <= max ? Mathf::Clamp(r, min, max) : Mathf::Clamp(r, max, min);
}

int RandomGenerator::Range(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    const auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(maxExclusive) - min);
    // Reject the low 2^32 mod span outputs so every result is equally likely.
    const std::uint32_t threshold = (0u - span) % span;
    std::uint32_t r = NextUInt();
    while (r < threshold)
        r = NextUInt();
    return static_cast<int>(static_cast<std::int64_t>(min) + r % span);
}

Vector2 RandomGenerator::insideUnitCircle() {
    // sqrt keeps the density uniform over the area rather than bunched at the centre.
    const float radius = std::sqrt(value());
    const float angle = value() * kTwoPi;
    return {radius * std::cos(angle), radius * std::sin(angle)};
}

Vector3 RandomGenerator::onUnitSphere() {
    // Uniform height and longitude give a uniform surface (Archimedes' hat-box theorem).
    const float z = Range(-1.0f, 1.0f);
    const float angle = value() * kTwoPi;
    const float ring = std::sqrt(Mathf::Max(0.0f, 1.0f - z * z));
    return {ring * std::cos(angle), ring * std::sin(angle), z};
}

Vector3 RandomGenerator::insideUnitSphere() {
    return onUnitSphere() * std::cbrt(value());
}

Quaternion RandomGenerator::rotation() {
    // Shoemake's uniform quaternion from three uniforms.
    const float u1 = value();
    const float a = value() * kTwoPi;
    const float b = value() * kTwoPi;
    const float s1 = std::sqrt(1.0f - u1);
    const float s2 = std::sqrt(u1);
    return Quaternion(s1 * std::sin(a), s1 * std::cos(a), s2 * std::sin(b), s2 * std::cos(b)).normalized();
}

namespace {
std::mutex& SharedMutex() {
    static std::mutex m;
    return m;
}

RandomGenerator& Shared() {
    static RandomGenerator g;
    return g;
}

std::uint32_t& SharedSeed() {
    static std::uint32_t seed = RandomGenerator::DefaultSeed;
    return seed;
}
} // namespace

std::uint32_t Random::Seed() {
    std::lock_guard lock(SharedMutex());
    return SharedSeed();
}

void Random::InitState(std::uint32_t seed) {
    std::lock_guard lock(SharedMutex());
    SharedSeed() = seed;
    Shared().InitState(seed);
}

float Random::value() {
    std::lock_guard lock(SharedMutex());
    return Shared().value();
}

double Random::NextDouble() {
    std::lock_guard lock(SharedMutex());
    return Shared().NextDouble();
}

float Random::Range(float min, float max) {
    std::lock_guard lock(SharedMutex());
    return Shared().Range(min, max);
}

int Random::Range(int min, int maxExclusive) {
    std::lock_guard lock(SharedMutex());
    return Shared().Range(min, maxExclusive);
}

Vector2 Random::insideUnitCircle() {
    std::lock_guard lock(SharedMutex());
    return Shared().insideUnitCircle();
}

Vector3 Random::insideUnitSphere() {
    std::lock_guard lock(SharedMutex());
    return Shared().insideUnitSphere();
}

Vector3 Random::onUnitSphere() {
    std::lock_guard lock(SharedMutex());
    return Shared().onUnitSphere();
}

Quaternion Random::rotation() {
    std::lock_guard lock(SharedMutex());
    return Shared().rotation();
}

} // namespace engine
