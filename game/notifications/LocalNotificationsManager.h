#pragma once
// Schedules the game's reminder notifications: counted from install, from the latest launch, from
// the player's best score, from app opens and from play events. Every reminder has a fixed id, so
// scheduling it again replaces the pending one (the 24-hours-after-last-open reminder moves forward
// at every launch). Tapping some of them grants power-ups.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "game/core/GameEnums.h"

class LocalNotificationsManager : public engine::Component {
public:
    static constexpr const char* LOG_ID = "LocalNotifications: ";
    static inline int startAt = 67489;

    // Settings keys.
    static constexpr const char* PREFS_FIRST_TIME_LAUNCHED = "NotificationsFirstTimeLaunched";
    static constexpr const char* PREFS_FIRST_NOTIFICATION = "FirstNotification";
    static constexpr const char* PREFS_DARK_THEME_USED = "DarkThemeUsed";
    static constexpr const char* PREFS_OPEN_SUM = "openSum";

    struct Reminder {
        const char* key;
        int offset;
    };
    // Every reminder the game sends, by key and id offset.
    static const std::vector<Reminder>& Reminders();
    // The key of a notification id, or nothing for an id outside the table.
    static std::optional<std::string> KeyOf(int id);
    static int IdOf(std::string_view key);

    struct BestScoreRow {
        const char* key;
        const char* flag;
    };
    // The best-score reminder for this Standard best score and the stored flags, or nothing when
    // every row's flag is set. Reads only.
    static std::optional<BestScoreRow> ChooseBestScoreReminder(int bestScore);

    static LocalNotificationsManager* instance;

    // Creates the surviving manager in the current scene unless one lives; counts this app open.
    static LocalNotificationsManager* Ensure();
    // One more app open under "openSum"; once per launch.
    static void CountAppOpen();
    // The player has tried the dark look: no reminder to try it is scheduled from now on, and the
    // one already waiting is dropped.
    static void DarkThemeUsed();

    // Schedules through the package when the player has notifications on; otherwise nothing.
    void CreateNotification(int seconds, const std::string& title, const std::string& text, int id);
    // { title, text } of a key in the current language.
    static std::array<std::string, 2> GetMessage(const std::string& id);
    void CancelAllNotifications();

    void OnInit();
    void OnClick(int id);
    void OnPowerUpUse(PowerUp powerUp);
    void OnEndGame(bool alreadySawAds);
    // Pause and resume alike: app-open reminders and the never-used-dark-mode reminder.
    void ScheduleSessionReminders();

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

private:
    void ScheduleKey(const std::string& key, int seconds);
    bool inert_ = false;
};
