#include "app/Notifications.h"

#include "engine/platform/desktop/DesktopNotifications.h"
#include "game/localization/TranslationManager.h"

namespace grainfall {

DesktopReminders::DesktopReminders(const engine::AppOptions& options, const std::string& dataDir) {
    // Tests and other headless runs stay off the desktop unless they ask for it.
    if (options.headless && !options.desktopNotifications) return;
    engine::DesktopNotificationDelivery::Options desktop;
    desktop.dataDir = dataDir;
    // A headless run is started again headless on a click, for as many frames.
    if (options.headless && options.frames >= 0) desktop.companionArgs = {"--headless-game", std::to_string(options.frames)};
    desktop.actionLabel = [] { return Grainfall::TranslationManager::TextOr("notification-open", "Play"); };
    delivery_ = std::make_unique<engine::DesktopNotificationDelivery>(std::move(desktop));
    engine::sdk::Notifications::Embedded().SetDelivery(delivery_.get());
}

DesktopReminders::~DesktopReminders() {
    engine::sdk::Notifications::Embedded().SetDelivery(nullptr);
}

void DesktopReminders::HandOff() { engine::sdk::Notifications::Embedded().HandOff(); }

} // namespace grainfall
