#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/render/Ray.h"

namespace engine {

enum class CameraClearFlags {
    SolidColor, // colour and depth
    Depth,      // depth only: draws over the cameras before it
    Nothing,
};

// Looks down its transform's +Z (left-handed world, Y up) and covers the whole screen. Screen
// points are pixels from the bottom left with z = distance along the camera's forward; viewport
// points are the same in [0, 1]. The conversions need only the Screen size, so they work headless.
class Camera : public Component {
public:
    bool orthographic = false;
    float orthographicSize = 5.0f; // half the view height in world units
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
    CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
    float depth = 0.0f;   // lower draws first
    int cullingMask = -1; // bit per layer; all by default

    // Vertical, degrees. With physical properties on, it follows focalLength and sensorSize.y;
    // setting it always moves focalLength to match.
    float fieldOfView() const { return fieldOfView_; }
    void fieldOfView(float degrees);
    bool usePhysicalProperties() const { return usePhysicalProperties_; }
    void usePhysicalProperties(bool value);
    Vector2 sensorSize() const { return sensorSize_; } // millimetres
    void sensorSize(const Vector2& millimetres);
    float focalLength() const { return focalLength_; } // millimetres
    void focalLength(float millimetres);

    // Width over height: the screen's unless set; ResetAspect returns to the screen's.
    float aspect() const;
    void aspect(float value) { aspectOverride_ = value > 0 ? value : 0; }
    void ResetAspect() { aspectOverride_ = 0; }
    int pixelWidth() const;
    int pixelHeight() const;

    // World to a right-handed view space looking down -Z (what the projection expects).
    Matrix4x4 worldToCameraMatrix() const;
    Matrix4x4 projectionMatrix() const;

    Vector3 WorldToScreenPoint(const Vector3& world) const;
    Vector3 ScreenToWorldPoint(const Vector3& screen) const;
    Vector3 WorldToViewportPoint(const Vector3& world) const;
    Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
    // From the near plane through the screen point.
    Ray ScreenPointToRay(const Vector2& screen) const;
    Ray ViewportPointToRay(const Vector2& viewport) const;

    // The first active camera tagged "MainCamera", else the first active camera; null if none.
    static Camera* main();
    // Active and enabled cameras in the order they were enabled.
    static const std::vector<Camera*>& allCameras();

    static float FieldOfViewFromFocalLength(float focalLength, float sensorHeight);
    static float FocalLengthFromFieldOfView(float fieldOfView, float sensorHeight);

protected:
    // Keep the camera list; a subclass that overrides these calls them too.
    void OnEnable() override;
    void OnDisable() override;

private:
    float fieldOfView_ = 60.0f;
    bool usePhysicalProperties_ = false;
    Vector2 sensorSize_{36.0f, 24.0f};
    float focalLength_ = FocalLengthFromFieldOfView(60.0f, 24.0f);
    float aspectOverride_ = 0;
};

} // namespace engine
