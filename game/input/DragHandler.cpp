/*
 * Turns finger movement into movement of the handle's transform, in two stages. Drag takes the
 * fingers' screen delta, scales it by Sensitivity and lets Translate apply it through the camera,
 * then takes that shift back and pays it out according to Dampening. What is not yet paid out
 * stays in remainingTranslation for the next frame.
 */
#include "game/input/DragHandler.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/Transform.h"
#include "engine/log/Log.h"
#include "engine/storage/Settings.h"
#include "engine/time/Time.h"

using engine::Vector2;
using engine::Vector3;

float DragHandler::Sensitivity() const {
    if (!engine::Settings::HasKey(PREFS_DRAG_SENSITIVITY)) return sensitivity;
    // A value stored with another type reads as NaN here and is refused like any other bad one.
    const float stored = engine::Settings::GetFloat(PREFS_DRAG_SENSITIVITY, std::nanf(""));
    if (std::isfinite(stored) && stored > 0 && stored <= kMaxSensitivity) return stored;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &stored, sizeof bits);
    // Bits are compared because NaN never equals itself, so comparing floats would log it every
    // frame. The flag is needed as well: a stored 0 has the same bits as the initial warnedBits_.
    if (!warned_ || bits != warnedBits_) {
        warned_ = true;
        warnedBits_ = bits;
        engine::Log::Warning("Stored drag_sensitivity is not usable (" + std::to_string(stored) + "); using " +
                                 std::to_string(sensitivity),
                             this);
    }
    return sensitivity;
}

void DragHandler::Drag() {
    engine::Transform* t = transform();
    const Vector3 start = t->localPosition();

    deltaMovement_ = followFingers ? engine::Input::GetScreenDelta(Use.GetFingers()) * Sensitivity() : Vector2::zero();
    if (deltaMovement_ != Vector2::zero()) Translate(deltaMovement_);

    // Translate's shift is measured here, then replaced below. With 2 units left over, 1 new and a
    // factor of 0.5, the handle moves 1.5 from start and 1.5 stays. A negative Dampening gives
    // factor 1, so nothing stays.
    remainingTranslation += t->localPosition() - start;
    const float factor = Dampening < 0 ? 1.0f : 1.0f - std::exp(-Dampening * engine::Time::deltaTime());
    const Vector3 left = Vector3::Lerp(remainingTranslation, Vector3::zero(), factor);
    t->localPosition(start + remainingTranslation - left);
    remainingTranslation = left;
}

void DragHandler::Translate(const Vector2& screenDelta) {
    const engine::Camera* cam = camera.Get();
    if (!cam) {
        engine::Log::Error("Failed to find camera. Either tag your camera as MainCamera, or set one in this component.",
                           this);
        return;
    }
    engine::Transform* t = transform();
    // The screen point keeps its depth, so the handle moves at an unchanged distance from the
    // camera.
    Vector3 screen = cam->WorldToScreenPoint(t->position());
    screen.x += screenDelta.x;
    screen.y += screenDelta.y;
    t->position(cam->ScreenToWorldPoint(screen));
}
