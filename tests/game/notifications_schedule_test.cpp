// Reminder scheduling: the game's clock, the notification list kept in the settings store, and
// the reminders the game schedules at start, pause, end of game and power-up use, with their taps.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/sdk/NotificationService.h"
#include "engine/storage/Settings.h"
#include "engine/time/Clock.h"
#include "game/core/GameManager.h"
#include "game/core/GameStats.h"
#include "game/notifications/LocalNotificationsManager.h"
#include "game/notifications/NotificationsRewardsManager.h"
#include "support/GameFixture.h"

using namespace engine;
using sdk::Notifications;
using sdk::ScheduledNotification;

namespace {

// Instants and due times in these tests are milliseconds since 1970 in UTC, while the delays
// passed to Schedule are seconds. Under an overridden clock a frame is worth 100 ms, so ten frames
// make one second; the frame counts below rest on that.
constexpr int64_t kSecond = 1000;
constexpr int64_t kHour = 3600 * kSecond;
constexpr int64_t kDay = 24 * kHour;

// Needs a well-formed UTC literal, because the parser's optional result is dereferenced directly.
int64_t At(const char* iso) { return *Clock::ParseIso8601(iso); }

TEST(ClockTest, ReadsAndWritesInstants) {
    EXPECT_EQ(Clock::ParseIso8601("2027-03-14T10:00:00Z"), 1805018400000);
    // An offset is subtracted to reach UTC: 12:30 at +02:30 is the same instant as 10:00Z.
    EXPECT_EQ(Clock::ParseIso8601("2027-03-14T12:30:00+02:30"), 1805018400000);
    EXPECT_EQ(Clock::ParseIso8601("2027-03-14T10:00:00.25Z"), 1805018400250);
    // Writing cuts the fraction off instead of rounding: 999 ms past 10:00:00 still prints as
    // 10:00:00.
    EXPECT_EQ(Clock::FormatIso8601(1805018400999), "2027-03-14T10:00:00Z");
    // These cover empty text, a date alone, a missing zone, 29 February in a non-leap year, month
    // 13, hour 24, an instant before 1970, trailing characters and plain words. Each must yield no
    // value, not a nearby date.
    for (const char* bad : {"", "2027-03-14", "2027-03-14T10:00:00", "2027-02-29T10:00:00Z", "2027-13-01T00:00:00Z",
                            "2027-03-14T24:00:00Z", "1969-12-31T23:59:59Z", "2027-03-14T10:00:00Zjunk", "tomorrow"})
        EXPECT_FALSE(Clock::ParseIso8601(bad)) << bad;

    // The en-US general form, as a first launch is stored.
    const struct {
        const char* iso;
        const char* us;
    } cases[] = {{"2024-03-14T17:07:09Z", "3/14/2024 5:07:09 PM"},
                 {"2024-03-14T00:05:00Z", "3/14/2024 12:05:00 AM"},
                 {"2024-12-01T12:00:59Z", "12/1/2024 12:00:59 PM"},
                 {"2024-02-29T09:00:00Z", "2/29/2024 9:00:00 AM"}};
    // Both directions are checked with the same pairs. The edges are in the hour: 00:05 is written
    // as 12:05 AM and 12:00 as 12:00 PM, while month, day and hour carry no leading zero.
    for (const auto& c : cases) {
        EXPECT_EQ(Clock::FormatUsGeneral(At(c.iso)), c.us);
        EXPECT_EQ(Clock::ParseUsGeneral(c.us), At(c.iso)) << c.us;
    }
    // The month comes first, so 14/3 fails as month 14. On the twelve-hour clock 13 and 0 are no
    // valid hours, and the AM or PM mark is required with nothing after it.
    for (const char* bad : {"", "14/3/2024 5:07:09 PM", "2/30/2024 5:07:09 PM", "3/14/2024 13:07:09 PM",
                            "3/14/2024 0:07:09 AM", "3/14/2024 5:07:09", "3/14/2024 5:07:09 PMX", "2024-03-14 17:07"})
        EXPECT_FALSE(Clock::ParseUsGeneral(bad)) << bad;
}

// Uses the engine fixture because these checks run frames, which the plain parsing tests above
// don't need.
class ClockFrames : public EngineTest {};

TEST_F(ClockFrames, AGivenInstantAdvancesWithTheFrames) {
    Frames(3);
    // Three frames have already run, so this shows that the override counts from the moment it is
    // set and not from the start of the engine.
    Clock::Override(At("2027-03-14T10:00:00Z"));
    EXPECT_EQ(Clock::UtcNowMilliseconds(), At("2027-03-14T10:00:00Z"));
    Frames(1);
    EXPECT_EQ(Clock::UtcNowMilliseconds(), At("2027-03-14T10:00:00Z")) << "the next frame reads the instant given";
    // Ten steps of 100 ms after the frame that read 10:00:00 give 10:00:01.
    Frames(10);
    EXPECT_EQ(Clock::UtcNowMilliseconds(), At("2027-03-14T10:00:01Z"));
    Clock::ClearOverride();
    EXPECT_GT(Clock::UtcNowMilliseconds(), At("2024-01-01T00:00:00Z"));
}

// A delivery that records what it shows and can be switched off.
class RecordingDelivery : public sdk::NotificationDelivery {
public:
    // Tests flip this between frames to imitate a notification service that goes missing and comes
    // back.
    bool available = true;
    std::vector<ScheduledNotification> shown;
    std::vector<int> clicks;
    // One entry per hand-off, each with the whole list passed then, so a test can check both how
    // often it happened and what was given.
    std::vector<std::vector<ScheduledNotification>> handedOff;
    // Pairs of id and due time to be reported as shown while the game was away. The due time tells
    // a current reminder from an older one with the same id.
    std::vector<std::pair<int, int64_t>> shownMeanwhile;
    const char* Name() const override { return "recording"; }
    bool Available() override { return available; }
    bool Show(const ScheduledNotification& n) override {
        shown.push_back(n);
        return true;
    }
    // The exchange empties the queue as it is read, so a click is reported once even if the list
    // asks on every frame.
    std::vector<int> TakeClicks() override { return std::exchange(clicks, {}); }
    void HandOff(const std::vector<ScheduledNotification>& pending) override { handedOff.push_back(pending); }
    std::vector<std::pair<int, int64_t>> TakeBack() override { return std::exchange(shownMeanwhile, {}); }
};

// Works on a list of its own instead of the game's embedded one. The recording delivery takes part
// only in tests that pass it to SetDelivery.
class NotificationListTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        Clock::Override(At("2027-03-14T10:00:00Z"));
    }
    void TearDown() override {
        // The list is reset here, while the delivery still exists: members are destroyed in
        // reverse order, so the delivery would go before the list.
        list.Reset();
        GameTest::TearDown();
    }
    sdk::LocalNotificationList list;
    RecordingDelivery delivery;
};

TEST_F(NotificationListTest, PendingOnesSurviveARestartAndDueOnesAreShownOnce) {
    list.Initialize();
    list.Schedule(3600, "Come back", "first", 67492);
    list.Schedule(2, "Soon", "now", 67499);
    // Scheduling an id that is already pending replaces its entry in place. The count stays at
    // two, index 0 now holds "moved", and its due time is 10:00 plus 7200 s, which is 12:00.
    list.Schedule(7200, "Come back", "moved", 67492);
    ASSERT_EQ(list.Pending().size(), 2u);
    EXPECT_EQ(list.Pending()[0].text, "moved");
    EXPECT_EQ(list.Pending()[0].dueMs, At("2027-03-14T12:00:00Z"));

    // A later start (the process was killed) finds the same schedule in the store.
    sdk::LocalNotificationList restarted;
    restarted.SetDelivery(&delivery);
    restarted.Initialize();
    ASSERT_EQ(restarted.Pending().size(), 2u);
    // The first frame reads 10:00:00.0, so the nineteenth reads 10:00:01.8, still short of the
    // two-second reminder. Two more frames reach 10:00:02.0, and it is shown at exactly its due
    // time.
    Frames(19);
    EXPECT_TRUE(delivery.shown.empty());
    Frames(2);
    ASSERT_EQ(delivery.shown.size(), 1u);
    EXPECT_EQ(delivery.shown[0].id, 67499);
    // Further frames past the due time must not show it again, since showing also takes it off the
    // pending list.
    Frames(5);
    EXPECT_EQ(delivery.shown.size(), 1u);
    EXPECT_EQ(restarted.Pending().size(), 1u);
    EXPECT_EQ(sdk::PendingFromJson(Settings::GetString(sdk::LocalNotificationList::PREFS_PENDING)).size(), 1u)
        << "what was shown is off the store too";

    int tapped = 0;
    restarted.onTapped.Subscribe([&](int id) { tapped = id; });
    // A click waits in the delivery until the next frame, when the list collects it and passes the
    // id on through onTapped. The reminder is no longer pending by then, so a tap doesn't depend
    // on the list entry.
    delivery.clicks.push_back(67499);
    Frames(1);
    EXPECT_EQ(tapped, 67499);
    restarted.CancelAll();
    EXPECT_TRUE(restarted.Pending().empty());
    EXPECT_EQ(Settings::GetString(sdk::LocalNotificationList::PREFS_PENDING), "[]");
    // This list is local to the test, so TearDown, which resets only the fixture's list, doesn't
    // reach it.
    restarted.Reset();
}

// A launch schedules a dozen reminders in one go: the list reaches the store once, when the
// outermost batch ends, and holds exactly what is pending then.
TEST_F(NotificationListTest, ABatchStoresTheScheduleOnceWhenItEnds) {
    // Reads the ids back from the settings store and not from the list, so a write that is still
    // held back shows up as old content.
    auto storedIds = [] {
        std::vector<int> ids;
        for (const auto& n : sdk::PendingFromJson(Settings::GetString(sdk::LocalNotificationList::PREFS_PENDING)))
            ids.push_back(n.id);
        return ids;
    };
    list.Initialize();
    list.Schedule(3600, "Come back", "first", 67492);
    EXPECT_EQ(storedIds(), std::vector<int>{67492}) << "outside a batch a change is stored at once";
    {
        // The store is written when the outermost batch object leaves its scope, which is why the
        // braces matter. Until then it keeps 67492 alone, even though the list has already
        // changed.
        sdk::NotificationBatch batch(list);
        list.Schedule(60, "a", "b", 67493);
        {
            sdk::NotificationBatch inner(list);
            list.Schedule(60, "c", "d", 67494);
        }
        EXPECT_EQ(storedIds(), std::vector<int>{67492}) << "an inner batch's end stores nothing yet";
        list.Cancel(67492);
        // Within the batch 67492 is cancelled and 67494 replaced, so the single write holds 67493
        // and 67494, the latter with its last text.
        list.Schedule(120, "c", "moved", 67494);
        EXPECT_EQ(storedIds(), std::vector<int>{67492});
    }
    EXPECT_EQ(storedIds(), (std::vector<int>{67493, 67494}));
    EXPECT_EQ(sdk::PendingFromJson(Settings::GetString(sdk::LocalNotificationList::PREFS_PENDING))[1].text, "moved");
    {
        sdk::NotificationBatch batch(list);
        // An emptied list must be written too. If the batch skipped it, the next start would bring
        // the cancelled reminders back.
        list.CancelAll();
    }
    EXPECT_EQ(Settings::GetString(sdk::LocalNotificationList::PREFS_PENDING), "[]");
}

TEST_F(NotificationListTest, NoServiceIsLoggedOnceAndKeepsTheSchedule) {
    LogCapture cap;
    delivery.available = false;
    list.SetDelivery(&delivery);
    list.Initialize();
    list.Schedule(1, "a", "b", 1);
    list.Schedule(1, "c", "d", 2);
    // Both reminders fall due at 10:00:01 and thirty frames run to 10:00:02.9, so many frames find
    // them due with no service. The warning must still appear once, and both stay pending.
    Frames(30);
    EXPECT_EQ(cap.Count(LogLevel::Warning, "Notifications: no notification service (recording); the schedule is kept"), 1);
    EXPECT_EQ(list.Pending().size(), 2u);
    delivery.available = true;
    // Overdue reminders are not discarded: the first frame with the service back shows both.
    Frames(1);
    EXPECT_EQ(delivery.shown.size(), 2u);
}

TEST_F(NotificationListTest, HandOffAndTakeBackDropWhatTheCompanionShowed) {
    list.SetDelivery(&delivery);
    list.Initialize();
    list.Schedule(60, "a", "b", 1);
    list.Schedule(120, "c", "d", 2);
    // Pausing passes the whole pending list to the delivery in one call; from here the list itself
    // must show nothing until the game resumes.
    app->SetPaused(true);
    ASSERT_EQ(delivery.handedOff.size(), 1u);
    EXPECT_EQ(delivery.handedOff[0].size(), 2u);
    // The last of these frames reads 10:02:09.9, later than both due times of 10:01:00 and
    // 10:02:00, so silence here comes from the pause and not from the clock.
    Frames(1300);
    EXPECT_TRUE(delivery.shown.empty()) << "while away the companion shows them, not the game";
    // The companion showed id 1 at its due time, and an id 2 of an older schedule.
    delivery.shownMeanwhile = {{1, list.Pending()[0].dueMs}, {2, 1}};
    // Resuming takes the report back and drops an entry only if id and due time both match. Id 1
    // matches and goes; id 2 was reported with due time 1, so the pending one counts as not yet
    // shown.
    app->SetPaused(false);
    ASSERT_EQ(list.Pending().size(), 1u);
    EXPECT_EQ(list.Pending()[0].id, 2);
    Frames(1);
    EXPECT_EQ(delivery.shown.size(), 1u) << "the overdue one nobody showed is shown now";

    sdk::LocalNotificationList reader;
    int dropped = 0;
    // One of four entries is kept. The others have a text id, are no object at all, or repeat id 1
    // with empty texts. Bad entries cost only themselves, not the rest of the list.
    EXPECT_TRUE(sdk::PendingFromJson(R"([{"id":1,"due":5,"title":"t","text":"x"},{"id":"2"},7,{"id":1,"due":6,"title":"","text":""}])",
                                     &dropped)
                    .size() == 1);
    EXPECT_EQ(dropped, 3);
    EXPECT_TRUE(sdk::PendingFromJson("{broken", &dropped).empty());
    // Text that is no JSON counts as one dropped item. The counter is set afresh on each call: it
    // goes from 3 to 1 and isn't added to.
    EXPECT_EQ(dropped, 1);
}

// The reminders the game schedules, through a live manager on the embedded list.
class RemindersTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // The gift list is static and outlives a test, so it is emptied before and after each one.
        NotificationsRewardsManager::powerUpRewards().clear();
    }
    void TearDown() override {
        NotificationsRewardsManager::powerUpRewards().clear();
        GameTest::TearDown();
    }
    // A launch at `iso`: the manager starts and the package starts with it.
    void Launch(const char* iso) {
        // Imitates a new process: scene, embedded list and manager go, but the settings store
        // stays, so a second call acts as a later launch of the same install. The clock must be
        // set before Ensure, because the manager computes due times from it as it starts.
        SceneManager::Reset();
        Notifications::Embedded().Reset();
        LocalNotificationsManager::instance = nullptr;
        Clock::Override(At(iso));
        LocalNotificationsManager::Ensure();
        Frames(1);
    }
    // Key -> due instant of every pending reminder (the best-score one under its row's title key).
    std::map<std::string, int64_t> Pending() const {
        std::map<std::string, int64_t> out;
        for (const auto& n : Notifications::Get().Pending()) {
            // Every pending id must be one the manager knows, as the key is dereferenced. Two ids
            // with the same key would merge in the map, which is why tests also check the size of
            // the list itself.
            auto key = *LocalNotificationsManager::KeyOf(n.id);
            out[key] = n.dueMs;
        }
        return out;
    }
    static int Id(const char* key) { return LocalNotificationsManager::IdOf(key); }
};

TEST_F(RemindersTest, FirstLaunchThenALaunchThreeHoursLater) {
    Launch("2027-03-14T10:00:00Z");
    const int64_t t0 = At("2027-03-14T10:00:00Z");
    EXPECT_EQ(Settings::GetString(LocalNotificationsManager::PREFS_FIRST_TIME_LAUNCHED), "3/14/2027 10:00:00 AM");
    const std::map<std::string, int64_t> first{
        {"5-days", t0 + 5 * kDay},         {"12-after-install", At("2027-03-14T22:00:00Z")},
        {"24-after-last-open", t0 + kDay}, {"48-after-last-open", t0 + 2 * kDay},
        {"120-after-last-open", t0 + 5 * kDay}, {"best-score", t0 + kHour},
        {"inactive-7d", t0 + 7 * kDay},    {"inactive-10d", t0 + 10 * kDay},
        {"inactive-15d", t0 + 15 * kDay},  {"inactive-30d", t0 + 30 * kDay}};
    EXPECT_EQ(Pending(), first);
    EXPECT_EQ(Settings::GetInt("NotificationsBestScore10"), 1);
    EXPECT_EQ(Notifications::Get().Pending().size(), 10u);

    // The reminders fall into two kinds. Those tied to the install keep their time, as
    // 12-after-install does at 22:00. Those tied to the last opening move by the three hours
    // between launches, so 24-after-last-open goes from 10:00 to 13:00 the next day.
    Launch("2027-03-14T13:00:00Z");
    const int64_t t1 = At("2027-03-14T13:00:00Z");
    std::map<std::string, int64_t> second = first;
    second["12-after-install"] = At("2027-03-14T22:00:00Z");
    second["24-after-last-open"] = t1 + kDay;
    second["48-after-last-open"] = t1 + 2 * kDay;
    second["120-after-last-open"] = t1 + 5 * kDay;
    second["best-score"] = t1 + kHour;
    for (const char* k : {"inactive-7d", "inactive-10d", "inactive-15d", "inactive-30d"}) second[k] += 3 * kHour;
    EXPECT_EQ(Pending(), second) << "5-days keeps its first-launch due time";
    EXPECT_EQ(Settings::GetInt("NotificationsBestScore201"), 1) << "best-score-200+ chosen";
    EXPECT_EQ(Notifications::Get().Pending().size(), 10u) << "same ids replaced";

    // Both due times, 22:00 and 14:00, have passed by now and the entries are still in the list.
    // The check is that this launch didn't move them.
    Launch("2027-03-14T23:00:00Z");
    EXPECT_EQ(Pending().at("12-after-install"), At("2027-03-14T22:00:00Z")) << "past its window: not scheduled again";
    EXPECT_EQ(Pending().at("best-score"), t1 + kHour) << "no best-score reminder from the third launch on";
}

TEST_F(RemindersTest, BestScoreRowsAreChosenOncePerInstall) {
    const struct {
        int score;
        const char* presetFlag;
        const char* key;
    } cases[] = {{0, nullptr, "48h-best-score-10"},   {999, "NotificationsBestScore10", "best-score-200+"},
                 {1000, nullptr, "best-score-15-20"}, {4999, nullptr, "best-score-45-50"},
                 {5000, nullptr, "best-score-50-100"}, {19999, nullptr, "best-score-100-200"},
                 {20000, nullptr, "best-score-200+"}};
    // The scores sit on the band edges: 4999 gives 45-50 and 5000 gives 50-100, 19999 gives
    // 100-200 and 20000 gives 200+. With its low row already used, 999 goes to 200+ and not to the
    // next band. The store is wiped each time because its flags steer the choice.
    for (const auto& c : cases) {
        Settings::DeleteAll();
        if (c.presetFlag) Settings::SetInt(c.presetFlag, 1);
        const auto row = LocalNotificationsManager::ChooseBestScoreReminder(c.score);
        ASSERT_TRUE(row) << c.score;
        EXPECT_STREQ(row->key, c.key) << c.score;
    }
    Settings::DeleteAll();
    Settings::SetInt("NotificationsBestScore201", 1);
    // A high score whose row is used up gets no reminder at all; there is no fallback to a lower
    // row.
    EXPECT_FALSE(LocalNotificationsManager::ChooseBestScoreReminder(25000));
}

TEST_F(RemindersTest, UnusableFirstLaunchTimesSkipOnlyTheTwelveHourReminders) {
    const struct {
        const char* stored;
        const char* log;
    } cases[] = {
        {"14.03.2027 10:00:00", "LocalNotifications: the first launch time '14.03.2027 10:00:00' cannot be read; the 12-hour reminders are skipped"},
        {"3/15/2027 10:00:00 AM", "LocalNotifications: the first launch time '3/15/2027 10:00:00 AM' lies in the future; the 12-hour reminders are skipped"},
        {"3/14/2019 10:00:00 AM", "LocalNotifications: the first launch time '3/14/2019 10:00:00 AM' is years old; the 12-hour reminders are skipped"},
    };
    for (const auto& c : cases) {
        Settings::DeleteAll();
        Settings::SetString(LocalNotificationsManager::PREFS_FIRST_TIME_LAUNCHED, c.stored);
        // Capture starts before the launch, since the warning is logged while the manager starts.
        LogCapture cap;
        Launch("2027-03-14T11:00:00Z");
        EXPECT_TRUE(cap.Contains(LogLevel::Warning, c.log)) << c.stored;
        const auto pending = Pending();
        EXPECT_EQ(pending.count("12-after-install") + pending.count("12-after-install-2"), 0u) << c.stored;
        EXPECT_EQ(pending.count("5-days"), 0u) << "not a first launch";
        // Eight is the ten of a first launch less 5-days and the 12-hour one: three by last
        // opening, one best-score and four for inactivity.
        EXPECT_EQ(pending.size(), 8u) << c.stored;
    }
    // Once the 12-hour reminder was tapped, its second form is the one scheduled.
    Settings::DeleteAll();
    Settings::SetString(LocalNotificationsManager::PREFS_FIRST_TIME_LAUNCHED, "3/14/2027 10:00:00 AM");
    Settings::SetInt(LocalNotificationsManager::PREFS_FIRST_NOTIFICATION, 1);
    Launch("2027-03-14T11:30:00Z");
    // Due twelve hours after the stored first launch at 10:00, not after this launch at 11:30.
    EXPECT_EQ(Pending().at("12-after-install-2"), At("2027-03-14T22:00:00Z"));
}

TEST_F(RemindersTest, PauseEndOfGameAndPowerUpReminders) {
    // Set before the launch because the launch itself adds one to it.
    Settings::SetInt(LocalNotificationsManager::PREFS_OPEN_SUM, 19);  // this launch makes 20
    GameStats::Instance().notificationsOn = false;
    Launch("2027-03-14T10:00:00Z");
    app->SetPaused(true);
    EXPECT_EQ(Settings::GetInt("Notification15sessions"), 1) << "chosen while off: never sent later";
    EXPECT_TRUE(Notifications::Get().Pending().empty());

    GameStats::Instance().notificationsOn = true;
    Settings::SetInt(LocalNotificationsManager::PREFS_OPEN_SUM, 60);
    // With the 15 and 25 flags both set, 60 openings leave the 50-session reminder as the one to
    // choose.
    Settings::SetInt("Notification25sessions", 1);
    app->SetPaused(false);
    auto pending = Pending();
    EXPECT_EQ(pending.at("after-session-50"), At("2027-03-14T10:00:00Z") + 30 * kSecond);
    // The hours in a key are not its delay: 48h-never-dark-mode is due after 51 hours, and
    // no-pup-after-48h below after 40.
    EXPECT_EQ(pending.at("48h-never-dark-mode"), At("2027-03-14T10:00:00Z") + 51 * kHour);
    EXPECT_EQ(pending.count("after-session-25"), 0u);

    // A player who turned night mode on is not reminded of it.
    Notifications::Get().CancelAll();
    GameStats::Instance().darkThemeOn = true;
    // Called directly, without a pause. The empty list afterwards shows that night mode blocks its
    // reminder and also that after-session-50, chosen above, isn't scheduled twice.
    LocalNotificationsManager::instance->ScheduleSessionReminders();
    EXPECT_EQ(Settings::GetInt(LocalNotificationsManager::PREFS_DARK_THEME_USED), 1);
    EXPECT_TRUE(Notifications::Get().Pending().empty());

    GameManager::onUsePowerUp.Invoke(PowerUp::Swap);
    EXPECT_EQ(Pending().at("no-pup-after-48h"), At("2027-03-14T10:00:00Z") + 40 * kHour);

    // Turning notifications off also cancels what is already pending, not just later scheduling.
    GameStats::Instance().ToggleNotification(false);
    EXPECT_TRUE(Notifications::Get().Pending().empty());
}

TEST_F(RemindersTest, TapsGrantTheirGiftsAndBadIdsAreIgnored) {
    Launch("2027-03-14T10:00:00Z");
    LogCapture cap;
    auto& list = Notifications::Embedded();
    auto& gifts = NotificationsRewardsManager::powerUpRewards();
    // Fires the tap event directly, so no delivery or frame is needed and the gifts are queued by
    // the time the call returns.
    auto tap = [&](int id) { list.onTapped.Invoke(id); };

    tap(Id("48-after-last-open"));
    EXPECT_TRUE(gifts.empty());
    tap(Id("after-session-50"));
    std::vector<std::pair<PowerUp, int>> got;
    for (const auto& g : gifts) got.emplace_back(g->powerUp, g->amount);
    EXPECT_EQ(got, (std::vector<std::pair<PowerUp, int>>{
                       {PowerUp::Undo, 2}, {PowerUp::Swap, 3}, {PowerUp::Rotate, 3}, {PowerUp::Destroy, 2}}));
    gifts.clear();
    tap(Id("24-after-last-open"));
    tap(Id("5-days"));
    // The list was emptied before these two taps, so all seven gifts come from them together.
    EXPECT_EQ(gifts.size(), 7u);

    EXPECT_FALSE(Settings::HasKey(LocalNotificationsManager::PREFS_FIRST_NOTIFICATION));
    tap(Id("12-after-install"));
    EXPECT_EQ(Settings::GetInt(LocalNotificationsManager::PREFS_FIRST_NOTIFICATION), 1);

    tap(12345);
    // This id is 67500, so startAt is 67489: an id close to the game's own is refused just like
    // the distant 12345.
    tap(LocalNotificationsManager::startAt + 11);
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "LocalNotifications: notification 12345 is not one of the game's reminders; ignored"));
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "LocalNotifications: notification 67500 is not one of the game's reminders; ignored"));
    // Still seven, so neither the 12-hour reminder nor the two unknown ids added a gift.
    EXPECT_EQ(gifts.size(), 7u);
}

} // namespace
