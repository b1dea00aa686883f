#pragma once
// The app's side of reminder notifications: the notification the game was opened from, and the
// desktop's notification service with its companion program for the time the game is away.
#include <memory>
#include <optional>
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

// "67492" → 67492; nothing for text that is not a whole number in the int range.
std::optional<int> ParseNotificationId(const std::string& text);

} // namespace grainfall
