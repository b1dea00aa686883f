#include "engine/sdk/AnalyticsService.h"

#include <chrono>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/log/Log.h"
#include "engine/time/Clock.h"

namespace engine::sdk {

namespace {
// Wall-clock time, so that lines from different runs of the same file can be ordered.
int64_t WallClockMilliseconds() { return Clock::UtcNowMilliseconds(); }
} // namespace

JsonLinesAnalytics::JsonLinesAnalytics(std::string directory) {
    if (!directory.empty()) filePath_ = (std::filesystem::path(directory) / "analytics.jsonl").string();
}

std::string JsonLinesAnalytics::ToJsonLine(const AnalyticsEvent& event, int64_t timeMs) {
    nlohmann::ordered_json j;
    j["time_ms"] = timeMs;
    j["channel"] = event.channel;
    j["name"] = event.name;
    if (event.value) j["value"] = *event.value;
    if (!event.parameters.empty()) {
        nlohmann::ordered_json params = nlohmann::ordered_json::object();
        for (const AnalyticsParameter& p : event.parameters)
            std::visit([&](const auto& v) { params[p.name] = v; }, p.value);
        j["parameters"] = std::move(params);
    }
    // Replacement rather than an exception for text that is not UTF-8.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void JsonLinesAnalytics::LogEvent(const AnalyticsEvent& event) {
    if (filePath_.empty()) {
        recorded_.push_back(event);
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(filePath_).parent_path(), ec);
    std::ofstream out(filePath_, std::ios::app | std::ios::binary);
    if (out) out << ToJsonLine(event, WallClockMilliseconds()) << '\n';
    if (!out) {
        // Once per run: a full disk would otherwise flood the log with one line per event.
        if (!reportedWriteFailure_) Log::Error("Analytics: cannot write to " + filePath_ + "; events are dropped");
        reportedWriteFailure_ = true;
    }
}

namespace {
AnalyticsService* provided = nullptr;
}

JsonLinesAnalytics& Analytics::Embedded() {
    static JsonLinesAnalytics recorder;
    return recorder;
}

AnalyticsService& Analytics::Get() {
    return provided ? *provided : Embedded();
}

void Analytics::Provide(AnalyticsService* service) {
    provided = service;
}

} // namespace engine::sdk
