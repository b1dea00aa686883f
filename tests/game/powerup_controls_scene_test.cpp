// The power-up controls in the game scene as the app builds it: the board buttons choosing and
// running power-ups, the feedback overlay, and the refill offer played through the real ads
// manager on the embedded network.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/ObservableState.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/platform/Screen.h"
#include "engine/sdk/AdNetwork.h"
#include "engine/sdk/AnalyticsService.h"
#include "engine/storage/Settings.h"
#include "engine/ui/Sprites.h"
#include "engine/ui/UI.h"
#include "game/ads/AdsManagerScript.h"
#include "game/core/GameManager.h"
#include "game/localization/TranslationManager.h"
#include "game/powerups/PowerupButton.h"
#include "game/powerups/PowerupFeebackUI.h"
#include "game/powerups/PurchaseConfirmationScreen.h"
#include "game/powerups/PurchasePowerUpButton.h"
#include "game/powerups/PurchaseScreen.h"
#include "game/scenes/GameScene.h"
#include "support/AnalyticsReporting.h"
#include "support/GameFixture.h"

using namespace engine;
using Grainfall::UI::BoardButton;
using Grainfall::UI::PowerupButton;
using Grainfall::UI::PowerupFeebackUI;
using sdk::AdFillMode;
using Stock = std::array<int, PowerUpCount>;

namespace {

// Runs the built game scene from stored stock to button, overlay, refill offer and confirmation,
// and reads many of the results from the "powerups" part of the observable state. Play writes the
// stock, loads the scene and starts a game; Tap goes straight to a board button, while
// FingerDownAt and FingerUp send a touch through the input queue. Stock arrays are indexed by the
// PowerUp value, in the order Rotate, Destroy, Swap, Undo. The ad network and the analytics
// recorder belong to the fixture and are lent to the global services during a test.
constexpr size_t Index(PowerUp p) { return static_cast<size_t>(p); }

class PowerupControlsTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // The services get plain pointers to members of this fixture, so TearDown has to take them
        // back before the fixture is destroyed.
        sdk::AdNetworks::Provide(&network);
        sdk::Analytics::Provide(&analytics);
        network.UseFillMode(AdFillMode::Instant);
        // A watched video lasts 0.3 + 0.2 = 0.5 s with its end card. The frame counts in the tests
        // below are chosen to outlast these times, so a longer setting here means longer waits
        // there.
        network.videoSeconds = 0.3f;
        network.endCardSeconds = 0.2f;
        network.loadSeconds = 2.0f;
        network.failSeconds = 1.0f;
        std::string error;
        ASSERT_TRUE(Grainfall::LoadGameContent(error)) << error;
        // The event is static and outlives the fixture. Subscribing under this as the key lets
        // TearDown remove the handler, which would otherwise write to a destroyed vector.
        PowerupButton::OnClickedPowerup.Subscribe(this, [this](PowerUp p) { clicked.push_back(p); });
    }
    void TearDown() override {
        PowerupButton::OnClickedPowerup.Unsubscribe(this);
        // The base teardown runs while the network and the analytics are still provided, so
        // whatever it shuts down can still reach them. They are withdrawn after that.
        GameTest::TearDown();
        network.Reset();
        sdk::AdNetworks::Provide(nullptr);
        sdk::Analytics::Provide(nullptr);
    }

    // A stored record with this stock and no tutorial to play, then a Standard game.
    void Play(const Stock& stock) {
        nlohmann::json stats;
        stats["powerUps"] = stock;
        stats["isFirstPlay"] = false;
        Settings::SetString(GameStats::PREFS_GAME_STATS, stats.dump());
        // The stats in memory are dropped after the record is written, so the next Instance() call
        // starts from the stored stock and not from that of an earlier Play.
        GameStats::ResetInstance();
        // Some tests call Play in a loop. Clearing the build list first makes "Game" scene 0
        // again, which is the index loaded below.
        SceneManager::Reset();
        SceneManager::AddToBuild("Game", Grainfall::BuildGameScene);
        SceneManager::LoadSceneNow(0);
        Frames(1);
        ASSERT_NE(GameManager::instance, nullptr);
        GameManager::instance->StartGame();
        // Empty buttons are sinking meanwhile, and a travelling button takes no taps.
        Frames(8);
        ASSERT_EQ(GameStats::Instance().gameState, GameState::Active);
    }

    static PowerupButton* Button(PowerUp p) {
        // The search takes in inactive objects too, so a button is found whatever the scene has
        // hidden.
        for (PowerupButton* b : FindObjectsOfType<PowerupButton>(true))
            if (b->powerUp == p) return b;
        ADD_FAILURE() << "no button for " << ToString(p);
        return nullptr;
    }
    static BoardButton* Board(PowerUp p) { return Button(p)->button.Get(); }
    // Presses without a finger: no touch is queued and no release follows. Tests about holding or
    // sliding use FingerDownAt instead.
    static void Tap(PowerUp p) { Board(p)->OnTap(); }
    static int StockOf(PowerUp p) { return GameStats::Instance().powerUps[Index(p)]; }
    static GameState State() { return GameStats::Instance().gameState; }
    // Each call takes a new snapshot. A stored copy does not follow the game, so tests fetch it
    // again after each step that changes something.
    static nlohmann::json Controls() { return ObservableState::Snapshot()["powerups"]; }
    static PurchaseScreen* Offer() { return PurchaseScreen::instance; }
    // What the scene's translations say for a key.
    static std::string Translated(const std::string& key) {
        std::string text;
        Grainfall::LanguageFont font;
        // The text comes back through the out parameter. A missing key fails the test here, by
        // name, and not later as an odd mismatch.
        EXPECT_TRUE(Grainfall::TranslationManager::GetText(key, text, font)) << key;
        return text;
    }
    static PowerUpPurchaseConfirmationScreen* Confirmation() { return PowerUpPurchaseConfirmationScreen::Instance; }

    // Events of that name, on one route or on any.
    int AnalyticsCount(const std::string& name, const std::string& route = {}) const {
        int n = 0;
        // An event sent on two routes is recorded once for each, so a call without a route counts
        // it twice. That makes a result of 0 without a route the strictest check that nothing was
        // sent.
        for (const auto& e : analytics.Recorded()) n += e.name == name && (route.empty() || e.channel == route) ? 1 : 0;
        return n;
    }
    // A finger down, held for a frame, at a point given in window pixels from the top left.
    void FingerDownAt(const nlohmann::json& pixel) {
        ASSERT_TRUE(pixel.is_array());
        // Snapshot pixels count y from the top and touches count it from the bottom. In a window
        // 800 high, pixel y 100 becomes touch y 700.
        at = Vector2(pixel[0].get<float>(), static_cast<float>(Screen::height()) - pixel[1].get<float>());
        Input::QueueTouchDown(0, at);
        Frames(1);
    }
    void FingerUp() {
        // Lifts at the point the last FingerDownAt stored, so it has to follow one.
        Input::QueueTouchUp(0, at);
        Frames(1);
    }

    sdk::EmbeddedAdNetwork network;
    sdk::JsonLinesAnalytics analytics;
    std::vector<PowerUp> clicked;
    // The last touch point, in input coordinates with y going up. A queued move does not change
    // it.
    Vector2 at;
};

TEST_F(PowerupControlsTest, ChoosingAPowerUpShowsItsPanelAndOtherButtonsWaitUntilItIsHidden) {
    Play({2, 2, 2, 2});
    Tap(PowerUp::Swap);
    EXPECT_EQ(GameManager::instance->selectedPowerUp(), PowerUp::Swap);
    EXPECT_EQ(Controls()["feedbackPanel"], "Swap");
    EXPECT_EQ(clicked, std::vector<PowerUp>{PowerUp::Swap});

    // While Swap waits, the other buttons neither click nor change the choice.
    for (PowerUp other : {PowerUp::Rotate, PowerUp::Destroy, PowerUp::Undo}) Tap(other);
    // Calling OnClick directly goes past the board button and its tap handling. The waiting choice
    // has to hold here as well.
    Button(PowerUp::Rotate)->OnClick();
    EXPECT_EQ(GameManager::instance->selectedPowerUp(), PowerUp::Swap);
    EXPECT_EQ(clicked, std::vector<PowerUp>{PowerUp::Swap});
    EXPECT_FALSE(Board(PowerUp::Rotate)->Moving);
    // A press shows first in targetZPos, before the body has moved, so equal depths prove that no
    // press was started.
    EXPECT_EQ(Board(PowerUp::Rotate)->targetZPos, Board(PowerUp::Rotate)->initialZPos) << "an ignored tap never presses";

    // The panel's Cancel button ends the choice; then Rotate can be chosen.
    Frames(5);
    // The five frames before this let the panel finish fading in. The position is read after them,
    // when the Cancel button can be touched.
    const nlohmann::json cancel = Controls()["feedbackCancelPixel"];
    FingerDownAt(cancel);
    FingerUp();
    EXPECT_EQ(GameManager::instance->selectedPowerUp(), PowerUp::None);
    EXPECT_EQ(Controls()["feedbackPanel"], "None");
    // Choosing only marks the power-up. The stock goes down when it is used, so there is nothing
    // to give back here.
    EXPECT_EQ(StockOf(PowerUp::Swap), 2) << "a cancelled choice costs nothing";
    Tap(PowerUp::Rotate);
    EXPECT_EQ(GameManager::instance->selectedPowerUp(), PowerUp::Rotate);
    EXPECT_EQ(Controls()["feedbackPanel"], "Rotate");

    // So does the phone's back key.
    Frames(5);
    // The key goes down and up in separate frames, so the scene sees a whole press.
    Input::QueueKey(KeyCode::Escape, true);
    Frames(1);
    Input::QueueKey(KeyCode::Escape, false);
    Frames(2);
    EXPECT_EQ(GameManager::instance->selectedPowerUp(), PowerUp::None);
    EXPECT_EQ(StockOf(PowerUp::Rotate), 2);
}

TEST_F(PowerupControlsTest, OnlyDestroyBlocksPieceInputAndHidingReleasesIt) {
    Play({2, 2, 2, 2});
    PowerupFeebackUI* feedback = PowerupFeebackUI::Instance;
    ASSERT_NE(feedback, nullptr);
    for (PowerUp p : {PowerUp::Rotate, PowerUp::Swap, PowerUp::Destroy}) {
        SCOPED_TRACE(ToString(p));
        Button(p)->OnClick();
        // Read straight after the click with no frame between, so the block has to be set by the
        // click itself and not by the fade.
        EXPECT_EQ(GameManager::instance->BlockPieceInput(), p == PowerUp::Destroy);
        Frames(5);
        EXPECT_EQ(feedback->me->group->alpha, 1.0f);
        EXPECT_EQ(feedback->InGameUI->group->alpha, 0.0f);
        feedback->Hide();
        // Hide ends the choice and the block in the same call. Only the fade needs the frames that
        // follow, so the player gets the pieces back before the panel is gone.
        EXPECT_FALSE(GameManager::instance->BlockPieceInput());
        EXPECT_EQ(GameManager::instance->selectedPowerUp(), PowerUp::None);
        Frames(6);
        EXPECT_EQ(feedback->me->group->alpha, 0.0f);
        EXPECT_EQ(feedback->InGameUI->group->alpha, 1.0f);
        EXPECT_FALSE(feedback->rotateUI->activeSelf() || feedback->swapUI->activeSelf() || feedback->destroyUI->activeSelf());
    }
}

TEST_F(PowerupControlsTest, ShowingUndoChangesNothing) {
    Play({2, 2, 2, 2});
    PowerupFeebackUI* feedback = PowerupFeebackUI::Instance;
    int shows = 0;
    feedback->OnShow.Subscribe([&shows] { ++shows; });
    // Undo acts at once and has no panel. Show has to leave the event, both fades and the input
    // block alone for it.
    feedback->Show(PowerUp::Undo);
    Frames(5);
    EXPECT_EQ(shows, 0);
    EXPECT_EQ(feedback->me->group->alpha, 0.0f);
    EXPECT_EQ(feedback->InGameUI->group->alpha, 1.0f);
    EXPECT_FALSE(GameManager::instance->BlockPieceInput());
    EXPECT_EQ(Controls()["feedbackPanel"], "None");
}

TEST_F(PowerupControlsTest, UndoWithNothingToTakeBackStillAnnouncesTheClickAndSpendsNothing) {
    Play({2, 2, 2, 2});
    Tap(PowerUp::Undo);
    // The click is announced because there is stock, even though there is no move to undo. An
    // empty stock announces none, as the offer tests show.
    EXPECT_EQ(clicked, std::vector<PowerUp>{PowerUp::Undo});
    EXPECT_EQ(StockOf(PowerUp::Undo), 2);
    EXPECT_EQ(GameManager::instance->selectedPowerUp(), PowerUp::None);
    EXPECT_EQ(Board(PowerUp::Undo)->PowerupLeft, 2);
}

TEST_F(PowerupControlsTest, UsingAPowerUpCountsItDownAndHidesTheOverlay) {
    Play({2, 1, 2, 2});
    Tap(PowerUp::Destroy);
    ASSERT_EQ(Controls()["feedbackPanel"], "Destroy");
    // Stands in for a hit on the board. Stock, button and overlay are all checked before another
    // frame runs, so they have to follow within this call.
    GameManager::instance->OnUsePowerUp(PowerUp::Destroy);
    EXPECT_EQ(Controls()["feedbackPanel"], "None");
    EXPECT_FALSE(GameManager::instance->BlockPieceInput());
    EXPECT_EQ(Board(PowerUp::Destroy)->PowerupLeft, 0);
    EXPECT_FALSE(Board(PowerUp::Destroy)->Active);
    // A refill from 0 to 3 reaches the button through the same kind of direct update, with no
    // frame between.
    GameManager::instance->AddPowerUp(PowerUp::Destroy, 3);
    EXPECT_EQ(Board(PowerUp::Destroy)->PowerupLeft, 3);
    EXPECT_TRUE(Board(PowerUp::Destroy)->Active);
}

TEST_F(PowerupControlsTest, PausedAndTutorialGamesIgnoreTheButtons) {
    // Destroy is empty here, so in an active game the three clicks below would choose Rotate, open
    // the offer and announce Undo. The paused and tutorial states have to stop each of these
    // paths.
    Play({2, 0, 2, 2});
    for (GameState state : {GameState::Paused, GameState::Tutorial}) {
        SCOPED_TRACE(ToString(state));
        GameStats::Instance().gameState = state;
        for (PowerUp p : {PowerUp::Rotate, PowerUp::Destroy, PowerUp::Undo}) Button(p)->OnClick();
        EXPECT_TRUE(clicked.empty());
        EXPECT_EQ(GameManager::instance->selectedPowerUp(), PowerUp::None);
        EXPECT_FALSE(Offer()->Shown());
        EXPECT_EQ(State(), state);
    }
}

TEST_F(PowerupControlsTest, ATouchOnAButtonPressesItUntilTheFingerLifts) {
    Play({2, 2, 2, 2});
    const nlohmann::json buttons = Controls()["buttons"];
    ASSERT_EQ(buttons.size(), 4u);
    EXPECT_EQ(buttons[0]["powerUp"], "Rotate");
    FingerDownAt(buttons[0]["pixel"]);
    // The click comes with the finger going down, not with its release.
    EXPECT_EQ(clicked, std::vector<PowerUp>{PowerUp::Rotate});
    BoardButton* rotate = Board(PowerUp::Rotate);
    Frames(6);
    EXPECT_FLOAT_EQ(rotate->BodyZ(), rotate->initialZPos - rotate->decend) << "held down while the finger stays";
    FingerUp();
    Frames(6);
    EXPECT_FLOAT_EQ(rotate->BodyZ(), rotate->initialZPos);

    // Sliding off the button lets it up too.
    GameManager::instance->ResetActivePowerup();
    FingerDownAt(buttons[3]["pixel"]);
    ASSERT_EQ(clicked.back(), PowerUp::Undo);
    // Moves the finger 300 pixels up, off the button, without lifting it. The depth is checked
    // before FingerUp, so the slide alone has to raise the body.
    Input::QueueTouchMove(0, Vector2(at.x, at.y + 300));
    Frames(8);
    EXPECT_FLOAT_EQ(Board(PowerUp::Undo)->BodyZ(), Board(PowerUp::Undo)->initialZPos);
    FingerUp();
}

TEST_F(PowerupControlsTest, StoredStockOutOfTheUsualRangeShowsWithoutHarm) {
    Play({-7, INT_MAX, 0, 2});
    const nlohmann::json buttons = Controls()["buttons"];
    EXPECT_EQ(buttons[0]["active"], false);
    EXPECT_EQ(buttons[0]["count"], -7);
    EXPECT_EQ(buttons[1]["active"], true);
    EXPECT_EQ(buttons[1]["count"], INT_MAX);
    EXPECT_EQ(Board(PowerUp::Destroy)->countText->text, "2147483647");
    Tap(PowerUp::Destroy);
    EXPECT_EQ(GameManager::instance->selectedPowerUp(), PowerUp::Destroy);
    GameManager::instance->OnUsePowerUp(PowerUp::Destroy);
    // Spending takes exactly one from the largest int, which gives 2147483646. It also ends the
    // Destroy choice, so the Rotate tap below is not ignored.
    EXPECT_EQ(Board(PowerUp::Destroy)->PowerupLeft, INT_MAX - 1);
    Tap(PowerUp::Rotate);
    EXPECT_TRUE(Offer()->Shown()) << "-7 counts as empty";
}

TEST_F(PowerupControlsTest, AnEmptyOrUnintroducedStockOpensTheOfferAndClosingItResumes) {
    for (int empty : {0, -1}) {
        SCOPED_TRACE(empty);
        Play({empty, 2, 2, 2});
        // The list also holds clicks from the pass before, so it is emptied before the tap under
        // test.
        clicked.clear();
        Tap(PowerUp::Rotate);
        EXPECT_TRUE(clicked.empty());
        EXPECT_EQ(GameManager::instance->selectedPowerUp(), PowerUp::None);
        EXPECT_EQ(State(), GameState::Paused);
        Frames(4);
        nlohmann::json controls = Controls();
        EXPECT_TRUE(controls["offerShown"]);
        EXPECT_EQ(controls["offerCategory"], "powerup_rotate");
        EXPECT_EQ(controls["offerTitle"], Translated("add-powerup"));
        FingerDownAt(controls["offerClosePixel"]);
        FingerUp();
        EXPECT_EQ(State(), GameState::Active);
        // Closing the offer leaves -1 as -1. It must not become 0, because the two values get
        // different marks on the button.
        EXPECT_EQ(StockOf(PowerUp::Rotate), empty);
        Frames(4);
        EXPECT_FALSE(Controls()["offerShown"]);
    }
}

TEST_F(PowerupControlsTest, AWatchedVideoForDestroyGrantsOneAndConfirmsIt) {
    Play({2, 0, 2, 2});
    AnalyticsReporting reporting;
    // The capture has to exist before the video ends, since the log line counted below is written
    // when the reward is granted.
    LogCapture cap;
    Tap(PowerUp::Destroy);
    Frames(4);
    FingerDownAt(Controls()["offerAdsPixel"]);
    FingerUp();
    ASSERT_TRUE(network.IsShowing());
    EXPECT_EQ(State(), GameState::Paused);
    // Ten frames outlast the 0.3 s video and its 0.2 s end card, so the overlay has closed by
    // itself.
    Frames(10);
    ASSERT_FALSE(network.IsShowing());

    EXPECT_EQ(StockOf(PowerUp::Destroy), 1);
    EXPECT_TRUE(Board(PowerUp::Destroy)->Active);
    // One reward gives one event on each of the two routes. A count of 2 on either would mean that
    // it was reported twice.
    EXPECT_EQ(AnalyticsCount("ads_powerup_destroy", "social"), 1);
    EXPECT_EQ(AnalyticsCount("ads_powerup_destroy", "attribution"), 1);
    EXPECT_EQ(cap.Count(LogLevel::Info, "ANALYTICS -- event logged: ads_powerup_destroy: 0"), 1);
    EXPECT_EQ(State(), GameState::Paused) << "the game waits for the confirmation";
    Frames(4);
    nlohmann::json controls = Controls();
    EXPECT_FALSE(controls["offerShown"]);
    EXPECT_TRUE(controls["confirmationShown"]);
    EXPECT_EQ(controls["confirmationProduct"], "Destroy x1");
    EXPECT_EQ(controls["confirmationTitle"], Translated("purchase-complete"));
    EXPECT_EQ(Confirmation()->icon->sprite, Sprites::Icon(IconKind::Bomb));

    // The back key leaves the confirmation and the game goes on.
    Input::QueueKey(KeyCode::Escape, true);
    // The confirmation holds the pause, so the state turns Active only once this key press has
    // closed it. The tap at the end then uses the granted unit.
    Frames(1);
    Input::QueueKey(KeyCode::Escape, false);
    Frames(4);
    EXPECT_EQ(State(), GameState::Active);
    EXPECT_FALSE(Controls()["confirmationShown"]);
    Tap(PowerUp::Destroy);
    EXPECT_EQ(GameManager::instance->selectedPowerUp(), PowerUp::Destroy);
}

TEST_F(PowerupControlsTest, EveryOfferThatEndsWithoutAVideoGrantsNothing) {
    struct Case {
        const char* name;
        AdFillMode fill;
        bool closeVideoEarly;
        const char* message; // the balloon once it is over: a fixed text or a translation key
    };
    const Case cases[] = {
        {"never loads", AdFillMode::Never, false, "Video not available at the moment D:"},
        {"fails to show", AdFillMode::FailShow, false, "not-available"},
        {"closed early", AdFillMode::Instant, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a fresh network, and the fill mode is set after the reset and
        // before Play, so it is in force when the scene loads.
        network.Reset();
        network.UseFillMode(c.fill);
        // Forgets the events of the case before, so the count of 0 below speaks for this case
        // alone.
        analytics.ClearRecorded();
        Play({2, 0, 2, 2});
        AnalyticsReporting reporting;
        Tap(PowerUp::Destroy);
        Frames(4);
        FingerDownAt(Controls()["offerAdsPixel"]);
        FingerUp();
        if (c.closeVideoEarly) {
            ASSERT_TRUE(network.IsShowing());
            // Closes the overlay in the frame in which the video started, well before its 0.3 s
            // are over, so no reward is earned.
            network.CloseOverlay();
        }
        // Waits until each of the three endings is over, so the balloon shows its last message and
        // not the one for loading.
        Frames(15);
        nlohmann::json controls = Controls();
        EXPECT_EQ(StockOf(PowerUp::Destroy), 0);
        EXPECT_EQ(AnalyticsCount("ads_powerup_destroy"), 0);
        EXPECT_TRUE(controls["offerShown"]) << "the player decides when to leave";
        EXPECT_FALSE(controls["offerWaitingForVideo"]);
        EXPECT_FALSE(controls["confirmationShown"]);
        if (*c.message) {
            const std::string key = c.message;
            // A space marks a fixed text. "not-available" has none and is looked up as a
            // translation key, while "Video not available at the moment D:" is compared as it
            // stands.
            EXPECT_EQ(controls["offerMessage"], key.find(' ') == std::string::npos ? Translated(key) : key);
        }
        EXPECT_EQ(State(), GameState::Paused);

        // Leaving by the back key.
        Input::QueueKey(KeyCode::Escape, true);
        Frames(1);
        Input::QueueKey(KeyCode::Escape, false);
        Frames(5);
        EXPECT_EQ(State(), GameState::Active);
        EXPECT_FALSE(Controls()["offerShown"]);
        EXPECT_EQ(StockOf(PowerUp::Destroy), 0);
    }
}

TEST_F(PowerupControlsTest, AVideoThatLoadsWhileTheOfferWaitsStartsByItself) {
    // Chosen before Play, so the rewarded video is still loading when the offer opens.
    network.UseFillMode(AdFillMode::Delayed);
    Play({2, 0, 2, 2});
    ASSERT_FALSE(AdsManagerScript::instance->IsRewardedReady());
    Tap(PowerUp::Destroy);
    Frames(3);
    FingerDownAt(Controls()["offerAdsPixel"]);
    FingerUp();
    nlohmann::json controls = Controls();
    EXPECT_TRUE(controls["offerWaitingForVideo"]);
    EXPECT_EQ(controls["offerMessage"], Translated("loading-rewarded"));
    EXPECT_FALSE(network.IsShowing());

    // Stops at the first frame that shows the video. The limit of 30 frames outlasts the 2 s load
    // and ends the loop if the video does not start.
    for (int i = 0; i < 30 && !network.IsShowing(); ++i) Frames(1);
    EXPECT_TRUE(network.IsShowing());
    EXPECT_FALSE(Controls()["offerWaitingForVideo"]);
    Frames(10);
    EXPECT_EQ(StockOf(PowerUp::Destroy), 1);
}

TEST_F(PowerupControlsTest, AnOfferClosedWhileWaitingIgnoresTheLateVideo) {
    network.UseFillMode(AdFillMode::Delayed);
    Play({2, 0, 2, 2});
    Tap(PowerUp::Destroy);
    Frames(3);
    FingerDownAt(Controls()["offerAdsPixel"]);
    FingerUp();
    ASSERT_TRUE(Controls()["offerWaitingForVideo"]);
    FingerDownAt(Controls()["offerClosePixel"]);
    FingerUp();
    EXPECT_EQ(State(), GameState::Active);

    Frames(25);
    // Proves that the load finished after the offer was closed. Without this, a video that was
    // still loading would pass the checks below.
    EXPECT_TRUE(AdsManagerScript::instance->IsRewardedReady()) << "the video did load";
    EXPECT_FALSE(network.IsShowing());
    EXPECT_EQ(StockOf(PowerUp::Destroy), 0);
    EXPECT_EQ(State(), GameState::Active);
    EXPECT_FALSE(Controls()["offerShown"]);
}

TEST_F(PowerupControlsTest, ASecondOfferPanelIsRefusedAndNeverUsed) {
    Play({2, 0, 2, 2});
    PurchaseScreen* first = Offer();
    LogCapture cap;
    GameObject::Create("Another Offer")->AddComponent<PurchaseScreen>();
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "Multiple purchase screens in the scene"));
    // The first panel keeps the instance. The tap that follows shows that the offer still goes to
    // it.
    EXPECT_EQ(Offer(), first);
    Tap(PowerUp::Destroy);
    EXPECT_EQ(first->purchaseCategory, "powerup_destroy");
}

TEST_F(PowerupControlsTest, TheStandAloneRefillButtonLeavesTheGameRunning) {
    Play({2, 0, 2, 2});
    engine::Button* button = nullptr;
    {
        // The refill button gets its references while the construction scope is open, before its
        // onClick is invoked.
        ConstructionScope scope;
        GameObject* go = ui::CreateObject("Refill", nullptr);
        button = go->AddComponent<engine::Button>();
        Text* name = ui::CreateObject("Name", go->transform())->AddComponent<Text>();
        // The confirmation takes its product name from this text, so it reads "Bomb x1" where the
        // board button's offer gives "Destroy x1".
        name->text = "Bomb";
        auto* refill = go->AddComponent<PurchasePowerUpButton>();
        refill->powerUp = PowerUp::Destroy;
        refill->button = button;
        refill->powerUpText = name;
    }
    button->onClick.Invoke();
    Frames(4);
    EXPECT_TRUE(Controls()["offerShown"]);
    EXPECT_EQ(Controls()["offerCategory"], "powerup_destroy");
    EXPECT_EQ(State(), GameState::Active);
    FingerDownAt(Controls()["offerAdsPixel"]);
    FingerUp();
    Frames(14);
    EXPECT_EQ(StockOf(PowerUp::Destroy), 1);
    EXPECT_EQ(Controls()["confirmationProduct"], "Bomb x1");
    // Paused by hand so that a resume would show. In a game that is already active, leaving the
    // confirmation would look the same either way.
    GameStats::Instance().gameState = GameState::Paused;
    FingerDownAt(Controls()["confirmationBackPixel"]);
    FingerUp();
    EXPECT_EQ(State(), GameState::Paused) << "leaving its confirmation resumes nothing";
    Frames(4);
    EXPECT_FALSE(Controls()["confirmationShown"]);
}

} // namespace

namespace {

// Every state looks like what it is: a power-up not introduced yet is locked, an empty one shows
// it can be refilled, the video covers the game whole, and "No, thanks" is the quiet way out.
TEST_F(PowerupControlsTest, EachStateOfTheControlsHasALookOfItsOwn) {
    // The four stocks give the three marks: -1 is locked, 0 can be refilled and 3 shows its count.
    Play({-1, 0, 3, 0});
    Frames(2);
    nlohmann::json buttons = Controls()["buttons"];
    ASSERT_EQ(buttons.size(), 4u);
    EXPECT_EQ(buttons[0]["mark"], "lock");
    EXPECT_EQ(buttons[1]["mark"], "refill");
    EXPECT_EQ(buttons[2]["mark"], "count");
    EXPECT_EQ(buttons[3]["mark"], "refill");
    // A stock that arrives takes the lock away; one spent to nothing shows the refill mark.
    Button(PowerUp::Rotate)->SetCount(0);
    Button(PowerUp::Swap)->SetCount(0);
    buttons = Controls()["buttons"];
    EXPECT_EQ(buttons[0]["mark"], "refill");
    EXPECT_EQ(buttons[2]["mark"], "refill");

    Tap(PowerUp::Destroy);
    Frames(4);
    ASSERT_TRUE(Controls()["offerShown"]);
    const Image* watch = Offer()->adsButton->gameObject()->GetComponent<Image>();
    const Image* noThanks = Offer()->closeButton->gameObject()->GetComponent<Image>();
    // Both images have to exist before their sprites are compared, or the next line would read
    // through a null pointer.
    ASSERT_TRUE(watch && noThanks);
    EXPECT_NE(watch->sprite, noThanks->sprite) << "an outline, not a filled button";
    const Text* watchLabel = Offer()->adsButton->gameObject()->GetComponentInChildren<Text>(true);
    const Text* noThanksLabel = Offer()->closeButton->gameObject()->GetComponentInChildren<Text>(true);
    EXPECT_NE(watchLabel->color, noThanksLabel->color);

    FingerDownAt(Controls()["offerAdsPixel"]);
    FingerUp();
    ASSERT_TRUE(network.IsShowing());
    // Guards the loop below, which would pass without checking anything if no image were named
    // "Video".
    bool sawVideo = false;
    for (const Image* image : FindObjectsOfType<Image>(true))
        if (image->gameObject()->name == "Video") {
            sawVideo = true;
            EXPECT_EQ(image->color.a, 1.0f) << "nothing of the game shows through the video";
        }
    EXPECT_TRUE(sawVideo);
}

} // namespace
