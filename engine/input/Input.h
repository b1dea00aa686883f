#pragma once
// Keys, the mouse and touches, unified as fingers. Platforms and input scripts queue raw events;
// the frame loop applies them at the start of each frame, so every query answers for the frame.
// Positions are screen pixels with the origin at the bottom left.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/events/Event.h"
#include "engine/math/Vector2.h"

namespace engine {

enum class KeyCode : int {
    None = 0,
    Escape, Return, Space, Backspace, Tab, LeftArrow, RightArrow, UpArrow, DownArrow,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    // A game controller's shoulder buttons (its d-pad and face buttons arrive as the keys above).
    LeftShoulder, RightShoulder,
    Count
};

// "Escape", "T", "Space", "1", "F5", "Down" (case-insensitive; "Back" is Escape, the phone's back
// key; "Up", "Down", "Left" and "Right" are the arrows).
std::optional<KeyCode> KeyCodeFromName(std::string_view name);
const char* KeyCodeName(KeyCode key);

// One finger on the screen, or the mouse (index kMouseFinger) while a button is held.
struct Finger {
    static constexpr int kMouseFinger = -1;

    int index = 0;
    Vector2 screenPosition;
    Vector2 lastScreenPosition;
    Vector2 startScreenPosition;
    bool set = false;     // touching now
    bool lastSet = false; // touching in the previous frame
    bool startedOverGui = false;
    bool isOverGui = false;
    float age = 0;

    bool down() const { return set && !lastSet; }
    bool up() const { return !set && lastSet; }
    Vector2 screenDelta() const { return screenPosition - lastScreenPosition; }
};

// Which fingers a gesture uses.
struct FingerFilter {
    bool ignoreStartedOverGui = true;
    bool ignoreIsOverGui = false;
    int requiredFingerCount = 0; // 0: any number
    std::vector<const Finger*> GetFingers() const;
};

class Input {
public:
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    // Button 0 is the primary button; touches count as it while simulateMouseWithTouches is on.
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static Vector2 mousePosition();
    static bool simulateMouseWithTouches;

    static int touchCount();
    // Fingers touching now plus those lifted in this frame (their up() is true).
    static const std::vector<Finger>& fingers();
    static Vector2 GetScreenDelta(const std::vector<const Finger*>& fingers);

    // Raised at the start of the frame for each finger that went down / came up.
    static Event<const Finger&> onFingerDown;
    static Event<const Finger&> onFingerUp;
    // Raised at the start of the frame, after the fingers, for each key that went down, in the
    // order they were pressed; a listener that acts on a key calls UseKey so that nothing later in
    // the frame acts on it again.
    static Event<KeyCode> onKeyDown;
    // The key reads as not pressed (GetKeyDown false) for the rest of this frame.
    static void UseKey(KeyCode key);
    // True from a key press until the next finger or mouse press: the interface shows its keyboard
    // focus and key labels meanwhile.
    static bool keyboardInUse();
    // Set while a text field takes typed letters (a login form): letter and space keys then type,
    // they do not steer.
    static bool textEntry;

    // The interface answers whether a screen point lies on one of its elements.
    static void SetPointerOverInterfaceQuery(std::function<bool(Vector2)> query);
    static bool IsPointerOverInterface(Vector2 screenPosition);

    // Raw events, applied by BeginFrame. A finger pressed and lifted before a frame saw it is
    // lifted one frame later, so a quick tap is never lost.
    static void QueueTouchDown(int id, Vector2 position);
    static void QueueTouchMove(int id, Vector2 position);
    static void QueueTouchUp(int id, Vector2 position);
    static void QueueMouseMove(Vector2 position);
    static void QueueMouseButton(int button, bool down);
    static void QueueKey(KeyCode key, bool down);
    // Typed text (UTF-8), as the keyboard composes it; read in the next frame through inputString.
    static void QueueText(const std::string& text);
    // The text typed since the previous frame.
    static const std::string& inputString();

    static void BeginFrame(float deltaTime);
    static void Reset();
    // True while input is on its way or in progress (events queued, a finger, button or key down,
    // or one that went down or up this frame): the frame loop keeps drawing frames then.
    static bool Busy();
};

} // namespace engine
