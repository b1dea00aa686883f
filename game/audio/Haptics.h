#pragma once
// The game's switch in front of the platform's haptics (engine::Haptics): the player's setting
// gates every haptic the game asks for, and small components add a light tap to controls.
#include <type_traits>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/log/Log.h"
#include "engine/platform/Haptics.h"
#include "engine/ui/Selectable.h"

// Static state only; a component so a scene can carry it.
class Haptics : public engine::Component {
public:
    // True from the start of the program until the stored setting is applied.
    static bool Active() { return active_; }
    // Also switches the platform facade, so haptics played around this switch obey the setting.
    static void Active(bool value);
    static void Vibrate(engine::HapticType type);
    // Haptics played through the switch since the program started, by kind (observable state).
    static int PlayedCount(engine::HapticType type) { return played_[static_cast<int>(type)]; }

private:
    static inline bool active_ = true;
    static inline int played_[7] = {};
};

// A light tap whenever its control is used: a button's press or a switch's change of state.
template <class Element>
class VibrationElement : public engine::Component {
    static_assert(std::is_same_v<Element, engine::Button> || std::is_same_v<Element, engine::Toggle>,
                  "vibration follows a button or a switch");

public:
    // The control on the same object when not set before the component wakes.
    engine::Ref<Element> element;

    void Vibrate() { Haptics::Vibrate(engine::HapticType::LightImpact); }

protected:
    void Awake() override {
        if (!element) element = gameObject()->template GetComponent<Element>();
        Element* e = element.Get();
        if (!e) {
            engine::Log::Warning("Vibration: no control on the object to follow", this);
            return;
        }
        if constexpr (std::is_same_v<Element, engine::Button>)
            e->onClick.Subscribe(this, [this] { Vibrate(); });
        else
            e->onValueChanged.Subscribe(this, [this](bool) { Vibrate(); });
        subscribed_ = element;
    }
    void OnDestroy() override {
        Element* e = subscribed_.Get();
        if (!e) return;
        if constexpr (std::is_same_v<Element, engine::Button>)
            e->onClick.Unsubscribe(this);
        else
            e->onValueChanged.Unsubscribe(this);
    }

private:
    engine::Ref<Element> subscribed_;
};

class VibrationButton : public VibrationElement<engine::Button> {};
class VibrationToggle : public VibrationElement<engine::Toggle> {};
