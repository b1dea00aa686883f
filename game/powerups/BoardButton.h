#pragma once
// A 3D push button standing on the board: shows a count, a refill mark (empty stock) or a lock (a
// power-up not introduced yet), sinks while pressed and stays sunk while its stock is empty, and
// reports taps from the touch router as clicks.
#include "engine/core/Component.h"
#include "engine/events/Event.h"
#include "engine/physics/Collider.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "game/input/ITapable.h"

namespace Grainfall::UI {

class BoardButton : public engine::Component, public ITapable {
public:
    engine::Ref<engine::MeshRenderer> meshRenderer; // the body, moved along its local z
    engine::Ref<engine::Collider> collider;         // the tap area; stays put while the body moves
    engine::Ref<engine::Text> countText;
    engine::Ref<engine::Graphic> lockIcon;   // shown for a stock below zero
    engine::Ref<engine::Graphic> refillIcon; // shown for an empty stock, which a video refills
    float decend = 0.5f;
    float decendSpeed = 1; // local z units per second

    engine::Event<> onClick;
    engine::Event<bool> OnStateChanged;

    int PowerupLeft = 0;
    bool Active = true;
    bool Moving = false;
    float initialZPos = 0;
    float targetZPos = 0;

    void OnTap() override;
    // The press ends: an active body rises back.
    void OnTapUp();
    void SetPowerupCount(int count);
    void SetActive(bool value);

    bool Pressed() const { return pressed_; }
    // The body's local z now (initialZPos when there is no body).
    float BodyZ() const;

protected:
    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
    void Update() override;

private:
    void CaptureRestingDepth();
    void ApplyState();
    void ApplyIcons();
    bool PointerOverButton() const;

    bool restingCaptured_ = false;
    bool pressed_ = false;
};

} // namespace Grainfall::UI
