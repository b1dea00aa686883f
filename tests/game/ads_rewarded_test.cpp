// Rewarded videos: the embedded network's fill modes and overlay, and the ads manager's mapping of
// the network's events to the latest request's callbacks, its log lines and its start-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/ObservableState.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/platform/CommandLine.h"
#include "engine/platform/Screen.h"
#include "engine/sdk/AdNetwork.h"
#include "engine/storage/Settings.h"
#include "engine/ui/UI.h"
#include "game/ads/AdsManagerScript.h"
#include "support/EngineFixture.h"

using namespace engine;
using sdk::AdFillMode;
using sdk::EmbeddedAdNetwork;

namespace {

// What one show request heard, in order.
struct Request {
    // The callbacks below hold this object's address, and the manager keeps them until another
    // request replaces them. A Request must therefore stay in place and alive for as long as
    // events can still reach it.
    std::vector<std::string> heard;
    void Show(AdsManagerScript* ads) {
        ads->ShowRewarded([this] { heard.push_back("finished"); },
                          [this](bool watched) { heard.push_back(watched ? "closed true" : "closed false"); },
                          [this] { heard.push_back("failed"); });
    }
};

// Gives each test its own embedded network, registered as the provider before any manager exists,
// with stored settings cleared on both sides of the test. The expected timings rest on a frame of
// 0.1 s, so Frames(10) is one second.
class AdsTest : public EngineTest {
protected:
    // The sleep timeout starts at -2 so that a test can tell the restored value from the -1 that
    // applies while a video plays. The network must be provided here because Ensure already starts
    // it.
    void SetUp() override {
        EngineTest::SetUp();
        Settings::DeleteAll();
        sdk::AdNetworks::Provide(&network);
        Screen::sleepTimeout(-2);
    }
    // The two events are static and would carry subscribers into the next test. The provider holds
    // a plain pointer to a member of this fixture, so it is set to null before the fixture is
    // destroyed.
    void TearDown() override {
        AdsManagerScript::onRewardedLoaded.Clear();
        AdsManagerScript::onRewardedFailedToLoad.Clear();
        EngineTest::TearDown();
        network.Reset();
        sdk::AdNetworks::Provide(nullptr);
        Settings::DeleteAll();
    }

    // Takes a fresh snapshot on each call. A value kept from an earlier call does not follow later
    // frames, so call it again after advancing.
    static nlohmann::json Ads() { return ObservableState::Snapshot()["ads"]; }

    // A finger down and up at a point given as the input scripts give it (top-left origin).
    void TapScriptPixel(const nlohmann::json& pixel) {
        // In a helper, a failed ASSERT leaves only the helper and the test runs on. The pixel is
        // null when no video is showing, which this catches before the indexing.
        ASSERT_TRUE(pixel.is_array());
        // Input counts y from the bottom, so y is flipped: on a screen 1280 high, a script y of
        // 900 becomes 380.
        const Vector2 at(pixel[0].get<float>(), static_cast<float>(Screen::height()) - pixel[1].get<float>());
        // Down and up are given a frame each, so a tap also moves the video on by 0.2 s.
        Input::QueueTouchDown(0, at);
        Frames(1);
        Input::QueueTouchUp(0, at);
        Frames(1);
    }

    // The "Ads - " lines in the order they were logged.
    static std::vector<std::string> AdsLines(const LogCapture& cap) {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. Lines from the network itself, which begin "Ad network:", are left out.
        for (const LogEntry& e : cap.Entries())
            if (e.message.rfind("Ads - ", 0) == 0) out.push_back(e.message);
        return out;
    }

    EmbeddedAdNetwork network;
};

TEST_F(AdsTest, AVideoWatchedToTheEndFinishesThenClosesWatched) {
    // The mode is chosen before Ensure because the manager's start already triggers the first
    // load.
    network.UseFillMode(AdFillMode::Instant);
    AdsManagerScript* ads = AdsManagerScript::Ensure();
    ASSERT_TRUE(ads->IsRewardedReady());
    // Lets the first load's event arrive before the capture begins, so the one "Loaded" line
    // expected below belongs to the reload after the show.
    Frames(1);

    LogCapture cap;
    Request request;
    request.Show(ads);
    EXPECT_TRUE(request.heard.empty()) << "the network answers from the frame loop, not from inside the request";
    EXPECT_EQ(Screen::sleepTimeout(), -1) << "the screen stays on during the video";
    EXPECT_FALSE(ads->IsRewardedReady()) << "nothing else can show while the video plays";

    Frames(20); // 2 s of the 5 s video
    nlohmann::json state = Ads();
    EXPECT_TRUE(state["showing"]);
    // 5 s less 20 frames of 0.1 s leaves 3.0 s. The tolerance is just over one frame, since the
    // show may begin a frame later than the request.
    EXPECT_NEAR(state["secondsLeft"].get<float>(), 3.0f, 0.11f);
    EXPECT_TRUE(request.heard.empty());

    // 55 frames make 5.5 s: the video has finished, but the end card is still up, so no close has
    // been heard yet.
    Frames(35); // past the video's end, into the end card
    EXPECT_EQ(request.heard, std::vector<std::string>{"finished"});
    Frames(20); // the end card closes by itself
    EXPECT_EQ(request.heard, (std::vector<std::string>{"finished", "closed true"}));
    EXPECT_EQ(Screen::sleepTimeout(), -2) << "back to the device's own setting";
    EXPECT_EQ(AdsLines(cap), (std::vector<std::string>{
                                 "Ads - onRewardedVideoShown",
                                 "Ads - onRewardedVideoFinished",
                                 "Ads - Not sure this is always called, needs testing!",
                                 "Ads - onRewardedVideoClosed",
                                 "Ads - User saw the rewarded ad: True",
                                 "Ads - onRewardedVideoLoaded",
                             }));
    EXPECT_TRUE(cap.Contains(LogLevel::Debug, "Ads - User saw the rewarded ad: True"));
    EXPECT_EQ(network.Overlay(), nullptr);
    EXPECT_TRUE(ads->IsRewardedReady()) << "the next video loads after each show";
}

TEST_F(AdsTest, ClosingEarlyThroughTheOverlaysButtonReportsOnlyAnUnwatchedClose) {
    network.UseFillMode(AdFillMode::Instant);
    AdsManagerScript* ads = AdsManagerScript::Ensure();
    LogCapture cap;
    Request request;
    request.Show(ads);
    Frames(10);
    // The position must be read while the video shows, as it becomes null once the overlay is
    // gone.
    const nlohmann::json pixel = Ads()["closeButtonPixel"];
    TapScriptPixel(pixel);
    // With the 10 frames before and 2 for the tap this reaches 7.2 s, beyond the full length of
    // the video, so a late "finished" would have been heard by now.
    Frames(60);
    EXPECT_EQ(request.heard, std::vector<std::string>{"closed false"});
    EXPECT_TRUE(cap.Contains(LogLevel::Debug, "Ads - User saw the rewarded ad: False"));
    EXPECT_EQ(cap.Count(LogLevel::Debug, "Ads - onRewardedVideoFinished"), 0);
    EXPECT_FALSE(Ads()["showing"]);
    EXPECT_TRUE(Ads()["closeButtonPixel"].is_null());
}

TEST_F(AdsTest, AStaleVideoExpiresAndReloadsAndATouchOnTheVideoIsAClick) {
    network.UseFillMode(AdFillMode::Instant);
    // With a 2 s expiry, 21 frames (2.1 s) see one load, its expiry and the reload, and stop well
    // short of a second expiry.
    network.expirySeconds = 2;
    AdsManagerScript* ads = AdsManagerScript::Ensure();
    LogCapture cap;
    Frames(21);
    EXPECT_EQ(AdsLines(cap), (std::vector<std::string>{"Ads - onRewardedVideoLoaded", "Ads - onRewardedVideoExpired",
                                                       "Ads - onRewardedVideoLoaded"}));
    EXPECT_TRUE(ads->IsRewardedReady());

    Request request;
    request.Show(ads);
    Frames(2);
    // Drops the load and show lines, so that the tap's own line is all that is compared.
    cap.Clear();
    TapScriptPixel({360, 900}); // on the video, away from its buttons
    Frames(1);
    EXPECT_EQ(AdsLines(cap), std::vector<std::string>{"Ads - onRewardedVideoClicked"});
    EXPECT_TRUE(network.IsShowing()) << "a click does not end the video";
    EXPECT_TRUE(request.heard.empty());
}

TEST_F(AdsTest, ALaterRequestsCallbacksReplaceTheEarlierOnes) {
    network.UseFillMode(AdFillMode::Instant);
    AdsManagerScript* ads = AdsManagerScript::Ensure();
    Frames(1);
    Request first, second;
    first.Show(ads);
    // The second request takes over the callbacks before its own show fails. It therefore hears
    // that failure and then the end of the first video, while the first request hears nothing.
    second.Show(ads); // while the first video plays: this show fails, the playing one carries on
    Frames(80);
    EXPECT_TRUE(first.heard.empty());
    EXPECT_EQ(second.heard, (std::vector<std::string>{"failed", "finished", "closed true"}));

    // After use the callbacks stay until replaced: a new request's events reach only it.
    Request third;
    third.Show(ads);
    // The show needs frames to get going before it can be closed. At 0.3 s the video is far from
    // its end, so the close counts as unwatched.
    Frames(3);
    network.CloseOverlay();
    Frames(1);
    EXPECT_EQ(second.heard.size(), 3u);
    EXPECT_EQ(third.heard, std::vector<std::string>{"closed false"});
}

TEST_F(AdsTest, TheNetworkStartsWithTheStoredConsentAndHearsLaterAnswers) {
    struct Case {
        const char* label;
        bool stored;
        int value;
        bool consent;
    };
    const Case cases[] = {
        {"never asked", false, 0, false},
        {"refused", true, 0, false},
        {"given", true, 1, true},
        {"unexpected value", true, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case needs a new start: the setting is stored first, then the scene reset removes
        // the previous manager. Otherwise Ensure would return the existing one, which has already
        // passed on its consent.
        network.Reset();
        Settings::DeleteAll();
        if (c.stored) Settings::SetInt(AdsManagerScript::PREFS_ADS_CONSENT, c.value);
        SceneManager::Reset();
        AdsManagerScript* ads = AdsManagerScript::Ensure();
        EXPECT_TRUE(network.IsInitialized());
        // Only a stored 1 counts as consent. A missing value, 0 and 2 all reach the network as a
        // refusal.
        EXPECT_EQ(network.consent(), c.consent);
        EXPECT_EQ(network.rewardedVideoReceiver(), ads);
#ifndef NDEBUG
        EXPECT_TRUE(network.testing()) << "development builds ask for test ads";
#endif
    }
    // The last case left consent refused, so a true here can come only from UpdateConsent reading
    // the setting again. No restart of the manager is needed.
    Settings::SetInt(AdsManagerScript::PREFS_ADS_CONSENT, 1);
    AdsManagerScript::UpdateConsent();
    EXPECT_TRUE(network.consent());
    Settings::SetInt(AdsManagerScript::PREFS_ADS_CONSENT, 0);
    AdsManagerScript::UpdateConsent();
    EXPECT_FALSE(network.consent());
}

TEST_F(AdsTest, EachFillModeLoadsFailsOrShowsAsNamed) {
    struct Case {
        const char* mode;
        bool readyAtOnce;
        bool readyAfterOneSecond;
        // Counts of events over the first 70 frames. A mode that never fills is tried again after
        // a failure, hence two failures for "never"; a loaded video is not loaded again while it
        // waits.
        int loadedIn7s;
        int failedToLoadIn7s;
        std::vector<std::string> showHeard; // a show asked for once 7 s have passed, then 7 s more
    };
    const std::vector<Case> cases = {
        {"instant", true, true, 1, 0, {"finished", "closed true"}},
        {"delayed", false, true, 1, 0, {"finished", "closed true"}},
        {"never", false, false, 0, 2, {"failed"}},
        {"fail-show", true, true, 1, 0, {"failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        network.Reset();
        SceneManager::Reset();
        // The mode goes in through the stored setting here, not through UseFillMode, so the
        // parsing of each name is covered as well.
        Settings::SetString(EmbeddedAdNetwork::PREFS_FILL_MODE, c.mode);
        int loaded = 0, failedToLoad = 0;
        // Subscribed before Ensure so that the first load is counted. The handlers refer to this
        // iteration's local counters and must be removed before the iteration ends; `this` is the
        // key that removes them.
        AdsManagerScript::onRewardedLoaded.Subscribe(this, [&] { ++loaded; });
        AdsManagerScript::onRewardedFailedToLoad.Subscribe(this, [&] { ++failedToLoad; });
        AdsManagerScript* ads = AdsManagerScript::Ensure();
        EXPECT_EQ(ads->IsRewardedReady(), c.readyAtOnce);
        Frames(9);
        // After 0.9 s, a mode that was not ready at once must still not be ready. For the modes
        // that were, the condition is false from the start and checks nothing.
        EXPECT_FALSE(!c.readyAtOnce && ads->IsRewardedReady()) << "a delayed load takes its second";
        Frames(1);
        EXPECT_EQ(ads->IsRewardedReady(), c.readyAfterOneSecond);
        Frames(60);
        EXPECT_EQ(loaded, c.loadedIn7s);
        EXPECT_EQ(failedToLoad, c.failedToLoadIn7s);

        Request request;
        request.Show(ads);
        Frames(70);
        EXPECT_EQ(request.heard, c.showHeard);
        EXPECT_EQ(network.Overlay(), nullptr);
        EXPECT_EQ(Screen::sleepTimeout(), -2) << "a failed show lets the screen sleep again too";
        AdsManagerScript::onRewardedLoaded.Unsubscribe(this);
        AdsManagerScript::onRewardedFailedToLoad.Unsubscribe(this);
    }
}

TEST_F(AdsTest, TheCommandLineFillWinsOverTheSettingAndIsChecked) {
    Settings::SetString(EmbeddedAdNetwork::PREFS_FILL_MODE, "instant");
    EXPECT_EQ(network.FillMode(), AdFillMode::Instant);
    std::string error;
    const auto options = ParseCommandLine({"--headless", "--ads", "never"}, error);
    ASSERT_TRUE(options) << error;
    // From here the stored "instant" is ignored: a mode given by UseFillMode takes precedence over
    // the setting.
    network.UseFillMode(sdk::ParseAdFillMode(options->adsFill));
    EXPECT_EQ(network.FillMode(), AdFillMode::Never);
    AdsManagerScript* ads = AdsManagerScript::Ensure();
    Frames(5);
    EXPECT_FALSE(ads->IsRewardedReady());

    EXPECT_FALSE(ParseCommandLine({"--ads", "sometimes"}, error));
    EXPECT_EQ(error, "--ads needs instant, delayed, never or fail-show, not 'sometimes'");
    EXPECT_FALSE(ParseCommandLine({"--ads"}, error));
    EXPECT_EQ(error, "--ads needs a value");
    EXPECT_NE(std::string(CommandLineUsage()).find("--ads"), std::string::npos);

    // Removing the override makes the setting count again. Its unknown name then gives a warning
    // and the delayed mode, whereas a bad name on the command line is refused outright.
    network.UseFillMode(std::nullopt);
    Settings::SetString(EmbeddedAdNetwork::PREFS_FILL_MODE, "lots");
    LogCapture cap;
    EXPECT_EQ(network.FillMode(), AdFillMode::Delayed);
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "Ad network: unknown fill mode 'lots' in \"ads-fill\"; using delayed"));
}

TEST_F(AdsTest, OnlyAWellFormedKeyStartsTheNetworkAndNoKeyIsEverLogged) {
    const std::string good(48, 'a');
    // Cases around the rule of 48 lowercase hexadecimal characters: one too few, one too many,
    // uppercase letters, and the right length with a "g" in it.
    const std::string cases[] = {std::string(47, 'a'), std::string(49, 'a'), std::string(48, 'A'),
                                 std::string(47, 'a') + "g", ""};
    EXPECT_TRUE(EmbeddedAdNetwork::IsValidAppKey("0123456789abcdef0123456789abcdef0123456789abcdef"));
    LogCapture cap;
    for (const std::string& key : cases) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(EmbeddedAdNetwork::IsValidAppKey(key));
        network.Initialize(key, sdk::AdType::RewardedVideo, true);
        EXPECT_FALSE(network.IsInitialized());
    }
    EXPECT_EQ(cap.Count(LogLevel::Error,
                        "Ad network: the application key is not 48 lowercase hexadecimal characters; no ads this run"),
              5);
    // A show on the network that never started still fails through the receiver.
    AdsManagerScript* ads = AdsManagerScript::Ensure();
    // Ensure has already started the network, so Reset takes it back to the state before
    // Initialize. The receiver is then set by hand, as the failure is reported through it.
    network.Reset();
    network.SetRewardedVideoReceiver(ads);
    Request request;
    request.Show(ads);
    Frames(1);
    EXPECT_EQ(request.heard, std::vector<std::string>{"failed"});

    network.Initialize(good, sdk::AdType::RewardedVideo, true);
    EXPECT_TRUE(network.IsInitialized());
    // Starting again on a network that is already running must leave it running. The capture is
    // still open, so what this start logs is searched for keys too.
    ads->StartNetwork(); // the build's own key
    EXPECT_TRUE(network.IsInitialized());
    for (const LogEntry& e : cap.Entries()) {
        EXPECT_EQ(e.message.find(good), std::string::npos) << e.message;
        for (const std::string& key : cases) {
            // A very short key could match ordinary text in a message, so only long ones are
            // looked for.
            if (key.size() > 8) {
                EXPECT_EQ(e.message.find(key), std::string::npos) << e.message;
            }
        }
    }
}

TEST_F(AdsTest, OneManagerLivesAcrossScenesAndASecondRemovesItself) {
    network.UseFillMode(AdFillMode::Instant);
    // The scenes are empty and take their index from the order they are added: A is 0 and B is 1.
    // The manager is thus the one thing that has to outlast the change of scene.
    SceneManager::AddToBuild("A", [](Scene&) {});
    SceneManager::AddToBuild("B", [](Scene&) {});
    SceneManager::LoadSceneNow(0);
    AdsManagerScript* ads = AdsManagerScript::Ensure();
    EXPECT_EQ(AdsManagerScript::Ensure(), ads);

    GameObject* extra = GameObject::Create("Second Ads Manager");
    extra->AddComponent<AdsManagerScript>();
    // The Ref turns false when its object is destroyed, which makes the removal visible. The raw
    // pointer `extra` must not be used after the next frame.
    Ref<GameObject> extraRef = extra;
    Frames(1);
    EXPECT_FALSE(extraRef) << "a second manager removes its own object";
    EXPECT_EQ(AdsManagerScript::instance, ads);
    // The second manager must go without taking over the receiver or clearing it, or the first
    // would stop hearing events.
    EXPECT_EQ(network.rewardedVideoReceiver(), ads);

    SceneManager::LoadSceneNow(1);
    Frames(1);
    EXPECT_EQ(AdsManagerScript::instance, ads);
    EXPECT_EQ(AdsManagerScript::Ensure(), ads);

    SceneManager::Reset(); // every object goes, the surviving ones too
    EXPECT_EQ(AdsManagerScript::instance, nullptr);
    EXPECT_EQ(network.rewardedVideoReceiver(), nullptr) << "a removed manager hears no more events";
}

} // namespace
