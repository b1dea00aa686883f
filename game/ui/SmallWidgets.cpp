#include "game/ui/SmallWidgets.h"

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"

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

void ClickOnBackPress::Update() {
    if (!Input::GetKeyDown(KeyCode::Escape)) return;
    if (!_button) _button = gameObject()->GetComponent<Button>();
    if (_button && _button->IsInteractable()) _button->onClick.Invoke();
}
