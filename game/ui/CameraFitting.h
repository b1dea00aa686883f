#pragma once
// Keeps the scene framed on any screen shape: an orthographic camera fitted to a rectangle every
// frame, a perspective camera placed to see a box, two markers on the screen's edges, and a tilt
// that follows the device's rotation.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"

namespace Grainfall::UI {

class CameraBounds : public engine::Component {
public:
    engine::Ref<engine::Camera> cam;
    engine::Ref<engine::RectTransform> target;
    float distance = 10;
    engine::Vector2 margin;

    // Orthographic half-height that keeps a box of `size` whole on a screen of `screenAspect`
    // (width / height); never below 0.01 on the narrow-screen path. A box without area or a
    // screen without a shape give nothing (false).
    static bool HalfHeightFor(engine::Vector2 size, float screenAspect, float& halfHeight);
    void Fit();

protected:
    void LateUpdate() override { Fit(); }
};

class CameraBoundFixer : public engine::Component {
public:
    engine::Ref<engine::Camera> camera;
    engine::Ref<engine::BoxCollider> boardBound;
    engine::Vector2 originalSensorSize{36, 24};

    // The sensor width for a camera of `aspect` on a reference sensor (wider screens widen it).
    static float SensorWidthFor(engine::Vector2 reference, float aspect);
    void FixCameraSize();

protected:
    void Awake() override;
};

class CameraAnchors : public engine::Component {
public:
    static engine::Ref<CameraAnchors> instance;
    engine::Ref<engine::GameObject> left;
    engine::Ref<engine::GameObject> right;

    static void UpdateAnchors();

protected:
    void Awake() override;
    // Placed again when the window changes shape, after the camera refitted.
    void LateUpdate() override;
    void OnDestroy() override;

private:
    int placedWidth_ = 0, placedHeight_ = 0;
};

} // namespace Grainfall::UI

namespace Grainfall {

class RotateByGyroscope : public engine::Component {
public:
    engine::Vector3 rotateVector;
    float speed = 1;
    engine::Vector3 initRotEuler;

    // One frame's step from `current` towards `goal` (both Euler angles in degrees), at most
    // `maxStep` degrees in straight-line distance.
    static engine::Vector3 StepTowards(engine::Vector3 current, engine::Vector3 goal, float maxStep);

protected:
    void Start() override;
    void Update() override;
};

} // namespace Grainfall
