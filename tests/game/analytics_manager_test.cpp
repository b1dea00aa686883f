// The start-up of the outside services: remote A/B values into the settings store with their log
// lines, the launch and retention reports, the app-open milestones and the event routes.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/sdk/AdNetwork.h"
#include "engine/sdk/AnalyticsService.h"
#include "engine/sdk/Attribution.h"
#include "engine/sdk/PushMessaging.h"
#include "engine/sdk/RemoteConfig.h"
#include "engine/sdk/SocialNetwork.h"
#include "engine/storage/Settings.h"
#include "engine/time/Clock.h"
#include "game/core/InitializationScreen.h"
#include "game/rating/RatingScreen.h"
#include "game/services/AnalyticsManager.h"
#include "support/EngineFixture.h"
#include "support/HandStartedSocialNetwork.h"

using namespace engine;
using Lumora::UI::RatingScreen;
using nlohmann::json;

namespace {

// A remote-configuration service the test answers by hand.
class FakeRemoteConfig : public sdk::RemoteConfigService {
public:
    // Raw answers of the remote side. They stay invisible to Find until Activate is called, so a
    // test can fill them before the launch without the manager seeing them early.
    json values = json::object();
    std::map<std::string, json> defaults;
    // The two completion callbacks are kept here instead of being called, so the test decides
    // when, and with which answer, the dependency check and the fetch end. An empty one means the
    // manager has not asked yet.
    std::function<void(const std::string&)> dependencies;
    std::function<void(bool)> fetch;
    int fetches = 0;
    bool activated = false, developer = false;
    // Starts at -1, a cache time no real request would carry, so a fetch that was never made
    // cannot pass for one with a cache time of 0.
    double cacheSeconds = -1;

    void SetDeveloperMode(bool on) override { developer = on; }
    bool DeveloperMode() const override { return developer; }
    void SetDefaults(const std::map<std::string, json>& d) override { defaults = d; }
    void CheckDependencies(std::function<void(const std::string&)> done) override { dependencies = std::move(done); }
    void Fetch(double cache, std::function<void(bool)> done) override {
        ++fetches;
        cacheSeconds = cache;
        fetch = std::move(done);
    }
    void Activate() override { activated = true; }

protected:
    // Looks the key up in the order the manager depends on: fetched values once activated, then
    // the defaults, then nullptr for an unknown key. The JSON is handed out unconverted, so a
    // value of the wrong kind reaches the caller's conversion as it is.
    const json* Find(const std::string& key) const override {
        // The contains check has to come first: values is const here, and the const operator[] of
        // nlohmann::json must not be given a missing key.
        if (activated && values.contains(key)) return &values[key];
        if (auto it = defaults.find(key); it != defaults.end()) return &it->second;
        return nullptr;
    }
};

// Collects the recorded events of one name across all channels, in the order they were recorded.
// The events are copied, so a result stays usable after ClearRecorded.
std::vector<sdk::AnalyticsEvent> Named(const std::string& name) {
    std::vector<sdk::AnalyticsEvent> out;
    for (const auto& e : sdk::Analytics::Embedded().Recorded())
        if (e.name == name) out.push_back(e);
    return out;
}

// Gives each test empty settings, an empty event record, a fixed clock and the hand-answered
// configuration service. Tests then call Launch as often as they need, and answer the stored
// callbacks in between.
class AnalyticsManagerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Settings::Use(nullptr);
        Settings::DeleteAll();
        // The service is given a pointer to a member of this fixture, so TearDown has to withdraw
        // it before the fixture goes away.
        sdk::RemoteConfig::Provide(&remote);
        sdk::Analytics::Provide(nullptr);
        sdk::Analytics::Embedded().ClearRecorded();
        // A fixed start date makes day counts exact; Launch moves on from this same moment.
        Clock::Override(*Clock::ParseIso8601("2027-03-14T10:00:00Z"));
    }
    void TearDown() override {
        sdk::RemoteConfig::Provide(nullptr);
        Clock::ClearOverride();
        EngineTest::TearDown();
    }
    // One launch: a fresh scene with the manager, run past its late start.
    void Launch(int day = 0) {
        // The settings are deliberately not cleared here: what one launch stores is what the next
        // one finds, and the retention and app-open tests build on that.
        SceneManager::Reset();
        sdk::Analytics::Embedded().ClearRecorded();
        // Dropping the callbacks of the previous launch means that a callback found afterwards was
        // handed over by this launch.
        remote.dependencies = nullptr;
        remote.fetch = nullptr;
        // A day is 86400000 ms. The LL suffix keeps the product in 64 bits: day 200 gives
        // 17280000000, which does not fit in 32.
        Clock::Override(*Clock::ParseIso8601("2027-03-14T10:00:00Z") + day * 86400000LL);
        // The static pointer is cleared by hand so that the previous launch's manager is not taken
        // for the current one.
        AnalyticsManager::instance = nullptr;
        manager = AnalyticsManager::Ensure(nullptr);
        // A test frame lasts 0.1 s, so this runs 1.5 s, enough for the late start to ask for the
        // dependency check.
        Frames(15);
    }

    FakeRemoteConfig remote;
    AnalyticsManager* manager = nullptr;
};

TEST_F(AnalyticsManagerTest, FetchedValuesAreStoredInOrderWithTheirLogLines) {
    remote.values = {{"probability_int", 1},         {"interstitial_interval_int", 3}, {"interstitial_moment_int", 4},
                     {"banner_start_level_int", 5},  {"default_theme", "Marble"},      {"rating_first", 3},
                     {"rating_frequency", 4},        {"rating_max", 2},                {"auto_snap", false},
                     {"drag_sensitivity", 1.25},     {"cohort_name", "calm"}};
    LogCapture cap;
    Launch();
    ASSERT_TRUE(remote.dependencies) << "the dependency check began in the late start";
    // The completed flag follows the answer to the check, not the request for it, so it is still
    // false while the callback waits.
    EXPECT_FALSE(AnalyticsManager::FirebaseProcessCompleted());
    remote.dependencies(sdk::RemoteConfigService::kAvailable);
    EXPECT_TRUE(AnalyticsManager::FirebaseProcessCompleted());
    // One key has a default of its own. The others fall through to nullptr in Find when the remote
    // side does not supply them.
    EXPECT_EQ(remote.defaults.size(), 1u);
    EXPECT_EQ(remote.defaults["probability_int"], 0);
    EXPECT_EQ(remote.cacheSeconds, 5);
    ASSERT_TRUE(remote.fetch);
    // The argument reports failure: false means data arrived, while true leads to the "No data
    // fetched" line in a later test.
    remote.fetch(false);

    // The expected lines in storing order. The boolean is written as "False" with a capital, and
    // the rating maximum is checked through its stored value further down, not through a line
    // here.
    const char* lines[] = {"Loading Firebase",
                           "AB piece index loaded (probability_int): 1",
                           "AB interstitial interval loaded (interstitial_interval_int): 3",
                           "AB interstitial moment loaded (interstitial_moment_int): 4",
                           "AB banner start level loaded (banner_start_level_int): 5",
                           "AB default theme loaded (default_theme): Marble",
                           "Rating first loaded (rating_first): 3",
                           "Rating frequency loaded (rating_frequency): 4",
                           "AB auto snap loaded (auto_snap): False",
                           "AB drag sensitivity loaded (drag_sensitivity): 1.25",
                           "AB cohortName loaded (cohort_name): calm"};
    std::vector<std::string> seen;
    for (const LogEntry& e : cap.Entries())
        if (e.message.rfind("ANALYTICS -- ", 0) == 0) seen.push_back(e.message.substr(13));
    size_t at = 0;
    // Walks both lists as a subsequence check: other log lines in between are skipped, but a line
    // that comes too early is lost. If the rating frequency were logged before the rating first,
    // the position would stop at 7 of 11.
    for (const std::string& s : seen)
        if (at < std::size(lines) && s == lines[at]) ++at;
    EXPECT_EQ(at, std::size(lines)) << "every line, in order";
    EXPECT_TRUE(cap.Contains(LogLevel::Info, "ANALYTICS -- FINISHED"));

    // The stored key differs from the remote one: probability_int ends up as abpieces. The
    // fallback of -1 tells a missing key from a stored number.
    EXPECT_EQ(Settings::GetInt("abpieces", -1), 1);
    EXPECT_EQ(Settings::GetInt("abinterstitial-interval"), 3);
    EXPECT_EQ(Settings::GetInt("abinterstitial-moment"), 4);
    EXPECT_EQ(Settings::GetInt("abbanner-start-level"), 5);
    EXPECT_EQ(Settings::GetString("default_theme"), "Marble");
    // The boolean is stored as an integer, so false reads back as 0; with a fallback of 0 a
    // missing key would look the same.
    EXPECT_EQ(Settings::GetInt("auto_snap", -1), 0);
    EXPECT_FLOAT_EQ(Settings::GetFloat("drag_sensitivity"), 1.25f);
    EXPECT_EQ(Settings::GetString("cohort_name"), "calm");
    EXPECT_EQ(RatingScreen::First(), 3);
    EXPECT_EQ(RatingScreen::Frequency(), 4);
    EXPECT_EQ(RatingScreen::Max(), 2);
}

// A value that cannot be converted is still written, as the zero or empty value of its type: "two"
// becomes 0, the number 7 read as text becomes "", and "yes" is not accepted as true. Keys absent
// from both values and defaults, such as rating_first, end the same way.
TEST_F(AnalyticsManagerTest, WrongKindsAndMissingKeysAreStoredAsTheServiceConvertsThem) {
    remote.values = {{"probability_int", "two"}, {"default_theme", 7}, {"auto_snap", "yes"}, {"drag_sensitivity", "x"}};
    Launch();
    remote.dependencies(sdk::RemoteConfigService::kAvailable);
    remote.fetch(false);
    EXPECT_EQ(Settings::GetInt("abpieces", -1), 0);
    // The fallback "absent" would come back if nothing had been stored, so the empty result proves
    // that an empty text was written.
    EXPECT_EQ(Settings::GetString("default_theme", "absent"), "");
    EXPECT_EQ(Settings::GetInt("auto_snap", -1), 0);
    EXPECT_EQ(Settings::GetFloat("drag_sensitivity", -1), 0.0f);
    EXPECT_EQ(RatingScreen::First(), 0);
    EXPECT_EQ(RatingScreen::Frequency(), 0) << "the prompt reads a frequency below 1 as no later appearances";
    EXPECT_EQ(Settings::GetString("cohort_name", "absent"), "");
}

// Covers the two ways to end without data: the check reports a problem and no fetch follows, or
// the fetch itself fails and its result is not activated. In both, values from earlier launches
// must survive.
TEST_F(AnalyticsManagerTest, NoServiceOrNoDataStoresNothing) {
    Settings::SetInt("abpieces", 1); // from an earlier launch
    {
        // Each launch has its own capture in its own block, so a line from the first cannot
        // satisfy a check on the second.
        LogCapture cap;
        Launch();
        remote.dependencies("UnavailableOther (CONNECTION_FAILURE: nothing listens)");
        EXPECT_TRUE(cap.Contains(LogLevel::Info,
                                 "ANALYTICS -- Could not resolve all Firebase dependencies: UnavailableOther "
                                 "(CONNECTION_FAILURE: nothing listens)"));
        EXPECT_EQ(remote.fetches, 0);
        // Completed means that the check has been answered, not that the service is available.
        // Whoever waits on this flag would otherwise hang on a device without the service.
        EXPECT_TRUE(AnalyticsManager::FirebaseProcessCompleted());
    }
    {
        LogCapture cap;
        Launch(1);
        remote.dependencies(sdk::RemoteConfigService::kAvailable);
        remote.fetch(true);
        EXPECT_TRUE(cap.Contains(LogLevel::Info, "ANALYTICS -- No data fetched"));
        EXPECT_FALSE(remote.activated);
    }
    EXPECT_EQ(Settings::GetInt("abpieces"), 1);
    EXPECT_FALSE(Settings::HasKey("auto_snap"));
    EXPECT_FALSE(Settings::HasKey("rating_first"));
}

// Passing the initialization screen to Ensure registers two progress tokens, Firebase first. The
// test then follows them to their end while a second manager tries to join.
TEST_F(AnalyticsManagerTest, StartupProgressTokensAndASecondManager) {
    GameObject* initObject = GameObject::Create("Initialization");
    auto* init = initObject->AddComponent<InitializationScreen>();
    AnalyticsManager* first = AnalyticsManager::Ensure(init);
    ASSERT_EQ(init->processes.size(), 2u);
    EXPECT_EQ(init->processes[0], first->fireBaseProcess);
    EXPECT_EQ(init->processes[1], first->facebookProcess);
    EXPECT_FALSE(first->fireBaseProcess->important);

    // A Ref turns false once its object is destroyed, so the removal can be observed without
    // touching a dead object.
    Ref<GameObject> other = GameObject::Create("Second");
    other->AddComponent<AnalyticsManager>();
    Frames(15);
    EXPECT_FALSE(other) << "the second removes its own object";
    EXPECT_EQ(AnalyticsManager::instance, first);
    ASSERT_TRUE(remote.dependencies);
    // An unavailable answer is used on purpose: it too must release the routine that waits for the
    // check, or the ads would not start.
    remote.dependencies("UnavailableMissing");
    Frames(1);
    EXPECT_TRUE(first->adsStarted()) << "the waiting routine goes on to the ad start-up";
    const auto& extra = sdk::AdNetworks::Get().ExtraData();
    // The same generated identifier goes out under two keys and is also kept in the settings, so
    // the three must agree.
    EXPECT_EQ(extra.at("attribution_id"), Settings::GetString("attribution-id"));
    EXPECT_EQ(extra.at("appsflyer_id"), extra.at("attribution_id"));
    EXPECT_EQ(extra.at("attribution_id").size(), 32u);
    EXPECT_EQ(extra.at("keywords"), "default") << "no test group stored yet";
    EXPECT_TRUE(first->fireBaseProcess->finished());
    EXPECT_TRUE(first->facebookProcess->finished());
}

TEST_F(AnalyticsManagerTest, RetentionDaysAreReportedOncePerMilestone) {
    struct Step {
        int day;
        const char* event; // nullptr: none
    };
    // The steps run in this order on shared settings, so each depends on the milestones already
    // reported. Day 12 lies past 10 but short of 15 and gives D10; the second launch on day 3 and
    // the one on day 200 find nothing new to report.
    const Step steps[] = {{0, "D0"}, {1, "D1"}, {3, "D3"}, {3, nullptr}, {12, "D10"}, {15, "D15"}, {95, "D90"},
                          {130, "D100"}, {200, nullptr}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.day);
        Launch(s.day);
        std::vector<std::string> days;
        for (const auto& e : sdk::Analytics::Embedded().Recorded())
            if (e.name.size() > 1 && e.name[0] == 'D' && std::isdigit(static_cast<unsigned char>(e.name[1])))
                days.push_back(e.channel + ":" + e.name);
        if (!s.event) {
            EXPECT_TRUE(days.empty());
        } else if (std::string(s.event) == "D0") {
            EXPECT_EQ(days, std::vector<std::string>{"attribution:D0"}) << "the first launch: attribution only";
            EXPECT_EQ(Settings::GetString("afr_retention_initial_date"), "2027-03-14");
            EXPECT_EQ(Named("installs").size(), 2u) << "social and attribution";
            EXPECT_EQ(Settings::GetInt("open"), 1);
        } else {
            // From day 1 on, a milestone goes to both channels, social before attribution, and the
            // exact comparison also rules out a second milestone in the same launch.
            EXPECT_EQ(days, (std::vector<std::string>{std::string("social:") + s.event,
                                                      std::string("attribution:") + s.event}));
        }
        // Install events belong to the first launch alone, whereas the activation event below is
        // expected once in every launch.
        EXPECT_TRUE(Named("installs").empty() == (s.day != 0));
        EXPECT_EQ(Named("fb_mobile_activate_app").size(), 1u);
    }
}

TEST_F(AnalyticsManagerTest, AnUnreadableStoredDateSkipsRetentionForThatLaunch) {
    // The first launch writes both retention dates in a readable form, so afterwards the initial
    // date is the one broken part and the other has a known value to compare with.
    Launch(0);
    Settings::SetString("afr_retention_initial_date", "14/03/2027");
    LogCapture cap;
    Launch(5);
    EXPECT_TRUE(cap.Contains(LogLevel::Error,
                             "ANALYTICS -- retention skipped for this launch: the stored date '14/03/2027' cannot be read"));
    EXPECT_TRUE(Named("D5").empty());
    EXPECT_EQ(Settings::GetString("afr_retention_date"), "2027-03-14") << "left as it was";
}

TEST_F(AnalyticsManagerTest, AppOpensPassingAMilestoneReportBack) {
    // "openSum" is counted by the reminders' start-up; the manager only reads it.
    const struct {
        // The first open is not a return, so milestone n is reached at n + 1 opens: 14 opens are
        // 13 returns and give back_10, 15 are 14 returns and give nothing new, and 16 give
        // back_15. Repeating 3 shows that a reported milestone is remembered.
        int opens;
        const char* event;
    } cases[] = {{1, nullptr}, {2, "back_1"}, {3, "back_2"}, {3, nullptr}, {14, "back_10"}, {15, nullptr}, {16, "back_15"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opens);
        Settings::SetInt("openSum", c.opens);
        Launch();
        int backs = 0;
        for (const auto& e : sdk::Analytics::Embedded().Recorded())
            if (e.name.rfind("back_", 0) == 0 && e.channel == "social") {
                ++backs;
                // With no event expected, the comparison is made against an empty text, because a
                // null pointer must not be turned into a string.
                EXPECT_EQ(e.name, c.event ? c.event : "");
                // The event's value repeats the number in its name: cutting the five characters of
                // "back_" from "back_10" leaves 10.
                EXPECT_EQ(e.value, std::stod(e.name.substr(5)));
            }
        EXPECT_EQ(backs, c.event ? 1 : 0);
        EXPECT_EQ(Settings::GetInt("openSum"), c.opens) << "not counted twice";
    }
}

TEST_F(AnalyticsManagerTest, EventRoutesParametersAndSessionTime) {
    AnalyticsManager::LogEvent("dropped", 0);
    EXPECT_TRUE(sdk::Analytics::Embedded().Recorded().empty()) << "no manager: dropped silently";
    Launch();
    // The launch itself reports events. They are removed so that the indexes below count from the
    // first event logged here.
    sdk::Analytics::Embedded().ClearRecorded();
    LogCapture cap;
    AnalyticsManager::LogEvent("ads_revive", 0);
    AnalyticsManager::LogRichEvent("finished_game_4", {{"af_content_id", "gamemode_Timed"}, {"af_score", "1520"}}, 0);
    EXPECT_TRUE(cap.Contains(LogLevel::Info, "ANALYTICS -- event logged: ads_revive: 0"));
    EXPECT_TRUE(cap.Contains(LogLevel::Info, "ANALYTICS -- rich event logged: finished_game_4: 0"));
    const auto& r = sdk::Analytics::Embedded().Recorded();
    // Two calls times two channels. The plain event goes to social first and the rich one to
    // attribution first, so the order of the entries matters to the indexed checks that follow.
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].channel, "social");
    std::vector<std::string> names;
    for (const auto& p : r[0].parameters) names.push_back(p.name);
    // The device parameters are attached to the social copy; the attribution copy of the same
    // event carries none.
    EXPECT_EQ(names, (std::vector<std::string>{"appVersion", "deviceName", "deviceType", "deviceID", "OS"}));
    EXPECT_EQ(r[0].value, 0.0);
    EXPECT_EQ(r[1].channel, "attribution");
    EXPECT_TRUE(r[1].parameters.empty());
    EXPECT_EQ(r[2].channel, "attribution") << "a rich event goes to attribution first";
    ASSERT_EQ(r[2].parameters.size(), 2u);
    // std::get throws if the value holds another type, so this also proves that the score stays
    // text and is not turned into a number.
    EXPECT_EQ(std::get<std::string>(r[2].parameters[1].value), "1520");
    EXPECT_EQ(r[3].channel, "social");

    sdk::Analytics::Embedded().ClearRecorded();
    const double loaded = Time::timeSinceLevelLoad();
    // Aims between 95.7 and 95.8 s since the scene was loaded: from 1.5 s, about 942 frames of 0.1
    // s are left. The distance to 95 and 96 absorbs rounding, and the reported time must be cut to
    // 95, not rounded to 96.
    const int frames = static_cast<int>((95.7 - loaded) / 0.1) + 1;
    Frames(frames);
    // Pausing the application is what sends the session time. It goes to the cloud channel alone,
    // hence exactly one event.
    SceneManager::RunPause(true);
    const auto session = Named("session_time");
    ASSERT_EQ(session.size(), 1u);
    EXPECT_EQ(session[0].channel, "cloud");
    EXPECT_EQ(std::get<int64_t>(session[0].parameters.at(0).value), 95);
    EXPECT_TRUE(cap.Contains(LogLevel::Info, "LOGGED : session_time with (Time : 95)"));
}

// Needs no fixture, as the formatting is static. It expects the shortest text that names the
// float: 0.1f gives "0.1" and not the digits of its nearest binary value, whole numbers have no
// decimal point, and 100 keeps its zeros.
TEST(AnalyticsTextTest, FloatsAndDatesReadTheSameEverywhere) {
    EXPECT_EQ(AnalyticsManager::FloatText(0), "0");
    EXPECT_EQ(AnalyticsManager::FloatText(1.25f), "1.25");
    EXPECT_EQ(AnalyticsManager::FloatText(0.1f), "0.1");
    EXPECT_EQ(AnalyticsManager::FloatText(15), "15");
    EXPECT_EQ(AnalyticsManager::FloatText(100), "100");
    EXPECT_EQ(AnalyticsManager::FloatText(-2.5f), "-2.5");
    EXPECT_EQ(AnalyticsManager::FloatText(1e30f), "1e+30");
}

} // namespace

TEST_F(AnalyticsManagerTest, PushHandlersAreSubscribedOnceTheServicesAreAvailable) {
    sdk::PushMessagingService& push = sdk::PushMessaging::Get();
    LogCapture cap;
    // Unavailable: nothing subscribed, so a delivery finds no handler.
    Launch();
    ASSERT_TRUE(remote.dependencies);
    remote.dependencies("UnavailableMissing");
    push.DeliverMessage({"console", {}});
    EXPECT_EQ(cap.Count(LogLevel::Info, "Received a new message from: console"), 0);

    // The capture stays open across both launches, so the message counts below add up: 0, then 1,
    // then 2.
    Launch(1);
    remote.dependencies(sdk::RemoteConfigService::kAvailable);
    push.DeliverToken("secret-token-1234");
    EXPECT_EQ(cap.Count(LogLevel::Info, "Received Registration Token: "), 1);
    // The token may reach attribution but must not appear in any log line, whatever its level, so
    // every captured entry is searched.
    for (const LogEntry& e : cap.Entries()) EXPECT_EQ(e.message.find("secret-token-1234"), std::string::npos) << e.message;
    EXPECT_EQ(sdk::Attribution::UninstallToken(), "secret-token-1234");
    push.DeliverMessage({"console", {{"title", "hi"}}});
    EXPECT_EQ(cap.Count(LogLevel::Info, "Received a new message from: console"), 1);

    // A second availability answer does not subscribe twice; a removed manager hears nothing.
    remote.dependencies(sdk::RemoteConfigService::kAvailable);
    push.DeliverMessage({"console", {}});
    // One more than before. A handler subscribed twice would have logged this delivery twice and
    // made it 3.
    EXPECT_EQ(cap.Count(LogLevel::Info, "Received a new message from: console"), 2);
    // The push service outlives the manager, so the manager has to unsubscribe as it is destroyed;
    // a handler left behind would be called on a dead object.
    DestroyImmediate(manager->gameObject());
    push.DeliverMessage({"console", {}});
    EXPECT_EQ(cap.Count(LogLevel::Info, "Received a new message from: console"), 2);
    EXPECT_FALSE(push.messageReceived.HasListeners());
}


// Launch is not used here, because the network must be in place and the initialization screen
// passed to Ensure before the first frame runs.
TEST_F(AnalyticsManagerTest, TheSocialNetworkIsStartedOnceAndItsAnswerEndsItsProgressToken) {
    const struct {
        const char* name;
        bool startedBefore, startSucceeds;
        int inits, activations;
        const char* line; // the start's log line, nullptr: none
    } cases[] = {
        {"a first start that succeeds", false, true, 1, 1, "ANALYTICS -- FACEBOOK: Initializing App ID: 4815162342"},
        {"a first start that fails", false, false, 1, 0, "ANALYTICS -- Failed to Initialize the Facebook SDK"},
        {"started already", true, true, 0, 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HandStartedSocialNetwork network;
        network.initialized = c.startedBefore;
        sdk::SocialNetworks::Provide(&network);
        SceneManager::Reset();
        AnalyticsManager::instance = nullptr;
        LogCapture cap;
        GameObject* initObject = GameObject::Create("Initialization");
        auto* init = initObject->AddComponent<InitializationScreen>();
        AnalyticsManager* manager = AnalyticsManager::Ensure(init);
        Frames(2);
        if (!c.startedBefore) {
            ASSERT_TRUE(network.onInit) << "the start is asked";
            EXPECT_TRUE(cap.Contains(LogLevel::Info, "ANALYTICS -- FACEBOOK: Initializing App ID: 4815162342"));
            // A progress token that ended with the request would let the loading screen go on
            // before the network had answered.
            EXPECT_FALSE(manager->facebookProcess->finished()) << "not before the start has answered";
            // The argument says whether the game is visible: false stops game time, true lets it
            // run again.
            network.onHide(false);
            EXPECT_EQ(Time::timeScale(), 0.0f) << "the network's own screen covers the game";
            network.onHide(true);
            EXPECT_EQ(Time::timeScale(), 1.0f);
            // The callback carries no result, so the outcome has to be set before it is called;
            // the manager reads it from the network to tell success from failure.
            network.initialized = c.startSucceeds;
            network.onInit();
        }
        EXPECT_EQ(network.inits, c.inits);
        EXPECT_EQ(network.activations, c.activations);
        EXPECT_TRUE(manager->facebookProcess->finished());
        if (c.line) {
            EXPECT_TRUE(cap.Contains(LogLevel::Info, c.line));
        }
        EXPECT_EQ(cap.Count(LogLevel::Info, "ANALYTICS -- Failed to Initialize the Facebook SDK"), c.startSucceeds ? 0 : 1);
        Frames(15);
        // The network is a local of this loop pass, so it is withdrawn before it goes out of
        // scope, after the remaining start-up has run with it still in place.
        sdk::SocialNetworks::Provide(nullptr);
    }
}
