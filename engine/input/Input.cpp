/*
 * Turns queued platform events into a per-frame picture of fingers, mouse buttons and keys. The
 * Queue calls only store what arrived; BeginFrame applies it to the shared State, then raises the
 * finger and key events, and the getters read that State until the next frame. Touches, keys and
 * the left button change at most once per frame, so a quick tap is spread over two frames and
 * polling code sees both its press and its release. The left button also drives a finger of its
 * own, kMouseFinger, next to the touches.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace engine {

bool Input::simulateMouseWithTouches = true;
Event<const Finger&> Input::onFingerDown;
Event<const Finger&> Input::onFingerUp;
Event<KeyCode> Input::onKeyDown;
bool Input::textEntry = false;

namespace {
enum class RawKind { TouchDown, TouchMove, TouchUp, MouseMove, MouseButton, Key };
// Touch events and mouse moves use position; buttons and keys use down.
struct RawEvent {
    RawKind kind;
    int id = 0; // touch id, mouse button or key
    Vector2 position;
    bool down = false;
};

constexpr int kButtons = 3;
constexpr size_t kKeys = static_cast<size_t>(KeyCode::Count);

// key and button hold from press to release, while their Down and Up partners last one frame.
// pendingText gathers what arrives between frames, and inputString is the current frame's share of
// it.
struct State {
    std::vector<RawEvent> queue;
    std::vector<Finger> fingers;
    std::array<bool, kKeys> key{}, keyDown{}, keyUp{};
    std::array<bool, kButtons> button{}, buttonDown{}, buttonUp{};
    Vector2 mouse;
    std::function<bool(Vector2)> overInterface;
    std::string pendingText, inputString;
    std::vector<KeyCode> pressedThisFrame;
    bool keyboardInUse = false;
};
State& St() {
    // Created on first use, so it does not depend on the initialization order of other statics.
    static State s;
    return s;
}

// Also finds a finger lifted this frame, through lastSet. The pointer holds only until the finger
// list next changes.
Finger* FindFinger(int index) {
    for (Finger& f : St().fingers)
        if (f.index == index && (f.set || f.lastSet)) return &f;
    return nullptr;
}

// Tells whether a touch is down now, or was down in the frame before when previous is true. The
// mouse finger is left out because the button arrays already cover it.
bool AnyTouchSet(bool previous) {
    for (const Finger& f : St().fingers)
        if (f.index != Finger::kMouseFinger && (previous ? f.lastSet : f.set)) return true;
    return false;
}

// Indexed by KeyCode, so the order must match the enum; the assertion below checks the count, not
// the order.
const char* const kNames[] = {"None", "Escape", "Return", "Space", "Backspace", "Tab", "LeftArrow", "RightArrow",
                              "UpArrow", "DownArrow", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L",
                              "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "0", "1", "2",
                              "3", "4", "5", "6", "7", "8", "9", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8",
                              "F9", "F10", "F11", "F12", "LeftShoulder", "RightShoulder"};
static_assert(sizeof(kNames) / sizeof(kNames[0]) == kKeys);

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values, which a plain char can hold; hence the
               // casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
} // namespace

// Tries the aliases, then the name table, then the Alpha form, all ignoring case. An unknown name
// gives nullopt, and so does "None", since the table search starts at 1.
std::optional<KeyCode> KeyCodeFromName(std::string_view name) {
    if (SameName(name, "Back") || SameName(name, "Esc")) return KeyCode::Escape;
    if (SameName(name, "Enter")) return KeyCode::Return;
    if (SameName(name, "Up")) return KeyCode::UpArrow;
    if (SameName(name, "Down")) return KeyCode::DownArrow;
    if (SameName(name, "Left")) return KeyCode::LeftArrow;
    if (SameName(name, "Right")) return KeyCode::RightArrow;
    for (size_t i = 1; i < kKeys; ++i)
        if (SameName(name, kNames[i])) return static_cast<KeyCode>(i);
    // "Alpha7" becomes Alpha0 + 7, which relies on the digit codes being consecutive.
    if (name.size() == 6 && SameName(name.substr(0, 5), "Alpha") && std::isdigit(static_cast<unsigned char>(name[5])))
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (name[5] - '0'));
    return std::nullopt;
}

const char* KeyCodeName(KeyCode key) {
    const auto i = static_cast<size_t>(key);
    return i < kKeys ? kNames[i] : "None";
}

// The pointers refer to the shared finger list, so they are good for the current frame and must
// not be kept past the next BeginFrame.
std::vector<const Finger*> FingerFilter::GetFingers() const {
    std::vector<const Finger*> out;
    for (const Finger& f : St().fingers) {
        if (!f.set) continue;
        if (ignoreStartedOverGui && f.startedOverGui) continue;
        if (ignoreIsOverGui && f.isOverGui) continue;
        out.push_back(&f);
    }
    // The count must match exactly: with 2 required, three fingers give an empty list. Zero or
    // less turns the check off.
    if (requiredFingerCount > 0 && static_cast<int>(out.size()) != requiredFingerCount) out.clear();
    return out;
}

// The key indexes the array directly here and in the two getters below, so it must be less than
// KeyCode::Count.
bool Input::GetKey(KeyCode k) { return St().key[static_cast<size_t>(k)]; }
bool Input::GetKeyDown(KeyCode k) { return St().keyDown[static_cast<size_t>(k)]; }
bool Input::GetKeyUp(KeyCode k) { return St().keyUp[static_cast<size_t>(k)]; }
// Makes later GetKeyDown calls in this frame answer false, so one press is handled once; GetKey
// still reports the key as held.
void Input::UseKey(KeyCode k) {
    const auto i = static_cast<size_t>(k);
    if (i < kKeys) St().keyDown[i] = false;
}
bool Input::keyboardInUse() { return St().keyboardInUse; }

bool Input::GetMouseButton(int b) {
    if (b < 0 || b >= kButtons) return false;
    return St().button[static_cast<size_t>(b)] || (b == 0 && simulateMouseWithTouches && AnyTouchSet(false));
}
// Touches act as one left button: it goes down with the first finger and up with the last. A
// second finger joining, or one landing in the frame another lifts, triggers neither.
bool Input::GetMouseButtonDown(int b) {
    if (b < 0 || b >= kButtons) return false;
    const bool touch = b == 0 && simulateMouseWithTouches && AnyTouchSet(false) && !AnyTouchSet(true);
    return St().buttonDown[static_cast<size_t>(b)] || touch;
}
bool Input::GetMouseButtonUp(int b) {
    if (b < 0 || b >= kButtons) return false;
    const bool touch = b == 0 && simulateMouseWithTouches && !AnyTouchSet(false) && AnyTouchSet(true);
    return St().buttonUp[static_cast<size_t>(b)] || touch;
}
Vector2 Input::mousePosition() { return St().mouse; }

int Input::touchCount() {
    int n = 0;
    for (const Finger& f : St().fingers) n += (f.set && f.index != Finger::kMouseFinger) ? 1 : 0;
    return n;
}

const std::vector<Finger>& Input::fingers() { return St().fingers; }

// Averages the movement: deltas (4, 0) and (0, 2) give (2, 1). The empty check avoids dividing by
// zero.
Vector2 Input::GetScreenDelta(const std::vector<const Finger*>& fs) {
    if (fs.empty()) return Vector2::zero();
    Vector2 sum;
    for (const Finger* f : fs) sum += f->screenDelta();
    return sum / static_cast<float>(fs.size());
}

void Input::SetPointerOverInterfaceQuery(std::function<bool(Vector2)> q) { St().overInterface = std::move(q); }
bool Input::IsPointerOverInterface(Vector2 p) { return St().overInterface && St().overInterface(p); }

void Input::QueueTouchDown(int id, Vector2 p) { St().queue.push_back({RawKind::TouchDown, id, p, true}); }
void Input::QueueTouchMove(int id, Vector2 p) { St().queue.push_back({RawKind::TouchMove, id, p, true}); }
void Input::QueueTouchUp(int id, Vector2 p) { St().queue.push_back({RawKind::TouchUp, id, p, false}); }
void Input::QueueMouseMove(Vector2 p) { St().queue.push_back({RawKind::MouseMove, 0, p, false}); }
void Input::QueueMouseButton(int b, bool down) { St().queue.push_back({RawKind::MouseButton, b, {}, down}); }
void Input::QueueKey(KeyCode k, bool down) { St().queue.push_back({RawKind::Key, static_cast<int>(k), {}, down}); }

// Inputs released this frame still count, through the Up flags and the finger list, so this stays
// true until a later BeginFrame has cleared them.
bool Input::Busy() {
    const State& s = St();
    if (!s.queue.empty() || !s.fingers.empty()) return true;
    auto any = [](const auto& flags) { return std::find(flags.begin(), flags.end(), true) != flags.end(); };
    return any(s.key) || any(s.keyDown) || any(s.keyUp) || any(s.button) || any(s.buttonDown) || any(s.buttonUp);
}
void Input::QueueText(const std::string& text) { St().pendingText += text; }

const std::string& Input::inputString() { return St().inputString; }

void Input::BeginFrame(float dt) {
    State& s = St();
    s.inputString = std::move(s.pendingText);
    // A moved-from string has no guaranteed content, so it is emptied explicitly.
    s.pendingText.clear();
    // Forget fingers lifted last frame; the rest remember where they were.
    s.fingers.erase(std::remove_if(s.fingers.begin(), s.fingers.end(), [](const Finger& f) { return !f.set; }),
                    s.fingers.end());
    // Runs before the queue is applied, so lastSet means the finger was already down before this
    // frame.
    for (Finger& f : s.fingers) {
        f.lastSet = f.set;
        f.lastScreenPosition = f.screenPosition;
        f.age += dt;
    }
    s.keyDown.fill(false);
    s.keyUp.fill(false);
    s.buttonDown.fill(false);
    s.buttonUp.fill(false);
    s.pressedThisFrame.clear();

    // Returns false when the event has to wait for the next frame. A repeated press of a finger
    // that is down is used up without effect.
    auto press = [&](int index, Vector2 p) -> bool {
        if (Finger* f = FindFinger(index)) {
            if (f->set) return true; // already down
            if (f->lastSet) return false; // lifted this frame: press again next frame
        }
        Finger f;
        f.index = index;
        // Equal positions keep a new finger from starting with a jump.
        f.screenPosition = f.lastScreenPosition = f.startScreenPosition = p;
        f.set = true;
        f.startedOverGui = f.isOverGui = Input::IsPointerOverInterface(p);
        s.fingers.push_back(f);
        return true;
    };
    // Returns false to wait, and true also when there is nothing to release. The mouse passes no
    // position because its moves have already placed the finger.
    auto release = [&](int index, Vector2 p, bool hasPosition) -> bool {
        Finger* f = FindFinger(index);
        if (!f || !f->set) return true;
        if (!f->lastSet) return false; // pressed this frame: let the frame see it down first
        if (hasPosition) f->screenPosition = p;
        f->set = false;
        return true;
    };

    // An event that must wait for the next frame holds back the later events of the same finger,
    // button or key (so their order is kept); the others go ahead.
    std::vector<RawEvent> deferred;
    auto channel = [](const RawEvent& e) {
        switch (e.kind) {
        case RawKind::TouchDown:
        case RawKind::TouchMove:
        case RawKind::TouchUp: return e.id;
        case RawKind::MouseMove:
        // Moves share one channel with the buttons, so a click that waits also holds back later
        // moves and still lands where it was made.
        case RawKind::MouseButton: return -1000;
        case RawKind::Key: return -2000 - e.id;
        }
        return 0;
    };
    std::vector<int> held;
    for (const RawEvent& e : std::vector<RawEvent>(std::move(s.queue))) {
        // Down, up, down of one touch in a single queue takes three frames: the first down applies
        // and the up waits; next frame the up applies and the second down waits; the third frame
        // applies it.
        if (std::find(held.begin(), held.end(), channel(e)) != held.end()) {
            deferred.push_back(e);
            continue;
        }
        bool applied = true;
        switch (e.kind) {
        case RawKind::TouchDown: applied = press(e.id, e.position); break;
        case RawKind::TouchMove:
            if (Finger* f = FindFinger(e.id); f && f->set) f->screenPosition = e.position;
            break;
        case RawKind::TouchUp: applied = release(e.id, e.position, true); break;
        case RawKind::MouseMove:
            s.mouse = e.position;
            if (Finger* f = FindFinger(Finger::kMouseFinger); f && f->set) f->screenPosition = e.position;
            break;
        case RawKind::MouseButton:
            if (e.id < 0 || e.id >= kButtons) break;
            if (e.down) {
                // The finger decides first: if it has to wait, the button flags stay untouched, so
                // both change in the same frame.
                if (e.id == 0) applied = press(Finger::kMouseFinger, s.mouse);
                // Buttons other than 0 have no finger to wait for, so a press and release in one
                // frame set both buttonDown and buttonUp.
                if (applied && !s.button[static_cast<size_t>(e.id)]) {
                    s.button[static_cast<size_t>(e.id)] = true;
                    s.buttonDown[static_cast<size_t>(e.id)] = true;
                }
            } else {
                if (e.id == 0) applied = release(Finger::kMouseFinger, s.mouse, false);
                if (applied && s.button[static_cast<size_t>(e.id)]) {
                    s.button[static_cast<size_t>(e.id)] = false;
                    s.buttonUp[static_cast<size_t>(e.id)] = true;
                }
            }
            break;
        case RawKind::Key: {
            const auto k = static_cast<size_t>(e.id);
            if (k == 0 || k >= kKeys) break;
            // Repeated downs of a held key fall through both branches and are dropped. A press
            // after a release in the same frame waits, as does the reverse below.
            if (e.down && !s.key[k]) {
                if (s.keyUp[k]) {
                    applied = false;
                    break;
                }
                s.key[k] = s.keyDown[k] = true;
                s.pressedThisFrame.push_back(static_cast<KeyCode>(k));
            } else if (!e.down && s.key[k]) {
                if (s.keyDown[k]) {
                    applied = false;
                    break;
                }
                s.key[k] = false;
                s.keyUp[k] = true;
            }
            break;
        }
        }
        if (!applied) {
            held.push_back(channel(e));
            deferred.push_back(e);
        }
    }
    // Waiting events go to the front of the next frame's queue, ahead of anything that arrives
    // later.
    s.queue = std::move(deferred);

    for (Finger& f : s.fingers) f.isOverGui = f.set ? Input::IsPointerOverInterface(f.screenPosition) : f.isOverGui;
    // The mouse position follows the first touch.
    for (const Finger& f : s.fingers)
        if (f.index != Finger::kMouseFinger) {
            // A finger lifted this frame is still listed, so mousePosition shows where it let go.
            s.mouse = f.screenPosition;
            break;
        }

    // Copies: listeners may queue input or look at the list.
    const std::vector<Finger> snapshot = s.fingers;
    // Presses are announced before releases, after all events of the frame have been applied.
    for (const Finger& f : snapshot)
        if (f.down()) onFingerDown.Invoke(f);
    for (const Finger& f : snapshot)
        if (f.up()) onFingerUp.Invoke(f);

    // The last kind of press decides which look the interface takes.
    if (!s.pressedThisFrame.empty()) s.keyboardInUse = true;
    // Tested after the keys, so a finger or left-button press wins over a key pressed in the same
    // frame. Key listeners run below and see the updated value.
    if (std::any_of(s.fingers.begin(), s.fingers.end(), [](const Finger& f) { return f.down(); })) s.keyboardInUse = false;
    const std::vector<KeyCode> keys = s.pressedThisFrame;
    for (KeyCode k : keys) onKeyDown.Invoke(k);
}

// Returns input state and the two switches to their defaults; event listeners and the interface
// query stay registered.
void Input::Reset() {
    State& s = St();
    s.queue.clear();
    s.pendingText.clear();
    s.inputString.clear();
    s.fingers.clear();
    s.key.fill(false);
    s.keyDown.fill(false);
    s.keyUp.fill(false);
    s.button.fill(false);
    s.buttonDown.fill(false);
    s.buttonUp.fill(false);
    s.mouse = Vector2::zero();
    s.pressedThisFrame.clear();
    s.keyboardInUse = false;
    simulateMouseWithTouches = true;
    textEntry = false;
}

} // namespace engine
