/*
 * Keeps timed reminders scheduled with the notification service and turns taps on some of them
 * into gifts. Ensure creates the surviving component; its Start subscribes to service and game
 * events, then initializes the service, whose callback runs OnInit to schedule the launch
 * reminders. Pausing, ending a game and using a power-up add more through ScheduleKey, which finds
 * text and id by key. A tap comes back as an id, and OnClick may answer it by queueing gifts in
 * NotificationsRewardsManager. Flags in Settings remember between launches what was already
 * offered.
 */
#include "game/notifications/LocalNotificationsManager.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/ObservableState.h"
#include "engine/log/Log.h"
#include "engine/sdk/NotificationService.h"
#include "engine/storage/Settings.h"
#include "engine/time/Clock.h"
#include "engine/core/RunSingleton.h"
#include "game/core/GameManager.h"
#include "game/core/GameStats.h"
#include "game/localization/TranslationManager.h"
#include "game/notifications/NotificationsRewardsManager.h"

using engine::Settings;
using engine::sdk::Notifications;

LocalNotificationsManager* LocalNotificationsManager::instance = nullptr;

namespace {

// Delays are in seconds, as the service takes them, while clock values are in milliseconds; hence
// the factor of 1000 where the two meet.
constexpr int kHour = 3600;
constexpr int kDay = 24 * kHour;
// A first launch further back than this is not a date this install can have written.
constexpr int64_t kOldestFirstLaunchMs = int64_t(366) * 5 * kDay * 1000;

// Row order matters: ChooseBestScoreReminder picks by index, lowest score band first, and treats
// index 7 as the fallback for every band. Each flag is a Settings key whose mere presence marks
// the row as used.
const std::vector<LocalNotificationsManager::BestScoreRow>& BestScoreRows() {
    static const std::vector<LocalNotificationsManager::BestScoreRow> rows{
        {"48h-best-score-10", "NotificationsBestScore10"},   {"best-score-15-20", "NotificationsBestScore20"},
        {"best-score-25-30", "NotificationsBestScore30"},    {"best-score-35-40", "NotificationsBestScore40"},
        {"best-score-45-50", "NotificationsBestScore50"},    {"best-score-50-100", "NotificationsBestScore100"},
        {"best-score-100-200", "NotificationsBestScore200"}, {"best-score-200+", "NotificationsBestScore201"},
    };
    return rows;
}

// A reminder due once the app-open count reaches opens; flag is the Settings key that keeps it
// from being scheduled twice.
struct SessionRow {
    int opens;
    const char* flag;
    const char* key;
};
// Ascending by opens, because ScheduleSessionReminders takes the first row that is reached and
// still unflagged.
constexpr SessionRow kSessionRows[] = {
    {15, "Notification15sessions", "after-session-15"},
    {25, "Notification25sessions", "after-session-25"},
    {50, "Notification50sessions", "after-session-50"},
};

// Builds the snapshot that Ensure registers under "notifications". It also has to work with no
// manager or GameStats alive, so those are tested before use.
nlohmann::json NotificationsState() {
    engine::sdk::NotificationService& service = Notifications::Get();
    nlohmann::json pending = nlohmann::json::array();
    for (const auto& n : service.Pending()) {
        // An id outside the table is still listed, with a null key.
        const auto key = LocalNotificationsManager::KeyOf(n.id);
        pending.push_back({{"id", n.id},
                           {"key", key ? nlohmann::json(*key) : nlohmann::json()},
                           {"title", n.title},
                           {"text", n.text},
                           {"due", engine::Clock::FormatIso8601(n.dueMs)},
                           {"dueMs", n.dueMs}});
    }
    nlohmann::json j;
    j["live"] = LocalNotificationsManager::instance != nullptr;
    j["initialized"] = service.IsInitialized();
    j["now"] = engine::Clock::FormatIso8601(engine::Clock::UtcNowMilliseconds());
    j["notificationsOn"] = GameStats::HasInstance() ? GameStats::Instance().notificationsOn : true;
    j["pending"] = pending;
    const auto& embedded = Notifications::Embedded();
    j["delivery"] = embedded.delivery() ? embedded.delivery()->Name() : "none";
    j["shownByGame"] = embedded.shownCount();
    nlohmann::json gifts = nlohmann::json::array();
    for (const auto& gift : NotificationsRewardsManager::powerUpRewards())
        gifts.push_back({{"powerUp", ToString(gift->powerUp)}, {"amount", gift->amount}});
    j["gifts"] = gifts;
    j["showingGifts"] = NotificationsRewardsManager::instance && NotificationsRewardsManager::instance->Showing();
    return j;
}

} // namespace

// Offsets are added to startAt to form the id: "5-days" becomes 67489 + 5555 = 73044. Apart from
// the shared 10, offsets must be unique, since KeyOf returns the first match. OnClick switches on
// the same numbers, so changing one here means changing it there. The keys also form the
// translation ids in GetMessage.
const std::vector<LocalNotificationsManager::Reminder>& LocalNotificationsManager::Reminders() {
    static const std::vector<Reminder> table{
        {"5-days", 5555},
        {"12-after-install", 1},
        {"12-after-install-2", 2},
        {"24-after-last-open", 3},
        {"48-after-last-open", 4},
        {"120-after-last-open", 5},
        // The best-score reminders share one id: at most one of them waits at a time.
        {"48h-best-score-10", 10},
        {"best-score-15-20", 10},
        {"best-score-25-30", 10},
        {"best-score-35-40", 10},
        {"best-score-45-50", 10},
        {"best-score-50-100", 10},
        {"best-score-100-200", 10},
        {"best-score-200+", 10},
        {"inactive-7d", 6},
        {"inactive-10d", 7},
        {"inactive-15d", 8},
        {"inactive-30d", 9},
        {"after-session-15", 3517},
        {"after-session-25", 3518},
        {"after-session-50", 3519},
        {"48h-never-dark-mode", 10012},
        {"same-best-score-72h", 1116753},
        {"no-pup-after-48h", 987987},
    };
    return table;
}

std::optional<std::string> LocalNotificationsManager::KeyOf(int id) {
    // Widened before subtracting, so an arbitrary id near the lower int limit cannot overflow. Id
    // 67492 gives offset 3, hence "24-after-last-open".
    const int64_t offset = static_cast<int64_t>(id) - startAt;
    // The best-score id names whichever row is pending; the title tells them apart.
    if (offset == 10) return std::string("best-score");
    for (const auto& r : Reminders())
        if (r.offset == offset) return std::string(r.key);
    return std::nullopt;
}

// Gives -1 for an unknown key. ScheduleKey does not test for that, so the keys passed to it must
// be in Reminders().
int LocalNotificationsManager::IdOf(std::string_view key) {
    for (const auto& r : Reminders())
        if (key == r.key) return startAt + r.offset;
    return -1;
}

// Upper bounds are exclusive: 999 picks row 0, 1000 picks row 1, and 20000 or more keeps the
// preset row 7. If the band's own row is used, row 7 is tried once. A best score of 2500 thus gets
// row 2 first, row 7 on a later call, then nothing, provided the caller sets the flag each time.
std::optional<LocalNotificationsManager::BestScoreRow> LocalNotificationsManager::ChooseBestScoreReminder(int bestScore) {
    const auto& rows = BestScoreRows();
    int own = 7;
    if (bestScore < 1000) own = 0;
    else if (bestScore < 2000) own = 1;
    else if (bestScore < 3000) own = 2;
    else if (bestScore < 4000) own = 3;
    else if (bestScore < 5000) own = 4;
    else if (bestScore < 10000) own = 5;
    else if (bestScore < 20000) own = 6;
    if (!Settings::HasKey(rows[own].flag)) return rows[own];
    if (!Settings::HasKey(rows[7].flag)) return rows[7];
    return std::nullopt;
}

LocalNotificationsManager* LocalNotificationsManager::Ensure() {
    // The static pointer can outlast its object, so a destroyed manager counts as absent and a new
    // one is made.
    if (instance && !instance->IsDestroyed()) return instance;
    // Counted only on the path that creates a manager, so calling Ensure again while one lives
    // does not inflate the total.
    CountAppOpen();
    engine::GameObject* go = engine::GameObject::Create("Local Notifications Manager");
    auto* manager = go->AddComponent<LocalNotificationsManager>();
    instance = manager;
    engine::DontDestroyOnLoad(go);
    engine::ObservableState::Register("notifications", NotificationsState);
    return manager;
}

void LocalNotificationsManager::CountAppOpen() {
    Settings::SetInt(PREFS_OPEN_SUM, Settings::GetInt(PREFS_OPEN_SUM, 0) + 1);
}

// A copy that fails to claim the singleton turns inert: Start, OnDestroy and OnApplicationPause
// then return at once, leaving the live manager's subscriptions and reminders alone.
void LocalNotificationsManager::Awake() { inert_ = !engine::ClaimRunSingleton(instance, this); }

void LocalNotificationsManager::Start() {
    if (inert_) return;
    engine::sdk::NotificationService& service = Notifications::Get();
    // Unsubscribing before each subscription keeps one handler per event. Both service handlers
    // are attached before Initialize, so an event raised during that call is not missed.
    service.onInitialized.Unsubscribe(this);
    service.onInitialized.Subscribe(this, [this] { OnInit(); });
    service.onTapped.Unsubscribe(this);
    service.onTapped.Subscribe(this, [this](int id) { OnClick(id); });
    service.Initialize();
    GameManager::onUsePowerUp.Unsubscribe(this);
    GameManager::onUsePowerUp.Subscribe(this, [this](PowerUp p) { OnPowerUpUse(p); });
    GameManager::onEndGame.Unsubscribe(this);
    GameManager::onEndGame.Subscribe(this, [this](bool sawAds) { OnEndGame(sawAds); });
}

// The handlers capture this, so they must be gone before the object is. The pointer and the
// registered state are cleared only if they still belong to this instance.
void LocalNotificationsManager::OnDestroy() {
    if (inert_) return;
    engine::sdk::NotificationService& service = Notifications::Get();
    service.onInitialized.Unsubscribe(this);
    service.onTapped.Unsubscribe(this);
    GameManager::onUsePowerUp.Unsubscribe(this);
    GameManager::onEndGame.Unsubscribe(this);
    if (instance == this) {
        instance = nullptr;
        engine::ObservableState::Unregister("notifications");
    }
}

// The player's switch is checked here, at scheduling time; reminders already waiting are not
// touched by it.
void LocalNotificationsManager::CreateNotification(int seconds, const std::string& title, const std::string& text, int id) {
    if (!GameStats::Instance().notificationsOn) return;
    Notifications::Get().Schedule(seconds, title, text, id);
}

// The title comes from "msg-t-" plus the key and the body from "msg-" plus the key. GetText also
// reports a font, which a notification has no use for.
std::array<std::string, 2> LocalNotificationsManager::GetMessage(const std::string& id) {
    Grainfall::LanguageFont font;
    std::array<std::string, 2> message;
    Grainfall::TranslationManager::GetText("msg-t-" + id, message[0], font);
    Grainfall::TranslationManager::GetText("msg-" + id, message[1], font);
    return message;
}

void LocalNotificationsManager::CancelAllNotifications() { Notifications::Get().CancelAll(); }

// Title and text are fixed now, so a pending reminder keeps the language it was scheduled in until
// it is scheduled again.
void LocalNotificationsManager::ScheduleKey(const std::string& key, int seconds) {
    const auto message = GetMessage(key);
    CreateNotification(seconds, message[0], message[1], IdOf(key));
}

void LocalNotificationsManager::OnInit() {
    // A launch schedules a dozen reminders: the list is stored once, after the last.
    engine::sdk::NotificationBatch batch(Notifications::Get());
    const int64_t now = engine::Clock::UtcNowMilliseconds();
    // The first launch is stamped before it is read back below, so it follows the same path as
    // later launches and also gets a 12-hour reminder.
    if (!Settings::HasKey(PREFS_FIRST_TIME_LAUNCHED)) {
        Settings::SetString(PREFS_FIRST_TIME_LAUNCHED, engine::Clock::FormatUsGeneral(now));
        ScheduleKey("5-days", 5 * kDay);
    }

    const std::string stored = Settings::GetString(PREFS_FIRST_TIME_LAUNCHED);
    const std::optional<int64_t> firstLaunch = engine::Clock::ParseUsGeneral(stored);
    if (!firstLaunch) {
        engine::Log::Warning(std::string(LOG_ID) + "the first launch time '" + stored +
                             "' cannot be read; the 12-hour reminders are skipped");
    } else if (*firstLaunch > now) {
        // A clock set back since the first launch: a delay counted from it would be wrong.
        engine::Log::Warning(std::string(LOG_ID) + "the first launch time '" + stored +
                             "' lies in the future; the 12-hour reminders are skipped");
    } else if (now - *firstLaunch > kOldestFirstLaunchMs) {
        engine::Log::Warning(std::string(LOG_ID) + "the first launch time '" + stored +
                             "' is years old; the 12-hour reminders are skipped");
    } else {
        const double hours = static_cast<double>(now - *firstLaunch) / 3600000.0;
        if (hours < 12) {
            // Counts from install, not from this launch: opened 5 hours after the first launch,
            // the reminder is due in 7 hours, or 25200 seconds. The hours check keeps the result
            // between 0 and 43200, so the cast to int fits; a remainder under one second becomes
            // 0.
            const int64_t dueMs = *firstLaunch + int64_t(12) * kHour * 1000;
            const int seconds = static_cast<int>((dueMs - now) / 1000);
            // OnClick stores this setting when the first variant is tapped, so a player who has
            // answered it gets the second text under a different id.
            ScheduleKey(Settings::HasKey(PREFS_FIRST_NOTIFICATION) ? "12-after-install-2" : "12-after-install", seconds);
        }
    }

    // These delays run from the current launch, unlike the install-based one above.
    ScheduleKey("24-after-last-open", 24 * kHour);
    ScheduleKey("48-after-last-open", 48 * kHour);
    ScheduleKey("120-after-last-open", 120 * kHour);

    // The flag is set as the row is chosen, so the next launch moves on instead of repeating it.
    if (const auto row = ChooseBestScoreReminder(GameStats::Instance().bestScoreStandard)) {
        Settings::SetInt(row->flag, 1);
        ScheduleKey(row->key, kHour);
    }

    ScheduleKey("inactive-7d", 7 * kDay);
    ScheduleKey("inactive-10d", 10 * kDay);
    ScheduleKey("inactive-15d", 15 * kDay);
    ScheduleKey("inactive-30d", 30 * kDay);
}

// Runs on every pause and resume, so the flags, not the calls, must keep session reminders from
// repeating.
void LocalNotificationsManager::ScheduleSessionReminders() {
    engine::sdk::NotificationBatch batch(Notifications::Get());
    if (Settings::HasKey(PREFS_OPEN_SUM)) {
        const int opens = Settings::GetInt(PREFS_OPEN_SUM);
        for (const SessionRow& row : kSessionRows) {
            if (opens < row.opens || Settings::HasKey(row.flag)) continue;
            Settings::SetInt(row.flag, 1);
            ScheduleKey(row.key, 30);
            // One session reminder per call: with 30 opens and no flags set, this call schedules
            // the 15 row and the next one the 25 row, instead of both arriving together.
            break;
        }
    }
    // The night-mode setting marks a player who has tried the dark look.
    if (GameStats::Instance().darkThemeOn) DarkThemeUsed();
    // Scheduled anew at each call under the same id, so the 51 hours run from the latest pause or
    // resume.
    if (!Settings::HasKey(PREFS_DARK_THEME_USED)) ScheduleKey("48h-never-dark-mode", 51 * kHour);
}

// The stored key lasts across launches, and setting it again changes nothing, so repeated calls
// are harmless. Being static, it needs no live manager.
void LocalNotificationsManager::DarkThemeUsed() {
    Settings::SetInt(PREFS_DARK_THEME_USED, 1);
    Notifications::Get().Cancel(IdOf("48h-never-dark-mode"));
}

void LocalNotificationsManager::OnApplicationPause(bool) {
    if (inert_) return;
    ScheduleSessionReminders();
}

void LocalNotificationsManager::OnEndGame(bool) {
    // A further best score restarts the 72 hours, because the id is the same.
    if (GameManager::instance && GameManager::instance->newBestScore()) ScheduleKey("same-best-score-72h", 72 * kHour);
}

// Each use of any power-up pushes the reminder back to 40 hours from now.
void LocalNotificationsManager::OnPowerUpUse(PowerUp) { ScheduleKey("no-pup-after-48h", 40 * kHour); }

void LocalNotificationsManager::OnClick(int id) {
    const auto key = KeyOf(id);
    if (!key) {
        engine::Log::Warning(std::string(LOG_ID) + "notification " + std::to_string(id) +
                             " is not one of the game's reminders; ignored");
        return;
    }
    // Cases are the offsets from Reminders(). Each AddPowerUpReward call queues a separate gift,
    // shown in the order given here; if no rewards manager is alive yet, the gifts wait for one to
    // start.
    switch (static_cast<int64_t>(id) - startAt) {
    // Read by OnInit to pick between the two 12-hour variants.
    case 1: Settings::SetInt(PREFS_FIRST_NOTIFICATION, 1); break;
    case 3:
        NotificationsRewardsManager::AddPowerUpReward(PowerUp::Undo, 1);
        NotificationsRewardsManager::AddPowerUpReward(PowerUp::Swap, 1);
        NotificationsRewardsManager::AddPowerUpReward(PowerUp::Rotate, 1);
        break;
    // The reward for the 50-session reminder: four gifts, ten power-ups in total.
    case 3519:
        NotificationsRewardsManager::AddPowerUpReward(PowerUp::Undo, 2);
        NotificationsRewardsManager::AddPowerUpReward(PowerUp::Swap, 3);
        NotificationsRewardsManager::AddPowerUpReward(PowerUp::Rotate, 3);
        NotificationsRewardsManager::AddPowerUpReward(PowerUp::Destroy, 2);
        break;
    case 5555:
        NotificationsRewardsManager::AddPowerUpReward(PowerUp::Undo, 1);
        NotificationsRewardsManager::AddPowerUpReward(PowerUp::Swap, 2);
        NotificationsRewardsManager::AddPowerUpReward(PowerUp::Rotate, 1);
        NotificationsRewardsManager::AddPowerUpReward(PowerUp::Destroy, 1);
        break;
    // The remaining reminders carry no gift.
    default: break;
    }
}
