#pragma once
// Local reminder notifications, reached through a locator so that a device package can stand in
// for the embedded one: `engine::sdk::Notifications::Get().Schedule(...)`.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/events/Event.h"

namespace engine::sdk {

struct ScheduledNotification {
    int id = 0;
    int seconds = 0;      // delay asked for at scheduling
    int64_t dueMs = 0;    // when it is due, Unix milliseconds on the game's clock
    std::string title;
    std::string text;
};

class NotificationService {
public:
    virtual ~NotificationService() = default;

    // Raises onInitialized once the service can schedule.
    virtual void Initialize() = 0;
    virtual bool IsInitialized() const = 0;
    // Scheduling an id that is already pending replaces it.
    virtual void Schedule(int seconds, const std::string& title, const std::string& text, int id) = 0;
    virtual void CancelAll() = 0;
    // Drops the pending notification with this id, if there is one.
    virtual void Cancel(int id) = 0;
    virtual std::vector<ScheduledNotification> Pending() const = 0;
    // The player has just switched notifications on: a platform that must ask may ask now.
    virtual void RequestPermission() {}
    // Between these, changes to the schedule are kept where it is stored once, at the end, rather
    // than at each call (a launch schedules about a dozen at a time). Calls nest; the store is
    // not committed in between, so what a kill leaves stored is the same.
    virtual void BeginBatch() {}
    virtual void EndBatch() {}

    Event<> onInitialized;
    // Carries the id of the notification the player tapped.
    Event<int> onTapped;
};

// How due notifications reach the player: the desktop's notification service, the browser's, or
// nothing at all (headless runs, tests).
class NotificationDelivery {
public:
    virtual ~NotificationDelivery() = default;
    virtual const char* Name() const = 0;
    // False while no notification service can be reached; the schedule is kept meanwhile.
    virtual bool Available() = 0;
    virtual bool Show(const ScheduledNotification& notification) = 0;
    // Ids of shown notifications the player clicked since the last call.
    virtual std::vector<int> TakeClicks() { return {}; }
    // The game goes away or to the background: whoever shows notifications meanwhile takes these.
    virtual void HandOff(const std::vector<ScheduledNotification>&) {}
    // The game is back and owns its schedule again. Returns the (id, due) pairs that were shown
    // while it was away, so they are not shown a second time.
    virtual std::vector<std::pair<int, int64_t>> TakeBack() { return {}; }
    virtual void RequestPermission() {}
};

// The embedded service. Pending notifications live in the settings store (so a schedule made
// before a kill is still there at the next start), due ones go to the delivery once per frame,
// clicks come back as onTapped.
class LocalNotificationList : public NotificationService, public FrameSystem {
public:
    // The settings key holding the pending list as JSON.
    static constexpr const char* PREFS_PENDING = "notifications-pending";

    ~LocalNotificationList() override;

    void Initialize() override;
    bool IsInitialized() const override { return initialized_; }
    void Schedule(int seconds, const std::string& title, const std::string& text, int id) override;
    void CancelAll() override;
    void Cancel(int id) override;
    std::vector<ScheduledNotification> Pending() const override { return pending_; }
    void RequestPermission() override;
    void BeginBatch() override { ++batchDepth_; }
    void EndBatch() override;

    // Removes the pending notification and raises onTapped with its id; false when none is pending.
    bool Tap(int id);
    // The notification the game was opened from: raised as tapped right after Initialize.
    void SetLaunchNotification(int id) { launchTap_ = id; }

    // Not owned; null: nothing reaches the player (due notifications stay pending).
    void SetDelivery(NotificationDelivery* delivery);
    NotificationDelivery* delivery() const { return delivery_; }
    // Hands the schedule to the delivery's helper (app quits or goes to the background) and
    // takes it back (app resumes).
    void HandOff();
    void TakeBack();
    // Due notifications shown, clicks taken; the frame loop calls it.
    void OnUpdate() override;
    // Forgets everything for the run (tests); the store is untouched.
    void Reset();

    // Shown by the running game, for the observable state.
    int shownCount() const { return shownCount_; }

private:
    void Load();
    void Persist(); // now, or at the end of the batch
    void Store();
    bool DeliveryAvailable();

    friend class Notifications;
    bool processWide_ = false;
    bool initialized_ = false;
    bool registered_ = false;
    bool handedOff_ = false;
    bool reportedNoService_ = false;
    int shownCount_ = 0;
    int batchDepth_ = 0;
    bool persistDeferred_ = false; // changed inside a batch, stored when it ends
    std::optional<int> launchTap_;
    NotificationDelivery* delivery_ = nullptr;
    std::vector<ScheduledNotification> pending_;
};

// Pending list as stored: [{"id":..,"seconds":..,"due":..,"title":..,"text":..}, ...]. Entries
// that cannot be read are dropped (and counted in `dropped`).
std::string PendingToJson(const std::vector<ScheduledNotification>& pending);
std::vector<ScheduledNotification> PendingFromJson(const std::string& text, int* dropped = nullptr);

// Schedules a batch of notifications on a service, stored once when this goes.
class NotificationBatch {
public:
    explicit NotificationBatch(NotificationService& service) : service_(service) { service_.BeginBatch(); }
    ~NotificationBatch() { service_.EndBatch(); }
    NotificationBatch(const NotificationBatch&) = delete;
    NotificationBatch& operator=(const NotificationBatch&) = delete;

private:
    NotificationService& service_;
};

class Notifications {
public:
    // The provided service, or the embedded list when none is.
    static NotificationService& Get();
    // The service stays owned by the caller, who provides null before destroying it.
    static void Provide(NotificationService* service);
    // The embedded list (also what Get returns while nothing is provided).
    static LocalNotificationList& Embedded();
};

} // namespace engine::sdk
