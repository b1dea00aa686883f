/*
 * Translates key presses into the same taps and drags a finger makes, so that the game rules stay
 * in one place. OnKey offers a key to one user after another: the piece the keys carry, a piece a
 * finger carries, the running game, and last the interface focus. Lift taps a tray piece and takes
 * over the drag handle, after which cursor_ holds the slot and PlaceHandle moves the handle to
 * match. A handled key is marked with UseKey, while one that nobody wanted stays unmarked.
 * LateUpdate redraws the cursors from the resulting state.
 */
#include "game/input/KeyboardPlay.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "engine/core/GameObject.h"
#include "engine/core/ObservableState.h"
#include "engine/core/Transform.h"
#include "engine/platform/Screen.h"
#include "engine/render/Camera.h"
#include "engine/ui/Focus.h"

using engine::Focus;
using engine::Input;
using engine::KeyCode;
using engine::Vector2;
using engine::Vector2Int;
using engine::Vector3;

KeyboardPlay* KeyboardPlay::Instance = nullptr;

namespace {

// Slot1 to Slot3 must stay adjacent and in this order, because OnKey subtracts Slot1 to get the
// tray index: Slot3 gives 2.
enum class Action { None, Up, Down, Left, Right, Confirm, Back, Slot1, Slot2, Slot3, Next, Previous, Power };

struct Binding {
    Action action = Action::None;
    PowerUp power = PowerUp::None;
};

bool IsLetterOrSpace(KeyCode k) { return (k >= KeyCode::A && k <= KeyCode::Z) || k == KeyCode::Space; }

Binding Bind(KeyCode k) {
    // A text field takes letters and spaces as typing.
    if (Input::textEntry && IsLetterOrSpace(k)) return {};
    switch (k) {
    case KeyCode::UpArrow:
    case KeyCode::W: return {Action::Up};
    case KeyCode::DownArrow:
    case KeyCode::S: return {Action::Down};
    case KeyCode::LeftArrow:
    case KeyCode::A: return {Action::Left};
    case KeyCode::RightArrow:
    case KeyCode::D: return {Action::Right};
    case KeyCode::Return:
    case KeyCode::Space: return {Action::Confirm};
    case KeyCode::Escape: return {Action::Back};
    case KeyCode::Alpha1: return {Action::Slot1};
    case KeyCode::Alpha2: return {Action::Slot2};
    case KeyCode::Alpha3: return {Action::Slot3};
    case KeyCode::Tab:
    case KeyCode::RightShoulder: return {Action::Next};
    case KeyCode::LeftShoulder: return {Action::Previous};
    case KeyCode::F1: return {Action::Power, PowerUp::Rotate};
    case KeyCode::F2: return {Action::Power, PowerUp::Destroy};
    case KeyCode::F3: return {Action::Power, PowerUp::Swap};
    case KeyCode::F4: return {Action::Power, PowerUp::Undo};
    default: return {};
    }
}

// Up is +y, as on the board, and Focus::Move receives the same direction.
std::optional<Vector2Int> StepOf(Action a) {
    switch (a) {
    case Action::Up: return Vector2Int(0, 1);
    case Action::Down: return Vector2Int(0, -1);
    case Action::Left: return Vector2Int(-1, 0);
    case Action::Right: return Vector2Int(1, 0);
    default: return std::nullopt;
    }
}

bool IsPieceChoice(Action a) {
    return a == Action::Slot1 || a == Action::Slot2 || a == Action::Slot3 || a == Action::Next || a == Action::Previous;
}

nlohmann::json Pair(Vector2Int v) { return {v.x, v.y}; }

} // namespace

void KeyboardPlay::Awake() {
    Instance = this;
    engine::Ref<KeyboardPlay> self(this);
    // The callback holds a Ref rather than this, so a snapshot taken after the component is gone
    // yields null.
    engine::ObservableState::Register("keyboard", [self]() -> nlohmann::json {
        const KeyboardPlay* k = self.Get();
        return k ? k->Snapshot() : nlohmann::json(nullptr);
    });
}

void KeyboardPlay::OnDestroy() {
    // Only the current instance cleans up. Otherwise an older one would remove the "keyboard"
    // entry and the cursor of its successor.
    if (Instance != this) return;
    Instance = nullptr;
    engine::ObservableState::Unregister("keyboard");
    Focus::ShowCursor(std::nullopt);
    Focus::HideRing(false);
}

void KeyboardPlay::OnEnable() {
    Input::onKeyDown.Subscribe(this, [this](KeyCode key) { OnKey(key); });
}

void KeyboardPlay::OnDisable() {
    Input::onKeyDown.Unsubscribe(this);
    // LateUpdate sets the cursor and ring again from state, so they are cleared here when it no
    // longer should.
    Focus::ShowCursor(std::nullopt);
    Focus::HideRing(false);
}

// The answer is worked out afresh from three facts: the lifted piece still exists, the controller
// is still dragging that very piece, and the handle ignores fingers. If the drag ends elsewhere,
// this turns false without anyone telling KeyboardPlay.
bool KeyboardPlay::Carrying() const {
    const Piece* piece = carried_.Get();
    if (!piece || !draggedPiece || draggedPiece() != piece) return false;
    const InputManager* router = input.Get();
    return router && !router->HandleFollowsFingers();
}

void KeyboardPlay::OnKey(KeyCode key) {
    const Binding b = Bind(key);
    if (b.action == Action::None) return;
    const std::optional<Vector2Int> step = StepOf(b.action);

    if (Carrying()) {
        // Every bound key is used up while a piece is carried, even one that does nothing, so it
        // can't also move the focus or press a button.
        Input::UseKey(key);
        if (step) {
            Carry(*step);
        } else if (b.action == Action::Confirm) {
            // Cleared before the callback, so that code run by drop already sees Carrying() as
            // false. The slot is still in cursor_.
            carried_ = nullptr;
            if (drop) drop(cursor_);
        } else if (b.action == Action::Back) {
            carried_ = nullptr;
            if (putBack) putBack();
        } else if (IsPieceChoice(b.action)) {
            // Another piece instead: this one goes back first, so there is never a second one out.
            const int from = carriedSlot_;
            carried_ = nullptr;
            if (putBack) putBack();
            if (b.action == Action::Next || b.action == Action::Previous) {
                // Cycling goes on from the slot the piece came from: with slot 1 of 0 to 2
                // carried, Next tries slot 2 first and Previous slot 0.
                lastSlot_ = from;
                Cycle(b.action == Action::Next ? 1 : -1);
            } else {
                Lift(static_cast<int>(b.action) - static_cast<int>(Action::Slot1));
            }
        }
        // A power-up waits until the piece is down or back.
        return;
    }
    // Not carrying any more, so a reference left from a drag that ended some other way is dropped.
    carried_ = nullptr;

    if (draggedPiece && draggedPiece()) {
        // A finger carries a piece: the keys leave it (and the focus behind it) alone; the back key
        // still does what it does.
        if (b.action != Action::Back) Input::UseKey(key);
        return;
    }

    if (Playing()) {
        if (IsPieceChoice(b.action)) {
            Input::UseKey(key);
            if (b.action == Action::Next || b.action == Action::Previous)
                Cycle(b.action == Action::Next ? 1 : -1);
            else
                Lift(static_cast<int>(b.action) - static_cast<int>(Action::Slot1));
            return;
        }
        // Checked before the Destroy cursor, so the power-up keys still work while a target is
        // being aimed.
        if (b.action == Action::Power) {
            Input::UseKey(key);
            PressPowerup(b.power);
            return;
        }
        if (DestroyCursorShown()) {
            if (step) {
                Input::UseKey(key);
                const Vector2Int size = grid->gridSize;
                // The cursor stops at the edges instead of wrapping: on a board 9 wide, a step
                // right from 8 stays at 8. The key counts as used all the same.
                destroyCursor_.x = std::clamp(destroyCursor_.x + step->x, 0, size.x - 1);
                destroyCursor_.y = std::clamp(destroyCursor_.y + step->y, 0, size.y - 1);
                return;
            }
            if (b.action == Action::Confirm) {
                Input::UseKey(key);
                if (destroyAt) destroyAt(grid->GetCellPosition(destroyCursor_.x, destroyCursor_.y));
                return;
            }
        }
    }

    // The focus comes last and may refuse. A key is marked used only if the focus moved or
    // something was pressed. Return in a text field is left to the field.
    if (step) {
        if (Focus::Move(Vector2(static_cast<float>(step->x), static_cast<float>(step->y)))) Input::UseKey(key);
    } else if (b.action == Action::Confirm && !(Input::textEntry && key == KeyCode::Return)) {
        if (Focus::Submit()) Input::UseKey(key);
    }
}

// True only when the piece is now carried by the keys. False also covers a tap that did its work
// without starting a drag, such as a rotation, and Cycle depends on that difference.
bool KeyboardPlay::Lift(int slot) {
    PiecePreviewContainer* container = tray.Get();
    if (!container || slot < 0 || slot >= static_cast<int>(container->pieces.size())) return false;
    Piece* piece = container->pieces[static_cast<size_t>(slot)].Get();
    if (!piece) return false;
    // Remembered before the tap can fail, so the next Tab moves on from this slot even if nothing
    // was lifted.
    lastSlot_ = slot;
    // A panel over the tray takes a finger's tap; it takes the key too.
    if (const std::optional<Vector2> at = ScreenPointOf(piece->transform()->position());
        at && Input::IsPointerOverInterface(*at))
        return false;
    // The tap a finger gives; with Rotate or Swap chosen it turns or swaps the piece in its slot.
    piece->OnTap();
    // The tap decides whether a drag begins. Only if the controller now drags this piece may the
    // keys take the handle.
    if (!draggedPiece || draggedPiece() != piece) return false;
    InputManager* router = input.Get();
    DragHandler* handle = router ? router->dragHandler.Get() : nullptr;
    if (!handle) return false;
    // From here a finger's movement no longer shifts the handle. This must follow the tap, since
    // SetDragHandlerPosition sets the flag back to true.
    handle->followFingers = false;
    carried_ = piece;
    carriedSlot_ = slot;
    // Lifted over the middle of the board, all of it on the board.
    int minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN;
    for (const Vector2Int& c : piece->scheme.cells) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    // A shape without cells leaves the bounds at their INT extremes, and adding those below would
    // overflow.
    if (minX > maxX) minX = maxX = minY = maxY = 0;
    const Vector2Int size = grid->gridSize;
    // Centres the shape's bounds, not its origin. On a 9 by 9 board a piece with x from 0 to 2
    // gets 4 - 1 = 3 and covers columns 3 to 5. Clamped reads carried_, which therefore has to be
    // set first.
    cursor_ = Clamped(Vector2Int((size.x - 1) / 2 - (minX + maxX) / 2, (size.y - 1) / 2 - (minY + maxY) / 2));
    PlaceHandle();
    return true;
}

void KeyboardPlay::Cycle(int step) {
    const PiecePreviewContainer* container = tray.Get();
    if (!container) return;
    const int n = static_cast<int>(container->pieces.size());
    if (n == 0) return;
    int from = lastSlot_;
    // With no usable last slot the search starts just outside the tray, so the first try is slot 0
    // going forward or n - 1 going back.
    if (from < 0 || from >= n) from = step > 0 ? -1 : n;
    for (int i = 1; i <= n; ++i) {
        // Adding n before the second remainder handles negatives: from 0 with step -1 and n = 3,
        // -1 becomes 2. The last round comes back to the starting slot, so a lone piece can be
        // lifted again.
        const int slot = ((from + step * i) % n + n) % n;
        const Piece* piece = container->pieces[static_cast<size_t>(slot)].Get();
        const PowerUp chosen = selectedPowerUp ? selectedPowerUp() : PowerUp::None;
        // The pieces a tap would take: unplayable ones only for Swap.
        if (!piece || piece->locked || (piece->unplayable && chosen != PowerUp::Swap)) continue;
        // Without a power-up, a failed lift moves on to the next piece. With one chosen, the tap
        // may have acted on the piece without lifting it, so going on would tap the others too.
        if (Lift(slot) || chosen != PowerUp::None) return;
    }
}

// Limits the origin by the shape's extent: with cells from x = 0 to 2 on a board 9 wide, it may
// run from 0 to 6. A shape reaching x = -1 can't go below 1. Without a carried piece or a board
// the slot comes back unchanged.
Vector2Int KeyboardPlay::Clamped(Vector2Int slot) const {
    const Piece* piece = carried_.Get();
    const GridCells* board = grid.Get();
    if (!piece || !board) return slot;
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool first = true;
    for (const Vector2Int& c : piece->scheme.cells) {
        minX = first ? c.x : std::min(minX, c.x);
        maxX = first ? c.x : std::max(maxX, c.x);
        minY = first ? c.y : std::min(minY, c.y);
        maxY = first ? c.y : std::max(maxY, c.y);
        first = false;
    }
    const Vector2Int size = board->gridSize;
    // A piece wider than the board (none ships) stays at its left or bottom edge.
    slot.x = std::max(-minX, std::min(slot.x, size.x - 1 - maxX));
    slot.y = std::max(-minY, std::min(slot.y, size.y - 1 - maxY));
    return slot;
}

void KeyboardPlay::Carry(Vector2Int step) {
    const Vector2Int next = Clamped(cursor_ + step);
    if (next == cursor_) return;
    cursor_ = next;
    PlaceHandle();
}

void KeyboardPlay::PlaceHandle() {
    InputManager* router = input.Get();
    DragHandler* handle = router ? router->dragHandler.Get() : nullptr;
    if (!handle || !handleForSlot) return;
    const Vector3 at = handleForSlot(cursor_);
    const Vector3 now = handle->transform()->position();
    // Only x and y come from the slot; the handle keeps its own depth. Clearing the leftover
    // movement on the next line stops smoothing from pushing it off the slot.
    handle->transform()->position(Vector3(at.x, at.y, now.z));
    handle->remainingTranslation = Vector3::zero();
}

void KeyboardPlay::PressPowerup(PowerUp power) {
    const auto i = static_cast<size_t>(power);
    // The cast turns a negative value into a huge index, so this one test rejects values on both
    // sides of the array.
    if (i >= powerupButtons.size()) return;
    const engine::Transform* button = powerupButtons[i].Get();
    InputManager* router = input.Get();
    if (!button || !router || !button->gameObject()->activeInHierarchy()) return;
    const std::optional<Vector2> at = ScreenPointOf(button->position());
    // Where a finger would press it, and only if a finger could.
    if (!at || Input::IsPointerOverInterface(*at)) return;
    // Goes straight to the tap cast, not through OnFingerDown, where a chosen Destroy would turn
    // the press into a board target.
    router->SendTapEvent(*at);
}

// Empty when there is no camera. Lift then skips its panel test and taps anyway, while
// PressPowerup gives up.
std::optional<Vector2> KeyboardPlay::ScreenPointOf(const Vector3& world) const {
    const InputManager* router = input.Get();
    const engine::Camera* camera = router ? router->MainCamera() : engine::Camera::main();
    if (!camera) return std::nullopt;
    const Vector3 p = camera->WorldToScreenPoint(world);
    return Vector2(p.x, p.y);
}

bool KeyboardPlay::DestroyCursorShown() const {
    return Playing() && selectedPowerUp && selectedPowerUp() == PowerUp::Destroy && !(draggedPiece && draggedPiece());
}

engine::Rect KeyboardPlay::SlotScreenRect(Vector2Int slot) const {
    const GridCells* board = grid.Get();
    if (!board) return {};
    const Vector3 c = board->GetCellPosition(slot.x, slot.y);
    const float h = board->cellsSize / 2;
    const std::optional<Vector2> a = ScreenPointOf(c - Vector3(h, h, 0));
    const std::optional<Vector2> b = ScreenPointOf(c + Vector3(h, h, 0));
    if (!a || !b) return {};
    // Sorting the corners keeps the rectangle valid even if the camera shows the board mirrored or
    // turned.
    return engine::Rect::MinMaxRect(std::min(a->x, b->x), std::min(a->y, b->y), std::max(a->x, b->x), std::max(a->y, b->y));
}

void KeyboardPlay::LateUpdate() {
    // The carried piece is its own cursor; the Destroy cursor is a square of the board.
    Focus::HideRing(Carrying());
    if (DestroyCursorShown())
        Focus::ShowCursor(SlotScreenRect(destroyCursor_));
    else
        Focus::ShowCursor(std::nullopt);
}

// A field that doesn't apply at the moment is null, so a stale slot or cursor is never reported as
// current.
nlohmann::json KeyboardPlay::Snapshot() const {
    const bool carrying = Carrying();
    return {{"carrying", carrying},
            {"carriedSlot", carrying ? nlohmann::json(carriedSlot_) : nlohmann::json(nullptr)},
            {"cursor", carrying ? Pair(cursor_) : nlohmann::json(nullptr)},
            {"destroyCursor", DestroyCursorShown() ? Pair(destroyCursor_) : nlohmann::json(nullptr)}};
}
