// Gifts of tapped reminders on the reward confirmation of the game scene.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/storage/Settings.h"
#include "game/content/ContentFiles.h"
#include "game/core/GameManager.h"
#include "game/core/GameStats.h"
#include "game/notifications/NotificationsRewardsManager.h"
#include "game/powerups/PurchaseConfirmationScreen.h"
#include "game/scenes/GameScene.h"
#include "support/GameFixture.h"

using namespace engine;

namespace {

class NotificationRewardsTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        NotificationsRewardsManager::powerUpRewards().clear();
        std::string error;
        ASSERT_TRUE(Grainfall::LoadGameContent(error)) << error;
    }
    void TearDown() override {
        NotificationsRewardsManager::powerUpRewards().clear();
        GameTest::TearDown();
    }
    void LoadGame() {
        nlohmann::json stats;
        stats["powerUps"] = std::array<int, 4>{1, 1, 1, 1};
        stats["isFirstPlay"] = false;
        Settings::SetString(GameStats::PREFS_GAME_STATS, stats.dump());
        GameStats::ResetInstance();
        SceneManager::AddToBuild("Game", Grainfall::BuildGameScene);
        SceneManager::LoadSceneNow(0);
        Frames(1);
        ASSERT_NE(GameManager::instance, nullptr);
    }
    static PowerUpPurchaseConfirmationScreen* Screen() { return PowerUpPurchaseConfirmationScreen::Instance; }
    static std::string Product() { return Screen()->productName->text; }
    static std::array<int, 4> Stock() { return GameStats::Instance().powerUps; }
    // Closes the open gift screen with its back button and lets the pause between gifts pass.
    void Close() {
        Screen()->OnBackButton();
        Frames(4);
    }
};

TEST_F(NotificationRewardsTest, GiftsShowOneByOneAndLateOnesJoinTheRunningShowing) {
    // A tap before the game scene exists: nothing is shown or granted until it does.
    NotificationsRewardsManager::AddPowerUpReward(PowerUp::Rotate, 1);
    LoadGame();
    Frames(1);
    ASSERT_TRUE(Screen()->Shown());
    EXPECT_EQ(Product(), "Rotate 1");
    Close();
    EXPECT_EQ(GameStats::Instance().gameState, GameState::Paused) << "the menus' state";
    EXPECT_EQ(Stock(), (std::array<int, 4>{2, 1, 1, 1}));

    // Two taps during a game: one showing for both, the game paused meanwhile.
    GameManager::instance->StartGame();
    Frames(1);
    const GameState playing = GameStats::Instance().gameState;
    ASSERT_EQ(playing, GameState::Active);
    NotificationsRewardsManager::AddPowerUpReward(PowerUp::Undo, 2);
    NotificationsRewardsManager::AddPowerUpReward(PowerUp::Swap, 3);
    Frames(1);
    ASSERT_TRUE(Screen()->Shown());
    EXPECT_EQ(Product(), "Undo 2");
    EXPECT_EQ(Screen()->title->text, "You received a gift!");
    EXPECT_EQ(Stock(), (std::array<int, 4>{2, 1, 1, 3})) << "granted as its screen opens";
    EXPECT_EQ(GameStats::Instance().gameState, GameState::Paused);
    nlohmann::json saved = nlohmann::json::parse(Settings::GetString(GameStats::PREFS_GAME_STATS));
    EXPECT_EQ(saved["gameState"], 0) << "the record saved with the stock still says a game is on";

    // A gift arriving now (another tap) waits behind the open ones; it starts no second showing.
    NotificationsRewardsManager::AddPowerUpReward(PowerUp::Destroy, 1);
    Frames(10);
    EXPECT_EQ(Product(), "Undo 2") << "a screen stays until it is closed";
    Close();
    EXPECT_EQ(Product(), "Swap 3");
    NotificationsRewardsManager::AddPowerUpReward(PowerUp::Rotate, 4);
    Close();
    EXPECT_EQ(Product(), "Destroy 1");
    Close();
    EXPECT_EQ(Product(), "Rotate 4");
    EXPECT_EQ(Stock(), (std::array<int, 4>{6, 2, 4, 3}));
    EXPECT_EQ(GameStats::Instance().gameState, GameState::Paused);
    Close();
    Frames(5);
    EXPECT_EQ(Stock(), (std::array<int, 4>{6, 2, 4, 3})) << "each gift granted once";
    EXPECT_TRUE(NotificationsRewardsManager::powerUpRewards().empty());
    EXPECT_EQ(GameStats::Instance().gameState, playing) << "back to the state before the gifts";
    EXPECT_FALSE(NotificationsRewardsManager::instance->Showing());

    // The next gift starts a new showing.
    NotificationsRewardsManager::AddPowerUpReward(PowerUp::Undo, 1);
    Frames(2);
    EXPECT_EQ(Product(), "Undo 1");
    EXPECT_EQ(Stock()[3], 4);
}

} // namespace
