// Play by keys and game controller: the focus ring, key labels, and in the game scene the key
// handler wired to the controller and the board's power-up buttons as focus targets.
#include <algorithm>
#include <optional>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/ui/Focus.h"
#include "game/core/GameManager.h"
#include "game/core/GameStats.h"
#include "game/input/InputManager.h"
#include "game/input/KeyboardPlay.h"
#include "engine/ui/UI.h"
#include "game/scenes/GameSceneParts.h"
#include "game/scenes/KeyboardScene.h"
#include "game/scenes/Palette.h"
#include "game/ui/CanvasGroupTransition.h"

namespace Grainfall {

using engine::Vector2;
using engine::Vector2Int;
using engine::Vector3;

namespace {

// Half the side of a board button's face, in world units, for its screen square.
constexpr float kButtonHalfSide = 0.32f;

// Projects two opposite corners of a square lying in the XY plane around the object and returns
// the screen rectangle between them. With half 0.32 and a centre at (1, -1.75), the corners are
// (0.68, -2.07) and (1.32, -1.43) at the object's own depth. Without a main camera or an object
// the result is empty, which callers must check.
std::optional<engine::Rect> ScreenSquare(const engine::Transform* at, float half) {
    const engine::Camera* camera = engine::Camera::main();
    if (!camera || !at) return std::nullopt;
    // The minimum and maximum below keep the rectangle well formed whichever projected corner ends
    // up further left or lower.
    const Vector3 c = at->position();
    const Vector3 a = camera->WorldToScreenPoint(c - Vector3(half, half, 0));
    const Vector3 b = camera->WorldToScreenPoint(c + Vector3(half, half, 0));
    return engine::Rect::MinMaxRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

constexpr int kRingSortingOrder = 1000; // over every panel and pop-up

// The FocusRing component sits on the root, which stays active, and holds the frame through
// `ring`; the frame itself starts switched off, so nothing is drawn until the ring is needed.
UI::FocusRing* BuildFocusRing() {
    engine::GameObject* root = engine::ui::CreateObject("Focus Ring");
    auto* canvas = root->AddComponent<engine::Canvas>();
    canvas->sortingOrder = kRingSortingOrder;
    auto* group = root->AddComponent<engine::CanvasGroup>();
    // The ring's canvas lies over the interface, so its group must neither react to touches nor
    // block them, or the focused button underneath could not be tapped.
    group->interactable = false;
    group->blocksRaycasts = false;

    engine::GameObject* frame = engine::ui::CreateObject("Ring", root->transform());
    engine::RectTransform* rect = engine::ui::RectOf(frame);
    // With anchors and pivot all at the lower left, the anchored position is the ring's own
    // lower-left corner measured from that of its parent.
    rect->SetAnchors(engine::Vector2(0, 0), engine::Vector2(0, 0));
    rect->pivot(engine::Vector2(0, 0));
    // A dark edge under the bright one, so the ring reads on light and dark themes alike.
    auto* shadow = frame->AddComponent<engine::Image>();
    shadow->sprite = engine::Sprites::RoundedRect(14, 9);
    shadow->type = engine::Image::Type::Sliced;
    shadow->color = Palette::Dim(0.85f);
    shadow->raycastTarget = false;
    engine::GameObject* bright = engine::ui::CreateObject("Bright", frame->transform());
    // The bright ring is inset by 2 on each side and its first sprite argument is smaller by the
    // same 2 (12 against 14), which leaves the dark edge visible around it.
    engine::ui::RectOf(bright)->Stretch(2, 2, 2, 2);
    auto* image = bright->AddComponent<engine::Image>();
    image->sprite = engine::Sprites::RoundedRect(12, 5);
    image->type = engine::Image::Type::Sliced;
    image->color = Palette::kSelected;
    image->raycastTarget = false;
    frame->SetActive(false);

    auto* focusRing = root->AddComponent<UI::FocusRing>();
    focusRing->ring = rect;
    return focusRing;
}

} // namespace

// Anchored to the parent's top-left corner but pivoted at its own centre, the label straddles that
// corner. All measures follow from `size`: 44 gives a box of 57.2 by 44, a corner radius of 11 and
// text of 26.4.
UI::KeyHint* AddKeyHint(engine::Transform* parent, const std::string& label, float size) {
    engine::GameObject* box = engine::ui::CreateObject("Key " + label, parent);
    engine::RectTransform* rect = engine::ui::RectOf(box);
    rect->SetAnchors(engine::Vector2(0, 1), engine::Vector2(0, 1));
    rect->pivot(engine::Vector2(0.5f, 0.5f));
    rect->anchoredPosition(engine::Vector2(0, 0));
    rect->sizeDelta(engine::Vector2(size * 1.3f, size));
    auto* fill = box->AddComponent<engine::Image>();
    fill->sprite = engine::Sprites::RoundedRect(size * 0.25f);
    fill->type = engine::Image::Type::Sliced;
    fill->color = Palette::Dim(0.8f);
    // Neither the fill nor the text takes touches, so the label never steals a tap from the
    // control it sits on.
    fill->raycastTarget = false;
    engine::GameObject* textObject = engine::ui::CreateObject("Text", box->transform());
    engine::ui::RectOf(textObject)->Stretch();
    auto* text = textObject->AddComponent<engine::Text>();
    text->text = label;
    text->fontSize = size * 0.6f;
    text->bold = true;
    text->alignment = engine::TextAnchor::MiddleCenter;
    text->color = Palette::kHighlight;
    text->raycastTarget = false;
    auto* hint = box->AddComponent<UI::KeyHint>();
    // Both graphics go to the hint, so box and text can be handled together; one left out here
    // would be unknown to it.
    hint->graphics = {engine::Ref<engine::Graphic>(fill), engine::Ref<engine::Graphic>(text)};
    return hint;
}

// Each call makes a new ring and a new handler, so call it once per scene. The handler comes back
// with its board, tray and callbacks unset.
KeyboardPlay* BuildKeyboardFocus() {
    BuildFocusRing();
    return engine::GameObject::Create("Keyboard Play")->AddComponent<KeyboardPlay>();
}

// Reads the power-up buttons and badge icons once, while building, so BuildPowerupControls must
// have filled them before. From then on the handler reaches the game only through the callbacks
// set here.
void BuildKeyboardPlay(GameSceneParts& parts) {
    KeyboardPlay* keys = BuildKeyboardFocus();
    keys->grid = parts.grid;
    keys->tray = parts.tray;
    keys->input = parts.input;
    for (size_t i = 0; i < parts.powerupButtons.size(); ++i) keys->powerupButtons[i] = parts.powerupButtons[i];

    // The callbacks outlive this function, so they capture Refs instead of the raw pointers in
    // `parts`, and test them on each call.
    engine::Ref<GameManager> controller = parts.controller;
    engine::Ref<InputManager> input = parts.input;
    engine::Ref<CanvasGroupTransition> screens = parts.switcher;
    engine::Ref<engine::CanvasGroup> inGame = parts.inGame;
    keys->draggedPiece = [controller]() -> Piece* { return controller ? controller->selectedPiece.Get() : nullptr; };
    keys->selectedPowerUp = [controller] { return controller ? controller->selectedPowerUp() : PowerUp::None; };
    // Keys count as play only with an active input manager, a game or tutorial running, and the
    // in-game screen as the switcher's target. Because the target is compared, keys stop as soon
    // as a change to another screen begins. Without a switcher or in-game screen that last test is
    // passed.
    keys->playing = [controller, input, screens, inGame] {
        const GameState state = GameStats::Instance().gameState;
        if (!controller || !input || !input->Active()) return false;
        if (state != GameState::Active && state != GameState::Tutorial) return false;
        const CanvasGroupTransition* switcher = screens.Get();
        return !switcher || !inGame || switcher->Target() == inGame.Get();
    };
    // A held piece hovers at an offset from the pointer, so the offset is taken off the cell's
    // position to get the pointer's place. A cell at (1, 2) with an offset of (0, 1.5) gives (1,
    // 0.5).
    keys->handleForSlot = [controller](Vector2Int slot) {
        const GameManager* gm = controller.Get();
        const GridCells* board = gm ? gm->grid.Get() : nullptr;
        if (!board) return Vector3::zero();
        return board->GetCellPosition(slot.x, slot.y) - Vector3(gm->pieceHoverOffset.x, gm->pieceHoverOffset.y, 0);
    };
    keys->drop = [controller](Vector2Int slot) {
        if (GameManager* gm = controller.Get()) gm->DropSelectedPieceAt(slot);
    };
    keys->putBack = [controller] {
        if (GameManager* gm = controller.Get()) gm->PutBackSelectedPiece();
    };
    // Where a touch on the board sends it.
    keys->destroyAt = [controller, input](const Vector3& point) {
        // Exactly one route runs: the router's `destroyTarget` when it is set, otherwise the
        // controller directly.
        if (InputManager* router = input.Get(); router && router->destroyTarget)
            router->destroyTarget(point);
        else if (GameManager* gm = controller.Get())
            gm->TryRemoveCell(point);
    };

    // The board buttons take the focus like interface buttons, and press as a tap on them does.
    static constexpr const char* kKeyLabels[] = {"F1", "F2", "F3", "F4"};
    // The index is the power-up's value, so slot 0 is Rotate and slot 3 is Undo; an empty slot is
    // skipped without shifting the others.
    for (size_t i = 0; i < parts.powerupButtons.size(); ++i) {
        engine::Transform* button = parts.powerupButtons[i];
        if (!button) continue;
        engine::Ref<engine::Transform> at = button;
        // The rectangle is passed as a function and worked out anew at each call, so it follows
        // changes of camera or window.
        engine::Focus::AddExtra({engine::Ref<engine::GameObject>(button->gameObject()),
                                 [at] { return ScreenSquare(at.Get(), kButtonHalfSide); },
                                 [at, input] {
                                     // A press sends a tap at the middle of the button's current
                                     // square, and does nothing once the button, the camera or the
                                     // router is gone.
                                     const std::optional<engine::Rect> r = ScreenSquare(at.Get(), kButtonHalfSide);
                                     if (InputManager* router = input.Get(); router && r) router->SendTapEvent(r->center());
                                 }});
    }
    // Labels pair with icons by index, F1 with Rotate up to F4 with Undo. The icons are checked on
    // their own, independently of the buttons above.
    for (size_t i = 0; i < parts.badgeIcons.size(); ++i)
        if (engine::Transform* icon = parts.badgeIcons[i]) AddKeyHint(icon, kKeyLabels[i], 44);
}

} // namespace Grainfall
