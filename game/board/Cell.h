#pragma once
// One square block: its place (in its piece, then on the board), its visual state and its removal.
// What it looks like is its CellAnimation's business.
#include <array>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Vector2Int.h"
#include "engine/math/Vector3.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "game/board/CellAnimation.h"
#include "game/core/GameEnums.h"

class Cell : public engine::Component {
public:
    engine::Ref<Grainfall::CellAnimation> animator;
    // Seconds between the start of the throw and the removal of the block.
    int waitBeforeDestroying = 3;
    // Half-size of the overlap box, relative to the block's world scale.
    float boxCastSizeMultiplier = 0.8f;
    engine::LayerMask avoidMask;
    // In a piece: the offset within the piece; on the board: the board coordinates.
    engine::Vector2Int gridPosition;

    // Does nothing without an animator.
    void SetState(PieceState state);
    // immediate: gone at once. Otherwise thrown, and removed waitBeforeDestroying seconds later.
    void Destroy(const engine::Vector3& centerPoint, bool immediate, bool showParticles);
    // True when another collider overlaps the block (its own collider is one of the two hits).
    bool IsOverlapping() const;

    // One buffer for every block's overlap query.
    static std::array<engine::Collider*, 2> overlapResults;

protected:
    void Start() override;

private:
    bool removalScheduled_ = false;
};
