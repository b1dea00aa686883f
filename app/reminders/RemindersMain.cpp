// grainfall-reminders: shows the game's reminder notifications while the game is away. The game
// starts it when it quits or goes to the background, with the schedule in the data directory; it
// shows each notification when due and, on a click, starts the game with the notification's id.
// The game stops it when it starts again. One runs per data directory.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/platform/desktop/DBusNotifier.h"
#include "engine/platform/desktop/ReminderFiles.h"
#include "engine/time/Clock.h"

namespace fs = std::filesystem;
namespace rem = engine::reminders;

namespace {

// Set from the signal handler and polled by the main loop, so a stop request takes effect between
// turns and never halfway through showing a notification or handling a click.
std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop = true; }

// After the last notification was shown its click is awaited this long at most.
constexpr int64_t kClickWaitMs = int64_t(24) * 3600 * 1000;

// Flushed line by line because stdout is fully buffered when it goes to a file or pipe, and a kill
// would take the unwritten lines with it.
void Say(const std::string& line) {
    std::fprintf(stdout, "grainfall-reminders: %s\n", line.c_str());
    std::fflush(stdout);
}

int Usage() {
    std::fputs("usage: grainfall-reminders --data-dir DIR [--headless-game FRAMES]\n"
               "  started by the game; shows the reminders in DIR/reminders.json when due\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string dataDir;
    std::string headlessFrames;
    // A flag that comes last without its value fails the i + 1 test and falls through to the usage
    // text; a repeated flag keeps its last value.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--data-dir" && i + 1 < argc) {
            dataDir = argv[++i];
        } else if (a == "--headless-game" && i + 1 < argc) {
            headlessFrames = argv[++i];
            // Digits only, so "-1" is refused, and at most nine of them: 999999999 still fits a
            // 32-bit int when the game is handed the number.
            if (headlessFrames.empty() || headlessFrames.find_first_not_of("0123456789") != std::string::npos ||
                headlessFrames.size() > 9)
                return Usage();
        } else {
            return Usage();
        }
    }
    if (dataDir.empty()) return Usage();

    struct sigaction stop {};
    stop.sa_handler = OnSignal;
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    // The games it starts are reaped by the system.
    signal(SIGCHLD, SIG_IGN);

    // The lock comes before the schedule is read, so two companions never work through the same
    // list. The result is not kept, as nothing here gives the lock back before the process ends.
    if (rem::TakeCompanionLock(dataDir) < 0) {
        Say("another one runs for " + dataDir);
        return 0;
    }
    std::string why;
    const std::string schedulePath = rem::PathIn(dataDir, rem::kScheduleFile);
    const auto schedule = rem::ReadSchedule(schedulePath, &why);
    if (!schedule) {
        Say("the schedule " + schedulePath + " cannot be read (" + why + "); the game rebuilds it at its next start");
        return 1;
    }
    const auto started = std::chrono::steady_clock::now();
    // With a given clock, time starts at the schedule's nowMs and advances by the steady clock:
    // nowMs 1000 read 250 ms after the start gives 1250. Otherwise it is the real UTC time.
    auto now = [&]() -> int64_t {
        if (!schedule->clockGiven) return engine::Clock::UtcNowMilliseconds();
        return schedule->nowMs +
               std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    };

    const std::string shownPath = rem::PathIn(dataDir, rem::kShownFile);
    const auto alreadyShown = rem::ReadShown(shownPath);
    std::vector<engine::sdk::ScheduledNotification> pending;
    // Matched on id and due time together, so an id scheduled again for another time still counts
    // as not shown.
    for (const auto& n : schedule->notifications)
        if (std::find(alreadyShown.begin(), alreadyShown.end(), std::pair<int, int64_t>{n.id, n.dueMs}) ==
            alreadyShown.end())
            pending.push_back(n);
    // The loop looks only at the front to find what is due next, so the earliest must come first.
    std::sort(pending.begin(), pending.end(), [](const auto& a, const auto& b) { return a.dueMs < b.dueMs; });
    if (pending.empty() && schedule->open.empty()) return 0;

    std::unique_ptr<engine::DBusNotifier> notifier = engine::DBusNotifier::Connect(&why);
    if (!notifier) {
        Say(why + "; the game shows its reminders at its next start");
        return 0;
    }
    Say("waiting for " + std::to_string(pending.size()) + " notification(s)");
    const std::string game = (fs::path(rem::ExecutableDirectory()) / "grainfall").string();
    std::map<uint32_t, int> open;  // the service's id -> ours
    // Notifications still on screen from before are taken over, so a click on one of them is
    // matched to its id like a click on a new one.
    for (const auto& [serviceId, id] : schedule->open) {
        open[serviceId] = id;
        notifier->Adopt(serviceId);
    }
    int64_t lastShownAt = now();

    while (!g_stop) {
        const int64_t t = now();
        while (!pending.empty() && pending.front().dueMs <= t) {
            // A copy, because the erase that follows would leave a reference dangling.
            const auto n = pending.front();
            pending.erase(pending.begin());
            // Marked before it is shown: a kill in between loses it rather than showing it twice.
            if (!rem::AppendShown(shownPath, n.id, n.dueMs)) {
                Say("cannot record notification " + std::to_string(n.id) + " as shown; not shown");
                continue;
            }
            const uint32_t serviceId =
                notifier->Notify("Grainfall", n.title, n.text, schedule->actionLabel.empty() ? "Play" : schedule->actionLabel, &why);
            // Zero means the service did not take it. It is already recorded as shown, so it is
            // not tried again.
            if (serviceId == 0) {
                Say("notification " + std::to_string(n.id) + " could not be shown: " + why);
                continue;
            }
            open[serviceId] = n.id;
            lastShownAt = t;
            Say("showed notification " + std::to_string(n.id));
        }
        // The wait is the time to the next due notification, kept within 0 to 200 ms: due in 50 ms
        // waits 50, due in an hour waits 200, overdue waits 0. The cap also bounds the wait
        // between looks at g_stop and keeps the cast to int in range.
        const int64_t untilDue = pending.empty() ? 200 : std::max<int64_t>(0, pending.front().dueMs - now());
        if (!notifier->Pump(static_cast<int>(std::min<int64_t>(200, untilDue)))) {
            Say("the session bus went away");
            break;
        }
        // Clicks are handled before closures: a notification clicked and closed within the same
        // pump must still be in the map here, or its click would find no id.
        for (uint32_t serviceId : notifier->TakeInvoked()) {
            const auto it = open.find(serviceId);
            if (it == open.end()) continue;
            const int id = it->second;
            open.erase(it);
            if (!rem::LockFree(rem::PathIn(dataDir, rem::kGameLockFile))) {
                // The game runs in the background: it takes the click when it comes back.
                FILE* f = std::fopen(rem::PathIn(dataDir, rem::kClicksFile).c_str(), "a");
                if (f) {
                    std::fprintf(f, "%d\n", id);
                    std::fclose(f);
                }
                Say("notification " + std::to_string(id) + " clicked; the game takes it when it comes back");
                continue;
            }
            std::vector<std::string> args{"--notification", std::to_string(id), "--data-dir", dataDir};
            // The started game gets the companion's current time, so a run on a given clock
            // carries on from there instead of jumping to the real date.
            if (schedule->clockGiven) {
                args.push_back("--now");
                args.push_back(engine::Clock::FormatIso8601(now()));
            }
            if (!headlessFrames.empty()) {
                // The frame count must directly follow "--frames", so it is pushed last. Without
                // "--desktop-notifications" a headless game would leave desktop reminders off.
                for (const char* a : {"--headless", "--desktop-notifications", "--frames"}) args.push_back(a);
                args.push_back(headlessFrames);
            }
            if (const pid_t pid = rem::SpawnDetached(game, args, rem::PathIn(dataDir, rem::kLogFile), &why); pid > 0)
                Say("notification " + std::to_string(id) + " clicked; starting the game (process " + std::to_string(pid) + ")");
            else
                Say("notification " + std::to_string(id) + " clicked, but the game cannot start: " + why);
        }
        for (uint32_t serviceId : notifier->TakeClosed()) open.erase(serviceId);
        // The click wait counts only once nothing is pending. It runs from the last notification
        // shown, or from the start when only adopted ones are open, and ends early when the last
        // open one is clicked or closed.
        if (pending.empty() && (open.empty() || now() - lastShownAt > kClickWaitMs)) break;
    }
    return 0;
}
