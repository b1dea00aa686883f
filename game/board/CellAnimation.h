#pragma once
// Everything the player sees of one board block: which of its three looks is shown, the highlight
// wobble and swell with its sound, the turn back after a highlight, and the throw when it is cleared.
#include <optional>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Vector3.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "game/ui/TweenAnimations.h"

namespace Grainfall {

class CellAnimation : public engine::Component {
public:
    using Action = void (CellAnimation::*)();

    // The three looks; each is a child object shown or hidden as a whole.
    engine::Ref<engine::MeshRenderer> meshRenderer;
    engine::Ref<engine::MeshRenderer> lockedRenderer;
    engine::Ref<engine::MeshRenderer> unPlayableRenderer;

    Animations::PunchRotation highlightRotationAnimation;
    Animations::SizeAnimation highlightSizeAnimation;

    engine::Ref<engine::ParticleSystem> sparkleParticles;
    engine::Ref<engine::ParticleSystem> glowParticle;

    engine::ForceMode forceMode = engine::ForceMode::VelocityChange;
    float throwForce = 0;
    // y raises the explosion origin, z sets its depth.
    engine::Vector3 throwDirection;
    float throwRotationForce = 0;
    bool randomizeRotationForce = false;
    // Off: exploding blocks pass through each other.
    bool useCollider = false;
    Animations::RotationAnimation rotationFix = [] {
        Animations::RotationAnimation a;
        a.time = 0.1f;
        return a;
    }();

    // The look applied last (PlayDefault, PlayLocked, PlayUnplayable or PlayHighlighted), or null.
    Action lastActionPerformed = nullptr;
    // Euler angles just before the last highlight.
    std::optional<engine::Vector3> initRotation;
    bool playedThrown = false;
    bool Initialized = false;

    // Set once "block-shake" has been started in the current frame, so that a whole row lighting
    // up at once shakes with one sound; cleared after every frame.
    static bool highlightSoundPlayed;

    void Init();
    void ResetBlock();
    void ResetAnimations() { ResetBlock(); }
    void PlayDefault();
    void PlayLocked();
    void PlayUnplayable();
    void PlayDragging() {}
    void PlayHighlighted();
    void PlayHightLightSound();
    // Plays at most once per block.
    void PlayExplode(const engine::Vector3& centerPoint, bool showParticle);
    // Rebuilds the current look, after the block's materials have changed.
    void ReInitialize();

protected:
    void LateUpdate() override;

private:
    void ShowLook(engine::MeshRenderer* shown);
};

} // namespace Grainfall
