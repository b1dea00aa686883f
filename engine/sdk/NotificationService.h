#pragma once
// Local reminder notifications, reached through a locator so that a device package can stand in
// for the embedded one: `engine::sdk::Notifications::Get().Schedule(...)`.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/events/Event.h"

namespace engine::sdk {

struct ScheduledNotification {
    int id = 0;
    int seconds = 0;            // delay asked for at scheduling
    int64_t scheduledAtMs = 0;  // engine monotonic clock when it was scheduled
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
    virtual std::vector<ScheduledNotification> Pending() const = 0;

    Event<> onInitialized;
    // Carries the id of the notification the player tapped.
    Event<int> onTapped;
};

// The embedded service: pending notifications kept in a list for the run. Nothing reaches the
// desktop; Tap stands in for the player opening one.
class LocalNotificationList : public NotificationService {
public:
    void Initialize() override;
    bool IsInitialized() const override { return initialized_; }
    void Schedule(int seconds, const std::string& title, const std::string& text, int id) override;
    void CancelAll() override;
    std::vector<ScheduledNotification> Pending() const override { return pending_; }

    // Removes the pending notification and raises onTapped with its id; false when none is pending.
    bool Tap(int id);

private:
    bool initialized_ = false;
    std::vector<ScheduledNotification> pending_;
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
