#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/sdk/NotificationService.h"
#include "engine/storage/Settings.h"
#include "game/core/GameStats.h"
#include "support/EngineFixture.h"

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
    occupied[0] = occupied[10] = occupied[80] = true;
    frame.OccupiedCells(GameStateFrame::GridElementsBool(occupied, 9));
    frame.PreviewPieces({PieceScheme({{0, 0}, {-1, 2}}, 3.5f), std::nullopt, PieceScheme({{0, 0}})});
    frame.PreviewPiecesLockState({true, false, true});
    frame.Score(420);
    return frame;
}

std::vector<std::string> Keys(const ordered_json& j) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : j.items()) keys.push_back(key);
    return keys;
}

TEST_F(GameStatsTest, NewRecordHasTheDefaults) {
    const GameStats s;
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
        EXPECT_EQ(s.IsOnboardingComplete(), i == PowerUpCount - 1) << "after introducing " << i;
    }
    s.powerUps[2] = -1;
    EXPECT_FALSE(s.IsOnboardingComplete());
}

TEST_F(GameStatsTest, StoredTextReadsBackUnchangedWithMembersInOrder) {
    GameStats s;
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
    EXPECT_EQ(back.currentStateFrame->PreviewPieces()[0]->probability, 3.5f);

    const ordered_json j = ordered_json::parse(text);
    EXPECT_EQ(Keys(j), (std::vector<std::string>{"powerUps", "bestScoreStandard", "bestScoreTimed", "gameMode",
                                                 "gameState", "currentScore", "timedModeCounter", "isFirstPlay",
                                                 "darkThemeOn", "sfxOn", "hapticsOn", "notificationsOn", "activeTheme",
                                                 "currentStateFrame", "squaresInComboCount"}));
    EXPECT_EQ(Keys(j["currentStateFrame"]),
              (std::vector<std::string>{"occupiedCells", "previewPieces", "previewPiecesLockState", "score"}));
    EXPECT_EQ(Keys(j["currentStateFrame"]["occupiedCells"]), (std::vector<std::string>{"occupiedPositions", "width"}));
    EXPECT_EQ(j["gameMode"], 1);
    EXPECT_EQ(j["activeTheme"], 8);
    EXPECT_EQ(j["timedModeCounter"].dump(), "12.3");
    EXPECT_EQ(j["currentStateFrame"]["previewPieces"][0]["cells"][1], (ordered_json{{"x", -1}, {"y", 2}}));
}

TEST_F(GameStatsTest, InstanceIsReadOnceFromTheStoreAndSaveRewritesIt) {
    GameStats stored;
    stored.bestScoreStandard = 77;
    Settings::SetString(GameStats::PREFS_GAME_STATS, stored.ToJson());

    GameStats& s = GameStats::Instance();
    EXPECT_EQ(s.bestScoreStandard, 77);
    Settings::SetString(GameStats::PREFS_GAME_STATS, "{}");
    EXPECT_EQ(&GameStats::Instance(), &s);
    EXPECT_EQ(GameStats::Instance().bestScoreStandard, 77) << "the record is never re-read during a run";

    s.bestScoreTimed = 5;
    GameStats::Save();
    GameStats reread;
    ASSERT_TRUE(GameStats::FromJson(Settings::GetString(GameStats::PREFS_GAME_STATS), reread));
    EXPECT_EQ(reread.bestScoreStandard, 77);
    EXPECT_EQ(reread.bestScoreTimed, 5);
}

TEST_F(GameStatsTest, FirstAccessWithoutStoredTextWritesNothing) {
    EXPECT_EQ(GameStats::Instance().powerUps[0], -1);
    EXPECT_FALSE(Settings::HasKey(GameStats::PREFS_GAME_STATS));
}

TEST_F(GameStatsTest, SaveWithoutRecordLogsAndStoresNothing) {
    LogCapture cap;
    GameStats::Save();
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "GameStats not initiated"));
    EXPECT_FALSE(Settings::HasKey(GameStats::PREFS_GAME_STATS));
    EXPECT_FALSE(GameStats::HasInstance());
}

TEST_F(GameStatsTest, MissingMembersTakeTheirDefaults) {
    Settings::SetString(GameStats::PREFS_GAME_STATS, R"({"bestScoreTimed": 50, "sfxOn": false})");
    const GameStats& s = GameStats::Instance();
    EXPECT_EQ(s.bestScoreTimed, 50);
    EXPECT_FALSE(s.sfxOn);
    EXPECT_EQ(s.powerUps[3], -1);
    EXPECT_TRUE(s.hapticsOn);
    EXPECT_EQ(s.gameState, GameState::Paused);
}

TEST_F(GameStatsTest, UnreadableTextIsKeptAsBackupAndARecordStartsFresh) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not JSON", R"({"bestScoreStandard": 10)"},
        {"not an object", "[1, 2, 3]"},
        {"bool member holds a number", R"({"bestScoreStandard": 10, "sfxOn": 3})"},
        {"int member holds text", R"({"currentScore": "12"})"},
        {"stock of the wrong length", R"({"powerUps": [1, 2, 3]})"},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        Clean();
        Settings::SetString(GameStats::PREFS_GAME_STATS, text);
        LogCapture cap;
        const GameStats& s = GameStats::Instance();
        EXPECT_EQ(cap.CountLevel(LogLevel::Error), 1);
        EXPECT_EQ(s.bestScoreStandard, 0);
        EXPECT_EQ(s.currentScore, 0);
        EXPECT_EQ(Settings::GetString(GameStats::PREFS_GAME_STATS_UNREADABLE), text);
    }
}

TEST_F(GameStatsTest, AnEarlierBackupIsNotOverwritten) {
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
    const std::vector<Case> cases = {
        {"board width 7", [](ordered_json& f) { f["occupiedCells"]["width"] = 7; }},
        {"occupancy of 80 slots", [](ordered_json& f) { f["occupiedCells"]["occupiedPositions"].erase(0); }},
        {"two tray shapes", [](ordered_json& f) { f["previewPieces"].erase(2); }},
        {"four lock flags", [](ordered_json& f) { f["previewPiecesLockState"].push_back(false); }},
        {"shape without cells", [](ordered_json& f) { f["previewPieces"][0]["cells"] = ordered_json::array(); }},
        {"occupancy not booleans", [](ordered_json& f) { f["occupiedCells"]["occupiedPositions"][3] = 1; }},
        {"frame not an object", [](ordered_json& f) { f = "board"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clean();
        GameStats s;
        s.gameState = GameState::Active;
        s.bestScoreStandard = 300;
        s.currentStateFrame = ValidFrame();
        ordered_json j = ordered_json::parse(s.ToJson());
        c.spoil(j["currentStateFrame"]);
        Settings::SetString(GameStats::PREFS_GAME_STATS, j.dump());

        LogCapture cap;
        const GameStats& read = GameStats::Instance();
        EXPECT_FALSE(read.currentStateFrame.has_value());
        EXPECT_EQ(read.gameState, GameState::Paused);
        EXPECT_EQ(read.bestScoreStandard, 300) << "the rest of the record survives";
        EXPECT_EQ(cap.CountLevel(LogLevel::Warning), 1);
        EXPECT_EQ(cap.CountLevel(LogLevel::Error), 0);
    }
}

TEST_F(GameStatsTest, ActiveStateWithoutStoredGameIsPaused) {
    Settings::SetString(GameStats::PREFS_GAME_STATS, R"({"gameState": 0, "currentStateFrame": null})");
    LogCapture cap;
    EXPECT_EQ(GameStats::Instance().gameState, GameState::Paused);
    EXPECT_EQ(cap.CountLevel(LogLevel::Warning), 1);
}

TEST_F(GameStatsTest, StoredGameOfAnEndedMatchIsKeptWhilePaused) {
    GameStats s;
    s.currentStateFrame = ValidFrame();
    Settings::SetString(GameStats::PREFS_GAME_STATS, s.ToJson());
    const GameStats& read = GameStats::Instance();
    EXPECT_EQ(read.gameState, GameState::Paused);
    ASSERT_TRUE(read.currentStateFrame.has_value());
    EXPECT_EQ(read.currentStateFrame->Score(), 420);
}

TEST_F(GameStatsTest, UnknownEnumerationValuesTakeTheirDefaults) {
    Settings::SetString(GameStats::PREFS_GAME_STATS, R"({"gameMode": 5, "activeTheme": -1, "bestScoreTimed": 9})");
    LogCapture cap;
    const GameStats& s = GameStats::Instance();
    EXPECT_EQ(s.gameMode, GameMode::Standard);
    EXPECT_EQ(s.activeTheme, Grainfall::Themes::Theme::LightWood);
    EXPECT_EQ(s.bestScoreTimed, 9);
    EXPECT_EQ(cap.CountLevel(LogLevel::Warning), 1);
    EXPECT_EQ(cap.CountLevel(LogLevel::Error), 1) << "a theme the game lacks is an error";
}

TEST_F(GameStatsTest, SwitchingNotificationsOffCancelsEveryPendingOne) {
    auto& list = engine::sdk::Notifications::Embedded();
    list.Schedule(3600, "t", "b", 67492);
    GameStats s;
    s.ToggleNotification(true);
    EXPECT_TRUE(s.notificationsOn);
    EXPECT_EQ(list.Pending().size(), 1u) << "switching on schedules and cancels nothing";
    s.ToggleNotification(false);
    EXPECT_FALSE(s.notificationsOn);
    EXPECT_TRUE(list.Pending().empty());
    EXPECT_FALSE(Settings::HasKey(GameStats::PREFS_GAME_STATS)) << "the toggle does not save";
}

class GameStateFrameTest : public EngineTest {};

TEST_F(GameStateFrameTest, OccupancyCountsOnlyBlocksThatStillExist) {
    engine::GameObject* kept = engine::GameObject::Create("kept");
    engine::GameObject* removed = engine::GameObject::Create("removed");
    GridElements<engine::Ref<engine::GameObject>> board(engine::Vector2Int(3, 2));
    board(0, 0) = kept;
    board(2, 1) = removed;
    board(1, 1) = kept;
    engine::DestroyImmediate(removed);

    const GameStateFrame frame(board, {std::nullopt, std::nullopt}, {false, false}, 12);
    EXPECT_EQ(frame.OccupiedCells().width, 3);
    EXPECT_EQ(frame.OccupiedCells().occupiedPositions, (std::vector<bool>{true, false, false, false, true, false}));
    EXPECT_EQ(frame.Score(), 12);
}

TEST_F(GameStateFrameTest, TrayArraysOfDifferentLengthsAreLoggedAndKept) {
    const GridElements<bool> board(engine::Vector2Int(9, 9));
    LogCapture cap;
    const GameStateFrame frame(board, {PieceScheme({{0, 0}})}, {true, false, true}, 0);
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "Sizes does not match"));
    EXPECT_EQ(frame.PreviewPieces().size(), 1u);
    EXPECT_EQ(frame.PreviewPiecesLockState().size(), 3u);
}

} // namespace
