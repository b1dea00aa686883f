#pragma once
// The game scene, built in code: the board and the tray in the XY plane, a camera that frames them
// in portrait on any aspect, a directional light, the interface with the screens "Menus" and
// "In Game", the game controller wired to all of it, and the touch router with its drag handle and
// the invisible board plane.
#include <string>

#include "engine/core/Scene.h"
#include "game/board/BoardLayout.h"
#include "game/content/PieceContent.h"

namespace Grainfall {

// Reads the piece sets the game deals from; the app stops at start-up when this fails. Without a
// directory the default content folder is used.
bool LoadGameContent(std::string& error);
bool LoadGameContent(const std::string& directory, std::string& error);
// The sets read by the last successful load (empty before one).
const PieceContent& GameContent();

// Registered by the app as the scene "Game".
void BuildGameScene(engine::Scene& scene);

// Developer keys (T cycles the themes) are live only when the app was started with --debug; a
// player's build never changes its theme behind the player's back.
void EnableDebugKeys(bool enabled);
bool DebugKeysEnabled();

// The row of board power-up buttons between the board and the tray.
inline constexpr float PowerupButtonsY = -1.75f;
// Physics layer of the invisible plane the pointer ray is turned into a board point with.
inline constexpr int BoardPlaneLayer = 9;
// Physics layer of the board power-up buttons' tap areas.
inline constexpr int PowerupButtonLayer = 10;

} // namespace Grainfall
