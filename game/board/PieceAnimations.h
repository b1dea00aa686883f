#pragma once
// Smooth movement of a piece: following the finger, gliding into a tray slot, sliding its blocks
// onto their board cells.
#include "engine/core/Component.h"
#include "engine/core/Transform.h"
#include "engine/math/Vector3.h"
#include "engine/tween/Ease.h"
#include "engine/tween/Tween.h"

namespace Grainfall {

class PieceAnimations : public engine::Component {
public:
    float smoothMoveDamp = 5;
    float positionTweenTime = 0.2f;
    engine::Ease positionEase = engine::Ease::OutQuad;
    float scaleTweenTime = 1;
    engine::Ease scaleEase = engine::Ease::OutQuad;
    // The last tracked tweens.
    engine::Tween positionTween;
    engine::Tween scaleTween;

    // One frame of the drag follow; a larger multiplier closes the gap faster.
    void SmoothChangePosition(const engine::Vector3& newPosition, float multiplier);
    // Untracked world move of one block.
    void SetChildPosition(engine::Transform* child, const engine::Vector3& position);
    // A running position tween is finished first, so the piece never stops halfway.
    void SetLocalPosition(const engine::Vector3& position, bool immediately);
    // A running scale tween is stopped where it is, so the new one starts from the current size.
    void SetScale(const engine::Vector3& scale, bool immediately);
};

} // namespace Grainfall
