// The start-up scene as the app builds it, moving on to a stand-in game scene: the minimum time,
// the consent answer and important processes hold the switch; the first launch picks the theme.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioListener.h"
#include "engine/log/Log.h"
#include "engine/sdk/AdNetwork.h"
#include "engine/storage/Settings.h"
#include "engine/time/Time.h"
#include "game/ads/AdsManagerScript.h"
#include "game/ads/ConsentScreen.h"
#include "game/audio/SFX.h"
#include "game/audio/SoundList.h"
#include "game/core/GameStats.h"
#include "game/core/InitializationScreen.h"
#include "game/core/SceneLoader.h"
#include "game/core/SplashScreen.h"
#include "game/scenes/StartupScene.h"
#include "support/GameFixture.h"
#include "support/NoFillAdNetwork.h"

using namespace engine;
using Grainfall::Themes::Theme;
using Lumora::UI::ConsentScreen;

namespace {

// Keeps the consent it was started with.
class SilentNetwork : public NoFillAdNetwork {
public:
    bool initConsent = false;
    // Only the consent is recorded; the other two arguments are dropped, so these tests say
    // nothing about them.
    void Initialize(const std::string&, int, bool consent) override { initConsent = consent; }
};

class StartupSceneTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        sdk::AdNetworks::Provide(&network);
        // The order of these two calls sets the build index: Startup becomes 0, the scene that
        // LoadSceneNow(0) loads in the tests, and Game is the one it moves on to.
        SceneManager::AddToBuild("Startup", [](Scene& s) { Grainfall::BuildStartupScene(s); });
        SceneManager::AddToBuild("Game", [](Scene&) { GameObject::Create("Game Marker"); });
    }
    void TearDown() override {
        GameTest::TearDown();
        sdk::AdNetworks::Provide(nullptr);
        // The listener volume is global, and a test that switches sound effects off leaves it at
        // 0, which would mute the tests after it.
        AudioListener::volume(1);
    }
    void Restart() {
        TearDown();
        SetUp();
    }

    // Writes an answered consent, an earlier launch and a played record straight to the store. It
    // uses a record of its own rather than Instance(), so it has to run before the scene loads and
    // the start-up reads these values.
    static void SeedReturningPlayer(Theme theme = Theme::LightWood) {
        ConsentScreen::HasConsent(true);
        Settings::SetInt(InitializationScreen::PREFS_FIRST_TIME_OPEN, 1);
        GameStats stats;
        stats.isFirstPlay = false;
        stats.activeTheme = theme;
        Settings::SetString(GameStats::PREFS_GAME_STATS, stats.ToJson());
    }
    static bool InGame() { return SceneManager::GetActiveScene().name() == "Game"; }
    // Runs frames until the game scene is active (at most `limit` seconds); the time it came.
    double RunToGame(double limit = 30) {
        while (!InGame() && Time::timeSinceStartScaled() < limit) Frames(1);
        // The result is -1 when the limit runs out, which is why callers assert that it is above
        // 0. The limit counts from the start of the clock, not from this call: a test that has
        // already run 9 s has 21 s left. If the game scene is already active, it returns at once
        // without running a frame.
        return InGame() ? Time::timeSinceStartScaled() : -1;
    }
    // A failed ASSERT leaves only this helper, not the test that called it, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void Start() {
        SceneManager::LoadSceneNow(0);
        Frames(1);
        ASSERT_NE(InitializationScreen::instance, nullptr);
        // Copied now because the screen's instance is null once the game scene has taken over.
        loadStartedAt = InitializationScreen::instance->loadStartedAt();
        ASSERT_GE(loadStartedAt, 0) << "the background load starts in the first frame";
    }

    SilentNetwork network;
    double loadStartedAt = -1;
};

} // namespace

TEST_F(StartupSceneTest, AReturningPlayerReachesTheGameExactlyFiveSecondsAfterTheLoadBegan) {
    SeedReturningPlayer();
    // Set on the live record after seeding, not in the store; the scene has to take the setting
    // from there.
    GameStats::Instance().sfxOn = false;
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(AudioListener::volume(), 0.0f) << "the sound setting applies from the start";
    EXPECT_TRUE(network.initConsent) << "the network starts with the stored answer";
    const double arrived = RunToGame();
    ASSERT_GT(arrived, 0);
    // Consent was settled at creation, so only the minimum time holds the switch, to the frame.
    EXPECT_GE(arrived - loadStartedAt, 5.0 - 1e-9);
    // The upper bound leaves room for the frames around the switch. Without it, a start-up that
    // took 20 s would pass as well.
    EXPECT_LE(arrived - loadStartedAt, 5.0 + 0.2);
    EXPECT_EQ(InitializationScreen::instance, nullptr) << "the start-up ends with its scene";
    EXPECT_NE(AdsManagerScript::instance, nullptr) << "the ad manager survives the switch";
}

TEST_F(StartupSceneTest, AFirstLaunchWaitsForTheAnswerAndMovesOnOnceItsFadeEnds) {
    Settings::SetString(InitializationScreen::PREFS_DEFAULT_THEME, "neon");
    ASSERT_NO_FATAL_FAILURE(Start());
    while (Time::timeSinceStartScaled() < 8) Frames(1);
    // Eight seconds is past the five second minimum, so only the missing answer can still hold the
    // switch.
    ASSERT_FALSE(InGame()) << "no switch without an answer, however long it takes";
    ConsentScreen* screen = FindObjectOfType<ConsentScreen>();
    ASSERT_NE(screen, nullptr);
    // With the minimum time already over, the wait measured from here is the fade alone.
    const double answeredAt = Time::timeSinceStartScaled();
    screen->OnClick_Reject();
    const double arrived = RunToGame();
    ASSERT_GT(arrived, 0) << "a refusal settles the question too";
    EXPECT_GE(arrived - answeredAt, 0.25 - 1e-9) << "the fade runs first";
    EXPECT_LE(arrived - answeredAt, 0.25 + 0.2);
    EXPECT_EQ(GameStats::Instance().activeTheme, Theme::Neon);
    EXPECT_FALSE(network.consent());
}

TEST_F(StartupSceneTest, TheRemoteThemeIsTakenOnTheFirstLaunchOnly) {
    struct Case {
        const char* name;
        bool firstLaunch;
        Theme stored;
        Theme expected;
    };
    for (const Case& c : {Case{"first launch", true, Theme::Gold, Theme::Neon},
                          Case{"second launch", false, Theme::Gold, Theme::Gold}}) {
        SCOPED_TRACE(c.name);
        Restart();
        SeedReturningPlayer(c.stored);
        // The record and the consent answer stay in place and only this key goes, so the key alone
        // decides what counts as a first launch, not whether a saved game exists.
        if (c.firstLaunch) Settings::DeleteKey(InitializationScreen::PREFS_FIRST_TIME_OPEN);
        Settings::SetString(InitializationScreen::PREFS_DEFAULT_THEME, "NEON");
        ASSERT_NO_FATAL_FAILURE(Start());
        EXPECT_EQ(InitializationScreen::instance->firstOpen, c.firstLaunch);
        ASSERT_GT(RunToGame(), 0);
        EXPECT_EQ(GameStats::Instance().activeTheme, c.expected);
        GameStats stored;
        // Read back from the store because the live record may differ: in the first case it
        // already says Neon while the store still says Gold.
        ASSERT_TRUE(GameStats::FromJson(Settings::GetString(GameStats::PREFS_GAME_STATS), stored));
        EXPECT_EQ(stored.activeTheme, c.stored) << "the choice waits for the next save of the record";
    }
}

TEST_F(StartupSceneTest, OnlyTheVeryFirstLaunchCountsAsFirst) {
    SeedReturningPlayer(Theme::Gold);
    Settings::DeleteKey(InitializationScreen::PREFS_FIRST_TIME_OPEN);
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(InitializationScreen::instance->firstOpen);
    ASSERT_GT(RunToGame(), 0);
    // The next launch in the same store keeps whatever theme the player has by then.
    GameStats::Instance().activeTheme = Theme::Marble;
    // Puts Marble in the store as well, which held Gold until now.
    GameStats::Save();
    SceneManager::LoadSceneNow(0);
    Frames(1);
    ASSERT_NE(InitializationScreen::instance, nullptr);
    // The test deleted this key and never wrote it back, so a false here means the first start-up
    // stored it.
    EXPECT_FALSE(InitializationScreen::instance->firstOpen);
    while (InGame()) Frames(1);
    ASSERT_GT(RunToGame(), 0);
    // No default theme is set in this test, so running the first-launch choice again would have
    // replaced Marble with LightWood.
    EXPECT_EQ(GameStats::Instance().activeTheme, Theme::Marble);
}

TEST_F(StartupSceneTest, OnlyUnfinishedImportantProcessesHoldTheSwitch) {
    SeedReturningPlayer();
    ASSERT_NO_FATAL_FAILURE(Start());
    InitializationScreen& init = *InitializationScreen::instance;
    // The test and the screen share ownership of the process, so finishing it through this pointer
    // later is seen by the screen.
    auto important = std::make_shared<InitializationScreen::LoadingProcess>();
    important->important = true;
    auto background = std::make_shared<InitializationScreen::LoadingProcess>();
    init.SubscribeProcess({});
    init.SubscribeProcess({background, nullptr});
    // Checked before the important process joins, while the list holds only unfinished or
    // unimportant ones.
    EXPECT_TRUE(init.WaitForImportantProcesses()) << "an unimportant one never holds it";
    init.SubscribeProcess({important});
    // The analytics start-up registered its two (unimportant) ones first.
    EXPECT_EQ(init.processes.size(), 4u) << "empty lists and entries are ignored";
    EXPECT_FALSE(init.WaitForImportantProcesses());

    while (Time::timeSinceStartScaled() < 9) Frames(1);
    // At 9 s the minimum time is over and the consent was answered beforehand, which leaves the
    // important process as the only thing holding the switch.
    ASSERT_FALSE(InGame());
    // The other process, `background`, is never finished, and the switch comes all the same.
    important->SetFinished();
    const double finishedAt = Time::timeSinceStartScaled();
    const double arrived = RunToGame();
    ASSERT_GT(arrived, 0);
    EXPECT_LE(arrived - finishedAt, 0.2);
}

TEST_F(StartupSceneTest, AMinimumTimeBelowZeroCountsAsNone) {
    SeedReturningPlayer();
    SceneManager::LoadSceneNow(0);
    // LoadSceneNow has built the scene, so the instance exists, but no frame has run yet. The
    // background load begins in the first frame, so the time has to be changed before that;
    // Start() would already be too late.
    InitializationScreen::instance->timeAlloted = -3;
    EXPECT_LE(RunToGame(), 0.3);
}

TEST(StartupThemeChoice, ANameInAnyCaseOrADefinedValueIsTakenAnythingElseFallsBackWithAWarning) {
    const std::string parseWarning = "InitializationScreen: Default theme - failed to parse enum";
    const std::string missingWarning = "InitializationScreen: Default theme - prefs not setted";
    // `present` separates a setting that is stored but empty from one that is missing: both fall
    // back to LightWood, but with different warnings.
    struct Case {
        std::string text;
        bool present;
        Theme expected;
        std::string warning; // empty: none
    };
    // A name matches in any case, and a number may carry blanks or a plus sign as long as it is a
    // defined value: " 2 " gives Gold and "8" gives Neon, while "9" and "-1" name no theme. "3.0"
    // is not a whole number as written, and the long row of digits fits no integer type. The text
    // with a zero byte needs its explicit length of 5, or the string would end at "ne".
    const std::vector<Case> cases = {
        {"neon", true, Theme::Neon, ""},
        {"PolishedWood", true, Theme::PolishedWood, ""},
        {"dARKwOOD", true, Theme::DarkWood, ""},
        {"8", true, Theme::Neon, ""},
        {" 2 ", true, Theme::Gold, ""},
        {"+0", true, Theme::LightWood, ""},
        {"Wood", true, Theme::LightWood, parseWarning},
        {"9", true, Theme::LightWood, parseWarning},
        {"-1", true, Theme::LightWood, parseWarning},
        {"3.0", true, Theme::LightWood, parseWarning},
        {"", true, Theme::LightWood, parseWarning},
        {"99999999999999999999999999", true, Theme::LightWood, parseWarning},
        {std::string(100000, 'n'), true, Theme::LightWood, parseWarning},
        {std::string("ne\0on", 5), true, Theme::LightWood, parseWarning},
        {"\xff\xfe\x80neon\xc3", true, Theme::LightWood, parseWarning},
        {"", false, Theme::LightWood, missingWarning},
    };
    for (const Case& c : cases) {
        // Cut to 40 characters because one of the texts is 100000 long and would flood the failure
        // message.
        SCOPED_TRACE(c.text.substr(0, 40));
        Settings::DeleteAll();
        // Dropped after the settings are wiped, so that the next Instance() call cannot carry over
        // the theme of the case before.
        GameStats::ResetInstance();
        if (c.present) Settings::SetString(InitializationScreen::PREFS_DEFAULT_THEME, c.text);
        // Metal is not the expected result of any case, so a choice that leaves the theme
        // untouched shows up as a failure.
        GameStats::Instance().activeTheme = Theme::Metal;
        LogCapture cap;
        InitializationScreen::ChooseFirstLaunchTheme();
        EXPECT_EQ(GameStats::Instance().activeTheme, c.expected);
        if (c.warning.empty()) {
            EXPECT_FALSE(cap.Contains(LogLevel::Warning, parseWarning));
            EXPECT_FALSE(cap.Contains(LogLevel::Info, "Not able to get theme from firebase"));
        } else {
            EXPECT_TRUE(cap.Contains(LogLevel::Warning, c.warning));
            EXPECT_TRUE(cap.Contains(LogLevel::Info, "Not able to get theme from firebase"));
        }
    }
    // A plain TEST has no fixture to tidy up after it, so the record and the settings are cleared
    // by hand.
    GameStats::ResetInstance();
    Settings::DeleteAll();
}

namespace {
class SceneLoaderTest : public EngineTest {};
} // namespace

TEST_F(SceneLoaderTest, ANamedSceneSwitchesHalfASecondAfterItIsReadyAndAnUnknownNameIsLogged) {
    SceneManager::AddToBuild("Menu",
                             [](Scene&) { GameObject::Create("Loader")->AddComponent<SceneLoader>(); });
    SceneManager::AddToBuild("Level", [](Scene&) {});
    SceneManager::LoadSceneNow(0);
    Frames(1);
    SceneLoader* loader = FindObjectOfType<SceneLoader>();
    ASSERT_NE(loader, nullptr);

    LogCapture cap;
    loader->LoadScene("Nowhere");
    Frames(5);
    EXPECT_TRUE(cap.Contains(
        LogLevel::Error,
        "Scene 'Nowhere' couldn't be loaded because it has not been added to the build settings"));
    // The loader lives in the Menu scene and is used again below, so the test must not go on if
    // that scene has been replaced.
    ASSERT_EQ(SceneManager::GetActiveScene().name(), "Menu");

    const double asked = Time::timeSinceStartScaled();
    loader->LoadScene("Level");
    double arrived = -1;
    // Bounded at 30 frames, so a switch that never happens ends in a failed assertion instead of
    // an endless loop.
    for (int i = 0; i < 30 && arrived < 0; ++i) {
        Frames(1);
        if (SceneManager::GetActiveScene().name() == "Level") arrived = Time::timeSinceStartScaled();
    }
    ASSERT_GT(arrived, 0);
    // A frame before the load starts, a frame or two until it is ready, then the half second.
    EXPECT_GE(arrived - asked, 0.5 + 0.2 - 1e-9);
    EXPECT_LE(arrived - asked, 0.5 + 0.4 + 1e-9);
}

TEST_F(StartupSceneTest, TheLegalPagesComeFromTheSettingsWithOurOwnAsDefaults) {
    // Stored before the start because the screen takes its addresses from the settings. Only the
    // terms are replaced, so the privacy page still has to show its default.
    Settings::SetString(ConsentScreen::PREFS_TERMS_LINK, "https://example.org/terms-v2");
    ASSERT_NO_FATAL_FAILURE(Start());
    const auto screens = FindObjectsOfType<ConsentScreen>(true);
    ASSERT_EQ(screens.size(), 1u);
    // Opened after the start-up has run, so the lines found below come from the two clicks.
    LogCapture cap;
    screens[0]->OnClick_TermsAndService();
    screens[0]->OnClick_PrivacyPolicy();
    EXPECT_TRUE(cap.Contains(LogLevel::Info, "OpenURL: https://example.org/terms-v2"));
    EXPECT_TRUE(cap.Contains(LogLevel::Info, std::string("OpenURL: ") + ConsentScreen::DEFAULT_PRIVACY_LINK));
}

// The first frame does not wait for the sound list: a sound asked for in it still plays, and the
// splash has its own sound when the intro switches it on.
TEST_F(StartupSceneTest, TheSplashAndTheClickPlayerHaveTheirSoundsWhenFirstNeeded) {
    const std::shared_ptr<const SFXList> shipped = Grainfall::SoundListLoader::Shipped();
    ASSERT_NE(shipped->Get("splash").clip, nullptr);
    ASSERT_NE(shipped->Get("toggle-on").clip, nullptr);
    // Opened before the scene loads, so the count of warnings at the end covers the whole
    // start-up.
    LogCapture cap;
    SceneManager::LoadSceneNow(0);
    ASSERT_NE(SFX::instance.Get(), nullptr);
    // No frame has run at this point; the player exists because loading the scene created it.
    SFX::Play("toggle-on");
    EXPECT_EQ(SFX::instance->PlayedCounts().count("toggle-on"), 1u);
    Frames(10); // the splash comes on half a second in and plays its sound
    const auto splashes = FindObjectsOfType<SplashScreen>(true);
    ASSERT_EQ(splashes.size(), 1u);
    // Exactly one play in ten frames: the splash must not start its sound again while it stays on.
    EXPECT_EQ(splashes[0]->playCount(), 1);
    ASSERT_NE(splashes[0]->source.Get(), nullptr);
    // Compares the clip itself, so the splash has to play the shared list's clip and not a second
    // one made for it.
    EXPECT_EQ(splashes[0]->source->clip, shipped->Get("splash").clip);
    EXPECT_EQ(splashes[0]->source->volume(), shipped->Get("splash").settings.volume);
    EXPECT_EQ(cap.CountLevel(LogLevel::Warning), 0);
}
