#pragma once
// Analytics events, reached through a locator so that an outside SDK can stand in for the embedded
// recorder: `engine::sdk::Analytics::Get().LogEvent(...)`.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace engine::sdk {

struct AnalyticsParameter {
    std::string name;
    std::variant<std::string, int64_t, double> value;
};

struct AnalyticsEvent {
    // Which outside service the event is meant for ("social", "attribution", "cloud"...), so one
    // recorder can keep the game's several reporting routes apart.
    std::string channel;
    std::string name;
    std::optional<double> value;
    std::vector<AnalyticsParameter> parameters;
};

class AnalyticsService {
public:
    virtual ~AnalyticsService() = default;
    virtual void LogEvent(const AnalyticsEvent& event) = 0;
};

// The embedded service. With a directory, every event is appended as one JSON line to
// <directory>/analytics.jsonl; without one, events are kept in memory for the run.
class JsonLinesAnalytics : public AnalyticsService {
public:
    explicit JsonLinesAnalytics(std::string directory = {});

    void LogEvent(const AnalyticsEvent& event) override;

    // Empty while events are kept in memory.
    const std::string& FilePath() const { return filePath_; }
    const std::vector<AnalyticsEvent>& Recorded() const { return recorded_; }
    void ClearRecorded() { recorded_.clear(); }

    // {"time_ms": Unix milliseconds,"channel":..,"name":..,"value":..,"parameters":{..}}, value and parameters only
    // when present.
    static std::string ToJsonLine(const AnalyticsEvent& event, int64_t timeMs);

private:
    std::string filePath_;
    std::vector<AnalyticsEvent> recorded_;
    bool reportedWriteFailure_ = false;
};

class Analytics {
public:
    // The provided service, or an in-memory recorder when none is.
    static AnalyticsService& Get();
    // The service stays owned by the caller, who provides null before destroying it.
    static void Provide(AnalyticsService* service);
    static JsonLinesAnalytics& Embedded();
};

} // namespace engine::sdk
