/*
 * Shows notifications through the desktop's notification service over a private session-bus
 * connection and collects which of them were clicked or closed. Connect calls the service once,
 * records the unique bus name of its owner and then registers a message filter that points back at
 * the object. Notify sends one notification, blocks for the service's id and adds it to the shown
 * list, which the filter uses to recognise signals. Signals are handled only while Pump
 * dispatches, so the lists emptied by TakeInvoked and TakeClosed fill only if Pump is called
 * regularly.
 */
#include "engine/platform/desktop/DBusNotifier.h"

#include <dbus/dbus.h>

#include <algorithm>

namespace engine {

namespace {
constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr int kCallTimeoutMs = 3000;

// The text belongs to the error, so it is copied before the error is freed. Freeing also resets
// the error, which lets Connect use the same one for its next call.
std::string Take(DBusError& e) {
    std::string why = e.message ? e.message : (e.name ? e.name : "unknown D-Bus error");
    dbus_error_free(&e);
    return why;
}

// Gives the thunk, which returns a plain unsigned, the signature libdbus expects. The destructor
// must pass this same function and user pointer to take the filter off again.
DBusHandlerResult Filter(DBusConnection* c, DBusMessage* m, void* self) {
    return static_cast<DBusHandlerResult>(DBusNotifier::OnMessageThunk(c, m, self));
}
} // namespace

std::unique_ptr<DBusNotifier> DBusNotifier::Connect(std::string* error) {
    DBusError e;
    dbus_error_init(&e);
    // A private connection is not shared with other users of libdbus in the process, so this class
    // must close it itself before dropping the last reference.
    DBusConnection* c = dbus_bus_get_private(DBUS_BUS_SESSION, &e);
    if (!c) {
        if (error) *error = "no session bus: " + Take(e);
        return nullptr;
    }
    // By default libdbus ends the process when a bus connection obtained this way drops. With that
    // off, the loss shows up as false from Pump.
    dbus_connection_set_exit_on_disconnect(c, FALSE);
    std::unique_ptr<DBusNotifier> n(new DBusNotifier());
    // From here the notifier owns the connection, so each early return below closes it through the
    // destructor.
    n->connection_ = c;

    // Asking for the server's information starts an activatable service and proves one answers.
    DBusMessage* call = dbus_message_new_method_call(kService, kPath, kInterface, "GetServerInformation");
    DBusMessage* reply = call ? dbus_connection_send_with_reply_and_block(c, call, kCallTimeoutMs, &e) : nullptr;
    if (call) dbus_message_unref(call);
    if (!reply) {
        if (error) *error = "no notification service: " + (dbus_error_is_set(&e) ? Take(e) : std::string("no reply"));
        return nullptr;
    }
    dbus_message_unref(reply);
    // Signals carry the sender's unique name, of the form ":1.42", and not the well-known service
    // name. The owner is looked up so that OnMessageThunk has something to compare senders with.
    const char* service = kService;
    call = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        "GetNameOwner");
    if (call) dbus_message_append_args(call, DBUS_TYPE_STRING, &service, DBUS_TYPE_INVALID);
    reply = call ? dbus_connection_send_with_reply_and_block(c, call, kCallTimeoutMs, &e) : nullptr;
    if (call) dbus_message_unref(call);
    const char* owner = nullptr;
    if (!reply || !dbus_message_get_args(reply, &e, DBUS_TYPE_STRING, &owner, DBUS_TYPE_INVALID) || !owner) {
        if (reply) dbus_message_unref(reply);
        if (error) *error = "the notification service has no owner: " + (dbus_error_is_set(&e) ? Take(e) : std::string());
        return nullptr;
    }
    // The owner string lies inside the reply, so it must be copied before the reply is released.
    n->serviceOwner_ = owner;
    dbus_message_unref(reply);

    // Passing an error makes libdbus wait for the bus to answer, so a refused match rule is
    // noticed here.
    dbus_bus_add_match(c, "type='signal',interface='org.freedesktop.Notifications',path='/org/freedesktop/Notifications'", &e);
    if (dbus_error_is_set(&e)) {
        if (error) *error = "cannot listen to the notification service: " + Take(e);
        return nullptr;
    }
    // The filter keeps a raw pointer to the notifier. Returning the unique_ptr moves ownership but
    // not the object, so the pointer stays valid.
    n->filterAdded_ = dbus_connection_add_filter(c, Filter, n.get(), nullptr);
    return n;
}

// The filter goes first because it holds this object's address; the private connection must then
// be closed before its last reference is released.
DBusNotifier::~DBusNotifier() {
    if (!connection_) return;
    if (filterAdded_) dbus_connection_remove_filter(connection_, Filter, this);
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
}

// The arguments must be appended in the order of the service's signature, susssasa{sv}i. The call
// then blocks for up to kCallTimeoutMs, and any failure gives 0.
uint32_t DBusNotifier::Notify(const std::string& appName, const std::string& summary, const std::string& body,
                              const std::string& actionLabel, std::string* error) {
    DBusMessage* call = dbus_message_new_method_call(kService, kPath, kInterface, "Notify");
    if (!call) {
        if (error) *error = "out of memory";
        return 0;
    }
    DBusMessageIter it, actions, hints;
    dbus_message_iter_init_append(call, &it);
    const char* app = appName.c_str();
    // Zero asks for a new notification instead of replacing an earlier one; the timeout of -1
    // further down leaves the display time to the service.
    const dbus_uint32_t replaces = 0;
    const char* icon = "";
    const char* title = summary.c_str();
    const char* text = body.c_str();
    const char* actionKey = "default";
    const char* label = actionLabel.c_str();
    const dbus_int32_t timeout = -1;
    bool ok = dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &app) &&
              dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &replaces) &&
              dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &icon) &&
              dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &title) &&
              dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &text);
    // Actions are a flat list of key and label pairs. The key "default" stands for activating the
    // notification itself.
    ok = ok && dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &actions) &&
         dbus_message_iter_append_basic(&actions, DBUS_TYPE_STRING, &actionKey) &&
         dbus_message_iter_append_basic(&actions, DBUS_TYPE_STRING, &label) &&
         dbus_message_iter_close_container(&it, &actions);
    // The hints are empty, but the dictionary must still be opened and closed or the signature
    // would not match.
    ok = ok && dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &hints) &&
         dbus_message_iter_close_container(&it, &hints) && dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &timeout);
    if (!ok) {
        dbus_message_unref(call);
        if (error) *error = "out of memory";
        return 0;
    }
    DBusError e;
    dbus_error_init(&e);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection_, call, kCallTimeoutMs, &e);
    dbus_message_unref(call);
    dbus_uint32_t id = 0;
    if (!reply || !dbus_message_get_args(reply, &e, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID)) {
        if (reply) dbus_message_unref(reply);
        if (error) *error = dbus_error_is_set(&e) ? Take(e) : std::string("no reply");
        return 0;
    }
    dbus_message_unref(reply);
    if (id != 0) shown_.push_back(id);
    return id;
}

// A signal counts only if it comes from the recorded owner and names an id in shown_. Anything
// that is not such a signal from the owner is left to other handlers.
unsigned DBusNotifier::OnMessageThunk(DBusConnection*, void* message, void* self) {
    auto* m = static_cast<DBusMessage*>(message);
    auto* n = static_cast<DBusNotifier*>(self);
    const bool invoked = dbus_message_is_signal(m, kInterface, "ActionInvoked");
    const bool closed = dbus_message_is_signal(m, kInterface, "NotificationClosed");
    if (!invoked && !closed) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    // Anyone on the bus may send a signal that looks like the service's; only the service counts.
    const char* sender = dbus_message_get_sender(m);
    if (!sender || n->serviceOwner_ != sender) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    DBusError e;
    dbus_error_init(&e);
    dbus_uint32_t id = 0;
    if (invoked) {
        const char* action = nullptr;
        if (dbus_message_get_args(m, &e, DBUS_TYPE_UINT32, &id, DBUS_TYPE_STRING, &action, DBUS_TYPE_INVALID) &&
            n->Shown(id))
            n->invoked_.push_back(id);
    } else {
        dbus_uint32_t reason = 0;
        if (dbus_message_get_args(m, &e, DBUS_TYPE_UINT32, &id, DBUS_TYPE_UINT32, &reason, DBUS_TYPE_INVALID) &&
            n->Shown(id)) {
            n->closed_.push_back(id);
            // A click leaves the id in shown_, so the close that follows is still recognised.
            // After the close the id is gone, and a repeated close or a late click for it is
            // ignored.
            std::erase(n->shown_, id);
        }
    }
    if (dbus_error_is_set(&e)) dbus_error_free(&e);
    return DBUS_HANDLER_RESULT_HANDLED;
}

// Reading only queues messages; the dispatch loop is what runs the filter. With a timeout of 0 the
// call takes what is there and returns without waiting.
bool DBusNotifier::Pump(int timeoutMs) {
    if (!dbus_connection_read_write(connection_, timeoutMs)) return false;
    while (dbus_connection_dispatch(connection_) == DBUS_DISPATCH_DATA_REMAINS) {
    }
    return dbus_connection_get_is_connected(connection_);
}

std::vector<uint32_t> DBusNotifier::TakeInvoked() { return std::exchange(invoked_, {}); }
std::vector<uint32_t> DBusNotifier::TakeClosed() { return std::exchange(closed_, {}); }
bool DBusNotifier::Shown(uint32_t id) const { return std::find(shown_.begin(), shown_.end(), id) != shown_.end(); }

} // namespace engine
