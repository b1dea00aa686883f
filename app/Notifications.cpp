#include "app/Notifications.h"

#include <charconv>

#include "engine/log/Log.h"

namespace grainfall {

std::optional<int> ParseNotificationId(const std::string& text) {
    int id = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, id);
    if (text.empty() || r.ec != std::errc() || r.ptr != end) return std::nullopt;
    return id;
}

DesktopReminders::DesktopReminders(const engine::AppOptions& options, const std::string& dataDir) {
    (void)dataDir;
    auto& list = engine::sdk::Notifications::Embedded();
    if (options.notificationGiven) {
        if (const auto id = ParseNotificationId(options.notification))
            list.SetLaunchNotification(*id);
        else
            engine::Log::Warning("Notifications: '" + options.notification + "' is not a notification id; ignored");
    }
}

DesktopReminders::~DesktopReminders() {
    engine::sdk::Notifications::Embedded().SetDelivery(nullptr);
}

void DesktopReminders::HandOff() { engine::sdk::Notifications::Embedded().HandOff(); }

} // namespace grainfall
