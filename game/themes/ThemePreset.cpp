/*
 * Turns a theme's palette into what the game draws. CreateThemePreset makes the materials first,
 * then a board template that holds on to them, and stores both in the preset with two interface
 * colours. Block textures are computed from noise and simple formulas, one grey image per grain,
 * while the board style is reduced to a few measurements from which the template puts together
 * slab, tiles or lines, and frame. The name lookups turn text into the enumerations that select
 * these patterns and styles.
 */
#include "game/themes/ThemePreset.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "game/board/BoardLayout.h"

namespace Grainfall::Themes {

namespace {

std::shared_ptr<engine::Material> Make(Theme theme, const char* part, const engine::Color& color,
                                       engine::ShaderKind shader = engine::ShaderKind::Lit) {
    return engine::Material::Create(std::string(ToString(theme)) + " " + part, color, shader);
}

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts to unsigned char are needed because tolower is undefined for negative values,
    // which a plain char can hold.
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

namespace {

// Position is the enumeration value in both tables: ToString indexes them and FromName casts the
// position back, so a new or moved enumerator needs the same change here. Unlike theme names,
// these must match letter for letter.
constexpr std::array<std::string_view, 6> kGrainNames{"smooth", "wood", "brushed", "veined", "pixel", "glow"};
constexpr std::array<std::string_view, 9> kStyleNames{"plank",   "carved", "gilded", "stone", "riveted",
                                                      "felt",    "pixel",  "lacquer", "grid"};

template <class E, size_t N>
std::optional<E> FromName(const std::array<std::string_view, N>& names, std::string_view name) {
    for (size_t i = 0; i < N; ++i)
        if (names[i] == name) return static_cast<E>(i);
    return std::nullopt;
}

// A repeatable pseudo-random value in [0, 1) for a lattice point, so textures are the same on
// every run and platform.
float Hash(int x, int y, int seed) {
    // Unsigned arithmetic wraps by definition, so large products and negative coordinates still
    // give the same bits everywhere.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // Keeps 24 bits, which a float holds exactly; the largest result is 16777215 / 16777216, still
    // below 1.
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFFFF) / 16777216.0f;
}

// Smoothly interpolated lattice noise in [0, 1).
float Noise(float x, float y, int seed) {
    // Floor rather than a plain cast, so that -0.5 falls in cell -1 and the fraction stays
    // non-negative.
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy);
    // Eases the weights so the slope is zero at each lattice point and cells join without creases;
    // a fraction of 0.25 becomes 0.15625.
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed);
    const float c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
    // Blends along x on the lower and upper lattice rows, then between the two results along y.
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Grey level in [0, 1] of a pattern at (u, v) in [0, 1): the pattern itself, then a bevel light
// that is brighter along the top edge than the bottom one, which makes every quarter turn visible.
float GrainLevel(BlockGrain grain, float u, float v) {
    constexpr float kPi = 3.14159265f;
    float level = 1;
    switch (grain) {
    case BlockGrain::Smooth: level = 0.92f; break;
    case BlockGrain::Wood: {
        // Rings running along u, bent by noise.
        const float ring = std::sin((v * 9.0f + Noise(u * 3, v * 3, 1) * 2.5f) * kPi);
        // Squaring the sine gives about nine bands over the height of the block. The shares add up
        // to at most 0.78 + 0.16 + 0.06 = 1.
        level = 0.78f + 0.16f * ring * ring + 0.06f * Noise(u * 40, v * 4, 2);
        break;
    }
    // The noise has 64 cells along v but only 2 along u, which stretches it into long streaks
    // across the block.
    case BlockGrain::Brushed: level = 0.80f + 0.20f * Noise(u * 2, v * 64, 3); break;
    case BlockGrain::Veined: {
        const float vein = std::abs(std::sin((u + v * 0.6f + Noise(u * 4, v * 4, 4) * 0.5f) * kPi * 3));
        // The small exponent keeps most of the surface light and darkens only thin lines where the
        // sine nears zero: 0.5 gives a level of about 0.95, 0.1 about 0.87, and 0 gives 0.70.
        level = 0.70f + 0.30f * std::pow(vein, 0.25f);
        break;
    }
    case BlockGrain::Pixel: {
        const int px = static_cast<int>(u * 8), py = static_cast<int>(v * 8);
        level = (px + py) % 2 == 0 ? 0.95f : 0.82f;
        // Cell (1, 6) is odd and would be 0.82, so this has to come after the checker. It lies
        // second from the left and second from the top.
        if (px == 1 && py == 6) level = 1.0f; // the shine pixel in one corner
        break;
    }
    case BlockGrain::Glow: {
        // A bright stripe a third from the top and a soft fall-off to the edges.
        const float stripe = std::exp(-std::pow((v - 0.68f) * 9.0f, 2.0f));
        // Peaks at 1 where v is 0.68 and sinks to about 0.56 by v = 0.9.
        level = 0.55f + 0.45f * stripe;
        break;
    }
    }
    // Runs from 0.86 at the bottom to 1.08 at the top. Values over 1 are why the result is
    // clamped: the shine pixel, at level 1 and v = 0.8, would reach 1.036.
    const float bevel = 0.86f + 0.22f * v;       // top edge lit, bottom in shade
    // Darkens a border of 0.06 on every side, which is four texels in a 64 texel image.
    const float rim = std::min({u, v, 1 - u, 1 - v}) < 0.06f ? 0.85f : 1.0f;
    return std::clamp(level * bevel * rim, 0.0f, 1.0f);
}

} // namespace

std::string_view ToString(BlockGrain grain) { return kGrainNames[static_cast<size_t>(grain)]; }
std::string_view ToString(BoardStyle style) { return kStyleNames[static_cast<size_t>(style)]; }
std::optional<BlockGrain> BlockGrainFromName(std::string_view name) { return FromName<BlockGrain>(kGrainNames, name); }
std::optional<BoardStyle> BoardStyleFromName(std::string_view name) { return FromName<BoardStyle>(kStyleNames, name); }

// Each grain is drawn on first request and then kept for the whole run. Themes with the same grain
// share one texture object, so changing its pixels or filter changes all of them.
std::shared_ptr<engine::Texture> BlockGrainTexture(BlockGrain grain) {
    static std::array<std::shared_ptr<engine::Texture>, kGrainNames.size()> made;
    auto& texture = made[static_cast<size_t>(grain)];
    if (texture) return texture;
    constexpr int kSize = 64;
    texture = engine::Texture::Drawn("Grain " + std::string(ToString(grain)), kSize, kSize,
                                     engine::TextureFormat::Rgba8, [grain](engine::Texture& t) {
        for (int row = 0; row < kSize; ++row)
            for (int x = 0; x < kSize; ++x) {
                // Rows are stored from the top; v counts from the bottom like the mesh uvs.
                const float u = (static_cast<float>(x) + 0.5f) / kSize;
                // Samples texel centres: row 0 gives v = 0.992 and row 63 gives 0.008.
                const float v = 1 - (static_cast<float>(row) + 0.5f) / kSize;
                const auto grey = static_cast<uint8_t>(std::lround(GrainLevel(grain, u, v) * 255));
                // Four bytes per texel, so row 1, x 2 starts at byte (64 + 2) * 4 = 264.
                uint8_t* p = &t.pixels[static_cast<size_t>(row * kSize + x) * 4];
                p[0] = p[1] = p[2] = grey;
                p[3] = 255;
            }
    });
    // Without filtering the 8 by 8 squares keep their hard edges when enlarged.
    texture->linearFilter = grain != BlockGrain::Pixel;
    return texture;
}

ThemeMaterials CreateMaterials(Theme theme, const ThemePalette& palette) {
    ThemeMaterials m;
    m.block = Make(theme, "Block", palette.blockBody, palette.blockShader);
    // Only the body carries the grain; the corner material stays untextured.
    m.block->texture = BlockGrainTexture(palette.blockGrain);
    m.blockCorners = Make(theme, "Block Corners", palette.blockCorners, palette.blockShader);
    for (auto* block : {m.block.get(), m.blockCorners.get()}) {
        block->smoothness = palette.blockSmoothness;
        block->metallic = palette.blockMetallic;
    }
    m.boardSlab = Make(theme, "Board", palette.boardSlab);
    m.boardCell = Make(theme, "Board Cell", palette.boardCell);
    // Grid lines glow like the blocks they frame.
    m.boardFrame = Make(theme, "Board Frame", palette.boardFrame,
                        palette.boardStyle == BoardStyle::Grid ? engine::ShaderKind::Unlit : engine::ShaderKind::Lit);
    m.boardFrame->smoothness = palette.blockSmoothness;
    m.boardFrame->metallic = palette.blockMetallic;
    // Just under halfway from cell to slab: channels of 200 and 100 give 155. It is made for every
    // theme, though only checker styles place it.
    m.boardCellAlt = Make(theme, "Board Cell Alt", engine::Color::Lerp(palette.boardCell, palette.boardSlab, 0.45f));
    return m;
}

namespace {

// What a style builds.
struct StyleBuild {
    float tileFill = 0.92f;  // tile side over cell side
    bool raised = false;     // tiles are small slabs rather than flat quads
    float frame = 0.15f;     // frame bar width; 0: none
    bool checker = false;    // alternate tiles in the second colour
    bool squareGaps = false; // the 3 by 3 squares stand apart
    bool grid = false;       // no tiles: glowing lines between the slots
};

StyleBuild BuildOf(BoardStyle style) {
    StyleBuild b;
    switch (style) {
    case BoardStyle::Plank: b.tileFill = 0.92f; b.frame = 0.18f; break;
    case BoardStyle::Carved: b.tileFill = 0.86f; b.raised = true; b.frame = 0.24f; break;
    case BoardStyle::Gilded: b.tileFill = 0.90f; b.raised = true; b.frame = 0.30f; b.squareGaps = true; break;
    case BoardStyle::Stone: b.tileFill = 0.98f; b.frame = 0.10f; b.checker = true; break;
    case BoardStyle::Riveted: b.tileFill = 0.84f; b.raised = true; b.frame = 0.22f; b.squareGaps = true; break;
    case BoardStyle::Felt: b.tileFill = 0.88f; b.frame = 0.30f; b.checker = true; break;
    case BoardStyle::Pixel: b.tileFill = 0.80f; b.raised = true; b.frame = 0; break;
    case BoardStyle::Lacquer: b.tileFill = 0.95f; b.frame = 0.27f; b.squareGaps = true; break;
    // With no tile side the tile mesh is empty in size, and the grid branch of the template places
    // lines instead.
    case BoardStyle::Grid: b.tileFill = 0; b.frame = 0.08f; b.grid = true; break;
    }
    return b;
}

engine::GameObject* Part(const std::string& name, engine::Transform* parent, const engine::Vector3& at,
                         const std::shared_ptr<engine::Mesh>& mesh, const std::shared_ptr<engine::Material>& material) {
    engine::GameObject* go = engine::GameObject::Create(name, parent);
    go->transform()->localPosition(at);
    go->AddComponent<engine::MeshFilter>()->mesh = mesh;
    go->AddComponent<engine::MeshRenderer>()->sharedMaterial(material);
    return go;
}

} // namespace

// Meshes are built once here and captured by value together with the materials, so every board
// made from the template shares them and they live as long as it does.
engine::Template<engine::GameObject> CreateBoardTemplate(Theme theme, BoardStyle style, const ThemeMaterials& materials) {
    const StyleBuild build = BuildOf(style);
    const float boardSize = BoardCellSize * BoardCells;
    // The slab reaches 0.075 beyond the cells on each side.
    const float slabSide = boardSize + 0.15f;
    auto slabMesh = engine::Mesh::Slab(engine::Vector3(slabSide, slabSide, 0.1f));
    const float tileSide = BoardCellSize * build.tileFill;
    auto tileMesh = build.raised ? engine::Mesh::Slab(engine::Vector3(tileSide, tileSide, 0.05f))
                                 : engine::Mesh::Quad(tileSide, tileSide);
    // The long bars run over the corners and the short ones only along the slab, so they meet
    // without overlapping: at a width of 0.18 the long bars are 0.36 longer.
    const float frameOuter = slabSide + 2 * build.frame;
    auto frameLong = engine::Mesh::Slab(engine::Vector3(frameOuter, build.frame, 0.16f));
    auto frameShort = engine::Mesh::Slab(engine::Vector3(build.frame, slabSide, 0.16f));
    auto lineAcross = engine::Mesh::Slab(engine::Vector3(boardSize, 0.025f, 0.02f));
    auto lineDown = engine::Mesh::Slab(engine::Vector3(0.025f, boardSize, 0.02f));
    auto squareLineAcross = engine::Mesh::Slab(engine::Vector3(boardSize, 0.06f, 0.02f));
    auto squareLineDown = engine::Mesh::Slab(engine::Vector3(0.06f, boardSize, 0.02f));
    const std::string name = std::string(ToString(theme)) + " Game Board";
    const ThemeMaterials m = materials;
    return engine::Template<engine::GameObject>([=](engine::Transform* parent) -> engine::GameObject* {
        using engine::GameObject;
        using engine::Vector3;
        GameObject* root = GameObject::Create(name, parent);
        // Behind the blocks, which sit at z 0 (the camera looks down +Z).
        Part("Slab", root->transform(), Vector3(0, 0, 0.32f), slabMesh, m.boardSlab);
        // Centre of the first cell, with the board centred on its root: nine cells of side 1 would
        // run from -4 to 4.
        const float first = -boardSize / 2 + BoardCellSize / 2;
        if (!build.grid) {
            // Squares standing apart pull their tiles a little toward their own centre.
            const float squeeze = build.squareGaps ? 0.05f : 0;
            for (int y = 0; y < BoardCells; ++y)
                for (int x = 0; x < BoardCells; ++x) {
                    // Columns 0, 1 and 2 of a square shift by 0.05, 0 and -0.05, which widens the
                    // gap between neighbouring squares by 0.1.
                    const float inX = static_cast<float>(1 - x % 3) * squeeze;
                    const float inY = static_cast<float>(1 - y % 3) * squeeze;
                    // Alternates whole 3 by 3 squares, not single tiles: tile (4, 1) lies in
                    // square (1, 0) and takes the second colour, tile (4, 4) in (1, 1) does not.
                    const bool alt = build.checker && (x / 3 + y / 3) % 2 == 1;
                    Part("Tile " + std::to_string(x) + "," + std::to_string(y), root->transform(),
                         Vector3(first + static_cast<float>(x) * BoardCellSize + inX,
                                 first + static_cast<float>(y) * BoardCellSize + inY, build.raised ? 0.245f : 0.26f),
                         tileMesh, alt ? m.boardCellAlt : m.boardCell);
                }
        } else {
            // One line more than there are cells, to close the far edge. Every third line,
            // starting with the outer one, is the wider 0.06 mesh that marks the squares.
            for (int i = 0; i <= BoardCells; ++i) {
                const float at = -boardSize / 2 + static_cast<float>(i) * BoardCellSize;
                const bool square = i % 3 == 0;
                Part("Line Across " + std::to_string(i), root->transform(), Vector3(0, at, 0.26f),
                     square ? squareLineAcross : lineAcross, m.boardFrame);
                Part("Line Down " + std::to_string(i), root->transform(), Vector3(at, 0, 0.26f),
                     square ? squareLineDown : lineDown, m.boardFrame);
            }
        }
        if (build.frame > 0) {
            // Puts the bar's centre half its width outside the slab, so its inner edge touches the
            // slab's edge.
            const float off = slabSide / 2 + build.frame / 2;
            Part("Frame Top", root->transform(), Vector3(0, off, 0.28f), frameLong, m.boardFrame);
            Part("Frame Bottom", root->transform(), Vector3(0, -off, 0.28f), frameLong, m.boardFrame);
            Part("Frame Left", root->transform(), Vector3(-off, 0, 0.28f), frameShort, m.boardFrame);
            Part("Frame Right", root->transform(), Vector3(off, 0, 0.28f), frameShort, m.boardFrame);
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
    // Must come before the moves below: the template copies the material pointers, and after the
    // moves it would capture null ones. Board and preset then share the same material objects, so
    // a change to one shows in both.
    preset->preset3D.GameBoardTemplate = CreateBoardTemplate(theme, palette.boardStyle, m);
    preset->preset3D.BlockMaterial = std::move(m.block);
    preset->preset3D.BlockCornerMaterial = std::move(m.blockCorners);
    preset->preset3D.BoardSlabMaterial = std::move(m.boardSlab);
    preset->preset3D.BoardCellMaterial = std::move(m.boardCell);
    preset->preset3D.BoardFrameMaterial = std::move(m.boardFrame);
    preset->preset3D.BoardCellAltMaterial = std::move(m.boardCellAlt);
    preset->preset2D.inGameUI.color = palette.uiPanel;
    preset->preset2D.powerupUI.color = palette.uiButton;
    return preset;
}

} // namespace Grainfall::Themes
