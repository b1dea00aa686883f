#pragma once
// What the game and its companion program (grainfall-reminders) share in the data directory:
//   reminders.json       the schedule the game hands over when it quits or goes to the background
//   reminders-shown.log  one "id due" line per notification the companion showed, written before
//                        it is shown, read and removed by the game when it starts again
//   reminders.lock       held (flock) by the running companion, with its process id inside
//   reminders.log        what the companion (and a game it starts) printed
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "engine/sdk/NotificationService.h"

namespace engine::reminders {

inline constexpr const char* kScheduleFile = "reminders.json";
inline constexpr const char* kShownFile = "reminders-shown.log";
inline constexpr const char* kLockFile = "reminders.lock";
inline constexpr const char* kLogFile = "reminders.log";
// Held by a running game; clicks meant for it go to kClicksFile, read when it comes back.
inline constexpr const char* kGameLockFile = "game.lock";
inline constexpr const char* kClicksFile = "reminders-clicks.log";
inline constexpr const char* kCompanionName = "grainfall-reminders";

struct Schedule {
    // The game's clock at hand-over; with `clockGiven` the companion counts on from it instead
    // of reading the system clock (a game started with --now).
    int64_t nowMs = 0;
    bool clockGiven = false;
    std::string actionLabel;
    std::vector<sdk::ScheduledNotification> notifications;
    // Shown by the game and still on the screen: the service's id and ours, so a click on one
    // after the game quit still starts it.
    std::vector<std::pair<uint32_t, int>> open;
};

std::string PathIn(const std::string& dataDir, const char* name);
// Written to a temporary file and renamed, so a reader sees the old schedule or the new one.
bool WriteSchedule(const std::string& path, const Schedule& schedule, std::string* error);
std::optional<Schedule> ReadSchedule(const std::string& path, std::string* error);

// Appends and syncs one line; false when it could not be made durable.
bool AppendShown(const std::string& path, int id, int64_t dueMs);
// Lines that cannot be read (a torn last line) are skipped.
std::vector<std::pair<int, int64_t>> ReadShown(const std::string& path);

// The companion's hold on the lock; -1 when another companion holds it.
int TakeCompanionLock(const std::string& dataDir);
// An exclusive hold on a lock file (-1 when someone else holds it), and whether one is free.
int TakeLock(const std::string& path);
bool LockFree(const std::string& path);
// Stops a running companion (our own child first, then the lock holder), waiting at most a few
// seconds; true when none runs afterwards.
bool StopCompanion(const std::string& dataDir, pid_t child);

// Starts `program` with `args` in its own session, output appended to `logPath`, no shell.
pid_t SpawnDetached(const std::string& program, const std::vector<std::string>& args, const std::string& logPath,
                    std::string* error);
// The directory of the running executable.
std::string ExecutableDirectory();

} // namespace engine::reminders
