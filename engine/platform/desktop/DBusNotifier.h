#pragma once
// The desktop's notification service (the freedesktop notifications interface on the session
// bus): shows a notification with a default action and reports which ones the player clicked or
// closed. Only signals from the service's own connection, about notifications we showed, count.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct DBusConnection;

namespace engine {

class DBusNotifier {
public:
    // Null, with the reason, when there is no session bus or no notification service on it.
    static std::unique_ptr<DBusNotifier> Connect(std::string* error);
    ~DBusNotifier();
    DBusNotifier(const DBusNotifier&) = delete;
    DBusNotifier& operator=(const DBusNotifier&) = delete;

    // The service's id of the new notification, 0 on failure (with the reason).
    uint32_t Notify(const std::string& appName, const std::string& summary, const std::string& body,
                    const std::string& actionLabel, std::string* error);
    // Reads what the bus sent, waiting at most timeoutMs; false once the connection is gone.
    bool Pump(int timeoutMs);
    std::vector<uint32_t> TakeInvoked();
    std::vector<uint32_t> TakeClosed();
    bool Shown(uint32_t id) const;
    // Takes the clicks of a notification another connection of ours showed.
    void Adopt(uint32_t id) { shown_.push_back(id); }

private:
    DBusNotifier() = default;
public:
    // The bus connection's message filter (internal).
    static unsigned OnMessageThunk(DBusConnection*, void* message, void* self);

private:
    DBusConnection* connection_ = nullptr;
    std::string serviceOwner_;
    std::vector<uint32_t> shown_;
    std::vector<uint32_t> invoked_;
    std::vector<uint32_t> closed_;
    bool filterAdded_ = false;
};

} // namespace engine
