#pragma once
// The game scene is built by one function that makes the board, the tray, the camera, the
// controller and the screen switcher, and hands them to the builders of the other parts of the
// scene (translations, menus, power-up controls, end screen, tutorial). Each builder adds its
// objects and wires them to what it is given; the switcher collects the screens afterwards, so a
// builder may add screens of its own under `screens`.
#include <array>

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"

class CanvasGroupTransition;
class GameManager;
class GridCells;
class InputManager;
class PiecePreviewContainer;
class ScoreManager;

namespace Grainfall {
namespace UI {
class CanvasGroupFader;
}

struct GameSceneParts {
    engine::Camera* camera = nullptr;
    engine::Canvas* canvas = nullptr;          // the interface canvas (720 x 1280 reference, portrait)
    engine::Transform* screens = nullptr;      // parent of the screens the main switcher holds
    CanvasGroupTransition* switcher = nullptr; // screens "Menus", "In Game" and those added here
    engine::CanvasGroup* menus = nullptr;      // the "Menus" screen (empty; the menu builder fills it)
    engine::CanvasGroup* inGame = nullptr;     // the "In Game" screen
    engine::GameObject* hud = nullptr;         // score and in-game controls, faded by hudFader
    UI::CanvasGroupFader* hudFader = nullptr;  // the controller's inGameUI
    engine::GameObject* world = nullptr;       // the board world, switched on with a game
    engine::GameObject* board = nullptr;       // the board object (GridCells), centred at BoardCenterY
    GridCells* grid = nullptr;
    PiecePreviewContainer* tray = nullptr;
    GameManager* controller = nullptr;
    InputManager* input = nullptr;
    ScoreManager* keeper = nullptr;
    // Set by BuildPowerupControls for the builders after it: the row of board buttons in the
    // world, and each button by its power-up's value (Rotate, Destroy, Swap, Undo).
    engine::GameObject* powerupButtonRow = nullptr;
    std::array<engine::Transform*, 4> powerupButtons{};
    // Their icons on the in-game screen, which carry their key labels.
    std::array<engine::Transform*, 4> badgeIcons{};
};

// In the order they run. Each lives in its own file beside this one.
void BuildTranslation(GameSceneParts& parts);    // the translation manager, before any text wakes
void BuildMenus(GameSceneParts& parts);          // main menu, in-game leave button and its warning
void BuildPowerupControls(GameSceneParts& parts); // board buttons, feedback overlay, refill offer
void BuildEndScreen(GameSceneParts& parts);      // revive offer and score screen
void BuildTutorial(GameSceneParts& parts);       // tutorial overlay, end-of-tutorial screen, hints
void BuildPanelPowerups(GameSceneParts& parts); // the expanding power-up column of landscape windows
void BuildSettings(GameSceneParts& parts);       // settings and theme screens over every other one
void BuildLeaderboard(GameSceneParts& parts);    // online services, leaderboard panel and its buttons
void BuildKeyboardPlay(GameSceneParts& parts);   // keys and game controller, focus ring, key labels

} // namespace Grainfall
