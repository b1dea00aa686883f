/*
 * Tests the player's saved record: its defaults, its JSON text, the repair of damaged text and the
 * stored match inside it. Text from Settings passes through FromJson into the one record that
 * Instance returns, and goes back through ToJson on Save. Damage is handled by degree: text that
 * is no JSON object gives a fresh record, an unreadable member takes its default, a number out of
 * range is clamped, and a match that cannot be rebuilt is dropped whole. Settings, the record and
 * the notification services are shared by the process, so the fixture clears them around every
 * test.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/sdk/NotificationService.h"
#include "engine/storage/Settings.h"
#include "game/core/GameStats.h"
#include "support/GameFixture.h"

using engine::LogCapture;
using engine::LogLevel;
using engine::Settings;
using engine::Vector2Int;
using nlohmann::ordered_json;

namespace {

class GameStatsTest : public ::testing::Test {
protected:
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }
    // Also called inside the loops below: Instance reads the store only once, so without dropping
    // the record each further case would see the first one's values. The embedded notification
    // list is emptied as well, because it outlives a single test.
    static void Clean() {
        Settings::DeleteAll();
        GameStats::ResetInstance();
        engine::sdk::Notifications::Provide(nullptr);
        engine::sdk::Notifications::Embedded().CancelAll();
    }
};

GameStateFrame ValidFrame() {
    GameStateFrame frame;
    std::vector<bool> occupied(81, false);
    // On a board 9 wide these slots are the cells (0, 0), (1, 1) and (8, 8).
    occupied[0] = occupied[10] = occupied[80] = true;
    frame.OccupiedCells(GameStateFrame::GridElementsBool(occupied, 9));
    // The empty middle slot and the locked third piece are both legal, because the first piece is
    // present and free. The tests that spoil a frame start from this one, so a change here must
    // keep it acceptable.
    frame.PreviewPieces({PieceScheme({{0, 0}, {-1, 2}}, 3.5f), std::nullopt, PieceScheme({{0, 0}})});
    frame.PreviewPiecesLockState({false, false, true});
    frame.Score(420);
    return frame;
}

std::vector<std::string> Keys(const ordered_json& j) {
    std::vector<std::string> keys;
    // ordered_json iterates in insertion order, so the result shows the order in which members
    // were written.
    for (const auto& [key, value] : j.items()) keys.push_back(key);
    return keys;
}

TEST_F(GameStatsTest, NewRecordHasTheDefaults) {
    const GameStats s;
    // -1 marks a power-up not yet introduced; 0 means introduced with none in stock, as the
    // onboarding test relies on.
    EXPECT_EQ(s.powerUps, (std::array<int, 4>{-1, -1, -1, -1}));
    EXPECT_EQ(s.bestScoreStandard, 0);
    EXPECT_EQ(s.bestScoreTimed, 0);
    EXPECT_EQ(s.gameMode, GameMode::Standard);
    EXPECT_EQ(s.gameState, GameState::Paused);
    EXPECT_EQ(s.currentScore, 0);
    EXPECT_EQ(s.timedModeCounter, 0.0f);
    EXPECT_TRUE(s.isFirstPlay);
    EXPECT_FALSE(s.darkThemeOn);
    EXPECT_TRUE(s.sfxOn);
    EXPECT_TRUE(s.hapticsOn);
    EXPECT_TRUE(s.notificationsOn);
    EXPECT_EQ(s.activeTheme, Grainfall::Themes::Theme::LightWood);
    EXPECT_FALSE(s.currentStateFrame.has_value());
    EXPECT_EQ(s.squaresInComboCount, 0);
}

TEST_F(GameStatsTest, OnboardingIsCompleteOnlyOnceEveryPowerUpWasIntroduced) {
    GameStats s;
    EXPECT_FALSE(s.IsOnboardingComplete());
    for (int i = 0; i < PowerUpCount; ++i) {
        s.powerUps[static_cast<size_t>(i)] = 0;
        // A stock of 0 is enough to count as introduced, and the answer must turn true only with
        // the last one.
        EXPECT_EQ(s.IsOnboardingComplete(), i == PowerUpCount - 1) << "after introducing " << i;
    }
    // Putting a single entry back to -1 undoes completion, so the answer follows the current
    // stocks and is not latched.
    s.powerUps[2] = -1;
    EXPECT_FALSE(s.IsOnboardingComplete());
}

TEST_F(GameStatsTest, StoredTextReadsBackUnchangedWithMembersInOrder) {
    GameStats s;
    // Every member gets a value other than its default, so one that is forgotten in writing or
    // reading cannot pass unnoticed.
    s.powerUps = {4, 0, 7, 1};
    s.bestScoreStandard = 1520;
    s.bestScoreTimed = 880;
    s.gameMode = GameMode::Timed;
    s.gameState = GameState::Active;
    s.currentScore = 420;
    s.timedModeCounter = 12.3f;
    s.isFirstPlay = false;
    s.darkThemeOn = true;
    s.sfxOn = false;
    s.hapticsOn = false;
    s.notificationsOn = false;
    s.activeTheme = Grainfall::Themes::Theme::Neon;
    s.currentStateFrame = ValidFrame();
    s.squaresInComboCount = 18;

    const std::string text = s.ToJson();
    GameStats back;
    ASSERT_TRUE(GameStats::FromJson(text, back));
    EXPECT_EQ(back.ToJson(), text);
    EXPECT_EQ(back.timedModeCounter, 12.3f);
    ASSERT_TRUE(back.currentStateFrame.has_value());
    EXPECT_EQ(*back.currentStateFrame, ValidFrame());
    EXPECT_FALSE(back.currentStateFrame->PreviewPieces()[1].has_value());
    // Shape equality ignores the weight, so the weight needs a check of its own.
    EXPECT_EQ(back.currentStateFrame->PreviewPieces()[0]->probability, 3.5f);

    const ordered_json j = ordered_json::parse(text);
    EXPECT_EQ(Keys(j), (std::vector<std::string>{"powerUps", "bestScoreStandard", "bestScoreTimed", "gameMode",
                                                 "gameState", "currentScore", "timedModeCounter", "isFirstPlay",
                                                 "darkThemeOn", "sfxOn", "hapticsOn", "notificationsOn", "activeTheme",
                                                 "currentStateFrame", "squaresInComboCount"}));
    // ValidFrame sets no chain, and the stored frame then has no chain member at all.
    EXPECT_EQ(Keys(j["currentStateFrame"]),
              (std::vector<std::string>{"occupiedCells", "previewPieces", "previewPiecesLockState", "score"}));
    EXPECT_EQ(Keys(j["currentStateFrame"]["occupiedCells"]), (std::vector<std::string>{"occupiedPositions", "width"}));
    // Enumerations are stored as numbers, so renumbering GameMode or Theme would change the
    // meaning of records already saved.
    EXPECT_EQ(j["gameMode"], 1);
    EXPECT_EQ(j["activeTheme"], 8);
    // The float is written with the shortest digits that read back to it, not with its widened
    // double value.
    EXPECT_EQ(j["timedModeCounter"].dump(), "12.3");
    EXPECT_EQ(j["currentStateFrame"]["previewPieces"][0]["cells"][1], (ordered_json{{"x", -1}, {"y", 2}}));
}

TEST_F(GameStatsTest, InstanceIsReadOnceFromTheStoreAndSaveRewritesIt) {
    GameStats stored;
    stored.bestScoreStandard = 77;
    // The text has to be in the store before the first Instance call, which is the only one that
    // reads it.
    Settings::SetString(GameStats::PREFS_GAME_STATS, stored.ToJson());

    GameStats& s = GameStats::Instance();
    EXPECT_EQ(s.bestScoreStandard, 77);
    // An empty object would reset everything to defaults if it were read; the record in memory
    // stays the valid one.
    Settings::SetString(GameStats::PREFS_GAME_STATS, "{}");
    EXPECT_EQ(&GameStats::Instance(), &s);
    EXPECT_EQ(GameStats::Instance().bestScoreStandard, 77) << "the record is never re-read during a run";

    s.bestScoreTimed = 5;
    // Save writes the whole record, so it replaces the text put there meanwhile and brings back
    // the 77 along with the new 5.
    GameStats::Save();
    GameStats reread;
    ASSERT_TRUE(GameStats::FromJson(Settings::GetString(GameStats::PREFS_GAME_STATS), reread));
    EXPECT_EQ(reread.bestScoreStandard, 77);
    EXPECT_EQ(reread.bestScoreTimed, 5);
}

TEST_F(GameStatsTest, FirstAccessWithoutStoredTextWritesNothing) {
    EXPECT_EQ(GameStats::Instance().powerUps[0], -1);
    // Reading alone must not create the key; the record reaches the store only through Save.
    EXPECT_FALSE(Settings::HasKey(GameStats::PREFS_GAME_STATS));
}

TEST_F(GameStatsTest, SaveWithoutRecordLogsAndStoresNothing) {
    LogCapture cap;
    GameStats::Save();
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "GameStats not initiated"));
    EXPECT_FALSE(Settings::HasKey(GameStats::PREFS_GAME_STATS));
    // Save does not create a record in order to have something to write, since that would store
    // defaults over a player's text that was never read.
    EXPECT_FALSE(GameStats::HasInstance());
}

TEST_F(GameStatsTest, MissingMembersTakeTheirDefaults) {
    // Members absent from the text are no damage: they keep the values of a new record, while the
    // two present ones are taken.
    Settings::SetString(GameStats::PREFS_GAME_STATS, R"({"bestScoreTimed": 50, "sfxOn": false})");
    const GameStats& s = GameStats::Instance();
    EXPECT_EQ(s.bestScoreTimed, 50);
    EXPECT_FALSE(s.sfxOn);
    EXPECT_EQ(s.powerUps[3], -1);
    EXPECT_TRUE(s.hapticsOn);
    EXPECT_EQ(s.gameState, GameState::Paused);
}

TEST_F(GameStatsTest, OnlyTextThatIsNoJsonObjectStartsAFreshRecord) {
    // A cut-off object, an array and a bare string: being valid JSON is not enough, the top level
    // has to be an object.
    for (const std::string text : {R"({"bestScoreStandard": 10)", "[1, 2, 3]", "\"game\"", ""}) {
        SCOPED_TRACE(text);
        Clean();
        Settings::SetString(GameStats::PREFS_GAME_STATS, text);
        LogCapture cap;
        const GameStats& s = GameStats::Instance();
        EXPECT_EQ(cap.CountLevel(LogLevel::Error), 1);
        EXPECT_EQ(s.bestScoreStandard, 0);
        // The rejected text is kept word for word under a second key, so a later Save cannot
        // destroy the only copy.
        EXPECT_EQ(Settings::GetString(GameStats::PREFS_GAME_STATS_UNREADABLE), text);
    }
}

TEST_F(GameStatsTest, AMemberThatCannotBeReadTakesItsDefaultAndTheRestIsKept) {
    struct Case {
        const char* member;
        const char* text;
        std::function<void(const GameStats&)> check;
    };
    // A null counts as unreadable, and 3 is not accepted as a bool. Arrays are repaired slot by
    // slot: [4, "x", 2] gives 4, -1, 2 and -1, the last because a fourth entry is absent.
    const std::vector<Case> cases = {
        {"sfxOn", R"("yes")", [](const GameStats& s) { EXPECT_TRUE(s.sfxOn); }},
        {"currentScore", R"("12")", [](const GameStats& s) { EXPECT_EQ(s.currentScore, 0); }},
        {"darkThemeOn", "3", [](const GameStats& s) { EXPECT_FALSE(s.darkThemeOn); }},
        {"timedModeCounter", "null", [](const GameStats& s) { EXPECT_EQ(s.timedModeCounter, 0.0f); }},
        {"powerUps", R"({"rotate": 3})", [](const GameStats& s) { EXPECT_EQ(s.powerUps[0], -1); }},
        {"powerUps", R"([4, "x", 2])",
         [](const GameStats& s) { EXPECT_EQ(s.powerUps, (std::array<int, 4>{4, -1, 2, -1})); }},
        {"gameMode", "[1]", [](const GameStats& s) { EXPECT_EQ(s.gameMode, GameMode::Standard); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " = " + c.text);
        Clean();
        // The spoiled member stands between good ones, so reading has to go on past it to reach
        // isFirstPlay, whose false differs from the default.
        const std::string text = std::string(R"({"bestScoreStandard": 5000, "bestScoreTimed": 700, ")") + c.member +
                                 "\": " + c.text + R"(, "isFirstPlay": false})";
        Settings::SetString(GameStats::PREFS_GAME_STATS, text);
        LogCapture cap;
        const GameStats& s = GameStats::Instance();
        EXPECT_EQ(s.bestScoreStandard, 5000);
        EXPECT_EQ(s.bestScoreTimed, 700);
        EXPECT_FALSE(s.isFirstPlay);
        c.check(s);
        // Losing one member is only worth a warning; an error is kept for text that gives no
        // record at all.
        EXPECT_EQ(cap.CountLevel(LogLevel::Error), 0);
        bool named = false;
        // The search includes the opening quote, so the message must quote the member by name and
        // not merely contain the word.
        for (const auto& e : cap.Entries())
            named = named || (e.level == LogLevel::Warning && e.message.find(std::string("\"") + c.member) != std::string::npos);
        EXPECT_TRUE(named) << "the warning names the member";
        EXPECT_EQ(Settings::GetString(GameStats::PREFS_GAME_STATS_UNREADABLE), text) << "the text as it was is kept";
    }
}

TEST_F(GameStatsTest, NumbersOutOfRangeAreClampedAndABestScoreNeverGoesDown) {
    struct Case {
        const char* member;
        const char* text;
        std::function<void(const GameStats&)> check;
    };
    // static is needed: EXPECT_EQ binds a reference to the constant, and lambdas without captures
    // could not refer to an automatic variable that way.
    static constexpr int kMax = std::numeric_limits<int>::max();
    // The numbers step past each width in turn: 2147483648 is one more than int holds,
    // 9223372036854775808 one more than a signed 64-bit integer, and 1e39 is beyond float. Scores
    // below 0 become 0, while a stock may reach the lowest int. Fractions are cut, 4000.75 to
    // 4000. An enumeration is not clamped but takes its default.
    const std::vector<Case> cases = {
        {"bestScoreStandard", "2147483648", [](const GameStats& s) { EXPECT_EQ(s.bestScoreStandard, kMax); }},
        {"bestScoreStandard", "9223372036854775808", [](const GameStats& s) { EXPECT_EQ(s.bestScoreStandard, kMax); }},
        {"bestScoreStandard", "18446744073709551615", [](const GameStats& s) { EXPECT_EQ(s.bestScoreStandard, kMax); }},
        {"bestScoreTimed", "1e39", [](const GameStats& s) { EXPECT_EQ(s.bestScoreTimed, kMax); }},
        {"bestScoreTimed", "4000.75", [](const GameStats& s) { EXPECT_EQ(s.bestScoreTimed, 4000); }},
        {"bestScoreTimed", "-2147483648", [](const GameStats& s) { EXPECT_EQ(s.bestScoreTimed, 0); }},
        {"currentScore", "-9223372036854775809", [](const GameStats& s) { EXPECT_EQ(s.currentScore, 0); }},
        {"squaresInComboCount", "4294967296", [](const GameStats& s) { EXPECT_EQ(s.squaresInComboCount, kMax); }},
        {"timedModeCounter", "1e39", [](const GameStats& s) { EXPECT_EQ(s.timedModeCounter, GameStats::TimedModeCounterLimit); }},
        {"timedModeCounter", "-1e300", [](const GameStats& s) { EXPECT_EQ(s.timedModeCounter, -GameStats::TimedModeCounterLimit); }},
        {"powerUps", "[-1099511627776, 1099511627776, 3, 0]",
         [](const GameStats& s) { EXPECT_EQ(s.powerUps, (std::array<int, 4>{-kMax - 1, kMax, 3, 0})); }},
        {"activeTheme", "4294967298", [](const GameStats& s) { EXPECT_EQ(s.activeTheme, Grainfall::Themes::Theme::LightWood); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " = " + c.text);
        Clean();
        Settings::SetString(GameStats::PREFS_GAME_STATS, std::string("{\"") + c.member + "\": " + c.text + "}");
        LogCapture cap;
        GameStats& s = GameStats::Instance();
        c.check(s);
        EXPECT_GE(cap.CountLevel(LogLevel::Warning), 1);
        // What is written now reads back as it is, so the next launch sees the same record.
        GameStats::Save();
        const std::string saved = Settings::GetString(GameStats::PREFS_GAME_STATS);
        GameStats again;
        // Starts as true so that the call itself has to report that nothing needed repair.
        bool repaired = true;
        ASSERT_TRUE(GameStats::FromJson(saved, again, nullptr, &repaired)) << saved;
        EXPECT_FALSE(repaired) << saved;
        EXPECT_TRUE(again == s) << saved;
    }
}

// Records of every legal shape, edges included, as the game could hold them.
GameStats RandomRecord(std::mt19937& rng) {
    // One draw in three comes from the listed edge values, which a uniform draw over a wide range
    // would almost never hit.
    auto pick = [&](std::initializer_list<int> edges, int lo, int hi) {
        if (rng() % 3 == 0) return *(edges.begin() + rng() % edges.size());
        return std::uniform_int_distribution<int>(lo, hi)(rng);
    };
    constexpr int kMax = std::numeric_limits<int>::max();
    GameStats s;
    for (int& stock : s.powerUps) stock = pick({-1, 0, kMax}, -1, 500);
    s.bestScoreStandard = pick({0, kMax}, 0, kMax);
    s.bestScoreTimed = pick({0, kMax}, 0, kMax);
    s.gameMode = static_cast<GameMode>(rng() % GameModeCount);
    s.gameState = static_cast<GameState>(rng() % GameStateCount);
    s.currentScore = pick({0, kMax}, 0, kMax);
    // -0.0 compares equal to 0.0 yet has its own text, and 1e-45f is the smallest positive float;
    // both are hard on a round trip. The limits sit exactly where clamping begins.
    const float edges[] = {0.0f, -0.0f, 1e-45f, 0.1f, -GameStats::TimedModeCounterLimit, GameStats::TimedModeCounterLimit};
    s.timedModeCounter = rng() % 3 == 0 ? edges[rng() % std::size(edges)]
                                        : std::uniform_real_distribution<float>(-2000.0f, 2000.0f)(rng);
    s.isFirstPlay = rng() % 2;
    s.darkThemeOn = rng() % 2;
    s.sfxOn = rng() % 2;
    s.hapticsOn = rng() % 2;
    s.notificationsOn = rng() % 2;
    s.activeTheme = static_cast<Grainfall::Themes::Theme>(rng() % Grainfall::Themes::ThemeCount);
    s.squaresInComboCount = pick({0, kMax}, 0, 1000);
    if (rng() % 4 != 0) {
        std::vector<bool> occupied(81);
        for (size_t i = 0; i < occupied.size(); ++i) occupied[i] = rng() % 2;
        std::vector<std::optional<PieceScheme>> tray(3);
        std::vector<bool> locks(3);
        for (size_t i = 0; i < 3; ++i) {
            // Slot 0 is never locked and, by the next line, never empty, so each frame keeps a
            // playable piece. Without one the reader would drop the frame.
            locks[i] = i != 0 && rng() % 2;
            if (i != 0 && rng() % 4 == 0) continue;
            std::vector<Vector2Int> cells;
            // The empty test takes the first offset, (-2, -2), every time, so no shape lacks
            // cells, and walking the square once rules out repeats. The later shuffle varies the
            // order, which the text must preserve.
            for (int x = -2; x <= 2; ++x)
                for (int y = -2; y <= 2; ++y)
                    if (cells.empty() || rng() % 5 == 0) cells.emplace_back(x, y);
            std::shuffle(cells.begin(), cells.end(), rng);
            tray[i] = PieceScheme(cells, std::uniform_real_distribution<float>(0, 100)(rng));
        }
        GameStateFrame frame;
        frame.OccupiedCells(GameStateFrame::GridElementsBool(occupied, 9));
        frame.PreviewPieces(tray);
        frame.PreviewPiecesLockState(locks);
        frame.Score(pick({0, kMax}, 0, kMax));
        // A third of the frames leave the chain unset, which covers the text without that member.
        if (rng() % 3 != 0) frame.Chain(pick({0, kMax}, 0, 100));
        s.currentStateFrame = frame;
    } else if (s.gameState == GameState::Active) {
        // An active match needs a stored frame. Left active, such a record would be changed on
        // reading and the round trip below would fail.
        s.gameState = GameState::Paused;
    }
    return s;
}

TEST_F(GameStatsTest, EveryRecordTheGameWritesReadsBackToTheSameValues) {
    // The fixed seed makes every run produce the same records, so a failure can be reproduced.
    std::mt19937 rng(20261225);
    LogCapture quiet;
    for (int n = 0; n < 3000; ++n) {
        const GameStats record = RandomRecord(rng);
        const std::string text = record.ToJson();
        GameStats back;
        bool repaired = true;
        ASSERT_TRUE(GameStats::FromJson(text, back, nullptr, &repaired)) << text;
        ASSERT_FALSE(repaired) << text;
        ASSERT_TRUE(back == record) << text;
        // The text is compared as well as the values, since values that compare equal can still be
        // written differently.
        ASSERT_EQ(back.ToJson(), text);

        // Whatever a damaged copy of it reads as is again a record written and read back alike.
        std::string damaged = text;
        // Overwrites one to four characters with others that JSON itself uses, 22 of them, keeping
        // the length. That way the damage often still parses and reaches the member checks.
        for (int k = 1 + rng() % 4; k > 0; --k) damaged[rng() % damaged.size()] = "0123456789-e.,:[]{}\"tn"[rng() % 22];
        GameStats read;
        // Text rejected outright leaves no record to write, so the round ends here.
        if (!GameStats::FromJson(damaged, read)) continue;
        const std::string rewritten = read.ToJson();
        GameStats again;
        ASSERT_TRUE(GameStats::FromJson(rewritten, again, nullptr, &repaired)) << damaged;
        // Repair must settle in one pass: what was read from damaged text and written again needs
        // no second correction.
        ASSERT_FALSE(repaired) << damaged;
        ASSERT_TRUE(again == read) << damaged;
        ASSERT_EQ(again.ToJson(), rewritten) << damaged;
    }
}

TEST_F(GameStatsTest, AnEarlierBackupIsNotOverwritten) {
    // With the first backup key taken, the newer text goes under the same key with -2 added, so
    // neither copy is lost.
    Settings::SetString(GameStats::PREFS_GAME_STATS_UNREADABLE, "first broken");
    Settings::SetString(GameStats::PREFS_GAME_STATS, "second broken");
    GameStats::Instance();
    EXPECT_EQ(Settings::GetString(GameStats::PREFS_GAME_STATS_UNREADABLE), "first broken");
    EXPECT_EQ(Settings::GetString(std::string(GameStats::PREFS_GAME_STATS_UNREADABLE) + "-2"), "second broken");
}

TEST_F(GameStatsTest, StoredGameThatCannotBeRebuiltIsDroppedAndPaused) {
    struct Case {
        const char* what;
        std::function<void(ordered_json&)> spoil;
    };
    // Each entry spoils one thing in a valid frame. The second cell set to (0, 0) repeats the
    // first one. 2147483647 still fits an int, but adding any positive board coordinate to it
    // would overflow. Bad scores and chains also drop the frame here, where the record's own
    // numbers would be clamped.
    const std::vector<Case> cases = {
        {"board width 7", [](ordered_json& f) { f["occupiedCells"]["width"] = 7; }},
        {"occupancy of 80 slots", [](ordered_json& f) { f["occupiedCells"]["occupiedPositions"].erase(0); }},
        {"two tray shapes", [](ordered_json& f) { f["previewPieces"].erase(2); }},
        {"four lock flags", [](ordered_json& f) { f["previewPiecesLockState"].push_back(false); }},
        {"shape without cells", [](ordered_json& f) { f["previewPieces"][0]["cells"] = ordered_json::array(); }},
        {"occupancy not booleans", [](ordered_json& f) { f["occupiedCells"]["occupiedPositions"][3] = 1; }},
        {"frame not an object", [](ordered_json& f) { f = "board"; }},
        {"a cell listed twice", [](ordered_json& f) { f["previewPieces"][0]["cells"][1] = {{"x", 0}, {"y", 0}}; }},
        {"offset past int", [](ordered_json& f) { f["previewPieces"][2]["cells"][0]["x"] = 2147483648LL; }},
        {"offset near int's end", [](ordered_json& f) { f["previewPieces"][2]["cells"][0]["y"] = 2147483647; }},
        {"shape of 5000 cells",
         [](ordered_json& f) {
             ordered_json cells = ordered_json::array();
             // i % 9 and i / 9 make 5000 different cells, so this shape cannot be refused for a
             // repeated cell.
             for (int i = 0; i < 5000; ++i) cells.push_back({{"x", i % 9}, {"y", i / 9}});
             f["previewPieces"][0]["cells"] = cells;
         }},
        {"offset far beyond the board",
         [](ordered_json& f) { f["previewPieces"][0]["cells"] = {{{"x", 0}, {"y", 0}}, {{"x", 0}, {"y", -1000000}}}; }},
        {"three empty slots", [](ordered_json& f) { f["previewPieces"] = {nullptr, nullptr, nullptr}; }},
        {"every piece locked", [](ordered_json& f) { f["previewPiecesLockState"] = {true, true, true}; }},
        {"negative score", [](ordered_json& f) { f["score"] = -5; }},
        {"score past int", [](ordered_json& f) { f["score"] = 4294967296LL; }},
        {"chain past int", [](ordered_json& f) { f["chain"] = 2147483648LL; }},
        {"negative chain", [](ordered_json& f) { f["chain"] = -1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clean();
        GameStats s;
        // Starts as active, so the Paused expected below can only come from dropping the frame.
        s.gameState = GameState::Active;
        s.bestScoreStandard = 300;
        s.currentStateFrame = ValidFrame();
        // The damage is done in the parsed JSON of a valid record, so nothing but the named fault
        // can cause the drop.
        ordered_json j = ordered_json::parse(s.ToJson());
        c.spoil(j["currentStateFrame"]);
        Settings::SetString(GameStats::PREFS_GAME_STATS, j.dump());

        LogCapture cap;
        const GameStats& read = GameStats::Instance();
        EXPECT_FALSE(read.currentStateFrame.has_value());
        EXPECT_EQ(read.gameState, GameState::Paused);
        EXPECT_EQ(read.bestScoreStandard, 300) << "the rest of the record survives";
        int dropped = 0;
        for (const auto& e : cap.Entries())
            dropped += e.level == LogLevel::Warning && e.message.starts_with("GameStats: stored game dropped: ");
        // Exactly one warning carries this prefix, however many faults follow from the damage;
        // other warnings are not counted.
        EXPECT_EQ(dropped, 1);
        EXPECT_EQ(cap.CountLevel(LogLevel::Error), 0);
    }
}

TEST_F(GameStatsTest, ActiveStateWithoutStoredGameIsPaused) {
    // 0 is the stored number for Active. With no frame there is nothing to resume, so the state
    // falls back to Paused with one warning.
    Settings::SetString(GameStats::PREFS_GAME_STATS, R"({"gameState": 0, "currentStateFrame": null})");
    LogCapture cap;
    EXPECT_EQ(GameStats::Instance().gameState, GameState::Paused);
    EXPECT_EQ(cap.CountLevel(LogLevel::Warning), 1);
}

TEST_F(GameStatsTest, StoredGameOfAnEndedMatchIsKeptWhilePaused) {
    GameStats s;
    // The state stays Paused, as in any new record. A frame is dropped only when it cannot be
    // rebuilt, not because the match is no longer running.
    s.currentStateFrame = ValidFrame();
    Settings::SetString(GameStats::PREFS_GAME_STATS, s.ToJson());
    const GameStats& read = GameStats::Instance();
    EXPECT_EQ(read.gameState, GameState::Paused);
    ASSERT_TRUE(read.currentStateFrame.has_value());
    EXPECT_EQ(read.currentStateFrame->Score(), 420);
}

TEST_F(GameStatsTest, UnknownEnumerationValuesTakeTheirDefaults) {
    // 5 and -1 are whole numbers but name no mode and no theme. They take the defaults and are not
    // moved to the nearest valid value, and the score after them is still read.
    Settings::SetString(GameStats::PREFS_GAME_STATS, R"({"gameMode": 5, "activeTheme": -1, "bestScoreTimed": 9})");
    LogCapture cap;
    const GameStats& s = GameStats::Instance();
    EXPECT_EQ(s.gameMode, GameMode::Standard);
    EXPECT_EQ(s.activeTheme, Grainfall::Themes::Theme::LightWood);
    EXPECT_EQ(s.bestScoreTimed, 9);
    EXPECT_EQ(cap.CountLevel(LogLevel::Warning), 2) << "the mode and the text kept aside";
    EXPECT_EQ(cap.CountLevel(LogLevel::Error), 1) << "a theme the game lacks is an error";
}

TEST_F(GameStatsTest, SwitchingNotificationsOffCancelsEveryPendingOne) {
    auto& list = engine::sdk::Notifications::Embedded();
    // The fixture has withdrawn any provided service, so the toggle below acts on this embedded
    // list.
    list.Schedule(3600, "t", "b", 67492);
    GameStats s;
    s.ToggleNotification(true);
    EXPECT_TRUE(s.notificationsOn);
    EXPECT_EQ(list.Pending().size(), 1u) << "switching on schedules and cancels nothing";
    s.ToggleNotification(false);
    EXPECT_FALSE(s.notificationsOn);
    EXPECT_TRUE(list.Pending().empty());
    // The caller has to call Save for the new setting to last beyond this run.
    EXPECT_FALSE(Settings::HasKey(GameStats::PREFS_GAME_STATS)) << "the toggle does not save";
}

// These tests create and destroy game objects, so they use the engine fixture; they do not touch
// the stored record.
class GameStateFrameTest : public EngineTest {};

TEST_F(GameStateFrameTest, OccupancyCountsOnlyBlocksThatStillExist) {
    engine::GameObject* kept = engine::GameObject::Create("kept");
    engine::GameObject* removed = engine::GameObject::Create("removed");
    GridElements<engine::Ref<engine::GameObject>> board(engine::Vector2Int(3, 2));
    board(0, 0) = kept;
    board(2, 1) = removed;
    board(1, 1) = kept;
    // The board keeps its reference to the destroyed object, and the frame must see that slot as
    // empty.
    engine::DestroyImmediate(removed);

    const GameStateFrame frame(board, {std::nullopt, std::nullopt}, {false, false}, 12);
    EXPECT_EQ(frame.OccupiedCells().width, 3);
    // On a board 3 wide, (1, 1) is slot 4 and (2, 1) is slot 5. The kept object stands in two
    // slots and counts in both; the destroyed one leaves slot 5 false.
    EXPECT_EQ(frame.OccupiedCells().occupiedPositions, (std::vector<bool>{true, false, false, false, true, false}));
    EXPECT_EQ(frame.Score(), 12);
}

TEST_F(GameStateFrameTest, TrayArraysOfDifferentLengthsAreLoggedAndKept) {
    const GridElements<bool> board(engine::Vector2Int(9, 9));
    LogCapture cap;
    // One shape against three lock flags: the constructor only logs the mismatch and keeps both
    // arrays as given. Reading from the store is stricter and drops a frame whose tray does not
    // have three of each.
    const GameStateFrame frame(board, {PieceScheme({{0, 0}})}, {true, false, true}, 0);
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "Sizes does not match"));
    EXPECT_EQ(frame.PreviewPieces().size(), 1u);
    EXPECT_EQ(frame.PreviewPiecesLockState().size(), 3u);
}

} // namespace
