#pragma once
// Where the board and the tray sit in the game scene, in world units: the scene builder places
// them there and the theme's board art is drawn to the same measures.

namespace Grainfall {

// The board centred at (0, BoardCenterY), the tray row below it.
inline constexpr float BoardCellSize = 0.45f;
inline constexpr int BoardCells = 9;
inline constexpr float BoardCenterY = 0.8f;
inline constexpr float TrayY = -3.5f;

} // namespace Grainfall
