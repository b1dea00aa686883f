/*
 * Sends each log entry to the live captures and then, if level and silencing allow, to the
 * console. One mutex guards the capture list, the console settings and the entries inside the
 * captures. It is not recursive and is held while the console writer runs, so a writer must not
 * log, change the console settings or touch a capture.
 */
#include "engine/log/ConsoleWriter.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "engine/core/Object.h"

namespace engine {

namespace {
// Built on first use, so logging works even from another file's static initialiser.
std::mutex& LogMutex() {
    static std::mutex m;
    return m;
}
std::vector<LogCapture*>& Captures() {
    static std::vector<LogCapture*> c;
    return c;
}
LogLevel g_consoleLevel = LogLevel::Info;
bool g_silenced = false; // a capture without echo silences the console
void (*g_consoleWriter)(LogLevel, const char*) = nullptr;

const char* LevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    }
    return "?";
}
} // namespace

// The caller must hold LogMutex. It stays outside the unnamed namespace because LogCapture
// befriends engine::DeliverToCaptures, which gives it access to Add.
void DeliverToCaptures(const LogEntry& e) {
    for (LogCapture* c : Captures()) c->Add(e);
}

namespace Log {
void Write(LogLevel level, std::string_view message, const Object* context) {
    // Built before the lock is taken, so ObjectName runs outside it.
    LogEntry e{level, std::string(message), context ? context->ObjectName() : std::string()};
    std::lock_guard lock(LogMutex());
    DeliverToCaptures(e);
    // Relies on the enum's order: with the level at Warning, Debug and Info are not printed.
    if (!g_silenced && level >= g_consoleLevel) {
        if (g_consoleWriter) {
            std::string line = std::string("[") + LevelName(level) + "] " + e.message;
            if (!e.context.empty()) line += " (" + e.context + ")";
            // The pointer is valid only during this call; line is destroyed right after.
            g_consoleWriter(level, line.c_str());
        } else if (e.context.empty()) {
            std::fprintf(stderr, "[%s] %s\n", LevelName(level), e.message.c_str());
        } else {
            std::fprintf(stderr, "[%s] %s (%s)\n", LevelName(level), e.message.c_str(), e.context.c_str());
        }
    }
}
void Debug(std::string_view m, const Object* c) { Write(LogLevel::Debug, m, c); }
void Info(std::string_view m, const Object* c) { Write(LogLevel::Info, m, c); }
void Warning(std::string_view m, const Object* c) { Write(LogLevel::Warning, m, c); }
void Error(std::string_view m, const Object* c) { Write(LogLevel::Error, m, c); }
void SetConsoleLevel(LogLevel level) {
    std::lock_guard lock(LogMutex());
    g_consoleLevel = level;
}
void SetConsoleWriter(void (*writer)(LogLevel, const char*)) {
    std::lock_guard lock(LogMutex());
    g_consoleWriter = writer;
}
} // namespace Log

LogCapture::LogCapture(bool echoToConsole) : echo_(echoToConsole) {
    std::lock_guard lock(LogMutex());
    // Remembered for the destructor, so nested captures must end in reverse order of creation. The
    // newest one decides: an echoing capture inside a silent one turns the console back on until
    // it ends.
    previousEcho_ = !g_silenced;
    g_silenced = !echo_;
    Captures().push_back(this);
}

LogCapture::~LogCapture() {
    std::lock_guard lock(LogMutex());
    auto& c = Captures();
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
    g_silenced = !previousEcho_;
}

// Takes no lock, as Write already holds it; locking again would deadlock.
void LogCapture::Add(const LogEntry& e) { entries_.push_back(e); }

std::vector<LogEntry> LogCapture::Entries() const {
    std::lock_guard lock(LogMutex());
    return entries_;
}

int LogCapture::Count(LogLevel level, std::string_view message) const {
    std::lock_guard lock(LogMutex());
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [&](const LogEntry& e) {
        return e.level == level && e.message == message;
    }));
}

bool LogCapture::Contains(LogLevel level, std::string_view message) const { return Count(level, message) > 0; }

int LogCapture::CountLevel(LogLevel level) const {
    std::lock_guard lock(LogMutex());
    return static_cast<int>(
        std::count_if(entries_.begin(), entries_.end(), [&](const LogEntry& e) { return e.level == level; }));
}

void LogCapture::Clear() {
    std::lock_guard lock(LogMutex());
    entries_.clear();
}

} // namespace engine
