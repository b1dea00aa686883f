/*
 * Routes each finger press either to the board, as the aim of Destroy, or to whatever tappable
 * object lies under it. OnFingerDown decides whether the press counts and which way it goes, and
 * SendTapEvent casts into the scene and calls OnTap. The remaining methods place, step and read
 * the drag handle for the code that moves the piece.
 */
#include "game/input/InputManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/log/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "game/core/GameStats.h"
#include "game/input/ITapable.h"

using engine::Vector2;
using engine::Vector3;

InputManager* InputManager::Instance = nullptr;
std::function<PowerUp()> InputManager::selectedPowerUp;
std::function<void(const Vector3&)> InputManager::removeCell;

namespace {
constexpr float kCastDistance = 100.0f;
}

void InputManager::Awake() { Instance = this; }

void InputManager::OnDestroy() {
    // A newer router may already have taken Instance, and destroying the old one must not clear
    // it.
    if (Instance == this) Instance = nullptr;
}

void InputManager::Start() {
    // The controller sees the release of the first touch as the release of the primary button.
    engine::Input::simulateMouseWithTouches = true;
    if (DragHandler* handle = dragHandler.Get()) handle->camera = MainCamera();
}

void InputManager::OnEnable() {
    engine::Input::onFingerDown.Subscribe(this, [this](const engine::Finger& finger) { OnFingerDown(finger); });
}

void InputManager::OnDisable() { engine::Input::onFingerDown.Unsubscribe(this); }

engine::Camera* InputManager::MainCamera() const {
    if (engine::Camera* cam = camera.Get()) return cam;
    return engine::Camera::main();
}

// These checks guard finger presses only. SendTapEvent has none of them, so a direct caller such
// as KeyboardPlay must decide for itself whether a tap is allowed.
void InputManager::OnFingerDown(const engine::Finger& finger) {
    if (finger.startedOverGui || finger.isOverGui || !active_) return;
    const GameState state = GameStats::Instance().gameState;
    if (state == GameState::Onboarding || state == GameState::Paused) return;

    // While Destroy is chosen the touch is used up here, even when neither receiver is set, so it
    // never also taps a piece or button.
    if (selectedPowerUp && selectedPowerUp() == PowerUp::Destroy) {
        const Vector3 target = GetMousePositionIn3DSpace();
        if (destroyTarget)
            destroyTarget(target);
        else if (removeCell)
            removeCell(target);
        return;
    }
    SendTapEvent(finger.screenPosition);
}

void InputManager::SendTapEvent(const Vector2& screenPosition) {
    const engine::Camera* cam = MainCamera();
    if (!cam) {
        engine::Log::Error("InputManager: no camera to tap with", this);
        return;
    }
    const engine::Ray ray = cam->ScreenPointToRay(screenPosition);
    engine::RaycastHit hit;
    // A sphere of tapRadius is swept along the ray, so a touch slightly beside a block still hits
    // it. Both masks go into one cast, and the nearer of a piece and a button wins.
    if (!engine::Physics::SphereCast(ray.origin, tapRadius, ray.direction, hit, kCastDistance,
                                     PieceMask.value | PowerupButtonMask.value))
        return;
    if (!hit.collider) return;
    // Colliders sit on the blocks, below the piece that is tapped.
    if (ITapable* tapable = hit.collider->gameObject()->GetComponentInParent<ITapable>()) tapable->OnTap();
}

Vector3 InputManager::GetMousePositionIn3DSpace() const {
    const engine::Camera* cam = MainCamera();
    if (!cam) return Vector3::zero();
    const engine::Ray ray = cam->ScreenPointToRay(engine::Input::mousePosition());
    engine::RaycastHit hit;
    if (!engine::Physics::Raycast(ray.origin, ray.direction, hit, kCastDistance, screenToWorldHackMask.value))
        return Vector3::zero();
    return hit.point;
}

// Call this at the start of a drag. It hands the handle back to the fingers, so KeyboardPlay::Lift
// clears followFingers only after its tap.
void InputManager::SetDragHandlerPosition(const Vector3& worldPos) {
    if (DragHandler* handle = dragHandler.Get()) {
        handle->transform()->position(worldPos);
        // Movement left over from the last drag must not carry the new piece away.
        handle->remainingTranslation = Vector3::zero();
        handle->followFingers = true;
    }
}

void InputManager::DragHandlerUpdate() {
    if (DragHandler* handle = dragHandler.Get()) handle->Drag();
}

Vector3 InputManager::GetDragHandlerPosition() const {
    const DragHandler* handle = dragHandler.Get();
    return handle ? handle->transform()->position() : Vector3::zero();
}
