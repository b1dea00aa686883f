/*
 * Passes a block's state changes to its animator, removes the block at once or after its throw,
 * and asks physics whether another collider touches it.
 */
#include "game/board/Cell.h"

#include <span>

#include "engine/core/GameObject.h"
#include "engine/math/Quaternion.h"
#include "engine/physics/Physics.h"

std::array<engine::Collider*, 2> Cell::overlapResults{};

void Cell::Start() {
    if (animator) animator->Init();
}

// Initialises the animator on demand, since a state can be set before Start has run.
void Cell::SetState(PieceState state) {
    Grainfall::CellAnimation* anim = animator.Get();
    if (!anim) return;
    if (!anim->Initialized) anim->Init();
    switch (state) {
    case PieceState::Default: anim->PlayDefault(); break;
    case PieceState::Highlighted: anim->PlayHighlighted(); break;
    case PieceState::Locked: anim->PlayLocked(); break;
    case PieceState::Unplayable: anim->PlayUnplayable(); break;
    case PieceState::Dragging: anim->PlayDragging(); break;
    case PieceState::Reset: anim->ResetAnimations(); break;
    case PieceState::Shadow: break;
    }
}

void Cell::Destroy(const engine::Vector3& centerPoint, bool immediate, bool showParticles) {
    if (immediate) {
        engine::DestroyImmediate(gameObject());
        return;
    }
    // Reached on every call that is not immediate; PlayExplode ignores the repeats itself.
    if (animator) animator->PlayExplode(centerPoint, showParticles);
    // The block goes waitBeforeDestroying seconds after the first call, however often it is asked.
    if (removalScheduled_) return;
    removalScheduled_ = true;
    engine::Destroy(gameObject(), static_cast<float>(waitBeforeDestroying));
}

bool Cell::IsOverlapping() const {
    const engine::Transform* t = transform();
    const engine::Vector3 halfExtents = t->lossyScale() * boxCastSizeMultiplier;
    // The buffer holds two entries, so three or more overlaps still count as 2. Layers set in
    // avoidMask drop out of the query through the inverted mask.
    const int hits = engine::Physics::OverlapBoxNonAlloc(t->position(), halfExtents, std::span<engine::Collider*>(overlapResults),
                                                         engine::Quaternion::identity(), ~avoidMask.value);
    return hits == 2;
}
