#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Color.h"
#include "engine/math/Vector3.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class Graphic;

// Named animation flags with effects bound to them, not a state machine. Code binds effects with
// OnTrigger / OnBool; a few named effects are built in and work on any object:
//   "Pop" trigger: a quick scale punch of the object.
//   "Open" bool: scales and fades the object in (true) or out (false); closed, it lets pointers
//                through (a CanvasGroup is added when missing).
//   "On" bool: slides the child named "Knob" between knobOffX and knobOnX and tints this object's
//              graphic between offColor and onColor (a switch).
//   "Empty", "Locked" bools: the greyed look over the object's graphics.
// Bound effects run in addition to the built-in ones.
class Animator : public Component {
public:
    // Off: "Open" is a plain flag for bound effects (a widget that shows it its own way).
    bool openEffect = true;
    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);
    bool GetTrigger(const std::string& name) const;
    void SetBool(const std::string& name, bool value);
    bool GetBool(const std::string& name) const;
    void SetInteger(const std::string& name, int value);
    int GetInteger(const std::string& name) const;
    void SetFloat(const std::string& name, float value);
    float GetFloat(const std::string& name) const;

    void OnTrigger(const std::string& name, std::function<void()> effect);
    void OnBool(const std::string& name, std::function<void(bool)> effect);
    void OnInteger(const std::string& name, std::function<void(int)> effect);
    void OnFloat(const std::string& name, std::function<void(float)> effect);

    // Jumps the built-in effects to where they are heading.
    void Finish();

    // Tuning of the built-in effects (seconds of unscaled time).
    float popDuration = 0.25f;
    float popStrength = 0.18f;
    float openDuration = 0.2f;
    float closedScale = 0.85f;
    float switchDuration = 0.15f;
    float knobOffX = -30;
    float knobOnX = 30;
    Color offColor{0.6f, 0.6f, 0.6f, 1};
    Color onColor{0.3f, 0.8f, 0.4f, 1};
    float greyDuration = 0.15f;

    // Progress of the built-in effects, 0..1 (for tests and for code that waits on them).
    float openAmount() const { return open_.value; }
    float onAmount() const { return on_.value; }
    float greyAmount() const { return grey_.value; }
    bool popping() const { return popTime_ >= 0; }

protected:
    void Awake() override;
    void Update() override;

private:
    struct Ramp {
        float value = 0, target = 0;
        bool active = false; // has been set once
        bool Step(float dt, float duration);
    };
    void ApplyOpen();
    void ApplyOn();
    void ApplyGrey();
    void ApplyScale();

    std::map<std::string, bool> triggers_;
    std::map<std::string, bool> bools_;
    std::map<std::string, int> ints_;
    std::map<std::string, float> floats_;
    std::map<std::string, std::vector<std::function<void()>>> triggerEffects_;
    std::map<std::string, std::vector<std::function<void(bool)>>> boolEffects_;
    std::map<std::string, std::vector<std::function<void(int)>>> intEffects_;
    std::map<std::string, std::vector<std::function<void(float)>>> floatEffects_;

    Vector3 restScale_{1, 1, 1};
    bool scaleOwned_ = false; // the scale is being driven by pop or open
    float popTime_ = -1;
    Ramp open_, on_, grey_;
};

} // namespace engine
