/*
 * Tints a graphic according to pointer and interactable state, and builds buttons, toggles and
 * exclusive toggle groups on that. Pointer events only set flags and call ApplyState, which picks
 * a colour and sets it at once or starts a fade that Update carries on. A toggle going on tells
 * its group, which switches the others off by writing their state directly.
 */
#include "engine/ui/Selectable.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"

namespace engine {

Graphic* Selectable::Target() const {
    if (Graphic* g = targetGraphic.Get()) return g;
    return gameObject() ? gameObject()->GetComponent<Graphic>() : nullptr;
}

bool Selectable::IsInteractable() const {
    return interactable_ && CanvasGroup::EffectiveInteractable(gameObject());
}

// The order is the priority. Pressed needs the pointer to be inside as well, so dragging off a
// held control shows Normal and coming back shows Pressed again.
Selectable::State Selectable::currentState() const {
    if (!IsInteractable()) return State::Disabled;
    if (pointerDown_ && pointerInside_) return State::Pressed;
    if (pointerInside_) return State::Highlighted;
    return State::Normal;
}

void Selectable::Awake() {
    if (!targetGraphic) targetGraphic = gameObject()->GetComponent<Graphic>();
}

void Selectable::OnEnable() { ApplyState(true); }

void Selectable::OnDisable() {
    // An up or exit may not arrive while disabled; a flag left set would show the wrong state on
    // the next enable.
    pointerInside_ = pointerDown_ = false;
    if (Graphic* g = Target()) g->tint = Color::white();
}

void Selectable::ApplyState(bool instant) {
    const State s = currentState();
    Color c = colors.normalColor;
    switch (s) {
    case State::Normal: c = colors.normalColor; break;
    case State::Highlighted: c = colors.highlightedColor; break;
    case State::Pressed: c = colors.pressedColor; break;
    case State::Disabled: c = colors.disabledColor; break;
    }
    c = c * colors.colorMultiplier;
    // Recorded even when there is no graphic, or Update would see a difference and call this again
    // each frame.
    shownState_ = s;
    Graphic* g = Target();
    if (!g) return;
    if (instant || colors.fadeDuration <= 0) {
        g->tint = c;
        // Ends a running fade, which would otherwise overwrite the tint in the next Update.
        fadeLength_ = 0;
        fadeTo_ = c;
        return;
    }
    // Starts from the tint on show, so a fade cut short by a new state continues without a jump.
    fadeFrom_ = g->tint;
    fadeTo_ = c;
    fadeTime_ = 0;
    fadeLength_ = colors.fadeDuration;
}

void Selectable::Update() {
    // Interactable may change through a group at any time.
    if (currentState() != shownState_) ApplyState(false);
    if (fadeLength_ > 0) {
        fadeTime_ += Time::unscaledDeltaTime();
        // Capped at 1 so that a long frame ends exactly on fadeTo_. With a fade of 0.1 s and
        // frames of 0.02 s, t rises by 0.2 a frame.
        const float t = std::min(fadeTime_ / fadeLength_, 1.0f);
        if (Graphic* g = Target()) g->tint = Color::Lerp(fadeFrom_, fadeTo_, t);
        if (t >= 1) fadeLength_ = 0;
    }
}

void Selectable::OnPointerDown(PointerEventData&) {
    pointerDown_ = true;
    // The pressed look shows at once: a quick tap must still be seen.
    if (IsInteractable()) ApplyState(true);
}

void Selectable::OnPointerUp(PointerEventData&) {
    pointerDown_ = false;
    ApplyState(false);
}

void Selectable::OnPointerEnter(PointerEventData&) {
    pointerInside_ = true;
    ApplyState(false);
}

void Selectable::OnPointerExit(PointerEventData&) {
    pointerInside_ = false;
    ApplyState(false);
}

void Button::OnPointerClick(PointerEventData&) {
    if (!IsInteractable() || !isActiveAndEnabled()) return;
    onClick.Invoke();
}

// Toggle ------------------------------------------------------------------------------------------

void Toggle::group(ToggleGroup* g) {
    // Leaves the old group before group_ is replaced, so a toggle is not listed in both.
    if (ToggleGroup* old = group_.Get()) old->UnregisterToggle(this);
    group_ = g;
    if (g) {
        g->RegisterToggle(this);
        // Joining while on switches off the other toggles of the new group.
        if (isOn_) g->NotifyToggleOn(this);
    }
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    ShowGraphic();
}

void Toggle::OnDestroy() {
    if (ToggleGroup* g = group_.Get()) g->UnregisterToggle(this);
}

void Toggle::ShowGraphic() {
    if (Graphic* g = graphic.Get()) g->enabled(isOn_);
}

void Toggle::Set(bool value, bool notify) {
    // The refusal below applies only to calls with notify set; a silent Set(false) can leave the
    // group with none on.
    ToggleGroup* g = group_.Get();
    // In a group that must keep one on, the one that is on cannot be switched off directly.
    if (!value && isOn_ && g && !g->allowSwitchOff && notify && g->ActiveToggle() == this) return;
    // Setting the present value does nothing, so a listener that sets it again does not start a
    // loop.
    if (value == isOn_) return;
    isOn_ = value;
    ShowGraphic();
    // isOn_ is already true here, and the others go off before this toggle's own listeners run, so
    // those see a settled group.
    if (isOn_ && g) g->NotifyToggleOn(this);
    if (notify) onValueChanged.Invoke(isOn_);
}

void Toggle::OnPointerClick(PointerEventData&) {
    if (!IsInteractable() || !isActiveAndEnabled()) return;
    isOn(!isOn_);
}

void ToggleGroup::RegisterToggle(Toggle* t) {
    if (!t) return;
    // Registering twice keeps one entry, at its first place in the order.
    for (const Ref<Toggle>& r : toggles_)
        if (r.Get() == t) return;
    toggles_.emplace_back(t);
}

void ToggleGroup::UnregisterToggle(Toggle* t) {
    // Also drops references whose toggle no longer exists.
    toggles_.erase(std::remove_if(toggles_.begin(), toggles_.end(), [t](const Ref<Toggle>& r) { return !r || r.Get() == t; }),
                   toggles_.end());
}

void ToggleGroup::NotifyToggleOn(Toggle* on) {
    // toggles() returns a copy, so a listener may register or unregister toggles during the loop.
    // Going around Set avoids the rule that one must stay on, and listeners are told even when the
    // toggle that came on was set silently.
    for (Toggle* t : toggles())
        if (t != on && t->isOn()) {
            t->isOn_ = false;
            t->ShowGraphic();
            t->onValueChanged.Invoke(false);
        }
}

bool ToggleGroup::AnyTogglesOn() const { return ActiveToggle() != nullptr; }

Toggle* ToggleGroup::ActiveToggle() const {
    // The first in order of registration if several are on.
    for (Toggle* t : toggles())
        if (t->isOn()) return t;
    return nullptr;
}

// Ignores allowSwitchOff, so the group may end with none on.
void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
    for (Toggle* t : toggles())
        if (t->isOn()) {
            t->isOn_ = false;
            t->ShowGraphic();
            if (sendCallback) t->onValueChanged.Invoke(false);
        }
}

std::vector<Toggle*> ToggleGroup::toggles() const {
    std::vector<Toggle*> out;
    // References to destroyed toggles are passed over here and stay in the list until an
    // unregister removes them.
    for (const Ref<Toggle>& r : toggles_)
        if (Toggle* t = r.Get()) out.push_back(t);
    return out;
}

} // namespace engine
