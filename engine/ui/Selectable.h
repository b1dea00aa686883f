#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/events/Event.h"
#include "engine/math/Color.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"

namespace engine {

struct ColorBlock {
    Color normalColor = Color::white();
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    float colorMultiplier = 1;
    float fadeDuration = 0.1f; // seconds of unscaled time
};

// Base of the controls: tracks the pointer over it and pressing it, and tints its target graphic
// for the state (normal, highlighted, pressed, disabled). It is interactable only while its own
// flag and every enclosing CanvasGroup allow it.
class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler {
public:
    enum class State { Normal, Highlighted, Pressed, Disabled };

    ColorBlock colors;
    // Graphic tinted for the state; the graphic on this object when not set.
    Ref<Graphic> targetGraphic;

    bool interactable() const { return interactable_; }
    void interactable(bool value) { interactable_ = value; }
    bool IsInteractable() const;
    State currentState() const;
    bool isPointerInside() const { return pointerInside_; }
    bool isPointerDown() const { return pointerDown_; }

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    Graphic* Target() const;

private:
    void ApplyState(bool instant);
    bool interactable_ = true;
    bool pointerInside_ = false;
    bool pointerDown_ = false;
    // Tint fade in progress.
    Color fadeFrom_ = Color::white();
    Color fadeTo_ = Color::white();
    float fadeTime_ = 0;
    float fadeLength_ = 0;
    State shownState_ = State::Normal;
};

// Clicked when a pointer goes down and comes back up over it; darker while held.
class Button : public Selectable, public IPointerClickHandler {
public:
    Event<> onClick;
    void OnPointerClick(PointerEventData& e) override;
};

class Toggle;

// Keeps at most one of its toggles on (exactly one unless allowSwitchOff).
class ToggleGroup : public Component {
public:
    bool allowSwitchOff = false;
    void RegisterToggle(Toggle* t);
    void UnregisterToggle(Toggle* t);
    void NotifyToggleOn(Toggle* t);
    bool AnyTogglesOn() const;
    Toggle* ActiveToggle() const;
    void SetAllTogglesOff(bool sendCallback = true);
    std::vector<Toggle*> toggles() const;

private:
    std::vector<Ref<Toggle>> toggles_;
};

class Toggle : public Selectable, public IPointerClickHandler {
public:
    Event<bool> onValueChanged;
    // Shown while on.
    Ref<Graphic> graphic;

    bool isOn() const { return isOn_; }
    void isOn(bool value) { Set(value, true); }
    void SetIsOnWithoutNotify(bool value) { Set(value, false); }
    ToggleGroup* group() const { return group_.Get(); }
    void group(ToggleGroup* g);

    void OnPointerClick(PointerEventData& e) override;

protected:
    void OnEnable() override;
    void OnDestroy() override;

private:
    friend class ToggleGroup;
    void Set(bool value, bool notify);
    void ShowGraphic();
    bool isOn_ = false;
    Ref<ToggleGroup> group_;
};

} // namespace engine
