/*
 * Stores named triggers, bools, integers and floats and runs the effects bound to a name when it
 * is triggered or its value changes. The built-in open, on and grey looks are ramps: SetBool gives
 * them a target, Update advances them on unscaled time, and the Apply methods write the result to
 * the object. Pop and open both drive the object's scale, so ApplyScale multiplies them over one
 * rest scale, which is captured when the first of them takes hold.
 */
#include "engine/ui/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/math/Mathf.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

namespace engine {

namespace {
float EaseOut(float t) { return 1 - (1 - t) * (1 - t); }
float Smooth(float t) { return t * t * (3 - 2 * t); }
} // namespace

bool Animator::Ramp::Step(float dt, float duration) {
    // The clamping below lands exactly on the target, so this exact comparison ends the ramp, and
    // Update stops writing to the object.
    if (value == target) return false;
    // A full 0 to 1 run takes duration seconds: with dt 0.05 and duration 0.2 each step is 0.25,
    // and 0.9 is clamped to 1. A duration of zero or less jumps to the target.
    const float step = duration > 0 ? dt / duration : 1;
    value = value < target ? std::min(target, value + step) : std::max(target, value - step);
    return true;
}

void Animator::Awake() { restScale_ = transform()->localScale(); }

void Animator::SetTrigger(const std::string& name) {
    triggers_[name] = true;
    bool consumed = false;
    if (name == "Pop") {
        // While pop or open is already driving the scale, the current value includes their factor;
        // capturing it again would make the object grow or shrink for good.
        if (!scaleOwned_) {
            restScale_ = transform()->localScale();
            scaleOwned_ = true;
        }
        popTime_ = 0;
        consumed = true;
    }
    if (auto it = triggerEffects_.find(name); it != triggerEffects_.end() && !it->second.empty()) {
        const auto effects = it->second; // an effect may bind more effects
        for (const auto& fn : effects) fn();
        consumed = true;
    }
    // A trigger nobody reacts to stays set until it is reset.
    if (consumed) triggers_[name] = false;
}

void Animator::ResetTrigger(const std::string& name) { triggers_[name] = false; }

bool Animator::GetTrigger(const std::string& name) const {
    auto it = triggers_.find(name);
    return it != triggers_.end() && it->second;
}

void Animator::SetBool(const std::string& name, bool value) {
    auto found = bools_.find(name);
    const bool first = found == bools_.end();
    // The first call gets past this test even with false, so effects are told the initial state
    // although GetBool already reported false.
    if (!first && found->second == value) return;
    bools_[name] = value;
    const float target = value ? 1.0f : 0.0f;
    if (name == "Open" && openEffect) {
        if (!open_.active) {
            // Opened the first time it grows in; closed the first time it is simply hidden.
            open_.value = 0;
            open_.active = true;
        }
        if (!scaleOwned_) restScale_ = transform()->localScale();
        scaleOwned_ = true;
        open_.target = target;
        ApplyOpen();
    } else if (name == "On") {
        on_.target = target;
        if (!on_.active) {
            on_.value = target; // a switch shows its stored state without sliding
            on_.active = true;
        }
        ApplyOn();
    } else if (name == "Empty" || name == "Locked") {
        // The new value is already in bools_, so both reads are current. Clearing "Empty" while
        // "Locked" is still set keeps the target at 1.
        const float g = (GetBool("Empty") || GetBool("Locked")) ? 1.0f : 0.0f;
        grey_.target = g;
        if (!grey_.active) {
            grey_.value = g;
            grey_.active = true;
        }
        ApplyGrey();
    }
    if (auto it = boolEffects_.find(name); it != boolEffects_.end()) {
        const auto effects = it->second;
        for (const auto& fn : effects) fn(value);
    }
}

bool Animator::GetBool(const std::string& name) const {
    auto it = bools_.find(name);
    return it != bools_.end() && it->second;
}

void Animator::SetInteger(const std::string& name, int value) {
    auto it = ints_.find(name);
    // As with bools, a first value of 0 still reaches the effects, because only a stored entry
    // counts as unchanged.
    if (it != ints_.end() && it->second == value) return;
    ints_[name] = value;
    if (auto e = intEffects_.find(name); e != intEffects_.end()) {
        const auto effects = e->second;
        for (const auto& fn : effects) fn(value);
    }
}

int Animator::GetInteger(const std::string& name) const {
    auto it = ints_.find(name);
    return it == ints_.end() ? 0 : it->second;
}

void Animator::SetFloat(const std::string& name, float value) {
    auto it = floats_.find(name);
    if (it != floats_.end() && it->second == value) return;
    floats_[name] = value;
    if (auto e = floatEffects_.find(name); e != floatEffects_.end()) {
        const auto effects = e->second;
        for (const auto& fn : effects) fn(value);
    }
}

float Animator::GetFloat(const std::string& name) const {
    auto it = floats_.find(name);
    return it == floats_.end() ? 0.0f : it->second;
}

void Animator::OnTrigger(const std::string& name, std::function<void()> effect) {
    if (effect) triggerEffects_[name].push_back(std::move(effect));
}
void Animator::OnBool(const std::string& name, std::function<void(bool)> effect) {
    if (effect) boolEffects_[name].push_back(std::move(effect));
}
void Animator::OnInteger(const std::string& name, std::function<void(int)> effect) {
    if (effect) intEffects_[name].push_back(std::move(effect));
}
void Animator::OnFloat(const std::string& name, std::function<void(float)> effect) {
    if (effect) floatEffects_[name].push_back(std::move(effect));
}

void Animator::ApplyScale() {
    if (!scaleOwned_) return;
    float k = 1;
    // Half a sine wave: with popStrength 0.18 the factor rises from 1 to 1.18 halfway through and
    // falls back to 1.
    if (popTime_ >= 0) k *= 1 + popStrength * std::sin(Mathf::PI * std::min(popTime_ / popDuration, 1.0f));
    // With closedScale 0.85 and the ramp at 0.5, EaseOut gives 0.75 and the factor is 0.9625.
    if (open_.active) k *= Mathf::LerpUnclamped(closedScale, 1, EaseOut(open_.value));
    transform()->localScale(restScale_ * k);
    const bool openSettled = !open_.active || open_.value == open_.target;
    // The scale is released only at full size. A closed object stays owned, since its shrunken
    // scale would otherwise be captured as the rest scale at the next opening.
    if (popTime_ < 0 && openSettled && (!open_.active || open_.value == 1)) {
        transform()->localScale(restScale_);
        scaleOwned_ = false;
    }
}

void Animator::ApplyOpen() {
    auto* group = gameObject()->GetComponent<CanvasGroup>();
    if (!group) group = gameObject()->AddComponent<CanvasGroup>();
    group->alpha = Smooth(open_.value);
    // Follows the target, not the fade: a closing object lets pointers through from the first
    // frame, and an opening one takes them at once.
    group->blocksRaycasts = open_.target > 0.5f;
    group->interactable = open_.target > 0.5f;
    ApplyScale();
}

void Animator::ApplyOn() {
    const float t = Smooth(on_.value);
    if (auto* knob = dynamic_cast<RectTransform*>(transform()->Find("Knob"))) {
        Vector2 p = knob->anchoredPosition();
        // Only x is driven; the knob keeps whatever y the layout gave it.
        p.x = Mathf::LerpUnclamped(knobOffX, knobOnX, t);
        knob->anchoredPosition(p);
    }
    if (auto* g = gameObject()->GetComponent<Graphic>()) g->color = Color::Lerp(offColor, onColor, t);
}

void Animator::ApplyGrey() {
    for (Graphic* g : gameObject()->GetComponentsInChildren<Graphic>(true)) g->grey = grey_.value;
}

void Animator::Finish() {
    popTime_ = -1;
    open_.value = open_.target;
    on_.value = on_.target;
    grey_.value = grey_.target;
    if (open_.active) ApplyOpen();
    if (on_.active) ApplyOn();
    if (grey_.active) ApplyGrey();
    // Covers a pop on an object that never used "Open", where no call above has put the rest scale
    // back.
    ApplyScale();
}

void Animator::Update() {
    const float dt = Time::unscaledDeltaTime();
    if (popTime_ >= 0) {
        popTime_ += dt;
        // Reset before ApplyScale, so the frame that ends the pop also restores the scale and can
        // release it.
        if (popTime_ >= popDuration) popTime_ = -1;
        ApplyScale();
    }
    if (open_.Step(dt, openDuration)) ApplyOpen();
    if (on_.Step(dt, switchDuration)) ApplyOn();
    if (grey_.Step(dt, greyDuration)) ApplyGrey();
}

} // namespace engine
