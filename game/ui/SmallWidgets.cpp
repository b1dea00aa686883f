#include "game/ui/SmallWidgets.h"

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/sdk/AdNetwork.h"
#include "engine/ui/Focus.h"
#include "engine/time/Time.h"

using namespace engine;

void ToggleAnimationTrigger::Awake() {
    if (!toggle) return;
    subscribed_ = toggle;
    toggle->onValueChanged.Subscribe(this, [this](bool on) { Trigger(on); });
}

void ToggleAnimationTrigger::OnEnable() {
    if (toggle) Trigger(toggle->isOn());
}

void ToggleAnimationTrigger::OnDestroy() {
    if (subscribed_) subscribed_->onValueChanged.Unsubscribe(this);
}

void ToggleAnimationTrigger::Trigger(bool on) {
    if (animator) animator->SetBool(animationBoolean, on);
}

bool ClickOnBackPress::BackPressedThisFrame() {
    if (!Input::GetKeyDown(KeyCode::Escape)) return false;
    // A video on show covers every panel; its own close button is the way out.
    return !sdk::AdNetworks::Get().IsShowing();
}

void ClickOnBackPress::Update() {
    if (!BackPressedThisFrame()) return;
    if (!_button) _button = gameObject()->GetComponent<Button>();
    if (!_button || !_button->IsInteractable()) return;
    // A button under another panel (a question over the score, the leaderboard over the end
    // screen) is not the one the key means: the panel on top answers it, as it would a tap.
    if (Focus::IsCovered(_button->gameObject())) return;
    handledFrame = Time::frameCount();
    _button->onClick.Invoke();
}

void BackKeyFallback::LateUpdate() {
    if (!ClickOnBackPress::BackPressedThisFrame() || ClickOnBackPress::handledFrame == Time::frameCount()) return;
    if (onBack) onBack();
}
