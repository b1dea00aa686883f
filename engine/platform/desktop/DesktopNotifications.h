#pragma once
// Desktop delivery of reminder notifications: the running game shows its due notifications through
// the desktop's notification service and takes their clicks; when it quits or goes to the
// background it hands the schedule to grainfall-reminders, and takes it back when it returns.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/desktop/DBusNotifier.h"
#include "engine/sdk/NotificationService.h"

namespace engine {

class DesktopNotificationDelivery : public sdk::NotificationDelivery {
public:
    struct Options {
        std::string dataDir;
        // Passed on to the companion after --data-dir (how it starts the game on a click).
        std::vector<std::string> companionArgs;
        // The translated label of the action that opens the game.
        std::function<std::string()> actionLabel;
    };
    explicit DesktopNotificationDelivery(Options options);
    ~DesktopNotificationDelivery() override;

    const char* Name() const override { return "desktop"; }
    bool Available() override;
    bool Show(const sdk::ScheduledNotification& notification) override;
    std::vector<int> TakeClicks() override;
    void HandOff(const std::vector<sdk::ScheduledNotification>& pending) override;
    std::vector<std::pair<int, int64_t>> TakeBack() override;

private:
    std::string Label() const;
    Options options_;
    std::unique_ptr<DBusNotifier> notifier_;
    double nextConnectAt_ = 0;
    bool reportedWhy_ = false;
    std::map<uint32_t, int> shown_;  // the service's id -> ours
    std::vector<int> clicks_;
    int gameLock_ = -1;
    int child_ = 0;
};

} // namespace engine
