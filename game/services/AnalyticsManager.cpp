/*
 * Reports game events on the "social", "attribution" and "cloud" routes of the analytics service,
 * and walks the third-party services through their start-up. Start logs return launches, starts
 * the social network and, after a short delay, the coroutine that checks the remote config
 * service. From there control splits: a fetch copies remote values into the settings, while a
 * polled static flag releases the attribution and ad set-up without waiting for that fetch. Two
 * shared loading processes tell the initialization screen when the social network and the remote
 * config have finished, whether they succeeded or failed. Launch and retention milestones are
 * worked out from values kept in the settings between launches.
 */
#include "game/services/AnalyticsManager.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/platform/Device.h"
#include "engine/sdk/AdNetwork.h"
#include "engine/sdk/AnalyticsService.h"
#include "engine/sdk/Attribution.h"
#include "engine/sdk/PushMessaging.h"
#include "engine/sdk/RemoteConfig.h"
#include "engine/sdk/SocialNetwork.h"
#include "engine/storage/Settings.h"
#include "engine/time/Clock.h"
#include "engine/time/Time.h"
#include "engine/core/RunSingleton.h"
#include "game/ads/AdsManagerScript.h"
#include "game/rating/RatingScreen.h"

using engine::Settings;
using engine::sdk::AnalyticsEvent;
using engine::sdk::AnalyticsParameter;

AnalyticsManager* AnalyticsManager::instance = nullptr;
// Set by OnDependencies and polled by WaitForFirebase. Being static, it outlives a manager, so
// LateStart clears it before each new check.
bool AnalyticsManager::firebaseProcessCompleted = false;

namespace {

// Days since the first launch that are reported, in ascending order.
constexpr int kMilestones[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 20, 25, 30, 40, 50, 60, 70, 80, 90, 100};

// The largest milestone not above days, or the lowest int when there is none.
int StepOf(long long days) {
    // The lowest int stands for "no milestone yet", so day 0 differs from every real step. For
    // example, 12 days give 10, and 150 days give 100.
    int step = INT_MIN;
    for (int m : kMilestones)
        if (m <= days) step = m;
    return step;
}

// "2027-03-14" to days since 1970-01-01; nothing for any other text.
std::optional<long long> ParseDate(const std::string& text) {
    unsigned y = 0, m = 0, d = 0;
    char tail = 0;
    // The trailing %c catches leftovers: "2027-03-1x" has ten characters but fills four fields
    // instead of three, so it is rejected.
    if (text.size() != 10 || std::sscanf(text.c_str(), "%4u-%2u-%2u%c", &y, &m, &d, &tail) != 3) return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || m < 1 || m > 12 || d < 1 || d > 31 || y < 1970) return std::nullopt;
    const long long days = engine::Clock::DaysFromCivil(y, m, d);
    int64_t yy;
    unsigned mm, dd;
    engine::Clock::CivilFromDays(days, yy, mm, dd);
    // A day that its month lacks rolls over in the conversion: 2027-02-30 comes back as
    // 2027-03-02, and the mismatch rejects it.
    if (mm != m || dd != d) return std::nullopt; // 2027-02-30
    return days;
}

// An empty value means the event carries no number, which is different from sending 0.
void Send(const char* channel, const std::string& name, std::optional<double> value,
          std::vector<AnalyticsParameter> parameters = {}) {
    AnalyticsEvent event;
    event.channel = channel;
    event.name = name;
    event.value = value;
    event.parameters = std::move(parameters);
    engine::sdk::Analytics::Get().LogEvent(event);
}


} // namespace

std::string AnalyticsManager::FloatText(float value) {
    // NaN is handled before the loop because it equals nothing, itself included, so the read-back
    // test below could not succeed.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char buf[48];
    // Tries one to nine significant digits and stops at the first text that reads back as the same
    // float; nine digits are enough to tell any two floats apart. For 10, one digit gives "1e+01",
    // which is passed over for its exponent, and two digits give "10".
    for (int precision = 1; precision <= 9; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(value));
        // "10", not "1e+01": an exponent only for very large or small numbers.
        const float a = std::fabs(value);
        // Zero needs its own test because it lies below the lower bound of the range.
        const bool plain = a == 0 || (a >= 1e-5f && a < 1e15f);
        if (std::strtof(buf, nullptr) == value && !(plain && std::strchr(buf, 'e'))) break;
    }
    return buf;
}

// The day is taken in the device's time zone, so it changes at local midnight. Four-digit years
// give the ten-character form that ParseDate reads back.
std::string AnalyticsManager::LocalDateText(long long unixMs) {
    std::time_t seconds = static_cast<std::time_t>(unixMs / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char buf[48];  // room for any int the fields may hold
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return buf;
}

void AnalyticsManager::DebugLog(const std::string& message) { engine::Log::Info(LOG_PREFIX + message); }

// Returns the live instance if there is one, in which case the given screen is ignored. A new
// component gets its screen after AddComponent, so the subscription is tried again here in case
// Awake ran before the screen was set.
AnalyticsManager* AnalyticsManager::Ensure(InitializationScreen* initializationScreen) {
    if (instance && !instance->IsDestroyed()) return instance;
    engine::GameObject* go = engine::GameObject::Create("Analytics Manager");
    auto* manager = go->AddComponent<AnalyticsManager>();
    manager->initializationScreen = initializationScreen;
    manager->SubscribeToStartup();
    return manager;
}

void AnalyticsManager::Awake() {
    if (!engine::ClaimRunSingleton(instance, this)) {
        // A duplicate that fails to claim the singleton stays in the scene but is marked inert,
        // which makes Start and OnApplicationPause skip their work.
        inert_ = true;
        return;
    }
    SubscribeToStartup();
}

void AnalyticsManager::SubscribeToStartup() {
    InitializationScreen* screen = initializationScreen.Get();
    // Can be called repeatedly: an existing process means the subscription was already made.
    // Without a screen both processes stay null, which is why the code that finishes them checks
    // first.
    if (!screen || fireBaseProcess) return;
    fireBaseProcess = std::make_shared<InitializationScreen::LoadingProcess>();
    facebookProcess = std::make_shared<InitializationScreen::LoadingProcess>();
    screen->SubscribeProcess({fireBaseProcess, facebookProcess});
}

void AnalyticsManager::OnDestroy() {
    engine::sdk::PushMessagingService& push = engine::sdk::PushMessaging::Get();
    push.tokenReceived.Unsubscribe(this);
    push.messageReceived.Unsubscribe(this);
    // The check keeps a duplicate's destruction from clearing the pointer to the manager that is
    // still in use.
    if (instance == this) instance = nullptr;
}

void AnalyticsManager::Start() {
    if (inert_) return;
    engine::sdk::RemoteConfigService& remote = engine::sdk::RemoteConfig::Get();
    if (developerMode) remote.SetDeveloperMode(true);
    CheckAppOpens();
    StartSocialNetwork();
    StartCoroutine(LateStart());
}

void AnalyticsManager::StartSocialNetwork() {
    engine::sdk::SocialNetwork& network = engine::sdk::SocialNetworks::Get();
    if (!network.IsInitialized()) {
        // The callback may run after this manager is gone, so it holds a Ref and asks it for the
        // object instead of capturing this.
        engine::Ref<AnalyticsManager> self = this;
        network.Init(
            [self] {
                engine::sdk::SocialNetwork& started = engine::sdk::SocialNetworks::Get();
                if (started.IsInitialized()) started.ActivateApp();
                else DebugLog("Failed to Initialize the Facebook SDK");
                // Finished on failure as well, so that a network that cannot start does not leave
                // its loading process open.
                if (AnalyticsManager* m = self.Get())
                    if (m->facebookProcess) m->facebookProcess->SetFinished();
            },
            // Play pauses while the network's own screen covers the game.
            [](bool isGameShown) { engine::Time::timeScale(isGameShown ? 1.0f : 0.0f); });
        DebugLog("FACEBOOK: Initializing App ID: " + network.AppId());
        return;
    }
    network.ActivateApp();
    if (facebookProcess) facebookProcess->SetFinished();
}

engine::Routine AnalyticsManager::LateStart() {
    // The delay is ten times the frame time read once at this point: a frame of 0.02 s gives 0.2
    // s.
    co_await engine::WaitForSeconds(10.0 * engine::Time::deltaTime());
    LaunchReporting();
    // Must come before the dependency check. If the callback ran at once and the flag were cleared
    // afterwards, WaitForFirebase would wait without end.
    firebaseProcessCompleted = false;
    engine::Ref<AnalyticsManager> self = this;
    engine::sdk::RemoteConfig::Get().CheckDependencies([self](const std::string& status) {
        if (AnalyticsManager* m = self.Get()) m->OnDependencies(status);
    });
    StartCoroutine(WaitForFirebase());
    AFRetention();
    DebugLog("FINISHED");
}

void AnalyticsManager::LaunchReporting() {
    Send("social", "fb_mobile_activate_app", std::nullopt);
    // The presence of the key marks the first launch, so "installs" is logged once for as long as
    // the settings are kept.
    if (!Settings::HasKey(PREFS_FIRST_TIME_OPEN)) {
        Settings::SetInt(PREFS_FIRST_TIME_OPEN, 1);
        HasPlayed_Ever();
    }
}

void AnalyticsManager::OnDependencies(const std::string& status) {
    if (status != engine::sdk::RemoteConfigService::kAvailable) {
        DebugLog("Could not resolve all Firebase dependencies: " + status);
        // No fetch follows on this path, so the loading process has to be finished here; on the
        // other path OnFetched does it.
        MarkFirebaseFinished();
    } else {
        engine::sdk::RemoteConfigService& remote = engine::sdk::RemoteConfig::Get();
        remote.SetDefaults({{FIREBASE_PIECES_PROBABILITY, 0}});
        engine::Ref<AnalyticsManager> self = this;
        remote.Fetch(FETCH_CACHE_SECONDS, [self](bool faulted) {
            if (AnalyticsManager* m = self.Get()) m->OnFetched(faulted);
        });
        SubscribePushMessaging();
    }
    // Set on both paths, so attribution and ads start even when the dependencies are unavailable.
    // It says that the check is over, not that remote values have arrived.
    firebaseProcessCompleted = true;
}

void AnalyticsManager::OnFetched(bool faulted) {
    if (faulted) {
        // The settings are left as they are, so values stored by an earlier launch stay in force.
        DebugLog("No data fetched");
    } else {
        // Fetched values have to be activated before LoadFirebaseAB can read them.
        engine::sdk::RemoteConfig::Get().Activate();
        LoadFirebaseAB();
    }
    MarkFirebaseFinished();
}

void AnalyticsManager::MarkFirebaseFinished() {
    if (fireBaseProcess) fireBaseProcess->SetFinished();
}

// Copies each remote value into the settings, where it outlasts this launch, and logs it. The
// three rating values go to the rating screen instead. Whole numbers arrive as longs and are
// narrowed to int.
void AnalyticsManager::LoadFirebaseAB() {
    engine::sdk::RemoteConfigService& remote = engine::sdk::RemoteConfig::Get();
    DebugLog("Loading Firebase");
    const int pieces = static_cast<int>(remote.GetLong(FIREBASE_PIECES_PROBABILITY));
    Settings::SetInt(PREFS_AB_PIECES, pieces);
    DebugLog("AB piece index loaded (probability_int): " + std::to_string(pieces));
    const int interval = static_cast<int>(remote.GetLong(FIREBASE_INTERSTITIAL_INTERVAL));
    Settings::SetInt(PREFS_AB_INTERSTITIAL_INTERVAL, interval);
    DebugLog("AB interstitial interval loaded (interstitial_interval_int): " + std::to_string(interval));
    const int moment = static_cast<int>(remote.GetLong(FIREBASE_INTERSTITIAL_MOMENT));
    Settings::SetInt(PREFS_AB_INTERSTITIAL_MOMENT, moment);
    DebugLog("AB interstitial moment loaded (interstitial_moment_int): " + std::to_string(moment));
    const int banner = static_cast<int>(remote.GetLong(FIREBASE_BANNER_START_LEVEL));
    Settings::SetInt(PREFS_AB_BANNER_START_LEVEL, banner);
    DebugLog("AB banner start level loaded (banner_start_level_int): " + std::to_string(banner));
    const std::string theme = remote.GetString(FIREBASE_DEFAULT_THEME);
    Settings::SetString(PREFS_DEFAULT_THEME, theme);
    DebugLog("AB default theme loaded (default_theme): " + theme);

    const int first = static_cast<int>(remote.GetLong(FIREBASE_RATING_FIRST));
    DebugLog("Rating first loaded (rating_first): " + std::to_string(first));
    const int frequency = static_cast<int>(remote.GetLong(FIREBASE_RATING_FREQUENCY));
    DebugLog("Rating frequency loaded (rating_frequency): " + std::to_string(frequency));
    const int max = static_cast<int>(remote.GetLong(FIREBASE_RATING_MAX_SHOW));
    Lumora::UI::RatingScreen::UpdateValues(first, frequency, max);

    const bool snap = remote.GetBool(FIREBASE_AUTO_SNAP);
    Settings::SetInt(PREFS_AUTO_SNAP, snap ? 1 : 0);
    DebugLog(std::string("AB auto snap loaded (auto_snap): ") + (snap ? "True" : "False"));
    const float sensitivity = static_cast<float>(remote.GetDouble(FIREBASE_DRAG_SENSITIVITY));
    Settings::SetFloat(PREFS_DRAG_SENSITIVITY, sensitivity);
    // FloatText gives the short form, so a sensitivity of 0.1 is logged as "0.1" and not as
    // 0.100000.
    DebugLog("AB drag sensitivity loaded (drag_sensitivity): " + FloatText(sensitivity));
    const std::string cohort = remote.GetString(FIREBASE_COHORT_NAME);
    Settings::SetString(PREFS_COHORT_NAME, cohort);
    DebugLog("AB cohortName loaded (cohort_name): " + cohort);
}

engine::Routine AnalyticsManager::WaitForFirebase() {
    co_await engine::WaitUntil([] { return FirebaseProcessCompleted(); });
    StartAttributionAndAds();
}

void AnalyticsManager::StartAttributionAndAds() {
    // The built-in attribution service needs no developer key or app id: its events travel on the
    // "attribution" route of the analytics service, under this install's id.
    const std::string id = engine::sdk::Attribution::AttributionId();
    engine::sdk::AdNetwork& ads = engine::sdk::AdNetworks::Get();
    ads.SetExtraData("attribution_id", id);
    ads.SetExtraData("appsflyer_id", id);
    // Read from the settings, not from the remote service. The fetch may still be running here, so
    // this can be the cohort stored by an earlier launch.
    const std::string cohort = Settings::GetString(PREFS_COHORT_NAME);
    ads.SetExtraData("keywords", cohort.empty() ? "default" : cohort);
    DebugLog("attribution started");
    // The ad network itself was started with the player's consent by the ads manager.
    AdsManagerScript::Ensure();
    DebugLog("ad network started");
    adsStarted_ = true;
}

void AnalyticsManager::SubscribePushMessaging() {
    // Desktop and browser have no push channel: the embedded service never delivers, so these only
    // run under a service that does.
    engine::sdk::PushMessagingService& push = engine::sdk::PushMessaging::Get();
    // Removing the old handlers first keeps a repeated call from delivering each message twice.
    // The lambdas capture nothing; this serves as the key by which OnDestroy removes them.
    push.tokenReceived.Unsubscribe(this);
    push.messageReceived.Unsubscribe(this);
    push.tokenReceived.Subscribe(this, [](const std::string& token) { OnTokenReceived(token); });
    push.messageReceived.Subscribe(this, [](const engine::sdk::PushMessage& message) { OnMessageReceived(message); });
}

void AnalyticsManager::OnTokenReceived(const std::string& token) {
    engine::Log::Info("Received Registration Token: ");
    engine::sdk::Attribution::UpdateUninstallToken(token);
}

void AnalyticsManager::OnMessageReceived(const engine::sdk::PushMessage& message) {
    engine::Log::Info("Received a new message from: " + message.from);
}

// Compares the milestone reached at the previous launch with the one reached today, both counted
// from the first launch. With a first day of 2027-03-01, a previous launch on 03-04 and today
// 03-13, the counts are 3 and 12 and the steps 3 and 10, so "D10" is logged and the milestones
// between are passed over.
void AnalyticsManager::AFRetention() {
    const std::string today = LocalDateText(engine::Clock::UtcNowMilliseconds());
    DebugLog("system date:" + today);
    if (!Settings::HasKey(PREFS_PREVIOUS_OPEN_APP_DATE)) {
        // The first launch has nothing to compare with, so it sends "D0" on the attribution route
        // alone and stores today as both dates.
        Send("attribution", "D0", std::nullopt);
        Settings::SetString(PREFS_PREVIOUS_OPEN_APP_DATE, today);
        Settings::SetString(PREFS_FIRST_OPEN_APP_DATE, today);
        DebugLog("D0");
        return;
    }
    const std::string first = Settings::GetString(PREFS_FIRST_OPEN_APP_DATE);
    const std::string previous = Settings::GetString(PREFS_PREVIOUS_OPEN_APP_DATE);
    DebugLog("first day:" + first + " // previous day: " + previous);
    const auto firstDay = ParseDate(first), previousDay = ParseDate(previous), todayDay = ParseDate(today);
    if (!firstDay || !previousDay || !todayDay) {
        engine::Log::Error(std::string(LOG_PREFIX) + "retention skipped for this launch: the stored date '" +
                           (!firstDay ? first : previous) + "' cannot be read");
        // Returns without storing today, so the unreadable text stays in the settings.
        return;
    }
    const long long daysBefore = *previousDay - *firstDay;
    const long long daysNow = *todayDay - *firstDay;
    DebugLog("start to previous: " + std::to_string(daysBefore) + " // start to today: " + std::to_string(daysNow));
    const int stepBefore = StepOf(daysBefore), stepNow = StepOf(daysNow);
    DebugLog("previous step:" + std::to_string(stepBefore) + " // current step: " + std::to_string(stepNow));
    // A second launch on the same day, or one between two milestones, yields equal steps and logs
    // nothing.
    if (stepBefore != stepNow) LogEvent("D" + std::to_string(stepNow), 0);
    // Stored last, since the comparison above needs the date of the previous launch.
    Settings::SetString(PREFS_PREVIOUS_OPEN_APP_DATE, today);
}

std::vector<AnalyticsParameter> AnalyticsManager::DeviceParameters() {
    // The device's name, type and system are read once per launch (the system's name comes from a
    // file); the id from the settings store each time.
    if (!device_) device_ = Device{engine::Device::deviceName(), engine::Device::deviceType(), engine::Device::operatingSystem()};
    return {{"appVersion", APP_VERSION},
            {"deviceName", device_->name},
            {"deviceType", device_->type},
            {"deviceID", engine::Device::deviceUniqueIdentifier()},
            {"OS", device_->os}};
}

void AnalyticsManager::LogEvent(const std::string& appEvent, float val) {
    // Without a manager the event is dropped, because the device parameters are cached on the
    // instance.
    if (!instance) return;
    DebugLog("event logged: " + appEvent + ": " + FloatText(val));
    Send("social", appEvent, val, instance->DeviceParameters());
    // The attribution route gets the bare name; the value and device parameters go to the social
    // route.
    Send("attribution", appEvent, std::nullopt);
}

void AnalyticsManager::LogRichEvent(const std::string& appEvent, const std::map<std::string, std::string>& parameters,
                                    float val) {
    if (!instance) return;
    DebugLog("rich event logged: " + appEvent + ": " + FloatText(val));
    std::vector<AnalyticsParameter> params;
    for (const auto& [name, value] : parameters) params.push_back({name, value});
    // Both routes get the caller's parameters, in the map's key order, and no device parameters
    // are added. The value goes to the social route alone.
    Send("attribution", appEvent, std::nullopt, params);
    Send("social", appEvent, val, params);
}

void AnalyticsManager::LogSessionTime() {
    // Counts whole seconds since the current level was loaded, rounded down: 59.9 is sent as 59.
    const auto seconds = static_cast<int64_t>(std::floor(engine::Time::timeSinceLevelLoad()));
    Send("cloud", "session_time", std::nullopt, {{"Time", seconds}});
    engine::Log::Info("LOGGED : session_time with (Time : " + std::to_string(seconds) + ")");
}

void AnalyticsManager::LogRateUsClicked() {
    Send("cloud", FIREBASE_EVENT_RATEUS_CLICKED, std::nullopt);
    engine::Log::Info(std::string("LOGGED : ") + FIREBASE_EVENT_RATEUS_CLICKED);
}

void AnalyticsManager::HasPlayed_Ever() { LogEvent("installs", 0); }

void AnalyticsManager::HasOpenedApp_Sum(int sum) {
    // The first launch is not a return, so a sum of 1 logs nothing, while a sum of 4 logs "back_3"
    // with the value 3.
    if (sum - 1 > 0) LogEvent("back_" + std::to_string(sum - 1), static_cast<float>(sum - 1));
}

// Logs the highest milestone of return launches passed since the last report, then stores the next
// one to wait for. With 13 opens and nothing stored there are 12 returns, so "back_10" is logged
// and 15 is stored; the launches up to 14 returns then stop at the early exit.
void AnalyticsManager::CheckAppOpens() {
    // "openSum" is counted once per launch by the reminders' start-up; this only reads it.
    const int opens = Settings::GetInt(PREFS_OPEN_SUM, 0);
    const int returns = opens - 1;
    int next = Settings::GetInt(PREFS_APP_OPENED_MILESTONE, kMilestones[0]);
    if (returns < next) return;
    int reached = next;
    for (int m : kMilestones)
        if (m <= returns) reached = m;
    // One is added because HasOpenedApp_Sum expects a count of opens and takes one off again.
    HasOpenedApp_Sum(reached + 1);
    // Past the last milestone no larger one is found, and INT_MAX is stored, which puts the next
    // report out of practical reach.
    int after = INT_MAX;
    for (int m : kMilestones)
        if (m > returns) {
            after = m;
            break;
        }
    Settings::SetInt(PREFS_APP_OPENED_MILESTONE, after);
}

void AnalyticsManager::OnApplicationPause(bool paused) {
    // Sent on each pause but not on resume, so one level can report several growing times. The
    // inert test keeps a duplicate from reporting the same pause again.
    if (paused && !inert_) LogSessionTime();
}
