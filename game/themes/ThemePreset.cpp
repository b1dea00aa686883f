#include "game/themes/ThemePreset.h"

#include <cctype>
#include <string>
#include <utility>

#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "game/scenes/GameScene.h"

namespace Grainfall::Themes {

namespace {

std::shared_ptr<engine::Material> Make(Theme theme, const char* part, const engine::Color& color,
                                       engine::ShaderKind shader = engine::ShaderKind::Lit) {
    return engine::Material::Create(std::string(ToString(theme)) + " " + part, color, shader);
}

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

std::optional<Theme> ThemeFromName(std::string_view name) {
    for (int i = 0; i < ThemeCount; ++i)
        if (SameLetters(name, ToString(static_cast<Theme>(i)))) return static_cast<Theme>(i);
    return std::nullopt;
}

ThemeMaterials CreateMaterials(Theme theme, const ThemePalette& palette) {
    ThemeMaterials m;
    m.block = Make(theme, "Block", palette.blockBody, palette.blockShader);
    m.blockCorners = Make(theme, "Block Corners", palette.blockCorners, palette.blockShader);
    for (auto* block : {m.block.get(), m.blockCorners.get()}) {
        block->smoothness = palette.blockSmoothness;
        block->metallic = palette.blockMetallic;
    }
    m.boardSlab = Make(theme, "Board", palette.boardSlab);
    m.boardCell = Make(theme, "Board Cell", palette.boardCell);
    return m;
}

engine::Template<engine::GameObject> CreateBoardTemplate(Theme theme, std::shared_ptr<engine::Material> slab,
                                                         std::shared_ptr<engine::Material> cell) {
    const float boardSize = BoardCellSize * BoardCells;
    auto slabMesh = engine::Mesh::Slab(engine::Vector3(boardSize + 0.15f, boardSize + 0.15f, 0.1f));
    auto tileMesh = engine::Mesh::Quad(BoardCellSize * 0.92f, BoardCellSize * 0.92f);
    const std::string name = std::string(ToString(theme)) + " Game Board";
    return engine::Template<engine::GameObject>(
        [=](engine::Transform* parent) -> engine::GameObject* {
            using engine::GameObject;
            GameObject* root = GameObject::Create(name, parent);
            // Behind the blocks, which sit at z 0 (the camera looks down +Z).
            GameObject* slabObject = GameObject::Create("Slab", root->transform());
            slabObject->transform()->localPosition(engine::Vector3(0, 0, 0.32f));
            slabObject->AddComponent<engine::MeshFilter>()->mesh = slabMesh;
            slabObject->AddComponent<engine::MeshRenderer>()->sharedMaterial(slab);
            const float first = -boardSize / 2 + BoardCellSize / 2;
            for (int y = 0; y < BoardCells; ++y)
                for (int x = 0; x < BoardCells; ++x) {
                    GameObject* tile = GameObject::Create("Tile " + std::to_string(x) + "," + std::to_string(y),
                                                          root->transform());
                    tile->transform()->localPosition(
                        engine::Vector3(first + x * BoardCellSize, first + y * BoardCellSize, 0.26f));
                    tile->AddComponent<engine::MeshFilter>()->mesh = tileMesh;
                    tile->AddComponent<engine::MeshRenderer>()->sharedMaterial(cell);
                }
            return root;
        });
}

std::shared_ptr<ThemePreset> CreateThemePreset(Theme theme, const ThemePalette& palette) {
    auto preset = std::make_shared<ThemePreset>();
    preset->name = std::string(ToString(theme)) + " Preset";
    preset->theme = theme;
    preset->palette = palette;
    ThemeMaterials m = CreateMaterials(theme, palette);
    preset->preset3D.GameBoardTemplate = CreateBoardTemplate(theme, m.boardSlab, m.boardCell);
    preset->preset3D.BlockMaterial = std::move(m.block);
    preset->preset3D.BlockCornerMaterial = std::move(m.blockCorners);
    preset->preset3D.BoardSlabMaterial = std::move(m.boardSlab);
    preset->preset3D.BoardCellMaterial = std::move(m.boardCell);
    preset->preset2D.inGameUI.color = palette.uiPanel;
    preset->preset2D.powerupUI.color = palette.uiButton;
    return preset;
}

} // namespace Grainfall::Themes
