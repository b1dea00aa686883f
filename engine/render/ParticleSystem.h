#pragma once
// Particle effects: an emitter with bursts and a rate, particles with a lifetime, start speed,
// size, rotation and colour (one colour or a random one between two), gravity, a colour over their
// lifetime, simulated in the emitter's space or the world's, and drawn batched as camera-facing
// quads, blended by alpha or added to what is behind.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Color.h"
#include "engine/math/Vector3.h"
#include "engine/render/Texture.h"

namespace engine {

class Camera;
class UIDrawList;

class ParticleSystem : public Component {
public:
    enum class SimulationSpace { Local, World };
    enum class BlendMode { Alpha, Additive };

    // A value drawn uniformly between two bounds for each particle (equal bounds: a constant).
    struct MinMax {
        float min = 0, max = 0;
        MinMax() = default;
        MinMax(float v) : min(v), max(v) {}
        MinMax(float lo, float hi) : min(lo), max(hi) {}
        float Sample() const;
    };
    // One colour, or a random one between two ("random between two colours").
    struct StartColor {
        Color a = Color::white();
        Color b = Color::white();
        bool twoColors = false;
        void SetColor(const Color& c) { a = b = c; twoColors = false; }
        void SetRandomBetween(const Color& first, const Color& second) { a = first; b = second; twoColors = true; }
        Color Sample() const;
    };
    // Colour keys over a particle's life (0 born .. 1 gone), multiplied with its start colour.
    struct Gradient {
        std::vector<std::pair<float, Color>> keys;
        Color Evaluate(float t) const;
    };
    struct Burst {
        float time = 0; // seconds after Play
        int count = 0;
    };

    // Main
    float duration = 1;
    bool loop = false;
    bool playOnAwake = false;
    MinMax startLifetime{1};
    MinMax startSpeed{1};
    MinMax startSize{0.1f};
    MinMax startRotation{0}; // degrees, about the view direction
    StartColor startColor;
    float gravityModifier = 0; // times 9.81 units per second squared, downward
    SimulationSpace simulationSpace = SimulationSpace::Local;
    int maxParticles = 1000;
    // Emission
    float rateOverTime = 0;
    std::vector<Burst> bursts;
    // Shape: born within this radius of the emitter, moving away from it (upward when at its centre),
    // spread over a cone of this half-angle around the emitter's up.
    float shapeRadius = 0;
    float spreadAngle = 180;
    // Colour and size over lifetime
    bool colorOverLifetime = false;
    Gradient colorGradient;
    float endSizeFactor = 1; // size at the end of life relative to the start
    // Drawing
    BlendMode blendMode = BlendMode::Alpha;
    std::shared_ptr<Texture> texture; // none: a soft round spot

    void Play();
    // Emission stops; with `clear` the live particles go too.
    void Stop(bool clear = false);
    void Clear();
    // Makes `count` particles now (played or not).
    void Emit(int count);
    bool isPlaying() const { return playing_; }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    bool IsAlive() const { return playing_ || !particles_.empty(); }

    // One step of `dt` seconds (the frame step calls it with the frame time).
    void Simulate(float dt);
    // This system's live particles as quads facing `camera`, in screen pixels.
    void AppendQuads(UIDrawList& list, const Camera& camera, int screenWidth, int screenHeight) const;

    // Enabled systems, for the renderer; it draws those with live particles.
    static const std::vector<ParticleSystem*>& Active();
    static void BuildDrawList(UIDrawList& list, const Camera& camera, int screenWidth, int screenHeight);
    // The soft round spot drawn when a system has no texture.
    static std::shared_ptr<Texture> DefaultTexture();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    struct Particle {
        Vector3 position; // in the simulation space
        Vector3 velocity;
        float age = 0, lifetime = 1, size = 0.1f, rotation = 0;
        Color color;
    };
    void Spawn();

    std::vector<Particle> particles_;
    bool playing_ = false;
    float time_ = 0;
    float emitCarry_ = 0;
    size_t nextBurst_ = 0;
};

} // namespace engine
