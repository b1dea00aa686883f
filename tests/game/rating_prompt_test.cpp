// The rate-us prompt over the score screen of the real game scene: its schedule by finished games,
// its two buttons, the store address it opens and its fade.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/NullAudioBackend.h"
#include "engine/core/ObservableState.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/platform/Screen.h"
#include "engine/sdk/AdNetwork.h"
#include "engine/sdk/AnalyticsService.h"
#include "engine/storage/Settings.h"
#include "game/core/GameManager.h"
#include "game/rating/RatingScreen.h"
#include "game/scenes/GameScene.h"
#include "support/GameFixture.h"

using namespace engine;
using Lumora::UI::RatingScreen;

namespace {

// Plays real games in the loaded scene and reads the prompt from the observable state, so the
// tests see what a player would see and tap where the button is drawn.
class RatingPromptTest : public ReturningPlayerSceneTest {
protected:
    void SetUp() override {
        ReturningPlayerSceneTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(LoadGameScene());
    }
    // Takes a new snapshot on each call. A value kept across frames describes the earlier moment.
    static nlohmann::json Rating() { return ObservableState::Snapshot()["endscreen"]["rating"]; }

    // The name is completed to a key, so "exit" looks up "exitButtonPixel". A failed ASSERT leaves
    // just this helper, and the calling test carries on.
    void Tap(const char* button) {
        const nlohmann::json pixel = Rating()[std::string(button) + "ButtonPixel"];
        ASSERT_TRUE(pixel.is_array()) << button << " is not on screen";
        TapPixel(pixel);
    }
    // One finished game (ended before any placement, so straight to the score); true when the
    // prompt came up over the score, which is then closed with its exit button.
    bool PlayOne(const char* close = "exit") {
        GameManager::instance->SetGameMode(0);
        GameManager::instance->StartGame();
        Frames(2);
        GameManager::instance->OnEndGame();
        Frames(6);
        // Read before the tap, because closing the prompt hides it at once and the result would
        // then be false. A null `close` leaves it open.
        const bool shown = Rating()["visible"];
        if (shown && close) Tap(close);
        Frames(6);
        return shown;
    }
    // Game numbers count from 1 within this call, not from the first game ever finished.
    std::vector<int> PromptGames(int games) {
        std::vector<int> out;
        for (int g = 1; g <= games; ++g)
            if (PlayOne()) out.push_back(g);
        return out;
    }

};

// First at game 2, then 7, 12, 17 and 22. Game 27 would be next and lies within the 30 played, so
// its absence shows the limit of five.
TEST_F(RatingPromptTest, DefaultsBringItAfterTheSecondGameAndEveryFifthAfterFiveTimes) {
    EXPECT_EQ(PromptGames(30), (std::vector<int>{2, 7, 12, 17, 22}));
    EXPECT_EQ(RatingScreen::NumberOfTimesShown(), 5);
    EXPECT_FALSE(RatingScreen::ShowRatingScreen());
}

TEST_F(RatingPromptTest, RemoteValuesAndAFrequencyBelowOne) {
    // First game 3, then every 4 games, at most 2 times. Games 11 and 15 would fit the rhythm but
    // come after the limit.
    RatingScreen::UpdateValues(3, 4, 2);
    EXPECT_EQ(PromptGames(15), (std::vector<int>{3, 7}));

    // The finished games and the times shown are kept in Settings, so wiping them starts the
    // schedule over within the same test.
    Settings::DeleteAll();
    RatingScreen::UpdateValues(1, 0, 5);
    EXPECT_EQ(PromptGames(8), (std::vector<int>{1})) << "no later appearances, and no division by zero";
    // Game 5 is 3 past the first showing, and 3 % -3 is 0, so a bare remainder test would accept
    // it. A frequency below one has to be ruled out before the remainder is taken; the first
    // showing itself still counts.
    EXPECT_FALSE(RatingScreen::IsShowingGame(5, 2, -3));
    EXPECT_TRUE(RatingScreen::IsShowingGame(2, 2, -3));
}

TEST_F(RatingPromptTest, RateUsOpensTheStorePageSendsTheEventAndNeverComesBack) {
    LogCapture cap;
    PlayOne();
    ASSERT_TRUE(PlayOne("rate"));
    EXPECT_TRUE(cap.Contains(LogLevel::Info, std::string("OpenURL: ") + RatingScreen::DEFAULT_STORE_URL));
    EXPECT_TRUE(cap.Contains(LogLevel::Info, "LOGGED : session_time"));
    // Counts the records that match on channel, name and empty parameters together, so the same
    // event name with parameters or on another channel does not add to the one expected.
    int taps = 0;
    for (const auto& e : sdk::Analytics::Embedded().Recorded())
        taps += e.channel == "cloud" && e.name == "session_time" && e.parameters.empty();
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(RatingScreen::ShowRatingScreen());
    // These are games 3 to 14 overall. Games 7 and 12 would be due by the default schedule, so an
    // empty list means that rating ended it.
    EXPECT_TRUE(PromptGames(12).empty());
}

TEST_F(RatingPromptTest, OnlyAWebAddressIsOpened) {
    const struct {
        const char* url;
        bool opened;
    } cases[] = {{"https://example.org/grainfall", true}, {"http://example.org/g", true},
                 {"file:///etc/passwd", false}, {"market://details?id=x", false}, {"javascript:alert(1)", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The wipe removes the game count and the mark left by rating in the previous case, so the
        // second game brings the prompt again. It has to come before the address is stored, or it
        // would remove that too.
        Settings::DeleteAll();
        Settings::SetString(RatingScreen::PREFS_STORE_URL, c.url);
        LogCapture cap;
        PlayOne();
        ASSERT_TRUE(PlayOne("rate"));
        // Exactly one of the two log lines is expected per case: the opening for a web address,
        // the warning for anything else.
        EXPECT_EQ(cap.Contains(LogLevel::Info, std::string("OpenURL: ") + c.url), c.opened);
        EXPECT_EQ(cap.Contains(LogLevel::Warning,
                               std::string("Rating: the store address is not an http or https address: ") + c.url),
                  !c.opened);
    }
}

TEST_F(RatingPromptTest, ItFadesInTakingTouchesAtOnceAndFadesOut) {
    // The first game brings no prompt but makes it due after the second, which is played by hand
    // below so the test can stop in the middle of the fade.
    PlayOne();
    GameManager::instance->StartGame();
    Frames(2);
    GameManager::instance->OnEndGame();
    Frames(1);
    ASSERT_TRUE(Rating()["visible"]);
    RatingScreen* prompt = RatingScreen::Instance;
    ASSERT_TRUE(prompt && prompt->group);
    EXPECT_TRUE(prompt->group->interactable);
    EXPECT_TRUE(prompt->group->blocksRaycasts);
    // One frame after the end the fade has begun but not finished, while the group already takes
    // touches. Waiting longer here would reach full alpha and miss that state.
    const float early = prompt->group->alpha;
    EXPECT_GT(early, 0.0f);
    EXPECT_LT(early, 1.0f);
    Frames(5);
    EXPECT_FLOAT_EQ(prompt->group->alpha, 1.0f);
    EXPECT_FALSE(prompt->Fading());
    Tap("exit");
    // The flag and the interaction drop with the tap while the alpha still has to run down, so a
    // second tap during the fade-out finds nothing to press.
    EXPECT_FALSE(RatingScreen::Visible) << "hidden at once";
    EXPECT_FALSE(prompt->group->interactable);
    Frames(5);
    EXPECT_FLOAT_EQ(prompt->group->alpha, 0.0f);
}

} // namespace
