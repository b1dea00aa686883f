#pragma once
// The start-up of the outside services and the game's reporting: fetches the A/B values into the
// settings store, reports the install, the retention days and the game's events, and hands the ad
// network the attribution id and test group. One instance survives the scene change.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/routines/Routine.h"
#include "engine/sdk/AnalyticsService.h"
#include "engine/sdk/PushMessaging.h"
#include "game/core/InitializationScreen.h"

class AnalyticsManager : public engine::Component {
public:
    static constexpr const char* FIREBASE_PIECES_PROBABILITY = "probability_int";
    static constexpr const char* FIREBASE_INTERSTITIAL_INTERVAL = "interstitial_interval_int";
    static constexpr const char* FIREBASE_INTERSTITIAL_MOMENT = "interstitial_moment_int";
    static constexpr const char* FIREBASE_BANNER_START_LEVEL = "banner_start_level_int";
    static constexpr const char* FIREBASE_DEFAULT_THEME = "default_theme";
    static constexpr const char* FIREBASE_RATING_FIRST = "rating_first";
    static constexpr const char* FIREBASE_RATING_FREQUENCY = "rating_frequency";
    static constexpr const char* FIREBASE_RATING_MAX_SHOW = "rating_max";
    static constexpr const char* FIREBASE_AUTO_SNAP = "auto_snap";
    static constexpr const char* FIREBASE_DRAG_SENSITIVITY = "drag_sensitivity";
    static constexpr const char* FIREBASE_COHORT_NAME = "cohort_name";

    static constexpr const char* PREFS_AB_PIECES = "abpieces";
    static constexpr const char* PREFS_AB_INTERSTITIAL_INTERVAL = "abinterstitial-interval";
    static constexpr const char* PREFS_AB_INTERSTITIAL_MOMENT = "abinterstitial-moment";
    static constexpr const char* PREFS_AB_BANNER_START_LEVEL = "abbanner-start-level";
    static constexpr const char* PREFS_DEFAULT_THEME = "default_theme";
    static constexpr const char* PREFS_AUTO_SNAP = "auto_snap";
    static constexpr const char* PREFS_DRAG_SENSITIVITY = "drag_sensitivity";
    static constexpr const char* PREFS_COHORT_NAME = "cohort_name";

    static constexpr const char* PREFS_FIRST_TIME_OPEN = "open";
    static constexpr const char* PREFS_FIRST_OPEN_APP_DATE = "afr_retention_initial_date";
    static constexpr const char* PREFS_PREVIOUS_OPEN_APP_DATE = "afr_retention_date";
    static constexpr const char* PREFS_OPEN_SUM = "openSum";
    static constexpr const char* PREFS_APP_OPENED_MILESTONE = "appOpenedSumMileStone";
    static constexpr const char* FIREBASE_EVENT_RATEUS_CLICKED = "session_time";
    static constexpr const char* LOG_PREFIX = "ANALYTICS -- ";
    // Cache time of the remote fetch, in seconds.
    static constexpr double FETCH_CACHE_SECONDS = 5;
    // The version the events report as "appVersion".
    static constexpr const char* APP_VERSION = "1.0";

    static AnalyticsManager* instance;
    static bool firebaseProcessCompleted;

    engine::Ref<InitializationScreen> initializationScreen;
    bool developerMode = false;
    InitializationScreen::ProcessPtr fireBaseProcess;
    InitializationScreen::ProcessPtr facebookProcess;

    // Creates the surviving instance in the current scene (start-up), unless one lives.
    static AnalyticsManager* Ensure(InitializationScreen* initializationScreen);

    static void LoadFirebaseAB();
    static bool FirebaseProcessCompleted() { return firebaseProcessCompleted; }
    static void DebugLog(const std::string& message);

    static void LogEvent(const std::string& appEvent, float val);
    static void LogRichEvent(const std::string& appEvent, const std::map<std::string, std::string>& parameters,
                             float val);
    static void LogSessionTime();
    static void LogRateUsClicked();
    static void HasPlayed_Ever();
    static void HasOpenedApp_Sum(int sum);
    // Reports "back_" + milestone when the app opens counted under "openSum" pass a milestone.
    static void CheckAppOpens();
    // Days since the first launch, reported as "D" + milestone at the first launch on or after it.
    static void AFRetention();

    // The date as it is stored for the retention days: "2027-03-14" (local calendar date).
    static std::string LocalDateText(long long unixMs);
    // Float text as the logs show it: the shortest form that reads back the same ("1.25", "0").
    static std::string FloatText(float value);

    // The push channel's handlers, subscribed once the cloud services are available.
    static void OnTokenReceived(const std::string& token);
    static void OnMessageReceived(const engine::sdk::PushMessage& message);

    // Once per launch; true after the attribution and ad start-up ran.
    bool adsStarted() const { return adsStarted_; }

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

private:
    engine::Routine LateStart();
    engine::Routine WaitForFirebase();
    void SubscribeToStartup();
    void StartSocialNetwork();
    void SubscribePushMessaging();
    void LaunchReporting();
    void OnDependencies(const std::string& status);
    void OnFetched(bool faulted);
    void StartAttributionAndAds();
    void MarkFirebaseFinished();

    struct Device {
        std::string name, type, os;
    };
    std::vector<engine::sdk::AnalyticsParameter> DeviceParameters();

    bool inert_ = false;
    bool adsStarted_ = false;
    std::optional<Device> device_;
};
