// The end of a game in the real game scene: the revive offer with its timer, the rewarded video
// behind the revive button, the revive itself, and the score screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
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
#include "game/ads/AdsManagerScript.h"
#include "game/audio/SFX.h"
#include "game/core/EndScreenManager.h"
#include "game/core/GameManager.h"
#include "game/scenes/GameScene.h"
#include "game/powerups/BoardButton.h"
#include "support/AnalyticsReporting.h"
#include "support/GameFixture.h"

using namespace engine;
using sdk::AdFillMode;

namespace {

// The whole sound list of these tests: SetUp builds its replacement list from these names, so a
// sound the tests are to count with Plays needs an entry here.
const char* const kSounds[] = {"no-more-moves", "end-game", "end-game-best-score", "revive"};

class EndScreenTest : public ReturningPlayerSceneTest {
protected:
    void SetUp() override {
        ReturningPlayerSceneTest::SetUp();
        // Set before the scene loads, so whatever the scene asks of the network while starting
        // already meets the instant fill.
        network.UseFillMode(AdFillMode::Instant);
        // The rate-us prompt would come up over the second score screen; it has tests of its own.
        Settings::SetInt("show_rating_screen", 0);
        // A fatal failure inside a helper returns only from that helper; the wrapper makes SetUp
        // stop here as well, before it touches objects of a scene that did not load.
        ASSERT_NO_FATAL_FAILURE(LoadGameScene());
        // Long clips named like their sounds, so each play stays countable for the whole test.
        auto list = std::make_shared<SFXList>();
        for (const char* name : kSounds)
            list->sfxList.push_back({name, AudioClip::Create(name, std::vector<float>(20000, 0.1f), 1000), {}});
        ASSERT_TRUE(SFX::instance);
        SFX::instance->sfxList = list;
    }

    // Each call takes a new snapshot and returns it by value, so a result kept in a variable stays
    // as it was while the game runs on. The tests use this to compare before and after.
    static nlohmann::json End() { return ObservableState::Snapshot()["endscreen"]; }
    static nlohmann::json Game() { return ObservableState::Snapshot()["game"]; }
    // Dereferenced without a check, so the scene must be loaded first.
    static GameManager& Controller() { return *GameManager::instance; }
    static std::string MainScreen() {
        CanvasGroupTransition* main = Controller().mainCanvasGroup.Get();
        return main && main->Target() ? main->Target()->gameObject()->name : "";
    }
    // Counts the voices the backend lists at this moment, over the whole test so far: a sound
    // played by an earlier game of the same test is still in the number.
    static int Plays(const std::string& sound) {
        const auto voices = Audio::backend().Voices();
        return static_cast<int>(std::count_if(voices.begin(), voices.end(),
                                              [&](const VoiceInfo& v) { return v.clipName == sound; }));
    }
    static std::array<int, 4> Stock() {
        const auto& p = GameStats::Instance().powerUps;
        return {p[0], p[1], p[2], p[3]};
    }

    // Taps a button of the end screen where the observable state says it is.
    void Tap(const char* button) {
        // The key is built from the button's name: "revive" reads "reviveButtonPixel". A failed
        // check returns from Tap alone, and the calling test goes on without the tap.
        const nlohmann::json pixel = End()[std::string(button) + "ButtonPixel"];
        ASSERT_TRUE(pixel.is_array()) << button << " is not on screen";
        TapPixel(pixel);
    }

    // The mode goes in first because the controller's StartGame takes no mode. Calling this again
    // within a test replaces the ended game and clears alreadySawAds.
    void StartGame(GameMode mode = GameMode::Standard) {
        Controller().SetGameMode(static_cast<int>(mode));
        Controller().StartGame();
        Frames(3);
    }
    // The first unlocked piece at its first fitting slot.
    static bool PlaceFirstFit() {
        GameManager& gm = Controller();
        // Picking may change the container this loop walks, but both paths after the pick return
        // at once, so the loop never goes on over changed pieces.
        for (const Ref<Piece>& ref : gm.previewContainer->pieces) {
            Piece* piece = ref.Get();
            if (!piece || piece->locked) continue;
            // The 81 cells of the 9 by 9 board with y running fastest: i = 1 is (0, 1), i = 9 is
            // (1, 0). The fit is checked before the pick, so a piece with no place stays in the
            // tray.
            for (int i = 0; i < 81; ++i) {
                const int x = i / 9, y = i % 9;
                if (!gm.DoPieceFit(x, y, piece->scheme)) continue;
                gm.TryPickPieceFromContainer(piece);
                Vector3 at = gm.grid->GetCellPosition(x, y);
                at.z = 0;
                if (!gm.TryPlacePiece(at)) return false;
                gm.HandlePlacePiece();
                return true;
            }
        }
        return false;
    }
    // The game ends as when nothing fits; the offer is up and its buttons take touches.
    void EndGame() {
        // Calls the handler directly instead of filling the board, so the end does not depend on
        // which pieces were dealt.
        Controller().OnEndGame();
        Frames(4);
    }
    // Through the revive button to the end of the video.
    void WatchRevive() {
        Tap("revive");
        // Frames here last 0.1 s, so this is 7 s, enough for the video to finish and the revive to
        // follow.
        Frames(70);
    }

};

TEST_F(EndScreenTest, AReviveTakesAShortGameBackToItsStartWithOneOfEachPowerUp) {
    AnalyticsReporting reporting;
    LogCapture cap;
    StartGame();
    // Taken before both placements: the revive has to undo the two of them, not just the last.
    const nlohmann::json start = Game();
    ASSERT_TRUE(PlaceFirstFit());
    ASSERT_TRUE(PlaceFirstFit());
    // Without a changed board here, the later comparison with the start would pass even if the
    // revive did nothing.
    ASSERT_NE(Game()["board"], start["board"]);
    GameStats::Instance().currentScore = 40; // points of the moves the revive takes back
    std::vector<PowerUp> added;
    // The handler writes into a local vector while the event is static, so it has to be
    // unsubscribed before the test ends.
    GameManager::onAddPowerUp.Subscribe(this, [&](PowerUp p, int) { added.push_back(p); });

    EndGame();
    EXPECT_EQ(MainScreen(), "End Screen");
    EXPECT_EQ(End()["panel"], "offer");
    EXPECT_EQ(End()["offerTitle"], "No more moves!");
    EXPECT_EQ(Plays("no-more-moves"), 1);
    WatchRevive();
    GameManager::onAddPowerUp.Unsubscribe(this);

    const nlohmann::json after = Game();
    EXPECT_EQ(after["board"], start["board"]);
    EXPECT_EQ(after["tray"], start["tray"]);
    EXPECT_EQ(after["score"], 0);
    EXPECT_EQ(after["state"], "Active");
    // A new game holds two of each, and the revive adds one: 2 + 1 = 3.
    EXPECT_EQ(Stock(), (std::array<int, 4>{3, 3, 3, 3}));
    EXPECT_EQ(added, (std::vector<PowerUp>{PowerUp::Undo, PowerUp::Destroy, PowerUp::Rotate, PowerUp::Swap}));
    EXPECT_EQ(Plays("revive"), 1);
    EXPECT_EQ(MainScreen(), "In Game");
    EXPECT_FALSE(End()["shown"]);
    EXPECT_TRUE(Controller().alreadySawAds);
    const auto& events = sdk::Analytics::Embedded().Recorded();
    // An exact count for each channel catches both a missing event and one sent twice.
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const sdk::AnalyticsEvent& e) {
                                return e.name == "ads_revive" && e.channel == "social" && e.value == 0.0;
                            }),
              1);
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const sdk::AnalyticsEvent& e) { return e.name == "ads_revive" && e.channel == "attribution"; }),
              1);
    EXPECT_EQ(cap.Count(LogLevel::Info, "ANALYTICS -- event logged: ads_revive: 0"), 1);
}

TEST_F(EndScreenTest, AGameEndedBeforeAnyPlacementGoesStraightToTheScoreScreen) {
    // A revive takes moves back; with none to take back it would bring back the same ended game.
    StartGame();
    EndGame();
    EXPECT_EQ(End()["panel"], "score");
    EXPECT_FALSE(End()["timerRunning"]);
    EXPECT_EQ(Plays("no-more-moves"), 0);
    EXPECT_EQ(Stock(), (std::array<int, 4>{2, 2, 2, 2}));
}

TEST_F(EndScreenTest, AfterAReviveTheNextEndGoesStraightToTheScoreScreen) {
    // The Timed clock ran out: the offer says so, and the revive gives seconds back with the moves.
    StartGame(GameMode::Timed);
    ASSERT_TRUE(PlaceFirstFit());
    // The counter runs up to timedModeTime, so setting it to the limit lets the game end itself on
    // the next frames, with no call to OnEndGame.
    GameStats::Instance().timedModeCounter = Controller().timedModeTime;
    Frames(4);
    ASSERT_EQ(End()["panel"], "offer");
    EXPECT_EQ(End()["offerTitle"], "Time's up!");
    WatchRevive();
    // One more second of play: a clock left at its limit would end the revived game again in this
    // time.
    Frames(10);
    EXPECT_EQ(MainScreen(), "In Game") << "the revived game goes on";
    EXPECT_EQ(GameStats::Instance().gameState, GameState::Active);
    // Limit minus counter is the time left. The tolerance of 1.5 s covers the ten frames above, 1
    // s, and the play that followed the video inside WatchRevive.
    EXPECT_NEAR(Controller().timedModeTime - GameStats::Instance().timedModeCounter,
                EndScreenManager::REVIVE_TIMED_SECONDS, 1.5f);
    GameStats::Instance().timedModeCounter = Controller().timedModeTime;
    Frames(10);
    EXPECT_EQ(MainScreen(), "End Screen") << "ended again by the clock";
    EXPECT_EQ(End()["panel"], "score");
    EXPECT_EQ(Plays("no-more-moves"), 1) << "only the first end offers the revive";
    EXPECT_EQ(Plays("end-game"), 1);

    // The same with a Standard game, watching the sound's delay.
    StartGame();
    EXPECT_FALSE(Controller().alreadySawAds) << "a new game brings the offer back";
    EXPECT_EQ(MainScreen(), "In Game");
    // Marks the offer as spent by hand, which reaches the same path without a second video.
    Controller().alreadySawAds = true;
    Controller().OnEndGame();
    EXPECT_EQ(End()["panel"], "score");
    Frames(4);
    EXPECT_EQ(Plays("end-game"), 1) << "0.4 s: not yet";
    Frames(2);
    // Two, because the end of the Timed game above already played it once.
    EXPECT_EQ(Plays("end-game"), 2) << "0.6 s";
    EXPECT_EQ(Plays("no-more-moves"), 1);
    EXPECT_EQ(Plays("end-game-best-score"), 0);
}

// The offer waits 0.5 s and then runs for 5 s, so it should end at 5.5 s. The checks at 5.3 s and
// 5.7 s stand on either side of that.
TEST_F(EndScreenTest, TheOfferRunsOutAfterItsTimerAndGivingUpEndsItAtOnce) {
    StartGame();
    ASSERT_TRUE(PlaceFirstFit());
    Controller().OnEndGame();
    Frames(4); // within the first half second the timer has not started
    EXPECT_FLOAT_EQ(End()["timerFill"].get<float>(), 0.0f);
    Frames(26); // 3 s in: 2.5 s of the 5 s timer
    // One frame moves the fill by 0.1 / 5 = 0.02, so the tolerance allows the timer to be one
    // frame off and no more.
    EXPECT_NEAR(End()["timerFill"].get<float>(), 0.5f, 0.021f);
    Frames(23); // 5.3 s
    EXPECT_EQ(End()["panel"], "offer");
    Frames(4); // 5.7 s
    EXPECT_EQ(End()["panel"], "score");
    EXPECT_FALSE(End()["timerRunning"]);
    EXPECT_FALSE(Controller().alreadySawAds) << "letting it run out is not watching";

    StartGame();
    ASSERT_TRUE(PlaceFirstFit());
    EndGame();
    Tap("giveUp");
    EXPECT_EQ(End()["panel"], "score");
    EXPECT_FALSE(End()["timerRunning"]);
    const float fill = End()["timerFill"].get<float>();
    // Six seconds, longer than the whole offer: a timer still running would have moved the fill
    // and reached its end.
    Frames(60);
    EXPECT_EQ(End()["timerFill"].get<float>(), fill) << "the timer stopped with the offer";
    EXPECT_EQ(End()["panel"], "score");

    // No call to StartGame this time, so the active game can only come from the button.
    Tap("newGame");
    Frames(3);
    EXPECT_EQ(Game()["state"], "Active");
    EXPECT_EQ(MainScreen(), "In Game");
    EXPECT_FALSE(End()["shown"]);
}

TEST_F(EndScreenTest, AVideoThatFailsOrIsClosedEarlyGrantsNothing) {
    struct Case {
        const char* label;
        AdFillMode fill;
        bool closeEarly;
    };
    const Case cases[] = {
        {"show fails", AdFillMode::FailShow, false},
        {"nothing loaded", AdFillMode::Never, false},
        {"closed early", AdFillMode::Instant, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts the network over under its own fill mode, so a video loaded under an
        // earlier mode does not stand in for this one.
        network.Reset();
        network.UseFillMode(c.fill);
        AdsManagerScript::instance->StartNetwork();
        // Also brings the offer back: every case spends it, and without a new game the next would
        // find no revive button to tap.
        StartGame();
        ASSERT_TRUE(PlaceFirstFit());
        // Taken after the placement, unlike in the revive test, because here the move must stay on
        // the board.
        const nlohmann::json before = Game();
        EndGame();
        Tap("revive");
        if (c.closeEarly) {
            // One second into the video. The check below makes sure it is still showing, so that
            // the close really is an early one.
            Frames(10);
            ASSERT_TRUE(network.IsShowing());
            network.CloseOverlay();
        }
        Frames(3);
        EXPECT_EQ(End()["panel"], "score");
        EXPECT_EQ(MainScreen(), "End Screen");
        EXPECT_EQ(Game()["board"], before["board"]);
        EXPECT_EQ(Game()["state"], "Paused");
        EXPECT_EQ(Stock(), (std::array<int, 4>{2, 2, 2, 2}));
        EXPECT_TRUE(Controller().alreadySawAds) << "the offer is spent on the press";
        EXPECT_EQ(Plays("revive"), 0);
    }
}

TEST_F(EndScreenTest, TheScoreScreenShowsTheScoreWithTheModesBestOrTheNewBest) {
    struct Case {
        GameMode mode;
        bool newBest;
        // Both texts stay empty in the new-best row, where the test reads newBestScore instead.
        const char* current;
        const char* best;
        const char* sound;
    };
    const Case cases[] = {
        {GameMode::Standard, false, "31", "55", "end-game"},
        {GameMode::Timed, false, "31", "77", "end-game"},
        {GameMode::Relaxing, false, "0", "77", "end-game"}, // Relaxing shows the Timed best
        {GameMode::Standard, true, "", "", "end-game-best-score"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ToString(c.mode)) + (c.newBest ? " new best" : ""));
        StartGame(c.mode);
        GameStats& stats = GameStats::Instance();
        // The bests and the score all differ, so showing the wrong mode's best, or a best in place
        // of the score, fails the comparison.
        stats.bestScoreStandard = 55;
        stats.bestScoreTimed = 77;
        if (c.mode != GameMode::Relaxing) stats.currentScore = 31;
        // Set by hand, since in the last row the score of 31 is below the best of 55 and would be
        // no record by itself.
        Controller().newBestScore(c.newBest);
        // Three rows expect the same sound and earlier plays are still counted, so only the
        // increase is checked.
        const int soundsBefore = Plays(c.sound);
        Controller().alreadySawAds = true;
        Controller().OnEndGame();
        // 0.6 s, just past the delay of the sound.
        Frames(6);
        const nlohmann::json end = End();
        EXPECT_EQ(end["panel"], "score");
        EXPECT_EQ(end["newBest"], c.newBest);
        if (c.newBest) {
            EXPECT_EQ(end["newBestScore"], "31");
        } else {
            EXPECT_EQ(end["currentScore"], c.current);
            EXPECT_EQ(end["bestScore"], c.best);
        }
        EXPECT_EQ(Plays(c.sound), soundsBefore + 1);
    }
}

TEST_F(EndScreenTest, TheMenuButtonLeavesForTheMenusAndTheNextGameHasItsControlsBack) {
    StartGame();
    Controller().alreadySawAds = true;
    EndGame();
    Frames(3);
    // The board's power-up buttons leave with the in-game controls.
    const auto boardButtons = FindObjectsOfType<Grainfall::UI::BoardButton>(true);
    // Checked first, because the loop below would pass on an empty list.
    EXPECT_EQ(boardButtons.size(), 4u);
    // Looks at the whole hierarchy, as a button is also hidden when a parent is inactive. The
    // check at the end asks for each element's own flag.
    for (const auto* button : boardButtons) EXPECT_FALSE(button->gameObject()->activeInHierarchy());
    Tap("menu");
    Frames(4);
    EXPECT_EQ(MainScreen(), "Menus");
    EXPECT_EQ(Game()["state"], "Paused");
    StartGame();
    EXPECT_EQ(MainScreen(), "In Game");
    // Every in-game control the end screen hid is back.
    const auto& hidden = FindObjectOfType<EndScreenManager>(true)->elementsToHide;
    EXPECT_FALSE(hidden.empty());
    for (const Ref<GameObject>& element : hidden) {
        ASSERT_TRUE(element);
        EXPECT_TRUE(element->activeSelf()) << element->name;
    }
}

} // namespace
