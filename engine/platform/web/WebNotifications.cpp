/*
 * Shows reminders through the browser's Notification API and lets the engine poll for clicks on
 * them. A click handler runs in script and only queues the reminder's id on Module; TakeClicks
 * later drains that queue from C++. Show succeeds only once permission is granted.
 */
#include "engine/platform/web/WebNotifications.h"

#include <emscripten.h>

// 1 granted, 0 not (yet), -1 no Notification API.
EM_JS(int, grainfall_web_notification_permission, (), {
    if (typeof Notification === 'undefined') return -1;
    return Notification.permission === 'granted' ? 1 : 0;
});
EM_JS(void, grainfall_web_notification_request, (), {
    if (typeof Notification === 'undefined' || Notification.permission !== 'default') return;
    try {
        var asked = Notification.requestPermission();
        // Older browsers return no promise here, hence the check. A rejection arrives later, where
        // the surrounding try cannot catch it.
        if (asked && asked.catch) asked.catch(function() {});
    } catch (e) {}
});
EM_JS(int, grainfall_web_notification_show, (int id, const char* title, const char* body), {
    if (typeof Notification === 'undefined' || Notification.permission !== 'granted') return 0;
    try {
        // The tag makes a second notification with the same id, say grainfall-7, replace the first
        // instead of stacking.
        var n = new Notification(UTF8ToString(title), {body: UTF8ToString(body), tag: 'grainfall-' + id});
        n.onclick = function() {
            window.focus();
            (Module.grainfallNotificationClicks = Module.grainfallNotificationClicks || []).push(id);
            n.close();
        };
        return 1;
    } catch (e) {
        return 0;
    }
});
// Takes the oldest click first. The smallest 32-bit integer means the queue is empty, which leaves
// 0 usable as an id.
EM_JS(int, grainfall_web_notification_take_click, (), {
    var clicks = Module.grainfallNotificationClicks;
    return clicks && clicks.length ? clicks.shift() : -2147483648;
});

namespace engine {

bool WebNotificationDelivery::Available() { return grainfall_web_notification_permission() == 1; }

bool WebNotificationDelivery::Show(const sdk::ScheduledNotification& n) {
    return grainfall_web_notification_show(n.id, n.title.c_str(), n.text.c_str()) == 1;
}

std::vector<int> WebNotificationDelivery::TakeClicks() {
    std::vector<int> out;
    for (int id = grainfall_web_notification_take_click(); id != INT32_MIN; id = grainfall_web_notification_take_click())
        out.push_back(id);
    return out;
}

void WebNotificationDelivery::RequestPermission() { grainfall_web_notification_request(); }

} // namespace engine
