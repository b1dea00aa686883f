#pragma once
// Play without a pointer: a focus that the arrow keys move over the controls of the screen shown
// and that Enter presses. A control takes the focus when a tap at its centre would reach it and it
// is interactable, so controls under a panel, faded out or switched off are passed over, and what
// a key press does is what a tap does. The game may add targets that are not interface controls
// (buttons standing in the 3D world), and show a cursor of its own in place of the focus.
#include <functional>
#include <optional>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"

namespace engine {

class Focus {
public:
    struct Target {
        Ref<GameObject> object;
        Rect rect; // screen pixels
    };
    // A target of the game's own.
    struct Extra {
        Ref<GameObject> object;                    // destroyed or switched off: no target
        std::function<std::optional<Rect>()> rect; // where it is on the screen; none: not pressable now
        std::function<void()> press;
    };
    static void AddExtra(Extra extra);

    // Every target now, in drawing order.
    static std::vector<Target> Targets();
    // The focused target while it still is one, else null.
    static GameObject* Current();
    static std::optional<Rect> CurrentRect();
    // False (and nothing changes) when the object is not a target now.
    static bool Set(GameObject* object);
    // The object is a control drawn on a canvas now that a tap cannot reach: another panel lies
    // over it. False for anything else (not a control, hidden, or not on a canvas).
    static bool IsCovered(GameObject* object);
    // The nearest target in that direction (screen pixels, y up); with nothing focused, the
    // screen's main target (the largest). False when there is none to go to.
    static bool Move(Vector2 direction);
    // Presses the focused target as a tap would. False, with nothing pressed, when nothing is
    // focused.
    static bool Submit();
    // Presses `object` as a tap would, if it is a target now.
    static bool Press(GameObject* object);

    // A cursor of the game's own shown in place of the focus (a board square); none: the focus.
    static void ShowCursor(std::optional<Rect> rect);
    // While hidden no ring is drawn (a piece carried by the keys is its own cursor).
    static void HideRing(bool hidden);
    // Where the focus ring goes now: the cursor, else the focused target; none when hidden.
    static std::optional<Rect> RingRect();

    static void Reset();
};

} // namespace engine
