// A stand-in for the desktop's notification service on a private session bus: owns
// org.freedesktop.Notifications, records every Notify as one JSON line, and clicks the default
// action of each notification (or of those with a given title) a given time after it was shown. Ends by itself after --exit-after.
#include <dbus/dbus.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

// Puts a backslash before quotes and backslashes and drops control bytes, so a record stays on one
// line: a, newline, b comes out as ab. The cast matters where char is signed: UTF-8 bytes from
// 0x80 up would otherwise count as negative, fall below 0x20 and be lost.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) continue;
        out += c;
    }
    return out;
}

// Seconds on the steady clock, so setting the wall clock moves no deadline. The starting point is
// arbitrary; only differences between two calls mean anything.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

int main(int argc, char** argv) {
    std::string record;
    std::string clickOnly;  // empty: every notification is clicked
    // A negative clickAfter turns clicking off, whatever clickOnly holds; 0 clicks in the same
    // pass of the loop that answers the Notify.
    double clickAfter = -1, exitAfter = 30;
    // Options are read as name and value pairs; a last name without a value is ignored, and so is
    // a pair with an unknown name.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--record") record = argv[i + 1];
        else if (a == "--click-after") clickAfter = std::atof(argv[i + 1]);
        else if (a == "--exit-after") exitAfter = std::atof(argv[i + 1]);
        else if (a == "--click-summary") clickOnly = argv[i + 1];
    }
    if (record.empty()) return 2;
    DBusError e;
    dbus_error_init(&e);
    DBusConnection* c = dbus_bus_get_private(DBUS_BUS_SESSION, &e);
    if (!c) return 1;
    // libdbus by default ends the process when a bus connection drops. With that off, the loop
    // below sees the disconnect and the record is still closed.
    dbus_connection_set_exit_on_disconnect(c, FALSE);
    // Without queueing, a name that already has an owner fails here at once instead of leaving
    // this process waiting behind it.
    if (dbus_bus_request_name(c, "org.freedesktop.Notifications", DBUS_NAME_FLAG_DO_NOT_QUEUE, &e) !=
        DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
        return 1;
    FILE* out = std::fopen(record.c_str(), "a");
    if (!out) return 1;
    // Written only once the name is owned, so whoever reads this line knows that calls to the name
    // arrive here. The flush makes it visible while the process still runs.
    std::fprintf(out, "{\"ready\":true}\n");
    std::fflush(out);

    struct Click {
        dbus_uint32_t id;
        double at;
    };
    std::vector<Click> clicks;
    dbus_uint32_t nextId = 1;
    const double end = Now() + exitAfter;
    while (Now() < end) {
        // Waits at most 20 ms for traffic, which bounds how late an idle loop notices a due click
        // or the end time. False means the connection is gone.
        if (!dbus_connection_read_write(c, 20)) break;
        while (DBusMessage* m = dbus_connection_pop_message(c)) {
            DBusMessage* reply = nullptr;
            if (dbus_message_is_method_call(m, kInterface, "Notify")) {
                // These strings point into the message, so they are used only before its unref at
                // the end of the pass.
                const char *app = "", *icon = "", *summary = "", *body = "";
                dbus_uint32_t replaces = 0;
                std::vector<std::string> actions;
                DBusMessageIter it, sub;
                dbus_message_iter_init(m, &it);
                dbus_message_iter_get_basic(&it, &app);
                dbus_message_iter_next(&it);
                dbus_message_iter_get_basic(&it, &replaces);
                dbus_message_iter_next(&it);
                dbus_message_iter_get_basic(&it, &icon);
                dbus_message_iter_next(&it);
                dbus_message_iter_get_basic(&it, &summary);
                dbus_message_iter_next(&it);
                dbus_message_iter_get_basic(&it, &body);
                dbus_message_iter_next(&it);
                // The actions are a flat list of strings, key then label, and are recorded in that
                // order: default and Open give ["default","Open"].
                if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY) {
                    dbus_message_iter_recurse(&it, &sub);
                    while (dbus_message_iter_get_arg_type(&sub) == DBUS_TYPE_STRING) {
                        const char* a = nullptr;
                        dbus_message_iter_get_basic(&sub, &a);
                        actions.push_back(a);
                        dbus_message_iter_next(&sub);
                    }
                }
                const dbus_uint32_t id = nextId++;
                std::string list;
                for (const auto& a : actions) list += (list.empty() ? "\"" : ",\"") + Escape(a) + "\"";
                std::fprintf(out, "{\"id\":%u,\"app\":\"%s\",\"summary\":\"%s\",\"body\":\"%s\",\"actions\":[%s]}\n", id,
                             Escape(app).c_str(), Escape(summary).c_str(), Escape(body).c_str(), list.c_str());
                std::fflush(out);
                reply = dbus_message_new_method_return(m);
                dbus_message_append_args(reply, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID);
                if (clickAfter >= 0 && (clickOnly.empty() || clickOnly == summary)) clicks.push_back({id, Now() + clickAfter});
            } else if (dbus_message_is_method_call(m, kInterface, "GetServerInformation")) {
                const char *name = "fake", *vendor = "grainfall-tests", *version = "1", *spec = "1.2";
                reply = dbus_message_new_method_return(m);
                dbus_message_append_args(reply, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &vendor, DBUS_TYPE_STRING,
                                         &version, DBUS_TYPE_STRING, &spec, DBUS_TYPE_INVALID);
            } else if (dbus_message_is_method_call(m, kInterface, "GetCapabilities")) {
                reply = dbus_message_new_method_return(m);
                const char* caps[] = {"actions", "body"};
                // libdbus takes a string array as the address of a pointer to its first element,
                // hence the extra variable.
                const char** p = caps;
                dbus_message_append_args(reply, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &p, 2, DBUS_TYPE_INVALID);
            } else if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
                reply = dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_METHOD, "not here");
            }
            if (reply) {
                dbus_connection_send(c, reply, nullptr);
                dbus_message_unref(reply);
            }
            dbus_message_unref(m);
        }
        // Runs after the messages are drained, so the reply carrying an id is queued before the
        // click on it, even with a delay of 0.
        for (auto it = clicks.begin(); it != clicks.end();) {
            if (it->at > Now()) {
                ++it;
                continue;
            }
            DBusMessage* s = dbus_message_new_signal(kPath, kInterface, "ActionInvoked");
            const char* key = "default";
            dbus_message_append_args(s, DBUS_TYPE_UINT32, &it->id, DBUS_TYPE_STRING, &key, DBUS_TYPE_INVALID);
            dbus_connection_send(c, s, nullptr);
            dbus_message_unref(s);
            std::fprintf(out, "{\"clicked\":%u}\n", it->id);
            std::fflush(out);
            it = clicks.erase(it);
        }
        dbus_connection_flush(c);
    }
    std::fclose(out);
    // A private connection is not shared, so libdbus requires its owner to close it before
    // dropping the last reference.
    dbus_connection_close(c);
    dbus_connection_unref(c);
    return 0;
}
