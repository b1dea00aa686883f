#pragma once
// Play by keys (and a game controller, whose buttons arrive as keys): 1, 2, 3, Tab and the
// shoulder buttons lift a tray piece onto the board as a finger's pick does, the arrows (or WASD)
// move it one slot at a time through the same drag step (snapping, match preview), Enter or Space
// drops it, Escape puts it back. F1-F4 press the power-up buttons; while Destroy waits for its
// block the arrows move a cursor over the board and Enter aims it there. Everything else is the
// interface focus: the arrows move it over the buttons shown, Enter or Space presses.
//
// Keys are handled as they arrive at the start of the frame, before the controller's frame step,
// so the piece moves in the frame of the key press.
#include <array>
#include <functional>

#include <nlohmann/json.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/input/Input.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "game/board/GridCells.h"
#include "game/board/Piece.h"
#include "game/board/PiecePreviewContainer.h"
#include "game/core/GameEnums.h"
#include "game/input/InputManager.h"

class KeyboardPlay : public engine::Component {
public:
    static KeyboardPlay* Instance;

    engine::Ref<GridCells> grid;
    engine::Ref<PiecePreviewContainer> tray;
    engine::Ref<InputManager> input;
    // The power-up buttons standing on the board, by the power-up's value (Rotate, Destroy, Swap,
    // Undo), pressed by F1-F4.
    std::array<engine::Ref<engine::Transform>, 4> powerupButtons{};

    // Set by the scene: the controller sits above this folder.
    std::function<Piece*()> draggedPiece;
    std::function<PowerUp()> selectedPowerUp;
    // A game is shown and takes moves (not paused, not over, no panel over it).
    std::function<bool()> playing;
    // Where the drag handle goes so that the dragged piece hovers over board slot (x, y).
    std::function<engine::Vector3(engine::Vector2Int)> handleForSlot;
    std::function<void(engine::Vector2Int)> drop;
    std::function<void()> putBack;
    // The Destroy power-up aimed at a board point, as a touch on the board aims it.
    std::function<void(const engine::Vector3&)> destroyAt;

    void OnKey(engine::KeyCode key);

    // A piece the keys lifted is on the board now.
    bool Carrying() const;
    // The slot the carried piece hovers over (its origin), and the Destroy cursor's slot.
    engine::Vector2Int cursor() const { return cursor_; }
    engine::Vector2Int destroyCursor() const { return destroyCursor_; }
    bool DestroyCursorShown() const;
    // Screen pixels of a board slot's square.
    engine::Rect SlotScreenRect(engine::Vector2Int slot) const;
    nlohmann::json Snapshot() const;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void LateUpdate() override;

private:
    bool Playing() const { return playing && playing() && tray && grid; }
    // Lifts the piece of tray slot `slot` the way a tap on it would, then carries it.
    bool Lift(int slot);
    void Cycle(int step);
    void Carry(engine::Vector2Int step);
    void PlaceHandle();
    void PressPowerup(PowerUp power);
    std::optional<engine::Vector2> ScreenPointOf(const engine::Vector3& world) const;
    // Keeps every block of the carried piece on the board.
    engine::Vector2Int Clamped(engine::Vector2Int slot) const;

    engine::Ref<Piece> carried_;
    int carriedSlot_ = -1;
    int lastSlot_ = -1;
    engine::Vector2Int cursor_{4, 4};
    engine::Vector2Int destroyCursor_{4, 4};
};
