/*
 * Simulates particles on the CPU and turns them into textured screen quads. Play resets the clock
 * and bursts, Update advances everything through Simulate, and Emit adds particles through Spawn
 * until maxParticles is reached. Enabled systems sit in a shared registry, which BuildDrawList
 * walks so that each visible system projects its particles into the draw list. Particle positions
 * are in world or emitter space depending on simulationSpace, so spawning, gravity and drawing all
 * have to agree on it.
 */
#include "engine/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/math/Matrix4x4.h"
#include "engine/random/Random.h"
#include "engine/render/Camera.h"
#include "engine/render/UIDrawList.h"
#include "engine/time/Time.h"

namespace engine {

namespace {

constexpr float kGravity = 9.81f;
constexpr float kDegToRad = 0.017453292f;

std::vector<ParticleSystem*>& Registry() {
    static std::vector<ParticleSystem*> systems;
    return systems;
}

// A direction within `spread` degrees of up.
Vector3 DirectionInCone(float spreadDegrees) {
    const float spread = std::clamp(spreadDegrees, 0.0f, 180.0f) * kDegToRad;
    const float cosMax = std::cos(spread);
    // Picking the cosine evenly, not the angle, spreads directions evenly over the cap instead of
    // crowding them at its centre. A spread of 90 gives cosines from 0 to 1, the upper half
    // sphere; a spread of 0 gives straight up.
    const float z = cosMax + (1 - cosMax) * Random::value(); // cosine of the angle from up
    const float phi = Random::Range(0.0f, 6.2831853f);
    const float r = std::sqrt(std::max(0.0f, 1 - z * z));
    return Vector3(r * std::cos(phi), z, r * std::sin(phi));
}

} // namespace

float ParticleSystem::MinMax::Sample() const { return min == max ? min : Random::Range(min, max); }

Color ParticleSystem::StartColor::Sample() const {
    return twoColors ? Color::Lerp(a, b, Random::value()) : a;
}

// Keys must be in ascending order; times outside them take the nearest end colour. With keys at
// 0.2 and 0.6, t = 0.3 blends a quarter of the way.
Color ParticleSystem::Gradient::Evaluate(float t) const {
    if (keys.empty()) return Color::white();
    if (t <= keys.front().first) return keys.front().second;
    for (size_t i = 1; i < keys.size(); ++i)
        if (t <= keys[i].first) {
            const float span = keys[i].first - keys[i - 1].first;
            return Color::Lerp(keys[i - 1].second, keys[i].second, span > 0 ? (t - keys[i - 1].first) / span : 1);
        }
    return keys.back().second;
}

const std::vector<ParticleSystem*>& ParticleSystem::Active() { return Registry(); }

void ParticleSystem::Awake() {
    if (playOnAwake) Play();
}

void ParticleSystem::OnEnable() { Registry().push_back(this); }

void ParticleSystem::OnDisable() {
    auto& r = Registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

void ParticleSystem::Update() { Simulate(Time::deltaTime()); }

// Restarts emission but keeps particles that are still alive.
void ParticleSystem::Play() {
    playing_ = true;
    time_ = 0;
    emitCarry_ = 0;
    nextBurst_ = 0;
    // `nextBurst_` only steps forward while time advances, so the bursts must be in time order.
    std::sort(bursts.begin(), bursts.end(), [](const Burst& a, const Burst& b) { return a.time < b.time; });
    // A burst at the start shows in the very frame it is played.
    while (nextBurst_ < bursts.size() && bursts[nextBurst_].time <= 0) Emit(bursts[nextBurst_++].count);
}

// Without `clear`, living particles go on moving and ageing until their lifetime ends, because
// Simulate updates them even when not playing.
void ParticleSystem::Stop(bool clear) {
    playing_ = false;
    if (clear) Clear();
}

void ParticleSystem::Clear() { particles_.clear(); }

// Works whether or not the system is playing. Particles beyond the limit are dropped, not saved
// for later.
void ParticleSystem::Emit(int count) {
    for (int i = 0; i < count && static_cast<int>(particles_.size()) < maxParticles; ++i) Spawn();
}

void ParticleSystem::Spawn() {
    Particle p;
    const Vector3 direction = DirectionInCone(spreadAngle);
    // The cube root fills the ball evenly: half the radius holds an eighth of the volume, and a
    // random 0.125 maps to exactly 0.5.
    const Vector3 offset = direction * (shapeRadius > 0 ? shapeRadius * std::cbrt(Random::value()) : 0);
    // The lower limit keeps `age / lifetime` in AppendQuads from dividing by zero.
    p.lifetime = std::max(startLifetime.Sample(), 0.001f);
    p.size = std::max(startSize.Sample(), 0.0f);
    p.rotation = startRotation.Sample();
    p.color = startColor.Sample();
    const Vector3 velocity = direction * startSpeed.Sample();
    // World particles are placed once and then ignore the emitter's movement; local ones follow
    // it, since AppendQuads applies the transform at draw time.
    if (simulationSpace == SimulationSpace::World) {
        const Transform* t = transform();
        p.position = t->TransformPoint(offset);
        p.velocity = t->TransformDirection(velocity);
    } else {
        p.position = offset;
        p.velocity = velocity;
    }
    particles_.push_back(p);
}

void ParticleSystem::Simulate(float dt) {
    // Written as a negation so that NaN is rejected along with zero and negative steps.
    if (!(dt > 0)) return;
    if (playing_) {
        time_ += dt;
        while (nextBurst_ < bursts.size() && bursts[nextBurst_].time <= time_) Emit(bursts[nextBurst_++].count);
        if (rateOverTime > 0) {
            // Carries fractions between frames. At 10 per second and steps of 0.016, each adds
            // 0.16; the seventh reaches 1.12, emits one and keeps 0.12.
            emitCarry_ += rateOverTime * dt;
            const int n = static_cast<int>(emitCarry_);
            emitCarry_ -= static_cast<float>(n);
            Emit(n);
        }
        if (time_ >= duration) {
            if (loop && duration > 0) {
                // Keeps the overshoot, so the cycle length does not drift with the frame rate:
                // 5.02 in a 5 second cycle restarts at 0.02.
                time_ = std::fmod(time_, duration);
                nextBurst_ = 0;
                while (nextBurst_ < bursts.size() && bursts[nextBurst_].time <= time_) ++nextBurst_;
            } else {
                // Only emission ends here; the particles below are still updated.
                playing_ = false;
            }
        }
    }
    // Gravity pulls down the world; in the emitter's space it is turned into that space.
    Vector3 gravity(0, -kGravity * gravityModifier, 0);
    if (simulationSpace == SimulationSpace::Local && gravityModifier != 0)
        gravity = transform()->InverseTransformDirection(gravity);
    // Compacts in place: `live` never passes the particle being read, so survivors slide down in
    // order and nothing unread is overwritten. Particles emitted above also age by this step.
    size_t live = 0;
    for (Particle& p : particles_) {
        p.age += dt;
        if (p.age >= p.lifetime) continue;
        p.velocity = p.velocity + gravity * dt;
        p.position = p.position + p.velocity * dt;
        particles_[live++] = p;
    }
    particles_.resize(live);
}

// Built on first use and then shared by every system without a texture of its own.
std::shared_ptr<Texture> ParticleSystem::DefaultTexture() {
    static std::shared_ptr<Texture> spot = [] {
        constexpr int kSize = 32;
        auto t = Texture::Drawn("Particle Spot", kSize, kSize, TextureFormat::Alpha8, [](Texture& tex) {
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x) {
                    const float dx = (static_cast<float>(x) + 0.5f) / kSize * 2 - 1;
                    const float dy = (static_cast<float>(y) + 0.5f) / kSize * 2 - 1;
                    const float d = std::sqrt(dx * dx + dy * dy);
                    // Fades to 0 at the inscribed circle, so corners are empty. Squaring softens
                    // the edge; the four middle pixels come out at 233.
                    const float a = std::clamp(1 - d, 0.0f, 1.0f);
                    tex.pixels[static_cast<size_t>(y * kSize + x)] = static_cast<uint8_t>(std::lround(a * a * 255));
                }
        });
        return t;
    }();
    return spot;
}

void ParticleSystem::AppendQuads(UIDrawList& list, const Camera& camera, int screenWidth, int screenHeight) const {
    if (particles_.empty()) return;
    const Matrix4x4 viewProjection = camera.projectionMatrix() * camera.worldToCameraMatrix();
    const Matrix4x4 toWorld =
        simulationSpace == SimulationSpace::Local ? transform()->localToWorldMatrix() : Matrix4x4::identity();
    // Clip space to pixels; the projection's vertical scale turns a world size into pixels.
    const float halfW = static_cast<float>(screenWidth) * 0.5f, halfH = static_cast<float>(screenHeight) * 0.5f;
    const float sizeScale = viewProjection.m[5] != 0 ? std::abs(camera.projectionMatrix()(1, 1)) * halfH : 0;
    const float scale = simulationSpace == SimulationSpace::Local ? transform()->lossyScale().x : 1.0f;
    list.SetAdditive(blendMode == BlendMode::Additive);
    const std::shared_ptr<const Texture> tex = texture ? texture : DefaultTexture();
    static const Vector2 uvs[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (const Particle& p : particles_) {
        const Vector3 world = toWorld.MultiplyPoint3x4(p.position);
        const Matrix4x4& m = viewProjection;
        // Only x, y and w are needed, as the quads carry no depth.
        const float cx = m(0, 0) * world.x + m(0, 1) * world.y + m(0, 2) * world.z + m(0, 3);
        const float cy = m(1, 0) * world.x + m(1, 1) * world.y + m(1, 2) * world.z + m(1, 3);
        const float cw = m(3, 0) * world.x + m(3, 1) * world.y + m(3, 2) * world.z + m(3, 3);
        if (!(cw > 1e-5f)) continue; // behind the camera
        // Maps -1..1 to pixels with y growing upward: 0.5 across an 800 pixel screen lands at 600.
        const float sx = (cx / cw + 1) * halfW, sy = (cy / cw + 1) * halfH;
        const float life = p.age / p.lifetime;
        // Half the edge in pixels. Size 1 at half its life with endSizeFactor 0 gives 0.25; times
        // a sizeScale of 300, over a cw of 10, that is 7.5.
        const float half = p.size * scale * (1 + (endSizeFactor - 1) * life) * 0.5f * sizeScale / cw;
        // Drops specks under a tenth of a pixel wide and, through the negation, NaN sizes.
        if (!(half > 0.05f) || !std::isfinite(sx) || !std::isfinite(sy)) continue;
        Color c = p.color;
        if (colorOverLifetime) {
            const Color g = colorGradient.Evaluate(life);
            c = Color(c.r * g.r, c.g * g.g, c.b * g.b, c.a * g.a);
        }
        const float angle = p.rotation * kDegToRad;
        const float ca = std::cos(angle) * half, sa = std::sin(angle) * half;
        // The corners of a square turned counterclockwise about its centre; `ca` and `sa` already
        // include the half size.
        const Vector2 corners[4] = {{sx - ca + sa, sy - sa - ca},
                                    {sx + ca + sa, sy + sa - ca},
                                    {sx + ca - sa, sy + sa + ca},
                                    {sx - ca - sa, sy - sa + ca}};
        list.AddQuad(tex, corners, uvs, c);
    }
    // Restores normal blending for whatever is added to the list next.
    list.SetAdditive(false);
}

void ParticleSystem::BuildDrawList(UIDrawList& list, const Camera& camera, int screenWidth, int screenHeight) {
    const int mask = camera.cullingMask;
    for (const ParticleSystem* s : Registry()) {
        const int layer = s->gameObject()->layer;
        // Layer 5 tests mask value 32. Layers outside 0 to 31 have no bit to shift to, so they
        // skip the test and are drawn.
        if (layer >= 0 && layer < 32 && !(mask & (1 << layer))) continue;
        s->AppendQuads(list, camera, screenWidth, screenHeight);
    }
}

} // namespace engine
