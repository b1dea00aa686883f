#pragma once
// The desktop's analytics service: every event is kept in a SQLite file of its own in the data
// directory (events.db: one row per event with time, route, name, value and parameters), written
// once per frame in one transaction, and uploaded to the game's service (POST /events) in bounded
// batches; rows are deleted only once the service acknowledged them, and a failed upload is tried
// again later, waiting twice as long each time up to five minutes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/sdk/AnalyticsService.h"

struct sqlite3;

namespace engine::sdk {

class SqliteEventQueue : public AnalyticsService, public FrameSystem {
public:
    static constexpr int kBatchEvents = 100;
    static constexpr std::size_t kBatchBytes = 12 * 1024; // under the service's body limit
    static constexpr double kMaxBackoffSeconds = 300;

    // Opens (or makes) DIR/events.db; a file that is not a readable database is moved aside.
    SqliteEventQueue(const std::string& directory, std::function<std::string()> installId);
    ~SqliteEventQueue() override;

    void LogEvent(const AnalyticsEvent& event) override;
    // Writes the frame's events, then starts an upload when one is due.
    void OnUpdate() override;
    double SecondsUntilNeeded() const override;

    // Writes what is waiting now (also done every frame).
    void Flush();
    // Rows kept on disk.
    int Stored() const;
    bool UploadInFlight() const { return inFlight_; }
    double Backoff() const { return backoff_; }
    const std::string& FilePath() const { return path_; }
    // Uploads only with a service: off for runs that must not touch the network.
    bool uploads = true;

private:
    bool Open();
    void StartUpload();

    std::string path_;
    std::function<std::string()> installId_;
    sqlite3* db_ = nullptr;
    std::vector<std::pair<std::int64_t, AnalyticsEvent>> pending_;
    bool inFlight_ = false;
    bool reportedWriteFailure_ = false;
    double backoff_ = 0;
    double nextTry_ = 0;
    // Upload answers that come after the queue is gone find this false.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace engine::sdk
