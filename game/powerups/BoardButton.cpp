#include "game/powerups/BoardButton.h"

#include <string>

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/math/Mathf.h"
#include "engine/render/Camera.h"
#include "engine/time/Time.h"
#include "game/core/GameManager.h"
#include "game/input/InputManager.h"

namespace Grainfall::UI {

namespace {
constexpr float kPointerReach = 100.0f;
}

float BoardButton::BodyZ() const {
    const engine::MeshRenderer* body = meshRenderer.Get();
    return body ? body->transform()->localPosition().z : initialZPos;
}

void BoardButton::CaptureRestingDepth() {
    if (restingCaptured_) return;
    restingCaptured_ = true;
    initialZPos = BodyZ();
    targetZPos = initialZPos;
}

// A count can arrive before Start (the power-up button sets it when enabled), so the resting
// depth is taken as early as possible and Start only re-applies the state.
void BoardButton::Awake() { CaptureRestingDepth(); }

void BoardButton::Start() {
    CaptureRestingDepth();
    ApplyState();
}

void BoardButton::OnTap() {
    if (const GameManager* controller = GameManager::instance;
        controller && controller->selectedPowerUp() != PowerUp::None)
        return;
    if (Moving) return;
    // Raised even while inactive: an empty stock still opens the refill offer.
    onClick.Invoke();
    if (Active && !Moving) {
        targetZPos = initialZPos - decend;
        pressed_ = true;
    }
}

void BoardButton::OnTapUp() {
    pressed_ = false;
    if (Active) targetZPos = initialZPos;
}

void BoardButton::SetPowerupCount(int count) {
    PowerupLeft = count;
    if (engine::Text* text = countText.Get()) text->text = std::to_string(count);
    if (count <= 0 && Active) SetActive(false);
    else if (count > 0 && !Active) SetActive(true);
    else ApplyIcons(); // from locked to empty, the button stays down but its mark changes
}

void BoardButton::ApplyIcons() {
    if (engine::Text* text = countText.Get()) text->enabled(Active);
    if (engine::Graphic* lock = lockIcon.Get()) lock->enabled(!Active && (PowerupLeft < 0 || !refillIcon));
    if (engine::Graphic* refill = refillIcon.Get()) refill->enabled(!Active && PowerupLeft >= 0);
}

void BoardButton::SetActive(bool value) {
    Active = value;
    ApplyState();
    OnStateChanged.Invoke(Active);
}

void BoardButton::ApplyState() {
    CaptureRestingDepth();
    if (engine::MeshRenderer* body = meshRenderer.Get()) body->enabled(Active);
    ApplyIcons();
    targetZPos = Active ? initialZPos : initialZPos - decend;
    if (!Active) pressed_ = false;
}

void BoardButton::FixedUpdate() {
    engine::MeshRenderer* body = meshRenderer.Get();
    if (!body) {
        Moving = false;
        return;
    }
    engine::Transform* t = body->transform();
    engine::Vector3 at = t->localPosition();
    Moving = targetZPos != at.z;
    if (!Moving) return;
    at.z = engine::Mathf::MoveTowards(at.z, targetZPos, decendSpeed * engine::Time::fixedDeltaTime());
    t->localPosition(at);
}

bool BoardButton::PointerOverButton() const {
    const engine::Collider* area = collider.Get();
    if (!area) return false;
    const engine::Camera* cam = InputManager::Instance ? InputManager::Instance->MainCamera() : engine::Camera::main();
    if (!cam) return false;
    const engine::Ray ray = cam->ScreenPointToRay(engine::Input::mousePosition());
    engine::ShapeHit hit;
    return area->IntersectRay(ray.origin, ray.direction, kPointerReach, hit);
}

// The press ends when the pointer that made it comes up or slides off the button.
void BoardButton::Update() {
    if (!pressed_) return;
    if (!engine::Input::GetMouseButton(0) || !PointerOverButton()) OnTapUp();
}

} // namespace Grainfall::UI
