#pragma once
// The game's analytics service when events must outlive the run: every event is kept in a store
// (a SQLite file on the desktop, the page's storage in the browser) until the game's service has
// acknowledged it (POST /events, in bounded batches). A frame only appends to a list; the list goes
// to the store once a frame, on a writer thread of its own where the platform has threads, with at
// most one unit in flight. Rows are deleted only once the service acknowledged them, and a failed
// upload is tried again later, waiting twice as long each time up to five minutes.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/sdk/AnalyticsService.h"
#include "engine/storage/StoreWriter.h"

namespace engine::sdk {

// One stored event. `seq` is given by the store, increasing over the store's whole life (a number
// is never used twice, so the service can drop a batch it already has); `parameters` is a JSON
// object's text.
struct EventRow {
    std::int64_t seq = 0;
    std::int64_t timeMs = 0;
    std::string route;
    std::string name;
    std::optional<double> value;
    std::string parameters = "{}";
};

// Where the rows are kept. Used by one thread at a time.
class EventStore {
public:
    virtual ~EventStore() = default;
    // All of the rows or none; false with `error` set when they could not be written.
    virtual bool Append(const std::vector<EventRow>& rows, std::string& error) = 0;
    // The oldest rows, at most `limit`, in seq order.
    virtual std::vector<EventRow> Oldest(int limit) = 0;
    virtual void DeleteUpTo(std::int64_t seq) = 0;
    virtual int Count() = 0;
    // Named in the log lines: the file's path, or the page storage's key.
    virtual std::string Location() const = 0;
};

class EventQueue : public AnalyticsService, public FrameSystem {
public:
    static constexpr int kBatchEvents = 100;
    static constexpr std::size_t kBatchBytes = 12 * 1024; // under the service's body limit
    static constexpr double kMaxBackoffSeconds = 300;

    EventQueue(std::unique_ptr<EventStore> store, std::function<std::string()> installId);
    // Writes everything still waiting, so a normal quit loses nothing.
    ~EventQueue() override;
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    void LogEvent(const AnalyticsEvent& event) override;
    // Hands the frame's events to the store, then starts an upload when one is due.
    void OnUpdate() override;
    double SecondsUntilNeeded() const override;

    // The frame's hand-over alone: with the writer thread it returns at once (when the last unit is
    // still being written, the events wait for the next frame); without it the events are written.
    void Commit();
    // Everything durable now: waits for the writer thread, then writes what is left.
    void Flush();
    // Starts (or, writing what is waiting first, stops) the writer thread. The browser has none.
    void UseWriterThread(bool on);
    bool usesWriterThread() const { return writer_ != nullptr; }

    // Rows kept in the store (waits for the writer thread).
    int Stored();
    bool UploadInFlight() const { return upload_ == Upload::Sending; }
    double Backoff() const { return backoff_; }
    std::string Location() const { return store_->Location(); }
    // Uploads only with a service: off for runs that must not touch the network.
    bool uploads = true;

    // Waits until no unit is in flight and takes in the outcome of the last one.
    void Settle();

protected:
    // The store, for a subclass's own settings; only while no unit is in flight (see Settle).
    EventStore& store() { return *store_; }

private:
    struct Logged {
        std::int64_t timeMs;
        AnalyticsEvent event;
    };
    struct Unit {
        std::vector<Logged> events;
        std::int64_t deleteUpTo = 0;
        bool readBatch = false;
        std::string install;
    };
    struct Outcome {
        bool appended = true;
        std::string error;
        bool batchRead = false;
        std::string body; // the upload's body, empty when there is nothing to send
        std::int64_t last = 0;
        std::size_t count = 0;
    };
    enum class Upload { Idle, Reading, Sending };

    static Outcome Run(EventStore& store, Unit unit);
    bool UploadDue() const;
    Unit TakeUnit(bool readBatch);
    void TakeIn(Outcome outcome);
    void Send(Outcome& outcome);

    std::unique_ptr<EventStore> store_;
    std::function<std::string()> installId_;
    std::vector<Logged> pending_;
    std::int64_t deleteUpTo_ = 0;
    Upload upload_ = Upload::Idle;
    bool closing_ = false;
    // Until a read finds the store empty, rows from an earlier run may wait in it.
    bool mayHaveRows_ = true;
    bool reportedWriteFailure_ = false;
    double backoff_ = 0;
    double nextTry_ = 0;
    // The writer thread's while a unit is in flight: the unit it was handed, and how that went.
    Unit writerUnit_;
    Outcome writerOutcome_;
    std::unique_ptr<StoreWriter> writer_;
    // Upload answers that come after the queue is gone find this false.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace engine::sdk
