#pragma once
// The desktop app's side of reminder notifications: the desktop's notification service with its
// companion program for the time the game is away (the notification the game was opened from is
// taken at start-up, app/Boot.h).
#include <memory>
#include <string>

#include "engine/platform/CommandLine.h"
#include "engine/sdk/NotificationService.h"

namespace grainfall {

class DesktopReminders {
public:
    DesktopReminders(const engine::AppOptions& options, const std::string& dataDir);
    ~DesktopReminders();
    DesktopReminders(const DesktopReminders&) = delete;
    DesktopReminders& operator=(const DesktopReminders&) = delete;

    // The game quits: the pending schedule goes to the companion.
    void HandOff();

private:
    std::unique_ptr<engine::sdk::NotificationDelivery> delivery_;
};

} // namespace grainfall
