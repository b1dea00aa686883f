/*
 * Keeps the list of pending reminders, stores it as JSON in the settings, and passes due ones to a
 * delivery. The first Initialize loads the stored list and joins the frame loop; after that
 * Schedule, Cancel and Tap change pending_ and save through Persist, which waits while a batch is
 * open. OnUpdate shows what is due, except between HandOff and TakeBack, when the delivery holds
 * the schedule. Notifications::Get picks between a provided service and this embedded list.
 */
#include "engine/sdk/NotificationService.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/log/Log.h"
#include "engine/storage/Settings.h"
#include "engine/time/Clock.h"

namespace engine::sdk {

std::string PendingToJson(const std::vector<ScheduledNotification>& pending) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& n : pending)
        list.push_back({{"id", n.id}, {"seconds", n.seconds}, {"due", n.dueMs}, {"title", n.title}, {"text", n.text}});
    return list.dump();
}

std::vector<ScheduledNotification> PendingFromJson(const std::string& text, int* dropped) {
    std::vector<ScheduledNotification> out;
    int bad = 0;
    // With exceptions off, broken text gives a discarded value, which fails the array test below.
    const nlohmann::json list = nlohmann::json::parse(text, nullptr, false);
    if (!list.is_array()) {
        if (!text.empty()) ++bad;
    } else {
        for (const auto& e : list) {
            // The contains checks come before the lookups because operator[] on a const object
            // must not be given a missing key. A missing title or text reads as null and so fails
            // is_string.
            if (!e.is_object() || !e.contains("id") || !e["id"].is_number_integer() || !e.contains("due") ||
                !e["due"].is_number_integer() || !e.value("title", nlohmann::json()).is_string() ||
                !e.value("text", nlohmann::json()).is_string()) {
                ++bad;
                continue;
            }
            ScheduledNotification n;
            const auto id = e["id"].get<int64_t>();
            // Tested while still 64 bits wide: 4294967301 would otherwise narrow to 5 and pass for
            // another notification's id.
            if (id < INT32_MIN || id > INT32_MAX) {
                ++bad;
                continue;
            }
            n.id = static_cast<int>(id);
            n.dueMs = e["due"].get<int64_t>();
            // Optional, unlike the other fields, since dueMs alone decides when a notification is
            // shown.
            n.seconds = e.value("seconds", nlohmann::json(0)).is_number_integer() ? e.value("seconds", 0) : 0;
            n.title = e["title"].get<std::string>();
            n.text = e["text"].get<std::string>();
            // Ids are unique in the list, as Cancel, Tap and Schedule act on the first match only.
            // Of two stored entries with one id, the earlier stays.
            if (std::any_of(out.begin(), out.end(), [&](const auto& o) { return o.id == n.id; })) {
                ++bad;
                continue;
            }
            out.push_back(std::move(n));
        }
    }
    if (dropped) *dropped = bad;
    return out;
}

LocalNotificationList::~LocalNotificationList() {
    // The process-wide list outlives the frame loop's own statics; only a list of a test leaves early.
    if (registered_ && !processWide_) {
        Application::RemoveSystem(this);
        Application::onPause.Unsubscribe(this);
    }
}

void LocalNotificationList::Load() {
    if (!Settings::HasKey(PREFS_PENDING)) return;
    int dropped = 0;
    std::vector<ScheduledNotification> stored = PendingFromJson(Settings::GetString(PREFS_PENDING), &dropped);
    if (dropped > 0)
        Log::Warning("Notifications: " + std::to_string(dropped) +
                     " stored notification(s) could not be read and were dropped");
    // What was scheduled before this start wins over what is stored.
    for (auto& n : stored)
        if (std::none_of(pending_.begin(), pending_.end(), [&](const auto& p) { return p.id == n.id; }))
            pending_.push_back(std::move(n));
}

void LocalNotificationList::Persist() {
    if (batchDepth_ > 0)
        persistDeferred_ = true;
    else
        Store();
}

void LocalNotificationList::Store() {
    // Cleared here so that a direct Store in the middle of a batch also settles the deferred
    // change, and EndBatch does not write the same list again.
    persistDeferred_ = false;
    Settings::SetString(PREFS_PENDING, PendingToJson(pending_));
}

void LocalNotificationList::EndBatch() {
    // An EndBatch without a BeginBatch is ignored, which keeps the depth from going negative.
    if (batchDepth_ == 0) return;
    // The depth must reach 0 before Persist is called, or it would only defer again. With two
    // nested batches the inner end leaves 1 and the outer one stores.
    if (--batchDepth_ == 0 && persistDeferred_) Persist();
}

void LocalNotificationList::Initialize() {
    const bool first = !initialized_;
    if (first) {
        Load();
        // Comes after Load because it removes entries shown while the game was away from the list
        // just read. It has an effect only if a delivery is already set.
        TakeBack();
    }
    initialized_ = true;
    // Kept apart from initialized_, so calling Initialize again raises onInitialized once more
    // without a second subscription.
    if (!registered_) {
        Application::AddSystem(this);
        Application::onPause.Subscribe(this, [this](bool paused) {
            if (paused)
                HandOff();
            else
                TakeBack();
        });
        registered_ = true;
    }
    onInitialized.Invoke();
    if (launchTap_) {
        const int id = *launchTap_;
        // Cleared before the event, so a listener that calls Initialize again does not get the
        // same tap twice.
        launchTap_.reset();
        Log::Info("Notifications: opened from notification " + std::to_string(id));
        onTapped.Invoke(id);
    }
}

void LocalNotificationList::Schedule(int seconds, const std::string& title, const std::string& text, int id) {
    if (seconds < 0) {
        Log::Warning("Notifications: id " + std::to_string(id) + " asked for a negative delay; not scheduled");
        return;
    }
    // Widened before multiplying: as a 32-bit int, seconds * 1000 would overflow beyond 2147483
    // seconds, about 24 days.
    ScheduledNotification n{id, seconds, Clock::UtcNowMilliseconds() + static_cast<int64_t>(seconds) * 1000, title, text};
    const auto it = std::find_if(pending_.begin(), pending_.end(), [id](const auto& p) { return p.id == id; });
    if (it != pending_.end())
        *it = std::move(n);
    else
        pending_.push_back(std::move(n));
    Persist();
}

void LocalNotificationList::CancelAll() {
    pending_.clear();
    Persist();
}

void LocalNotificationList::Cancel(int id) {
    const auto it = std::find_if(pending_.begin(), pending_.end(), [id](const auto& p) { return p.id == id; });
    if (it == pending_.end()) return;
    pending_.erase(it);
    Persist();
}

void LocalNotificationList::RequestPermission() {
    if (delivery_) delivery_->RequestPermission();
}

bool LocalNotificationList::Tap(int id) {
    const auto it = std::find_if(pending_.begin(), pending_.end(), [id](const auto& p) { return p.id == id; });
    if (it == pending_.end()) return false;
    // Removed and stored before the event, so a listener may schedule the same id again without
    // losing the new entry.
    pending_.erase(it);
    Persist();
    onTapped.Invoke(id);
    return true;
}

void LocalNotificationList::SetDelivery(NotificationDelivery* delivery) {
    delivery_ = delivery;
    // Lets the missing-service warning appear once for each delivery set, rather than on every
    // frame.
    reportedNoService_ = false;
}

bool LocalNotificationList::DeliveryAvailable() {
    if (!delivery_) return false;
    if (delivery_->Available()) return true;
    if (!reportedNoService_) {
        reportedNoService_ = true;
        Log::Warning(std::string("Notifications: no notification service (") + delivery_->Name() +
                     "); the schedule is kept");
    }
    return false;
}

void LocalNotificationList::HandOff() {
    // Before Initialize the stored entries are not loaded, so the list would be incomplete. A
    // second HandOff does nothing until TakeBack.
    if (!initialized_ || handedOff_ || !delivery_) return;
    handedOff_ = true;
    delivery_->HandOff(pending_);
}

void LocalNotificationList::TakeBack() {
    handedOff_ = false;
    if (!delivery_) return;
    const auto shown = delivery_->TakeBack();
    if (shown.empty()) return;
    const size_t before = pending_.size();
    // Both id and due time must match: if id 7 due at 1000 was shown but 7 is now pending for
    // 5000, it stays.
    std::erase_if(pending_, [&](const ScheduledNotification& n) {
        return std::find(shown.begin(), shown.end(), std::pair<int, int64_t>{n.id, n.dueMs}) != shown.end();
    });
    if (pending_.size() != before) {
        Log::Info("Notifications: " + std::to_string(before - pending_.size()) +
                  " notification(s) were shown while the game was away");
        // Store rather than Persist, so that the Commit below includes the removal even inside a
        // batch.
        Store();
        Settings::Commit();
    }
}

void LocalNotificationList::OnUpdate() {
    if (!initialized_ || handedOff_ || !delivery_) return;
    // Clicks are taken before the early return below, so they arrive even when nothing is due.
    for (int id : delivery_->TakeClicks()) {
        Log::Info("Notifications: notification " + std::to_string(id) + " clicked");
        onTapped.Invoke(id);
    }
    const int64_t now = Clock::UtcNowMilliseconds();
    if (std::none_of(pending_.begin(), pending_.end(), [now](const auto& n) { return n.dueMs <= now; })) return;
    // Asked only when something is due; without a service the due entries stay pending and are
    // tried again next frame.
    if (!DeliveryAvailable()) return;
    std::vector<ScheduledNotification> due;
    std::erase_if(pending_, [&](ScheduledNotification& n) {
        if (n.dueMs > now) return false;
        due.push_back(std::move(n));
        return true;
    });
    // Off the list and on disk before it is shown: a kill in between loses one, never shows it twice.
    Store();
    Settings::Commit();
    for (const auto& n : due) {
        // A failed Show is not counted, and the entry is not put back on the list.
        if (delivery_->Show(n)) ++shownCount_;
    }
}

void LocalNotificationList::Reset() {
    if (registered_) {
        Application::RemoveSystem(this);
        Application::onPause.Unsubscribe(this);
    }
    registered_ = initialized_ = handedOff_ = reportedNoService_ = persistDeferred_ = false;
    // With the depth at 0, the end of a batch opened before the reset is ignored by EndBatch.
    shownCount_ = batchDepth_ = 0;
    launchTap_.reset();
    delivery_ = nullptr;
    pending_.clear();
}

namespace {
NotificationService* provided = nullptr;
}

LocalNotificationList& Notifications::Embedded() {
    static LocalNotificationList list;
    list.processWide_ = true;
    return list;
}

NotificationService& Notifications::Get() { return provided ? *provided : Embedded(); }

void Notifications::Provide(NotificationService* service) { provided = service; }

} // namespace engine::sdk
