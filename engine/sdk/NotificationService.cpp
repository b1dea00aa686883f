#include "engine/sdk/NotificationService.h"

#include <algorithm>

#include "engine/log/Log.h"
#include "engine/time/Time.h"

namespace engine::sdk {

void LocalNotificationList::Initialize() {
    initialized_ = true;
    onInitialized.Invoke();
}

void LocalNotificationList::Schedule(int seconds, const std::string& title, const std::string& text, int id) {
    if (seconds < 0) {
        Log::Warning("Notifications: id " + std::to_string(id) + " asked for a negative delay; not scheduled");
        return;
    }
    ScheduledNotification n{id, seconds, Time::MonotonicMilliseconds(), title, text};
    const auto it = std::find_if(pending_.begin(), pending_.end(), [id](const auto& p) { return p.id == id; });
    if (it != pending_.end())
        *it = std::move(n);
    else
        pending_.push_back(std::move(n));
}

void LocalNotificationList::CancelAll() {
    pending_.clear();
}

bool LocalNotificationList::Tap(int id) {
    const auto it = std::find_if(pending_.begin(), pending_.end(), [id](const auto& p) { return p.id == id; });
    if (it == pending_.end()) return false;
    pending_.erase(it);
    onTapped.Invoke(id);
    return true;
}

namespace {
NotificationService* provided = nullptr;
}

LocalNotificationList& Notifications::Embedded() {
    static LocalNotificationList list;
    return list;
}

NotificationService& Notifications::Get() {
    return provided ? *provided : Embedded();
}

void Notifications::Provide(NotificationService* service) {
    provided = service;
}

} // namespace engine::sdk
