/*
 * Delivers reminders on the desktop while the game runs and passes the schedule to a companion
 * program when the game leaves. Available connects on demand and Show records which service id
 * belongs to which of the game's notifications, so TakeClicks can translate clicks back. HandOff
 * writes the pending and still open notifications to a file in the data directory and starts the
 * companion; TakeBack stops it and reads what it left there. Clicks the companion kept wait in
 * clicks_ until the next TakeClicks.
 */
#include "engine/platform/desktop/DesktopNotifications.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/log/Log.h"
#include "engine/platform/desktop/ReminderFiles.h"
#include "engine/time/Clock.h"
#include "engine/time/Time.h"

namespace engine {

namespace {
// A desktop without a notification service is asked again after this long, not every frame.
constexpr double kReconnectSeconds = 30;
} // namespace

// The lock's descriptor stays open for the object's whole life, until the destructor closes it; a
// negative value means there is nothing to close.
DesktopNotificationDelivery::DesktopNotificationDelivery(Options options) : options_(std::move(options)) {
    gameLock_ = reminders::TakeLock(reminders::PathIn(options_.dataDir, reminders::kGameLockFile));
}

DesktopNotificationDelivery::~DesktopNotificationDelivery() {
    if (gameLock_ >= 0) ::close(gameLock_);
}

std::string DesktopNotificationDelivery::Label() const {
    return options_.actionLabel ? options_.actionLabel() : std::string("Play");
}

bool DesktopNotificationDelivery::Available() {
    if (notifier_) return true;
    const double now = Time::realtimeSinceStartup();
    if (now < nextConnectAt_) return false;
    // Set before the attempt, because connecting can block: a try at 100 s that fails is not
    // repeated before 130 s. The reason is logged only the first time.
    nextConnectAt_ = now + kReconnectSeconds;
    std::string why;
    notifier_ = DBusNotifier::Connect(&why);
    if (!notifier_ && !reportedWhy_) {
        reportedWhy_ = true;
        Log::Info("Notifications: " + why);
    }
    return static_cast<bool>(notifier_);
}

bool DesktopNotificationDelivery::Show(const sdk::ScheduledNotification& n) {
    if (!Available()) return false;
    std::string why;
    const uint32_t id = notifier_->Notify("Grainfall", n.title, n.text, Label(), &why);
    if (id == 0) {
        Log::Warning("Notifications: notification " + std::to_string(n.id) + " could not be shown: " + why);
        // Dropping the connection makes the next Available connect anew, subject to the same
        // delay.
        notifier_.reset();
        return false;
    }
    shown_[id] = n.id;
    return true;
}

std::vector<int> DesktopNotificationDelivery::TakeClicks() {
    // Clicks brought in by TakeBack come first and are returned even without a connection.
    std::vector<int> out = std::exchange(clicks_, {});
    if (!notifier_) return out;
    if (!notifier_->Pump(0)) {
        notifier_.reset();
        shown_.clear();
        return out;
    }
    // Clicks are translated before closed entries are erased, since one Pump can bring both. With
    // service id 12 mapped to 3, the click yields 3 and only then does 12 disappear.
    for (uint32_t serviceId : notifier_->TakeInvoked())
        if (const auto it = shown_.find(serviceId); it != shown_.end()) out.push_back(it->second);
    for (uint32_t serviceId : notifier_->TakeClosed()) shown_.erase(serviceId);
    return out;
}

void DesktopNotificationDelivery::HandOff(const std::vector<sdk::ScheduledNotification>& pending) {
    if (pending.empty() && shown_.empty()) return;
    if (!Available()) return;  // nothing could show them; the game does at its next start
    reminders::Schedule schedule;
    schedule.nowMs = Clock::UtcNowMilliseconds();
    schedule.clockGiven = Clock::Overridden();
    schedule.actionLabel = Label();
    schedule.notifications = pending;
    // Notifications still on screen go along as pairs of service id and game id.
    for (const auto& [serviceId, id] : shown_) schedule.open.emplace_back(serviceId, id);
    std::string why;
    if (!reminders::WriteSchedule(reminders::PathIn(options_.dataDir, reminders::kScheduleFile), schedule, &why)) {
        Log::Warning("Notifications: the schedule could not be handed over: " + why);
        return;
    }
    const std::string program = (std::filesystem::path(reminders::ExecutableDirectory()) / reminders::kCompanionName).string();
    std::vector<std::string> args{"--data-dir", options_.dataDir};
    args.insert(args.end(), options_.companionArgs.begin(), options_.companionArgs.end());
    child_ = reminders::SpawnDetached(program, args, reminders::PathIn(options_.dataDir, reminders::kLogFile), &why);
    if (child_ <= 0) {
        Log::Warning("Notifications: " + std::string(reminders::kCompanionName) + " could not be started: " + why);
        return;
    }
    Log::Info("Notifications: " + std::to_string(pending.size()) + " pending notification(s) handed to " +
              reminders::kCompanionName);
}

std::vector<std::pair<int, int64_t>> DesktopNotificationDelivery::TakeBack() {
    // The companion is stopped before its files are read, so that it is not still writing them.
    // Each file is removed after reading, so its entries are not taken twice.
    if (!reminders::StopCompanion(options_.dataDir, child_))
        Log::Warning(std::string("Notifications: ") + reminders::kCompanionName + " does not stop; it may show a reminder again");
    child_ = 0;
    const std::string shownPath = reminders::PathIn(options_.dataDir, reminders::kShownFile);
    auto shown = reminders::ReadShown(shownPath);
    std::filesystem::remove(shownPath);
    // Clicks the companion kept for this game while it was in the background.
    const std::string clicksPath = reminders::PathIn(options_.dataDir, reminders::kClicksFile);
    std::ifstream clicks(clicksPath);
    long long id = 0;
    while (clicks >> id)
        if (id >= INT32_MIN && id <= INT32_MAX) clicks_.push_back(static_cast<int>(id));
    std::filesystem::remove(clicksPath);
    return shown;
}

} // namespace engine
