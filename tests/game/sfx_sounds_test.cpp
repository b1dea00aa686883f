/*
 * Follows the game's sounds from their entries in the JSON list to finished samples. The shipped
 * list is asked for every name the game plays, and the samples that come back are measured for
 * length, peak and silence at both ends. Broken JSON is then fed to two readers of the same
 * format: Parse drops a bad entry and goes on, while Check gives up at the first one. The last
 * tests cover the material part of a themed name, which follows the theme in the shared GameStats
 * record.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/Synth.h"
#include "engine/log/Log.h"
#include "engine/storage/Settings.h"
#include "game/audio/SoundList.h"
#include "game/audio/SoundNames.h"
#include "game/core/GameStats.h"
#include "game/themes/ThemeManager.h"
#include "support/Statics.h"

using namespace engine;
using Grainfall::SoundListLoader;
using Grainfall::Themes::Theme;

namespace {

// Fixed names are listed by hand; themed ones are every prefix joined to every material. The join
// adds no separator, so a prefix has to end in its own hyphen. A new fixed sound must be added
// here, or the shipping test passes without looking at it.
std::vector<std::string> NamesTheGamePlays() {
    std::vector<std::string> names = {
        "place-piece-wrong", "pick-piece", "match-preview-on", "match-preview-off", "match-line",
        "match-square", "match-combo", "countdown", "clear-board", "powerup-rotate", "powerup-removecell",
        "powerup-changepiece", "powerup-undo", "no-more-moves", "end-game", "end-game-best-score", "revive",
        "tutorial-pass-stage", "tutorial-finish", "block-shake", "button-click", "scroll-snap", "toggle-on",
    };
    for (const char* prefix : Constant::Sounds::THEMED_PREFIXES)
        for (const char* material : Constant::Sounds::MATERIALS) names.push_back(std::string(prefix) + material);
    return names;
}

// These names may last up to 1.5 s, all others 0.6 s. Names are compared whole, so "end-game" does
// not cover "end-game-best-score", which needs its own entry.
bool LongForm(const std::string& name) {
    for (const char* n : {"countdown", "no-more-moves", "end-game", "end-game-best-score", "revive", "tutorial-finish"})
        if (name == n) return true;
    return false;
}

// A sum of squares, not an average, so length counts as well as loudness: 100 samples at 0.5 give
// 25, 200 give 50. The total is a double because a float would lose small squares once the sum has
// grown.
float Energy(const AudioClip& clip) {
    double sum = 0;
    for (float s : clip.Samples()) sum += static_cast<double>(s) * s;
    return static_cast<float>(sum);
}

TEST(SfxSoundList, ShipsEveryNameWithAShortCleanClip) {
    const auto list = SoundListLoader::Shipped();
    ASSERT_FALSE(list->sfxList.empty()) << "content/sounds/sounds.json must be found";
    for (const std::string& name : NamesTheGamePlays()) {
        SCOPED_TRACE(name);
        const SFXListItem& item = list->Get(name);
        // Comparing the item's own name catches a lookup that answers a missing name with some
        // other item.
        ASSERT_EQ(item.name, name);
        ASSERT_TRUE(item.clip);
        const std::vector<float> data = item.clip->Samples();
        // Must stop the test here: front() and back() below are undefined on an empty vector.
        ASSERT_GT(data.size(), 100u);
        EXPECT_LE(item.clip->length(), LongForm(name) ? 1.5f : 0.6f);
        const float peak = Synth::Peak(data);
        EXPECT_LT(peak, 0.9f);
        EXPECT_GT(peak, 0.3f) << "audible";
        EXPECT_LT(std::fabs(data.front()), 1e-3f) << "starts from silence";
        EXPECT_LT(std::fabs(data.back()), 1e-3f) << "ends in silence";
        EXPECT_GT(item.settings.volume, 0);
    }
    EXPECT_TRUE(list->Get("countdown").settings.loop) << "the tick repeats until the clock rises again";
    // Compares pointers, not contents: the second call has to hand back the very same list.
    EXPECT_EQ(SoundListLoader::Shipped(), list) << "synthesized once per run";
}

TEST(SfxSoundList, ClearingsSoundBiggerThanPlacing) {
    const auto list = SoundListLoader::Shipped();
    for (const char* material : Constant::Sounds::MATERIALS) {
        SCOPED_TRACE(material);
        const auto place = list->Get(std::string("place-piece-") + material).clip;
        const auto line = list->Get(std::string("line-explode-") + material).clip;
        const auto square = list->Get(std::string("square-explode-") + material).clip;
        ASSERT_TRUE(place && line && square);
        EXPECT_GT(line->length(), place->length());
        EXPECT_GT(square->length(), line->length());
        EXPECT_GT(Energy(*line), Energy(*place));
        // Both clearings are measured against placing, not against each other: a square must
        // outlast a line but may carry less energy.
        EXPECT_GT(Energy(*square), Energy(*place));
    }
}

TEST(SfxSoundList, LoaderLeavesOutBadEntriesAndKeepsUnknownClipsEmpty) {
    SFXList list;
    LogCapture cap;
    ASSERT_TRUE(SoundListLoader::Parse(R"({"sounds": [
        {"name": "pick-piece", "volume": 0.5, "pitch": 0.9, "loop": true, "playOnAwake": true},
        {"name": "alias", "clip": "button-click"},
        {"name": "made-up"},
        {"volume": 1},
        {"name": "loud", "volume": 1.5},
        {"name": "still", "pitch": 0},
        {"name": "wrong-type", "loop": 1},
        "pick-piece"
    ]})", "test.json", list));
    // Entries 0, 1 and 2 of the eight stay. Parse still returns true, since a bad entry costs only
    // itself.
    ASSERT_EQ(list.sfxList.size(), 3u);
    const AudioSourceSettings& s = list.sfxList[0].settings;
    EXPECT_FLOAT_EQ(s.volume, 0.5f);
    EXPECT_FLOAT_EQ(s.pitch, 0.9f);
    EXPECT_TRUE(s.loop);
    EXPECT_TRUE(s.playOnAwake);
    ASSERT_TRUE(list.Get("alias").clip);
    EXPECT_EQ(list.Get("alias").clip->name(), "button-click");
    // Reading the list makes no sound yet (start-up would wait for all of them): a clip is made
    // when first played.
    EXPECT_FALSE(list.Get("alias").clip->ready());
    // Asking for the sample count is what makes the clip, so this has to stand between the two
    // ready() checks.
    EXPECT_GT(list.Get("alias").clip->samples(), 0);
    EXPECT_TRUE(list.Get("alias").clip->ready());
    // Unlike a value out of range, an unknown clip keeps its entry, with a null clip. Code that
    // plays from the list has to allow for that.
    EXPECT_EQ(list.Get("made-up").clip, nullptr);
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "test.json: sound \"made-up\" has no clip \"made-up\""));
    // The number is the position in the JSON array, counted from 0 with dropped entries included,
    // not the position in the resulting list.
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "test.json: sound 3 left out: no \"name\""));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "test.json: sound 4 left out: \"volume\" is outside 0..1"));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "test.json: sound 5 left out: \"pitch\" is outside 0.01..3"));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "test.json: sound 6 left out: \"loop\" is not true or false"));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "test.json: sound 7 left out: not an object"));

    // Three kinds of failure: unfinished JSON, a top level that is not an object, and "sounds"
    // that is not an array. The list filled above is passed in again to show that its three items
    // survive.
    for (const char* bad : {"{", "[]", R"({"sounds": 3})"}) {
        SCOPED_TRACE(bad);
        std::string error;
        EXPECT_FALSE(SoundListLoader::Parse(bad, "bad.json", list, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(list.sfxList.size(), 3u) << "a failed load leaves the list alone";
    }
    EXPECT_FALSE(SoundListLoader::Load("/nonexistent/sounds.json", list));
}

TEST(SfxSoundList, TheStartUpCheckStopsAtTheFirstBadEntryNamingIt) {
    // Each expected text gives the array index of the first bad entry. The pitch 1e39 is too large
    // for a float and must still be reported as out of range. An unknown clip, which Parse lets
    // through, is a failure here.
    struct Case {
        const char* entries;
        const char* expected;
    } cases[] = {
        {R"({"name": "pick-piece"}, {"name": "loud", "volume": 1.5})", "s.json: \"sounds\"[1]: \"volume\" is outside 0..1"},
        {R"({"name": "pick-piece", "pitch": 1e39})", "s.json: \"sounds\"[0]: \"pitch\" is outside 0.01..3"},
        {R"({"name": "pick-piece"}, {"name": "made-up"})", "s.json: \"sounds\"[1] (\"made-up\"): there is no clip \"made-up\""},
        {R"(3)", "s.json: \"sounds\"[0]: not an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        std::string error;
        EXPECT_FALSE(SoundListLoader::Check(std::string(R"({"sounds": [)") + c.entries + "]}", "s.json", &error));
        EXPECT_EQ(error, c.expected);
    }
    std::string text, error;
    // Check takes JSON text rather than a path, so the shipped file is read in whole first.
    std::ifstream in(SoundListLoader::DefaultPath());
    text.assign(std::istreambuf_iterator<char>(in), {});
    EXPECT_TRUE(SoundListLoader::Check(text, "sounds.json", &error)) << error;
}

// The shipping test goes from played names to the list; this one goes from recipes to the list. An
// entry that reuses a recipe's name for another clip fails on the clip's name.
TEST(SfxSoundList, EveryRecipeIsShippedUnderItsName) {
    const auto list = SoundListLoader::Shipped();
    for (const std::string& name : Grainfall::Sounds::RecipeNames()) {
        SCOPED_TRACE(name);
        const SFXListItem& item = list->Get(name);
        ASSERT_TRUE(item.clip);
        EXPECT_EQ(item.clip->name(), name);
    }
    // An unknown recipe gives null, not a silent clip.
    EXPECT_EQ(Grainfall::Sounds::Synthesize("no-such-sound"), nullptr);
}

class SfxMaterialWords : public ::testing::Test {
protected:
    // No theme manager has run: the record names the theme.
    void SetUp() override { ResetGameStatics(); }
    void TearDown() override { ResetGameStatics(); }
};

TEST_F(SfxMaterialWords, EachThemeNamesItsMaterial) {
    // Nine themes share four words. The value 42 matches no theme and falls back to "wood".
    const struct {
        Theme theme;
        const char* word;
    } table[] = {
        {Theme::LightWood, "wood"},  {Theme::DarkWood, "wood"},     {Theme::PolishedWood, "wood"},
        {Theme::Gold, "metal"},      {Theme::Metal, "metal"},       {Theme::Marble, "marble"},
        {Theme::Casino, "plastic"},  {Theme::Retro, "plastic"},     {Theme::Neon, "plastic"},
        {static_cast<Theme>(42), "wood"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(static_cast<int>(row.theme));
        // The words are C strings, so their text is compared; EXPECT_EQ would compare addresses.
        EXPECT_STREQ(Constant::Sounds::MaterialWord(row.theme), row.word);
    }
}

TEST_F(SfxMaterialWords, ThemedNamesFollowTheActiveThemeWhenPlayed) {
    using Grainfall::Themes::ThemeManager;
    EXPECT_EQ(Constant::Sounds::PlacePiece(ThemeManager::ActiveTheme()), "place-piece-wood");
    // Nothing is reloaded between these steps: the name is built from whatever the record says at
    // the moment of the call.
    GameStats::Instance().activeTheme = Theme::Casino;
    EXPECT_EQ(Constant::Sounds::PlacePiece(ThemeManager::ActiveTheme()), "place-piece-plastic");
    GameStats::Instance().activeTheme = Theme::Marble;
    EXPECT_EQ(Constant::Sounds::LineExplode(ThemeManager::ActiveTheme()), "line-explode-marble");
    EXPECT_EQ(Constant::Sounds::SquareExplode(ThemeManager::ActiveTheme()), "square-explode-marble");
}

} // namespace
