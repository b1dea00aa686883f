#pragma once
// Reminders in a web page: the browser's Notification API while the page is open. A click
// focuses the page and raises the tapped event; a page opened with ?notification=ID (the
// address a notification opens) raises it after start-up like --notification. A closed tab
// shows nothing: the schedule waits in the page's storage for the next visit.
#include "engine/sdk/NotificationService.h"

namespace engine {

class WebNotificationDelivery : public sdk::NotificationDelivery {
public:
    const char* Name() const override { return "browser"; }
    // True when the page may show notifications (the player allowed them).
    bool Available() override;
    bool Show(const sdk::ScheduledNotification& notification) override;
    std::vector<int> TakeClicks() override;
    // Asks the browser once, and only after the player switched notifications on.
    void RequestPermission() override;
};

} // namespace engine
