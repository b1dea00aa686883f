/*
 * Turns the current screen shape into camera framing and marker positions. The orthographic fit
 * runs in each LateUpdate through a pure size calculation, while the perspective placement runs
 * from Awake or on request. The edge markers belong to one shared instance and are placed again
 * when the screen size differs from the one last used. The gyroscope tilt stands apart: it records
 * the starting rotation as a rest pose and steps towards an offset from it.
 */
#include "game/ui/CameraFitting.h"

#include <algorithm>
#include <cmath>

#include "engine/input/Gyroscope.h"
#include "engine/log/Log.h"
#include "engine/platform/Screen.h"

namespace Grainfall::UI {

using engine::Vector2;
using engine::Vector3;

// The negated test also turns away NaN, which fails these comparisons. `halfHeight` may already be
// written when the last check returns false, so read it only on true.
bool CameraBounds::HalfHeightFor(Vector2 size, float screenAspect, float& halfHeight) {
    if (!(size.x > 0 && size.y > 0 && screenAspect > 0) || !std::isfinite(size.x) || !std::isfinite(size.y) ||
        !std::isfinite(screenAspect))
        return false;
    const float ratio = size.x / size.y;
    // A 10 by 10 box has ratio 1; on a 0.5 screen the half-height is 1 / 0.5 * 10 * 0.5 = 10, so
    // the view is 20 high and exactly 10 wide.
    halfHeight = screenAspect >= ratio ? size.y * 0.5f : std::max(0.01f, ratio / screenAspect * size.y * 0.5f);
    return std::isfinite(halfHeight);
}

void CameraBounds::Fit() {
    engine::Camera* camera = cam.Get();
    engine::RectTransform* box = target.Get();
    if (!camera || !box) return;
    const engine::Rect rect = box->rect();
    const float scale = box->localScale().x;
    const Vector2 size(rect.width * scale + margin.x, rect.height * scale + margin.y);
    // A zero height gives infinity or NaN here, which HalfHeightFor refuses, so the camera keeps
    // its last framing.
    const float screen = static_cast<float>(engine::Screen::width()) / static_cast<float>(engine::Screen::height());
    float halfHeight = 0;
    if (!HalfHeightFor(size, screen, halfHeight)) return;
    camera->orthographicSize = halfHeight;
    const Vector3 centre = box->position();
    camera->transform()->position(Vector3(centre.x, centre.y, -1 - distance));
}

float CameraBoundFixer::SensorWidthFor(Vector2 reference, float aspect) {
    if (!(reference.y > 0)) return reference.x;
    const float ratio = reference.x / reference.y;
    // For 36 by 24 the ratio is 1.5: an aspect of 2 gives 36 + 2 * 36 * 0.5 = 72, while 1.5 or
    // less keeps 36.
    return aspect > ratio ? reference.x + 2 * reference.x * (aspect - ratio) : reference.x;
}

void CameraBoundFixer::Awake() {
    if (camera && boardBound) FixCameraSize();
}

void CameraBoundFixer::FixCameraSize() {
    engine::Camera* cam = camera.Get();
    if (!cam) {
        engine::Log::Error("Please assign camera object", this);
        return;
    }
    engine::BoxCollider* bound = boardBound.Get();
    if (!bound) {
        engine::Log::Error("Please assign board bound object", this);
        return;
    }
    cam->sensorSize(Vector2(SensorWidthFor(originalSensorSize, cam->aspect()), originalSensorSize.y));
    const float half = std::tan(cam->fieldOfView() * 0.5f * 0.017453292f);
    if (!(half > 0)) return;
    // The world box around the collider (axis-aligned, as the collider may be turned).
    const engine::OrientedBox box = bound->WorldBox();
    // The absolute parts of the three half-axes add up: a square with half-extents of 1, turned 45
    // degrees, reaches 0.707 + 0.707 = 1.414 along x.
    Vector3 extent;
    for (int i = 0; i < 3; ++i) {
        const Vector3 a = box.axis[i] * box.halfExtents[i];
        extent = extent + Vector3(std::abs(a.x), std::abs(a.y), std::abs(a.z));
    }
    // The larger demand wins, so the other extent fits as well. At 60 degrees an extent of 5 needs
    // 5 / 0.577, about 8.7.
    const float distance = std::max(extent.x / half, extent.y / half);
    transform()->position(box.center - transform()->forward() * distance);
}

engine::Ref<CameraAnchors> CameraAnchors::instance;

void CameraAnchors::Awake() {
    if (instance && instance.Get() != this) {
        engine::Destroy(gameObject());
    } else {
        instance = this;
    }
    // Works on `instance`, so a duplicate on its way out places the surviving object's markers,
    // not its own.
    UpdateAnchors();
}

void CameraAnchors::LateUpdate() {
    if (instance.Get() != this) return;
    // The remembered size starts at 0 by 0, so the first LateUpdate places the markers again after
    // Awake.
    if (placedWidth_ == engine::Screen::width() && placedHeight_ == engine::Screen::height()) return;
    placedWidth_ = engine::Screen::width();
    placedHeight_ = engine::Screen::height();
    UpdateAnchors();
}

void CameraAnchors::OnDestroy() {
    if (instance.Get() == this) instance = nullptr;
}

void CameraAnchors::UpdateAnchors() {
    CameraAnchors* live = instance.Get();
    const engine::Camera* camera = engine::Camera::main();
    if (!live || !camera) return;
    const float w = static_cast<float>(engine::Screen::width());
    const float h = static_cast<float>(engine::Screen::height() / 2);
    const Vector3 l = camera->ScreenToWorldPoint(Vector3(0, h, 0));
    const Vector3 r = camera->ScreenToWorldPoint(Vector3(w, h, 0));
    if (engine::GameObject* left = live->left.Get()) left->transform()->position(Vector3(l.x, l.y, 0));
    if (engine::GameObject* right = live->right.Get()) right->transform()->position(Vector3(r.x, r.y, 0));
}

} // namespace Grainfall::UI

namespace Grainfall {

using engine::Vector3;

Vector3 RotateByGyroscope::StepTowards(Vector3 current, Vector3 goal, float maxStep) {
    const Vector3 delta = goal - current;
    const float length = delta.magnitude();
    // Returning the goal itself ends the motion exactly and avoids dividing by a zero length.
    // Farther off, a step of 1 from (0, 0, 0) towards (3, 4, 0) has length 5 and gives (0.6, 0.8,
    // 0).
    if (length <= maxStep || length <= 0) return goal;
    return current + delta * (maxStep / length);
}

void RotateByGyroscope::Start() {
    if (engine::Gyroscope::enabled())
        initRotEuler = transform()->localEulerAngles();
    else
        enabled(false);
}

void RotateByGyroscope::Update() {
    // A sensor that went away leaves the object where it is.
    if (!engine::Gyroscope::enabled()) return;
    const float r = engine::Gyroscope::rotationRate().x;
    // At a rate of zero the goal is the rest pose, so a still device brings the object back to it.
    const Vector3 goal = rotateVector * r + initRotEuler;
    transform()->localEulerAngles(StepTowards(transform()->localEulerAngles(), goal, speed));
}

} // namespace Grainfall
