#pragma once
// The touch router: a finger going down is a tap on a tray piece or a board button, or the target
// of the Destroy power-up on the board. It also owns the drag handle the dragged piece follows.
#include <functional>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/input/Input.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/physics/Layers.h"
#include "engine/render/Camera.h"
#include "game/core/GameEnums.h"
#include "game/input/DragHandler.h"

class InputManager : public engine::Component {
public:
    // The router created last, or null.
    static InputManager* Instance;

    engine::Ref<engine::Camera> camera;
    float tapRadius = 0.25f;
    engine::Ref<DragHandler> dragHandler;
    engine::LayerMask screenToWorldHackMask;
    engine::LayerMask PieceMask;
    engine::LayerMask PowerupButtonMask;
    // Receives the board point of a touch while Destroy is selected, in place of removeCell
    // (empty: removeCell gets it).
    std::function<void(const engine::Vector3&)> destroyTarget;

    // Set by the game controller while it lives: the power-up chosen, and what takes the board
    // point a touch aims the Destroy power-up at. The router sits below the controller.
    static std::function<PowerUp()> selectedPowerUp;
    static std::function<void(const engine::Vector3&)> removeCell;

    // `camera`, or the scene's main camera when none was set.
    engine::Camera* MainCamera() const;
    bool Active() const { return active_; }
    void Active(bool value) { active_ = value; }

    void OnFingerDown(const engine::Finger& finger);
    void SendTapEvent(const engine::Vector2& screenPosition);
    // Where the pointer ray meets the board plane; (0, 0, 0) when it misses.
    engine::Vector3 GetMousePositionIn3DSpace() const;

    void SetDragHandlerPosition(const engine::Vector3& worldPos);
    // True unless the keys carry the dragged piece (then a finger's release does not drop it).
    bool HandleFollowsFingers() const { return !dragHandler || dragHandler->followFingers; }
    void DragHandlerUpdate();
    engine::Vector3 GetDragHandlerPosition() const;

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    bool active_ = true;
};
