#pragma once
// Three-level log (plus debug) with an optional context object, and a capture for tests.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Object;

enum class LogLevel { Debug, Info, Warning, Error };

struct LogEntry {
    LogLevel level;
    std::string message;
    std::string context; // name of the context object, empty when none was given
};

namespace Log {
void Debug(std::string_view message, const Object* context = nullptr);
void Info(std::string_view message, const Object* context = nullptr);
void Warning(std::string_view message, const Object* context = nullptr);
void Error(std::string_view message, const Object* context = nullptr);
void Write(LogLevel level, std::string_view message, const Object* context = nullptr);

// Lowest level printed to stderr; captures see every level.
void SetConsoleLevel(LogLevel level);
} // namespace Log

// While alive, records every entry logged (on any thread). Captures nest: each sees all entries.
class LogCapture {
public:
    explicit LogCapture(bool echoToConsole = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogEntry> Entries() const;
    // Exact message match at the given level.
    bool Contains(LogLevel level, std::string_view message) const;
    int Count(LogLevel level, std::string_view message) const;
    int CountLevel(LogLevel level) const;
    void Clear();

private:
    friend void DeliverToCaptures(const LogEntry&);
    void Add(const LogEntry& e);
    bool echo_;
    bool previousEcho_;
    mutable std::vector<LogEntry> entries_;
};

} // namespace engine
