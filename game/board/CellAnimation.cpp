/*
 * Switches a block between its looks, runs the highlight tweens and sound, and throws the block
 * with physics. The default, locked, unplayable and highlighted looks go through ResetBlock, which
 * undoes the look before, and then record themselves in lastActionPerformed for ReInitialize to
 * replay. The throw ends the tweens first and then hands the block to its rigid body.
 */
#include "game/board/CellAnimation.h"

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/math/Quaternion.h"
#include "engine/physics/Collider.h"
#include "engine/random/Random.h"
#include "engine/tween/Tween.h"
#include "game/audio/SFX.h"

namespace Grainfall {

namespace {
// Explosion reach and lift; the push fades to nothing at the radius.
constexpr float kExplosionRadius = 20;
constexpr float kExplosionUpwardsModifier = 1;
} // namespace

bool CellAnimation::highlightSoundPlayed = false;

void CellAnimation::Init() {
    if (Initialized) return;
    playedThrown = false;
    Initialized = true;
}

// A null `shown` matches no look and so hides all that are set.
void CellAnimation::ShowLook(engine::MeshRenderer* shown) {
    for (engine::MeshRenderer* look : {meshRenderer.Get(), lockedRenderer.Get(), unPlayableRenderer.Get()})
        if (look) look->gameObject()->SetActive(look == shown);
}

void CellAnimation::ResetBlock() {
    ShowLook(meshRenderer.Get());
    highlightRotationAnimation.Kill(false);
    highlightSizeAnimation.PlayBackward();
    if (initRotation) {
        const engine::Quaternion target = engine::Quaternion::Euler(*initRotation);
        if (!engine::Quaternion::Approximately(transform()->rotation(), target))
            rotationFix.Start(gameObject(), *initRotation);
    }
    // Cleared here, so callers must record their own action after this call, not before.
    lastActionPerformed = nullptr;
}

void CellAnimation::PlayDefault() {
    Init();
    ResetBlock();
    highlightSizeAnimation.Kill(false);
    lastActionPerformed = &CellAnimation::PlayDefault;
}

void CellAnimation::PlayLocked() {
    ResetBlock();
    Init();
    ShowLook(lockedRenderer.Get());
    lastActionPerformed = &CellAnimation::PlayLocked;
}

void CellAnimation::PlayUnplayable() {
    ResetBlock();
    Init();
    ShowLook(unPlayableRenderer.Get());
    lastActionPerformed = &CellAnimation::PlayUnplayable;
}

void CellAnimation::PlayHighlighted() {
    Init();
    ResetBlock();
    // The wobble must start from the resting rotation, not from wherever the turn back had got to.
    rotationFix.Kill(true);
    initRotation = transform()->eulerAngles();

    highlightRotationAnimation.Start(gameObject(), -1);
    engine::Ref<CellAnimation> self(this);
    highlightRotationAnimation.tween.OnStepComplete([self] {
        if (self) self->PlayHightLightSound();
    });
    PlayHightLightSound();

    // ResetBlock has just sent a still active swell backward, so it is turned round rather than
    // started afresh.
    if (highlightSizeAnimation.tween.IsActive())
        highlightSizeAnimation.PlayForward();
    else
        highlightSizeAnimation.Start(gameObject());
    lastActionPerformed = &CellAnimation::PlayHighlighted;
}

void CellAnimation::PlayHightLightSound() {
    if (highlightSoundPlayed) return;
    SFX::Play("block-shake", true);
    highlightSoundPlayed = true;
}

void CellAnimation::PlayExplode(const engine::Vector3& centerPoint, bool showParticle) {
    if (playedThrown) return;
    playedThrown = true;

    ResetBlock();
    // ResetBlock may have started a turn back or a shrink; tweens left running would go on writing
    // the transform that physics is about to move.
    engine::Tweens::KillAll(transform(), true);

    if (showParticle) {
        if (sparkleParticles) sparkleParticles->Play();
        if (glowParticle) glowParticle->Play();
    }

    if (auto* collider = gameObject()->GetComponent<engine::Collider>()) collider->isTrigger = !useCollider;
    auto* body = gameObject()->GetComponent<engine::Rigidbody>();
    if (!body) {
        engine::Log::Warning("Block has no rigid body to throw", this);
        return;
    }
    body->isKinematic = false;
    body->useGravity = true;

    // Only x and y come from centerPoint. With centre (1, 2, 0) and throwDirection (0, -1, 3) the
    // origin is (1, 1, -3).
    const engine::Vector3 origin(centerPoint.x, centerPoint.y + throwDirection.y, -throwDirection.z);
    body->AddExplosionForce(throwForce, origin, kExplosionRadius, kExplosionUpwardsModifier, forceMode);

    // One spin goes to all three axes: a value between -1 and 1 when randomised, otherwise full
    // strength one way or the other.
    float spin;
    if (randomizeRotationForce)
        spin = engine::Random::Range(-1.0f, 1.0f);
    else
        spin = engine::Random::Range(0, 2) == 0 ? 1.0f : -1.0f;
    body->AddTorque(engine::Vector3(spin, spin, spin) * throwRotationForce, forceMode);
}

void CellAnimation::ReInitialize() {
    // Copied first because ResetBlock sets the field to null.
    const Action last = lastActionPerformed;
    ResetBlock();
    if (last) (this->*last)();
}

void CellAnimation::LateUpdate() {
    highlightSoundPlayed = false;
}

} // namespace Grainfall
