#include "app/Notifications.h"

#include <charconv>

#include "engine/log/Log.h"
#include "engine/platform/desktop/DesktopNotifications.h"
#include "game/localization/TranslationManager.h"

namespace grainfall {

std::optional<int> ParseNotificationId(const std::string& text) {
    int id = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, id);
    if (text.empty() || r.ec != std::errc() || r.ptr != end) return std::nullopt;
    return id;
}

DesktopReminders::DesktopReminders(const engine::AppOptions& options, const std::string& dataDir) {
    auto& list = engine::sdk::Notifications::Embedded();
    if (options.notificationGiven) {
        if (const auto id = ParseNotificationId(options.notification))
            list.SetLaunchNotification(*id);
        else
            engine::Log::Warning("Notifications: '" + options.notification + "' is not a notification id; ignored");
    }
    // Tests and other headless runs stay off the desktop unless they ask for it.
    if (options.headless && !options.desktopNotifications) return;
    engine::DesktopNotificationDelivery::Options desktop;
    desktop.dataDir = dataDir;
    // A headless run is started again headless on a click, for as many frames.
    if (options.headless && options.frames >= 0) desktop.companionArgs = {"--headless-game", std::to_string(options.frames)};
    desktop.actionLabel = [] { return Grainfall::TranslationManager::TextOr("notification-open", "Play"); };
    delivery_ = std::make_unique<engine::DesktopNotificationDelivery>(std::move(desktop));
    list.SetDelivery(delivery_.get());
}

DesktopReminders::~DesktopReminders() {
    engine::sdk::Notifications::Embedded().SetDelivery(nullptr);
}

void DesktopReminders::HandOff() { engine::sdk::Notifications::Embedded().HandOff(); }

} // namespace grainfall
