/*
 * Tracks the enabled cameras, builds the view and projection matrices and converts points between
 * world, viewport and screen space. The point conversions pass through the camera's local space,
 * where z is the depth, and share HalfExtentsAt for the size of the view at that depth; the screen
 * forms only scale by the pixel size, and the rays are built from ViewportToWorldPoint. Field of
 * view, focal length and sensor height are tied by one formula, and the physical-properties flag
 * decides which of them gives way when another changes.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/math/Mathf.h"
#include "engine/platform/Screen.h"

namespace engine {

namespace {
// Holds plain pointers without owning them, so a camera must be taken out through OnDisable before
// it is destroyed.
std::vector<Camera*>& Active() {
    static std::vector<Camera*> list;
    return list;
}

// At 0 degrees the view would have no size to divide by, and at 180 the tangent of the half angle
// has no finite value.
constexpr float kMinFov = 1e-5f;
constexpr float kMaxFov = 179.0f;

// Keeps a point on the camera plane from dividing by zero; it lands far off screen instead.
float SafeDepth(float z) {
    constexpr float kTiny = 1e-7f;
    if (std::fabs(z) >= kTiny) return z;
    return z < 0 ? -kTiny : kTiny;
}

// Half the camera's view width and height at `depth` along its axis (any depth when orthographic).
void HalfExtentsAt(const Camera& camera, float depth, float& halfWidth, float& halfHeight) {
    const float a = camera.aspect();
    if (camera.orthographic) {
        halfHeight = camera.orthographicSize;
        halfWidth = camera.orthographicSize * a;
    } else {
        // At 60 degrees and depth 10 the half height is 10 * tan(30°), about 5.77; an aspect of 2
        // makes the half width about 11.55.
        halfHeight = depth * std::tan(camera.fieldOfView() * 0.5f * Mathf::Deg2Rad);
        halfWidth = halfHeight * a;
    }
}
} // namespace

void Camera::OnEnable() {
    // The search keeps a repeated enable from listing the camera twice.
    if (std::find(Active().begin(), Active().end(), this) == Active().end()) Active().push_back(this);
}

void Camera::OnDisable() {
    auto& list = Active();
    // std::remove keeps the order of the others, which main() depends on when it picks the first
    // match.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

const std::vector<Camera*>& Camera::allCameras() { return Active(); }

Camera* Camera::main() {
    for (Camera* c : Active())
        if (c->gameObject() && c->gameObject()->tag == "MainCamera") return c;
    return Active().empty() ? nullptr : Active().front();
}

float Camera::FieldOfViewFromFocalLength(float focalLength, float sensorHeight) {
    if (focalLength <= 0) return kMaxFov;
    // A 24 mm high sensor behind a 50 mm lens gives 2 * atan(0.24), about 27 degrees.
    return 2.0f * std::atan(sensorHeight / (2.0f * focalLength)) * Mathf::Rad2Deg;
}

float Camera::FocalLengthFromFieldOfView(float fieldOfView, float sensorHeight) {
    return sensorHeight / (2.0f * std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad));
}

void Camera::fieldOfView(float degrees) {
    fieldOfView_ = Mathf::Clamp(degrees, kMinFov, kMaxFov);
    focalLength_ = FocalLengthFromFieldOfView(fieldOfView_, sensorSize_.y);
}

void Camera::usePhysicalProperties(bool value) {
    usePhysicalProperties_ = value;
    // Switching on derives the angle from the lens; switching off leaves the current angle as it
    // is.
    if (value) fieldOfView_ = Mathf::Clamp(FieldOfViewFromFocalLength(focalLength_, sensorSize_.y), kMinFov, kMaxFov);
}

void Camera::sensorSize(const Vector2& millimetres) {
    sensorSize_ = Vector2(std::max(millimetres.x, 0.1f), std::max(millimetres.y, 0.1f));
    // Physical mode keeps the lens and changes the angle; otherwise the angle stays and the lens
    // follows. Halving the height from 24 to 12 at 60 degrees moves the focal length from about
    // 20.8 to 10.4.
    if (usePhysicalProperties_)
        fieldOfView_ = Mathf::Clamp(FieldOfViewFromFocalLength(focalLength_, sensorSize_.y), kMinFov, kMaxFov);
    else
        focalLength_ = FocalLengthFromFieldOfView(fieldOfView_, sensorSize_.y);
}

void Camera::focalLength(float millimetres) {
    focalLength_ = std::max(millimetres, 1e-4f);
    // With physical properties off the new length is merely stored, and a later change of angle or
    // sensor overwrites it.
    if (usePhysicalProperties_)
        fieldOfView_ = Mathf::Clamp(FieldOfViewFromFocalLength(focalLength_, sensorSize_.y), kMinFov, kMaxFov);
}

float Camera::aspect() const {
    if (aspectOverride_ > 0) return aspectOverride_;
    return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight());
}

int Camera::pixelWidth() const { return Screen::width(); }
int Camera::pixelHeight() const { return Screen::height(); }

Matrix4x4 Camera::worldToCameraMatrix() const {
    const Transform* t = transform();
    const Vector3 pos = t ? t->position() : Vector3::zero();
    const Quaternion rot = t ? t->rotation() : Quaternion::identity();
    // The inverse of the camera's placement: move the camera to the origin first, then undo its
    // rotation. Swapping the factors would rotate about the wrong point. The transform's scale
    // plays no part.
    Matrix4x4 view = Matrix4x4::Rotate(Quaternion::Inverse(rot)) * Matrix4x4::Translate(-pos);
    // Our +Z forward becomes the -Z a GL projection looks down.
    for (int c = 0; c < 4; ++c) view(2, c) = -view(2, c);
    return view;
}

Matrix4x4 Camera::projectionMatrix() const {
    const float a = aspect();
    if (orthographic)
        return Matrix4x4::Ortho(-orthographicSize * a, orthographicSize * a, -orthographicSize, orthographicSize,
                                nearClipPlane, farClipPlane);
    return Matrix4x4::Perspective(fieldOfView_, a, nearClipPlane, farClipPlane);
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
    const Transform* t = transform();
    const Vector3 pos = t ? t->position() : Vector3::zero();
    const Quaternion rot = t ? t->rotation() : Quaternion::identity();
    const Vector3 local = Quaternion::Inverse(rot) * (world - pos);
    float halfW, halfH;
    HalfExtentsAt(*this, SafeDepth(local.z), halfW, halfH);
    // With a 90 degree view, aspect 1 and a local point (5, 0, 10), the half width is 10 and x
    // comes out as 0.75. Behind a perspective camera the half extents are negative and x and y are
    // mirrored, so callers need to check that z is positive.
    return {0.5f + 0.5f * local.x / halfW, 0.5f + 0.5f * local.y / halfH, local.z};
}

Vector3 Camera::ViewportToWorldPoint(const Vector3& viewport) const {
    const Transform* t = transform();
    const Vector3 pos = t ? t->position() : Vector3::zero();
    const Quaternion rot = t ? t->rotation() : Quaternion::identity();
    float halfW, halfH;
    // The depth is multiplied here, not divided by, so 0 needs no guard: in perspective it gives
    // the camera's own position.
    HalfExtentsAt(*this, viewport.z, halfW, halfH);
    const Vector3 local{(viewport.x * 2.0f - 1.0f) * halfW, (viewport.y * 2.0f - 1.0f) * halfH, viewport.z};
    return pos + rot * local;
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    const Vector3 v = WorldToViewportPoint(world);
    return {v.x * static_cast<float>(pixelWidth()), v.y * static_cast<float>(pixelHeight()), v.z};
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
    return ViewportToWorldPoint(
        {screen.x / static_cast<float>(pixelWidth()), screen.y / static_cast<float>(pixelHeight()), screen.z});
}

Ray Camera::ViewportPointToRay(const Vector2& viewport) const {
    const Vector3 origin = ViewportToWorldPoint({viewport.x, viewport.y, nearClipPlane});
    const Transform* t = transform();
    // Orthographic rays are parallel; only their origin varies with the point.
    if (orthographic) return Ray(origin, t ? t->forward() : Vector3::forward());
    const Vector3 eye = t ? t->position() : Vector3::zero();
    // Any positive depth gives the same direction from the eye; 1 keeps it independent of the near
    // plane.
    return Ray(origin, ViewportToWorldPoint({viewport.x, viewport.y, 1.0f}) - eye);
}

Ray Camera::ScreenPointToRay(const Vector2& screen) const {
    return ViewportPointToRay(
        {screen.x / static_cast<float>(pixelWidth()), screen.y / static_cast<float>(pixelHeight())});
}

} // namespace engine
