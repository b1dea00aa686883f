/*
 * Loads the shipped theme files through ThemeContentLoader and checks the presets that come out,
 * then feeds the loader damaged copies and checks the faults it reports. The shipped files are
 * read in place; a test that changes a file first copies the folder into a temporary ContentDir.
 * Palette values are compared with the materials built from them, boards are instantiated to
 * compare their geometry, and grain textures are compared with turned copies of themselves. The
 * last test moves on to the game-wide LoadThemeContent and ThemePresets, whose result is shared
 * static state that a failed load must leave as it was.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/render/Renderer.h"
#include "game/themes/ThemeContent.h"
#include "support/EngineFixture.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using engine::Color;
using engine::LogCapture;
using engine::LogLevel;
using namespace Grainfall::Themes;

namespace {

// Found from this source file's own place in the tree: the parent of
// tests/game/themes_content_test.cpp is tests/game, two steps up is the root, and content/themes
// lies below that. Moving this file to another depth breaks the path, and a relative __FILE__
// makes it depend on the working directory.
const std::string ShippedThemes = (fs::path(__FILE__).parent_path() / ".." / ".." / "content" / "themes").string();

// A temporary folder for one test, so files can be rewritten or removed without touching the
// shipped ones.
class ContentDir : public TempDir {
public:
    ContentDir() : TempDir("grainfall-themes") {}
    void CopyShipped() const {
        // Copies only the top level of the folder. copy_file throws if the target already exists,
        // so this must run before any Write of a file with the same name, and only once per
        // folder.
        for (const auto& entry : fs::directory_iterator(ShippedThemes))
            fs::copy_file(entry.path(), path() / entry.path().filename());
    }
    std::string Path() const { return string(); }
};

// The largest difference in a single channel, with alpha left out. For (0.2, 0.5, 0.9) and (0.3,
// 0.1, 0.8) the differences are 0.1, 0.4 and 0.1, so the distance is 0.4.
float Distance(const Color& a, const Color& b) {
    return std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
}

// Uses EXPECT because a fatal ASSERT can't be used in a function that returns a value. A failed
// load therefore still returns, and callers must check the size before they index into the result.
std::vector<ThemePresetPtr> LoadShipped() {
    std::vector<ThemePresetPtr> presets;
    std::string error;
    EXPECT_TRUE(ThemeContentLoader::Load(ShippedThemes, presets, &error)) << error;
    return presets;
}

// Follows each palette value to the material or interface colour made from it, so a value that is
// read but not passed on is caught here.
TEST(ThemeContentTest, ShippedPresetsAreCompleteAndFollowTheirPalette) {
    const auto presets = LoadShipped();
    ASSERT_EQ(presets.size(), static_cast<size_t>(ThemeCount));
    for (int i = 0; i < ThemeCount; ++i) {
        const ThemePreset& p = *presets[i];
        SCOPED_TRACE(p.name);
        EXPECT_EQ(p.theme, static_cast<Theme>(i)) << "presets come in enumeration order";
        // Fatal, unlike the checks around it, because these materials are dereferenced below.
        ASSERT_TRUE(p.preset3D.BlockMaterial && p.preset3D.BlockCornerMaterial);
        ASSERT_TRUE(p.preset3D.BoardSlabMaterial && p.preset3D.BoardCellMaterial);
        EXPECT_TRUE(p.preset3D.GameBoardTemplate);
        // Body and corners need separate material objects: with one shared object, setting the
        // corner colour would recolour the body too.
        EXPECT_NE(p.preset3D.BlockMaterial, p.preset3D.BlockCornerMaterial);
        EXPECT_EQ(p.preset3D.BlockMaterial->color, p.palette.blockBody);
        EXPECT_EQ(p.preset3D.BlockCornerMaterial->color, p.palette.blockCorners);
        // Only the colour sets the two block materials apart; smoothness, metallic and shader come
        // from the same palette entries for both.
        for (const auto& block : {p.preset3D.BlockMaterial, p.preset3D.BlockCornerMaterial}) {
            EXPECT_EQ(block->smoothness, p.palette.blockSmoothness);
            EXPECT_EQ(block->metallic, p.palette.blockMetallic);
            EXPECT_EQ(block->shader, p.palette.blockShader);
        }
        EXPECT_EQ(p.preset3D.BoardSlabMaterial->color, p.palette.boardSlab);
        EXPECT_EQ(p.preset3D.BoardCellMaterial->color, p.palette.boardCell);
        EXPECT_EQ(p.preset2D.inGameUI.color, p.palette.uiPanel);
        EXPECT_EQ(p.preset2D.powerupUI.color, p.palette.uiButton);
        // Text must stay readable on the panels it is drawn on.
        EXPECT_GT(Distance(p.palette.uiText, p.palette.uiPanel), 0.4f);
    }
    // The loop compares presets with their own palettes and would pass for nearly any values in
    // the files. These three checks pin values of the shipped files themselves.
    EXPECT_EQ(presets[static_cast<int>(Theme::Neon)]->palette.blockShader, engine::ShaderKind::Unlit);
    EXPECT_GT(presets[static_cast<int>(Theme::Gold)]->palette.blockMetallic, 0.5f);
    EXPECT_GT(presets[static_cast<int>(Theme::Metal)]->palette.blockMetallic, 0.5f);
}

TEST(ThemeContentTest, ShippedPresetsAreClearlyDifferentFromEachOther) {
    const auto presets = LoadShipped();
    ASSERT_EQ(presets.size(), static_cast<size_t>(ThemeCount));
    // Starting j at i + 1 compares each pair once and no theme with itself.
    for (int i = 0; i < ThemeCount; ++i)
        for (int j = i + 1; j < ThemeCount; ++j) {
            const ThemePalette& a = presets[i]->palette;
            const ThemePalette& b = presets[j]->palette;
            SCOPED_TRACE(presets[i]->name + " / " + presets[j]->name);
            EXPECT_GT(Distance(a.blockBody, b.blockBody), 0.08f) << "blocks look alike";
            // One clear difference among the four is enough here, as the largest distance counts:
            // two themes may share a slab colour if, say, their buttons differ by more than 0.08.
            // Block bodies get no such allowance above.
            EXPECT_GT(std::max({Distance(a.boardSlab, b.boardSlab), Distance(a.boardCell, b.boardCell),
                                Distance(a.uiBackground, b.uiBackground), Distance(a.uiButton, b.uiButton)}),
                      0.08f)
                << "board and interface look alike";
        }
}

class ThemeBoardTest : public EngineTest {};

// Instantiates each template and sorts its renderers by material. The materials are compared by
// identity, so a board that made its own copies of the preset's materials would count as zero
// slabs and tiles.
TEST_F(ThemeBoardTest, EveryBoardTemplateBuildsItsOwnBoardWithThePresetMaterials) {
    const auto presets = LoadShipped();
    ASSERT_EQ(presets.size(), static_cast<size_t>(ThemeCount));
    // Holds one text per board describing its geometry. Equal texts collapse into one entry, so
    // the set ends up smaller than the preset list if two themes build the same board.
    std::set<std::string> builds;
    for (const auto& preset : presets) {
        SCOPED_TRACE(preset->name);
        const ThemePreset3D& look = preset->preset3D;
        engine::GameObject* parent = engine::GameObject::Create("Spawner");
        engine::GameObject* board = look.GameBoardTemplate.Instantiate(parent->transform());
        ASSERT_NE(board, nullptr);
        EXPECT_EQ(board->transform()->parent(), parent->transform());
        int slabs = 0, tiles = 0, frame = 0;
        std::string shape;
        for (auto* renderer : board->GetComponentsInChildren<engine::MeshRenderer>()) {
            ASSERT_EQ(renderer->sharedMaterials.size(), 1u);
            const auto& m = renderer->sharedMaterial();
            slabs += m == look.BoardSlabMaterial;
            // The whole || expression is added as 0 or 1, so a renderer counts once even if a
            // theme uses the same material for both kinds of cell.
            tiles += m == look.BoardCellMaterial || m == look.BoardCellAltMaterial;
            frame += m == look.BoardFrameMaterial;
            const auto* mesh = renderer->gameObject()->GetComponent<engine::MeshFilter>()->mesh.get();
            const engine::Vector3 at = renderer->transform()->localPosition();
            char part[96];
            // Adds vertex count and local position of each part, such as "24:0.500,-1.000,0.000;".
            // Colours are left out on purpose of the comparison: two boards that differ only in
            // colour give the same text. Three decimals keep tiny rounding differences from
            // passing as a different build.
            std::snprintf(part, sizeof part, "%d:%.3f,%.3f,%.3f;", mesh->vertexCount(), at.x, at.y, at.z);
            shape += part;
        }
        EXPECT_EQ(slabs, 1);
        // A grid board draws lines instead of tiles: nine cells need ten lines each way, which
        // makes 20, and four frame sides bring it to 24. The other styles have one tile for each
        // of the 9 x 9 = 81 cells.
        if (preset->palette.boardStyle == BoardStyle::Grid)
            EXPECT_EQ(frame, 24) << "ten lines each way and the frame";
        else
            EXPECT_EQ(tiles, 81);
        builds.insert(shape);
    }
    EXPECT_EQ(builds.size(), presets.size()) << "every theme's board is built differently, not only coloured";
}

// A grain that looked the same after a turn could not show how a block lies, so each pattern must
// differ from itself turned by a quarter and by a half.
TEST(ThemeContentTest, GrainTexturesShowWhichWayABlockIsTurned) {
    // Runs over the enumeration values from 0 to Glow. A grain added after Glow is not covered
    // until this bound moves.
    for (int g = 0; g <= static_cast<int>(BlockGrain::Glow); ++g) {
        SCOPED_TRACE(std::string(ToString(static_cast<BlockGrain>(g))));
        const auto texture = BlockGrainTexture(static_cast<BlockGrain>(g));
        ASSERT_EQ(texture->pixels.size(), static_cast<size_t>(texture->width * texture->height * 4));
        EXPECT_EQ(texture, BlockGrainTexture(static_cast<BlockGrain>(g))) << "one shared texture per pattern";
        // Rotating the picture by a quarter turn, or turning it upside down, must change it.
        const int n = texture->width;
        // Reads the first of a pixel's four bytes only, so the comparison rests on that one
        // channel. It uses n as the row length and the turns below use it for both axes, which
        // requires a square texture.
        auto at = [&](int x, int y) { return static_cast<int>(texture->pixels[static_cast<size_t>(y * n + x) * 4]); };
        long quarter = 0, half = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // Pairs each pixel with the one a quarter turn away: with n = 4, (1, 0) is
                // compared with (0, 2). The next line uses the half turn, where (1, 0) meets (2,
                // 3).
                quarter += std::abs(at(x, y) - at(y, n - 1 - x));
                half += std::abs(at(x, y) - at(n - 1 - x, n - 1 - y));
            }
        // Sums are divided by the pixel count in whole numbers, so passing needs a mean difference
        // of at least 4 per pixel; 3.9 is cut to 3 and fails.
        EXPECT_GT(quarter / (n * n), 3);
        EXPECT_GT(half / (n * n), 3);
    }
}

// Names match whatever their case, but only as a whole: "Polished Wood" with a space and the
// fragment "Wood" find nothing. File names put a hyphen between the words and use lower case.
TEST(ThemeContentTest, NamesAndFileNames) {
    struct Case {
        const char* text;
        std::optional<Theme> theme;
    };
    const Case cases[] = {{"LightWood", Theme::LightWood}, {"neon", Theme::Neon}, {"POLISHEDWOOD", Theme::PolishedWood},
                          {"Polished Wood", std::nullopt}, {"", std::nullopt}, {"Wood", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(ThemeFromName(c.text), c.theme) << c.text;
    EXPECT_EQ(ThemeContentLoader::FileName(Theme::LightWood), "light-wood.json");
    EXPECT_EQ(ThemeContentLoader::FileName(Theme::PolishedWood), "polished-wood.json");
    EXPECT_EQ(ThemeContentLoader::FileName(Theme::Neon), "neon.json");
}

// The valid base that the fault cases below alter by text replacement. Their search texts must
// occur here character for character, so a change in spacing, order or values here has to be
// matched there. It has no "shader" entry, which lets a later test check the default.
constexpr const char* GoodGold = R"({"theme": "Gold",
    "block": {"body": "#E8B923", "corners": "#B8860B", "smoothness": 0.8, "metallic": 1, "grain": "brushed"},
    "board": {"slab": "#3A2E12", "cell": "#5A4A1E", "frame": "#C9A227", "style": "gilded"},
    "interface": {"background": "#1F1A0E", "panel": "#3A3018", "button": "#D4A017", "text": "#FFF3C4"}})";

// Changes the first occurrence only. A search text that isn't found fails the test, since the case
// would otherwise run on unaltered, valid content.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Each case puts one faulty file among otherwise shipped ones and expects the exact message, both
// returned and logged.
TEST(ThemeContentTest, AFaultyFileFailsTheLoadNamingFileAndEntry) {
    struct Case {
        const char* what;
        const char* file;      // rewritten, or removed when text is empty
        std::string text;
        std::string expected;  // after "Theme content: <dir>/"
    };
    // A good gold.json with `from` rewritten to `to`, and the fault that names.
    auto gold = [](const char* what, const std::string& from, const std::string& to, const std::string& fault) {
        return Case{what, "gold.json", Replace(GoodGold, from, to), "gold.json: " + fault};
    };
    // Must equal the board object inside GoodGold exactly, as it is searched for as one piece.
    const std::string goodBoard = R"({"slab": "#3A2E12", "cell": "#5A4A1E", "frame": "#C9A227", "style": "gilded"})";
    // Renaming "board" to "boards" creates two faults, a missing group and an unknown one, and the
    // missing one is expected in the message. The last case likewise breaks "body" and "cell" and
    // expects "body".
    const Case cases[] = {
        {"missing file", "retro.json", "", "retro.json: missing file"},
        {"not JSON", "gold.json", "{\"theme\": ", "gold.json: not JSON"},
        {"not an object", "gold.json", "[1, 2]", "gold.json: not a JSON object"},
        gold("theme of another file", "\"Gold\"", "\"Marble\"", "\"theme\": names Marble in the file of Gold"),
        gold("unknown theme", "\"Gold\"", "\"Golden\"", "\"theme\": \"Golden\" is no theme"),
        gold("no theme", "\"theme\": \"Gold\",", "", "\"theme\": missing or not a name"),
        gold("group missing", "\"board\"", "\"boards\"", "\"board\": missing"),
        gold("group not an object", goodBoard, "7", "\"board\": not an object"),
        gold("bad hex", "#B8860B", "#B8860", "\"block\".\"corners\": \"#B8860\" is not a colour (#RRGGBB or #RRGGBBAA)"),
        gold("colour not text", "\"#5A4A1E\"", "[0, 0, 0]", "\"board\".\"cell\": not a colour text"),
        gold("entry missing", ", \"text\": \"#FFF3C4\"", "", "\"interface\".\"text\": missing"),
        gold("smoothness past 1", "0.8", "1.5", "\"block\".\"smoothness\": 1.5 is not within [0, 1]"),
        gold("metallic not a number", "\"metallic\": 1", "\"metallic\": \"high\"", "\"block\".\"metallic\": not a number"),
        gold("unknown shader", "\"metallic\": 1", "\"metallic\": 1, \"shader\": \"glow\"", "\"block\".\"shader\": not \"lit\" or \"unlit\""),
        gold("board style missing", ", \"style\": \"gilded\"", "", "\"board\".\"style\": missing"),
        gold("unknown board style", "\"gilded\"", "\"golden\"", "\"board\".\"style\": \"golden\" is not one of plank, carved, gilded, stone, riveted, felt, pixel, lacquer, grid"),
        gold("grain missing", ", \"grain\": \"brushed\"", "", "\"block\".\"grain\": missing"),
        gold("unknown entry in a group", "\"metallic\": 1", "\"metallic\": 1, \"gloss\": 2", "\"block\".\"gloss\": unknown entry"),
        gold("unknown group", "{\"theme\"", "{\"sounds\": {}, \"theme\"", "\"sounds\": unknown entry"),
        {"first fault of the file is named", "gold.json", Replace(Replace(GoodGold, "#E8B923", "gold"), "#5A4A1E", "x"),
         "gold.json: \"block\".\"body\": \"gold\" is not a colour (#RRGGBB or #RRGGBBAA)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so no damage carries over to the next.
        ContentDir dir;
        dir.CopyShipped();
        if (c.text.empty())
            fs::remove(fs::path(dir.Path()) / c.file);
        else
            dir.Write(c.file, c.text);
        // A list with one null entry is something a load would not produce, so clearing, appending
        // or replacing by a failed load all show up in the comparison.
        const auto kept = std::vector<ThemePresetPtr>{nullptr};
        auto out = kept;
        std::string error;
        LogCapture cap;
        EXPECT_FALSE(ThemeContentLoader::Load(dir.Path(), out, &error));
        // The expected text starts with the file name, so joining it as a path gives the folder,
        // the platform's separator and then the rest of the message.
        const std::string expected = "Theme content: " + (fs::path(dir.Path()) / c.expected).string();
        EXPECT_EQ(error, expected);
        EXPECT_TRUE(cap.Contains(LogLevel::Error, expected));
        EXPECT_EQ(out, kept) << "a failed load leaves the output alone";
    }
}

// Checks a single file first, then the game-wide load, and last that failed reloads keep the
// presets already in use.
TEST(ThemeContentTest, AGoodFileLoadsAndTheGameWideLoadKeepsItsLastGoodPresets) {
    ContentDir dir;
    dir.CopyShipped();
    dir.Write("gold.json", GoodGold);
    ThemePalette palette;
    ASSERT_TRUE(ThemeContentLoader::LoadFile(dir.Path() + "/gold.json", Theme::Gold, palette));
    EXPECT_EQ(palette.blockBody, *Color::FromHex("#E8B923"));
    EXPECT_EQ(palette.blockShader, engine::ShaderKind::Lit) << "the shader defaults to lit";

    std::string error;
    ASSERT_TRUE(LoadThemeContent(dir.Path(), error)) << error;
    // A copy of the list, since auto drops a reference. The comparisons below are of pointers, so
    // they demand the very same preset objects, not reloaded ones with equal values.
    const auto loaded = ThemePresets();
    ASSERT_EQ(loaded.size(), static_cast<size_t>(ThemeCount));

    LogCapture cap;
    // One missing file out of the full set is enough to fail the whole reload; the presets of the
    // remaining files are not taken over.
    fs::remove(fs::path(dir.Path()) / "neon.json");
    EXPECT_FALSE(LoadThemeContent(dir.Path(), error));
    EXPECT_EQ(ThemePresets(), loaded);
    EXPECT_FALSE(LoadThemeContent("", error));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "Theme content: no content/themes folder was found"));
    EXPECT_EQ(ThemePresets(), loaded);
}

} // namespace
