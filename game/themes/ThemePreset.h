#pragma once
// The look of one theme: block materials, the board object, and the interface colours. Presets are
// built once at start-up from content/themes and shared read-only for the rest of the run.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/GameObject.h"
#include "engine/core/Template.h"
#include "engine/math/Color.h"
#include "engine/render/Material.h"
#include "engine/ui/Graphic.h"
#include "game/core/GameEnums.h"

namespace Grainfall::Themes {

// Case-insensitive theme name ("neon", "LightWood"); nullopt for anything else.
std::optional<Theme> ThemeFromName(std::string_view name);

// The surface pattern of a theme's blocks, drawn by our code into a small texture. Every pattern
// is lighter along one edge and runs one way, so a block's turn shows.
enum class BlockGrain { Smooth, Wood, Brushed, Veined, Pixel, Glow };
// The build of a theme's board object: how its tiles sit, its frame, its pattern.
enum class BoardStyle { Plank, Carved, Gilded, Stone, Riveted, Felt, Pixel, Lacquer, Grid };

// Content names ("wood", "felt"), as in the theme files.
std::string_view ToString(BlockGrain grain);
std::string_view ToString(BoardStyle style);
std::optional<BlockGrain> BlockGrainFromName(std::string_view name);
std::optional<BoardStyle> BoardStyleFromName(std::string_view name);

// The colours a theme is drawn with, as its content file gives them.
struct ThemePalette {
    engine::Color blockBody;
    engine::Color blockCorners;
    float blockSmoothness = 0.2f;
    float blockMetallic = 0.0f;
    // Unlit blocks keep their full colour under any light: the glowing look.
    engine::ShaderKind blockShader = engine::ShaderKind::Lit;
    BlockGrain blockGrain = BlockGrain::Smooth;

    engine::Color boardSlab;
    engine::Color boardCell;
    engine::Color boardFrame;
    BoardStyle boardStyle = BoardStyle::Plank;

    engine::Color uiBackground;
    engine::Color uiPanel;
    engine::Color uiButton;
    engine::Color uiText;
};

// The look of one group of interface graphics.
struct Preset2D {
    std::shared_ptr<engine::Sprite> sprite; // none: the graphic keeps its own
    engine::Color color = engine::Color::white();
};

struct ThemePreset3D {
    // The board spawner makes one copy of it.
    engine::Template<engine::GameObject> GameBoardTemplate;
    // First and second material slot of every themed block mesh.
    std::shared_ptr<engine::Material> BlockMaterial;
    std::shared_ptr<engine::Material> BlockCornerMaterial;
    // Used by the board template; kept here so other board pieces can match it.
    std::shared_ptr<engine::Material> BoardSlabMaterial;
    std::shared_ptr<engine::Material> BoardCellMaterial;
    // The frame around the board, and the second tile colour of chequered boards.
    std::shared_ptr<engine::Material> BoardFrameMaterial;
    std::shared_ptr<engine::Material> BoardCellAltMaterial;
};

struct ThemePreset2D {
    Preset2D inGameUI;
    Preset2D powerupUI;
};

struct ThemePreset {
    std::string name;
    Theme theme = Theme::LightWood;
    ThemePalette palette;
    ThemePreset3D preset3D;
    ThemePreset2D preset2D;
};

// Presets are shared and never changed after they are built.
using ThemePresetPtr = std::shared_ptr<const ThemePreset>;

struct ThemeMaterials {
    std::shared_ptr<engine::Material> block;
    std::shared_ptr<engine::Material> blockCorners;
    std::shared_ptr<engine::Material> boardSlab;
    std::shared_ptr<engine::Material> boardCell;
    std::shared_ptr<engine::Material> boardFrame;
    std::shared_ptr<engine::Material> boardCellAlt;
};

// The grain texture of a pattern (grey levels the block colour is multiplied by); one shared
// texture per pattern.
std::shared_ptr<engine::Texture> BlockGrainTexture(BlockGrain grain);

// Fresh materials for a palette, named after the theme ("Neon Block", "Neon Board Cell", ...).
ThemeMaterials CreateMaterials(Theme theme, const ThemePalette& palette);

// A 9 by 9 board centred on its root, laid out like the game board and built in the theme's style:
// a slab, one tile per slot (flat or raised, chequered or not) unless the style draws grid lines,
// and a frame. Every copy shares the meshes and materials.
engine::Template<engine::GameObject> CreateBoardTemplate(Theme theme, BoardStyle style, const ThemeMaterials& materials);

// A complete preset: materials, board template, and the interface looks (in-game graphics take
// the panel colour, power-up graphics the button colour).
std::shared_ptr<ThemePreset> CreateThemePreset(Theme theme, const ThemePalette& palette);

} // namespace Grainfall::Themes
