/*
 * Checks how piece sets are loaded from a folder in which a manifest, sets.json, names the set
 * files and one onboarding set. Most tests write a small valid folder first, and the fault tests
 * then spoil a single file in it, so the error they expect can have only one cause. A failed load
 * must return false, give the exact message, log it and leave the caller's content alone. The last
 * tests load the repository's own sets to check their balance, and check how the default folder is
 * chosen.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/log/Log.h"
#include "game/content/PieceContent.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using engine::LogCapture;
using engine::LogLevel;
using Grainfall::PieceContent;
using Grainfall::PieceContentLoader;

namespace {

// Found from this source file's own path: up two levels from tests/game, then down to
// content/pieces. Moving the file to another depth breaks it, and so does a relative compile path
// when the test runs from a different folder.
const std::string ShippedPieces = (fs::path(__FILE__).parent_path() / ".." / ".." / "content" / "pieces").string();

class ContentDir : public TempDir {
public:
    ContentDir() : TempDir("grainfall-content") {}
    std::string Path() const { return string(); }
    std::string File(const std::string& name) const { return (path() / name).string(); }
};

constexpr const char* GoodManifest = R"({"sets": ["a.json", "b.json"], "onboarding": "easy.json"})";
constexpr const char* GoodSet = R"({"schemes": [{"cells": [{"x": 0, "y": 0}], "probability": 3},
                                                {"cells": [{"x": 0, "y": 0}, {"x": 1, "y": 0}], "probability": 1}]})";

// The files differ on purpose: a.json has two shapes with weights 3 and 1, b.json has one shape
// with weight 2, and easy.json states no weight. That lets a test tell which file an entry came
// from.
void WriteGood(const ContentDir& dir) {
    dir.Write("sets.json", GoodManifest);
    dir.Write("a.json", GoodSet);
    dir.Write("b.json", R"({"schemes": [{"cells": [{"x": 0, "y": 0}, {"x": 0, "y": 1}], "probability": 2}]})");
    dir.Write("easy.json", R"({"schemes": [{"cells": [{"x": 0, "y": 0}]}]})");
}

TEST(PieceContentTest, ReadsSetsInManifestOrderAndTheOnboardingSet) {
    ContentDir dir;
    WriteGood(dir);
    PieceContent content;
    ASSERT_TRUE(PieceContentLoader::Load(dir.Path(), content));
    ASSERT_EQ(content.pieceSchemes.size(), 2u);
    // Two shapes here and the upright pair in the second set prove the order; with the files
    // swapped, both checks would fail.
    EXPECT_EQ(content.pieceSchemes[0].schemes.size(), 2u);
    EXPECT_EQ(content.pieceSchemes[0][0].probability, 3.0f);
    EXPECT_EQ(content.pieceSchemes[1][0].cells, (std::vector<engine::Vector2Int>{{0, 0}, {0, 1}}));
    ASSERT_EQ(content.onboardingPieces.schemes.size(), 1u);
    EXPECT_EQ(content.onboardingPieces[0].probability, 1.0f) << "an unstated weight is the default 1";
}

TEST(PieceContentTest, FaultsFailTheLoadNamingFileAndEntry) {
    struct Case {
        const char* what;
        const char* file;      // rewritten (or removed when text is null)
        const char* text;
        std::string expected;  // the error after "Piece content: ", with <dir> for the folder
    };
    // Several rows sit on either side of a limit to reach different checks. 2147483648 is one more
    // than a 32-bit int holds, while 1000000 fits but lies beyond 16; 1e39 fits no float, while
    // 3e38 does but is above the weight limit of 1e+06.
    const Case cases[] = {
        {"no manifest", "sets.json", nullptr, "<dir>/sets.json: cannot read the file"},
        {"manifest not JSON", "sets.json", "{\"sets\": [", "<dir>/sets.json: not JSON"},
        {"no set listed", "sets.json", R"({"sets": [], "onboarding": "easy.json"})",
         "<dir>/sets.json: \"sets\": no piece set listed"},
        {"no sets member", "sets.json", R"({"onboarding": "easy.json"})",
         "<dir>/sets.json: \"sets\": missing or not an array"},
        {"no onboarding set", "sets.json", R"({"sets": ["a.json"]})",
         "<dir>/sets.json: \"onboarding\": no onboarding set named"},
        {"set name not text", "sets.json", R"({"sets": ["a.json", 4], "onboarding": "easy.json"})",
         "<dir>/sets.json: \"sets\"[1]: not a file name"},
        {"missing set file", "b.json", nullptr, "<dir>/b.json (\"sets\"[1] of <dir>/sets.json): missing file"},
        {"missing onboarding file", "easy.json", nullptr,
         "<dir>/easy.json (\"onboarding\" of <dir>/sets.json): missing file"},
        {"set without shapes", "b.json", R"({"schemes": []})", "<dir>/b.json: \"schemes\": the set has no shape"},
        {"shape without cells", "a.json",
         R"({"schemes": [{"cells": [{"x": 0, "y": 0}]}, {"cells": [], "probability": 2}]})",
         "<dir>/a.json: \"schemes\"[1]: a shape without cells"},
        {"shape with no cells member", "easy.json", R"({"schemes": [{"probability": 2}]})",
         "<dir>/easy.json: \"schemes\"[0]: a shape without cells"},
        {"zero weight", "a.json", R"({"schemes": [{"cells": [{"x": 0, "y": 0}], "probability": 0}]})",
         "<dir>/a.json: \"schemes\"[0]: weight 0 is not above 0"},
        {"negative weight", "b.json",
         R"({"schemes": [{"cells": [{"x": 0, "y": 0}]}, {"cells": [{"x": 0, "y": 0}], "probability": -1.5}]})",
         "<dir>/b.json: \"schemes\"[1]: weight -1.5 is not above 0"},
        {"block listed twice", "a.json", R"({"schemes": [{"cells": [{"x": 1, "y": 0}, {"x": 1, "y": 0}]}]})",
         "<dir>/a.json: \"schemes\"[0]: cell (1, 0) listed twice"},
        {"cell of the wrong type", "a.json", R"({"schemes": [{"cells": [{"x": "1", "y": 0}]}]})",
         "<dir>/a.json: \"schemes\"[0]: a cell's \"x\" is not an integer"},
        {"offset of a million", "a.json", R"({"schemes": [{"cells": [{"x": 0, "y": 1000000}]}]})",
         "<dir>/a.json: \"schemes\"[0]: cell (0, 1000000) lies beyond 16 from the origin"},
        {"offset that would wrap", "b.json",
         R"({"schemes": [{"cells": [{"x": 0, "y": 0}]}, {"cells": [{"x": 2147483648, "y": 0}]}]})",
         "<dir>/b.json: \"schemes\"[1]: a cell's \"x\" 2147483648 is out of range"},
        {"weight no float holds", "a.json", R"({"schemes": [{"cells": [{"x": 0, "y": 0}], "probability": 1e39}]})",
         "<dir>/a.json: \"schemes\"[0]: \"probability\" 1e+39 is out of range"},
        {"weight that overflows a set's total", "a.json",
         R"({"schemes": [{"cells": [{"x": 0, "y": 0}], "probability": 3e38}]})",
         "<dir>/a.json: \"schemes\"[0]: weight 3e+38 is above 1e+06"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContentDir dir;
        WriteGood(dir);
        if (c.text)
            dir.Write(c.file, c.text);
        else
            fs::remove(dir.File(c.file));

        std::string expected = "Piece content: " + c.expected;
        // Replaces each "<dir>", five characters long, until none is left; the missing-file
        // messages contain two. The search restarts from the beginning each time, so it ends only
        // because the real path doesn't contain "<dir>" itself.
        for (size_t at; (at = expected.find("<dir>")) != std::string::npos;) expected.replace(at, 5, dir.Path());

        PieceContent content;
        // Starts with one onboarding shape, so that a load which cleared or appended to the result
        // before failing would change the count checked below.
        content.onboardingPieces.schemes.push_back(PieceScheme({{7, 7}}));
        LogCapture cap;
        std::string error;
        EXPECT_FALSE(PieceContentLoader::Load(dir.Path(), content, &error));
        EXPECT_EQ(error, expected);
        EXPECT_TRUE(cap.Contains(LogLevel::Error, expected));
        EXPECT_TRUE(content.pieceSchemes.empty()) << "a failed load leaves the result untouched";
        EXPECT_EQ(content.onboardingPieces.schemes.size(), 1u);
    }
}

TEST(PieceContentTest, AShapeOf5000CellsIsRefused) {
    ContentDir dir;
    WriteGood(dir);
    nlohmann::json cells = nlohmann::json::array();
    // Only 100 different cells come out of this, each listed 50 times and all within 16 of the
    // origin. The expected message is about the count, so the size must be checked before repeated
    // cells are.
    for (int i = 0; i < 5000; ++i) cells.push_back({{"x", i % 10}, {"y", i / 10 % 10}});
    // The brace depth matters: this makes "schemes" an array holding one object, and one pair
    // fewer would make it the object itself.
    dir.Write("a.json", nlohmann::json{{"schemes", {{{"cells", cells}}}}}.dump());
    PieceContent content;
    LogCapture cap;
    std::string error;
    EXPECT_FALSE(PieceContentLoader::Load(dir.Path(), content, &error));
    EXPECT_EQ(error, "Piece content: " + dir.Path() + "/a.json: \"schemes\"[0]: a shape of 5000 cells (at most 81)");
}

TEST(PieceContentTest, ShippedSetsLoadAndDealSmallShapesMoreOftenThanLargeOnes) {
    PieceContent content;
    ASSERT_TRUE(PieceContentLoader::Load(ShippedPieces, content));
    ASSERT_GE(content.pieceSchemes.size(), 2u) << "the A/B index needs at least two sets";
    for (const Pieces& set : content.pieceSchemes) {
        float smallWeight = 0, largeWeight = 0;
        int small = 0, large = 0;
        std::set<std::vector<engine::Vector2Int>> shapes;
        for (const PieceScheme& s : set.schemes) {
            EXPECT_TRUE(shapes.insert(s.cells).second) << "a shape listed twice in one set";
            if (s.cells.size() <= 2) smallWeight += s.probability, ++small;
            if (s.cells.size() >= 5) largeWeight += s.probability, ++large;
        }
        // Both counts are divisors below, so a set lacking either group stops the test here.
        ASSERT_GT(small, 0);
        ASSERT_GT(large, 0);
        // Compares the average weight per shape, not the totals, so having many large shapes
        // doesn't count against a set. If small shapes average 3, large ones must average below
        // 1.5; shapes of three or four cells are in neither group.
        EXPECT_GT(smallWeight / small, 2 * (largeWeight / large));
    }
    for (const PieceScheme& s : content.onboardingPieces.schemes) EXPECT_LE(s.cells.size(), 4u);
}

TEST(PieceContentTest, DefaultDirectoryFollowsTheEnvironment) {
    const char* previous = std::getenv("GRAINFALL_CONTENT_DIR");
    // Copied before setenv, which may invalidate the pointer from getenv. Afterwards `previous`
    // serves only to tell an unset variable from an empty one, so the right one of the two is
    // restored.
    const std::string saved = previous ? previous : "";
    setenv("GRAINFALL_CONTENT_DIR", "/opt/grainfall/content", 1);
    EXPECT_EQ(PieceContentLoader::DefaultDirectory(), "/opt/grainfall/content/pieces");
    if (previous)
        setenv("GRAINFALL_CONTENT_DIR", saved.c_str(), 1);
    else
        unsetenv("GRAINFALL_CONTENT_DIR");
}

} // namespace
