/*
 * Carries logged events from memory to a store and from there to the service in batches. Each
 * commit packs the waiting events, any acknowledged deletion and possibly a batch read into one
 * unit, which runs on the writer thread or in place. The unit's outcome is taken in on the calling
 * side, which alone changes the upload state and starts the request. That state goes from idle to
 * reading to sending and back, so there is at most one batch under way. An acknowledgement only
 * notes the last row number, and a later unit does the deleting.
 */
#include "engine/sdk/EventQueue.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/log/Log.h"
#include "engine/sdk/Http.h"
#include "engine/sdk/SocialNetwork.h"
#include "engine/time/Clock.h"
#include "engine/time/Time.h"

namespace engine::sdk {

namespace {

// A parameter name that occurs twice keeps its last value. Text that is not UTF-8 gets replacement
// characters instead of throwing.
std::string ParametersJson(const AnalyticsEvent& event) {
    nlohmann::ordered_json params = nlohmann::ordered_json::object();
    for (const AnalyticsParameter& p : event.parameters) std::visit([&](const auto& v) { params[p.name] = v; }, p.value);
    return params.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace

EventQueue::EventQueue(std::unique_ptr<EventStore> store, std::function<std::string()> installId)
    : store_(std::move(store)), installId_(std::move(installId)) {
    Application::AddSystem(this);
}

EventQueue::~EventQueue() {
    *alive_ = false;
    // Set before the writer is stopped, because taking in its last outcome could otherwise start a
    // new upload.
    closing_ = true;
    Application::RemoveSystem(this);
    UseWriterThread(false);
    Flush();
}

void EventQueue::UseWriterThread(bool on) {
#if defined(__EMSCRIPTEN__)
    (void)on; // no threads of our own in the browser: the page's storage is written in the frame
#else
    if (on == (writer_ != nullptr)) return;
    if (!on) {
        // The last outcome is taken in before the writer goes, so its write failure is still
        // reported.
        Settle();
        writer_.reset();
        return;
    }
    writer_ = std::make_unique<StoreWriter>();
#endif
}

void EventQueue::LogEvent(const AnalyticsEvent& event) {
    pending_.push_back({Clock::UtcNowMilliseconds(), event});
    // Wakes uploads again after an earlier read found the store empty.
    mayHaveRows_ = true;
}

EventQueue::Unit EventQueue::TakeUnit(bool readBatch) {
    Unit unit;
    unit.events = std::move(pending_);
    // A moved-from vector has no promised content, so it is emptied explicitly.
    pending_.clear();
    // Handed over once: the mark returns to 0, which means nothing to delete.
    unit.deleteUpTo = std::exchange(deleteUpTo_, 0);
    unit.readBatch = readBatch;
    // The install id is fetched here, before the unit goes to the writer, so the callback does not
    // run on that thread.
    if (readBatch) unit.install = installId_ ? installId_() : std::string("unknown");
    return unit;
}

bool EventQueue::UploadDue() const {
    return uploads && !closing_ && upload_ == Upload::Idle && (mayHaveRows_ || !pending_.empty()) &&
           Time::unscaledTimeSinceStart() >= nextTry_;
}

void EventQueue::Commit() {
    const bool due = UploadDue();
    if (!writer_) {
        if (pending_.empty() && deleteUpTo_ == 0 && !due) return;
        // Marked before the unit runs, so no second batch is read until this one has been settled.
        if (due) upload_ = Upload::Reading;
        TakeIn(Run(*store_, TakeUnit(due)));
        return;
    }
    // The last unit is still being written: this frame's events go with the next one.
    if (writer_->Busy()) return;
    // The finished unit's outcome comes first: it may start an upload, and its slot is reused by
    // the unit started below.
    if (writer_->Wait()) TakeIn(std::move(writerOutcome_));
    const bool read = due && upload_ == Upload::Idle;
    if (pending_.empty() && deleteUpTo_ == 0 && !read) return;
    if (read) upload_ = Upload::Reading;
    writerUnit_ = TakeUnit(read);
    // The task works on members that this side leaves alone until Wait has returned.
    writer_->Start([this] { writerOutcome_ = Run(*store_, std::move(writerUnit_)); });
}

void EventQueue::Settle() {
    if (writer_ && writer_->Wait()) TakeIn(std::move(writerOutcome_));
}

void EventQueue::Flush() {
    Settle();
    // The unit built below reads no batch, so flushing writes and deletes but asks for no new
    // upload.
    if (pending_.empty() && deleteUpTo_ == 0) return;
    // The writer is idle after Settle: the rest is written here, so it is durable on return.
    TakeIn(Run(*store_, TakeUnit(false)));
}

int EventQueue::Stored() {
    Settle();
    // Rows the service has acknowledged are not kept any more, even before the next unit deletes them.
    if (deleteUpTo_ > 0) store_->DeleteUpTo(std::exchange(deleteUpTo_, 0));
    return store_->Count();
}

void EventQueue::OnUpdate() { Commit(); }

double EventQueue::SecondsUntilNeeded() const {
    // Events to write or acknowledged rows to delete need a frame at once.
    if (!pending_.empty() || deleteUpTo_ != 0) return 0;
    // A retry needs a frame when it is due, even on a still screen.
    if (uploads && upload_ == Upload::Idle && mayHaveRows_)
        return std::max(0.0, nextTry_ - Time::unscaledTimeSinceStart());
    return 1e9;
}

// Static, and given the store and a unit of its own, so it touches no queue state while on the
// writer thread. The order matters: appending first lets new events join this batch, and deleting
// before reading keeps acknowledged rows from being sent again.
EventQueue::Outcome EventQueue::Run(EventStore& store, Unit unit) {
    Outcome outcome;
    if (!unit.events.empty()) {
        std::vector<EventRow> rows;
        rows.reserve(unit.events.size());
        for (Logged& logged : unit.events) {
            EventRow row;
            row.timeMs = logged.timeMs;
            row.route = std::move(logged.event.channel);
            row.name = std::move(logged.event.name);
            row.value = logged.event.value;
            row.parameters = ParametersJson(logged.event);
            rows.push_back(std::move(row));
        }
        outcome.appended = store.Append(rows, outcome.error);
    }
    if (unit.deleteUpTo > 0) store.DeleteUpTo(unit.deleteUpTo);
    if (!unit.readBatch) return outcome;
    outcome.batchRead = true;
    nlohmann::json events = nlohmann::json::array();
    std::size_t bytes = 0;
    for (const EventRow& row : store.Oldest(kBatchEvents)) {
        nlohmann::json e = {{"seq", row.seq}, {"time_ms", row.timeMs}, {"route", row.route}, {"name", row.name}};
        if (row.value) e["value"] = *row.value;
        e["parameters"] = nlohmann::json::parse(row.parameters, nullptr, false);
        // Stored text that does not parse to an object is sent as {}, so one damaged row cannot
        // spoil the batch.
        if (!e["parameters"].is_object()) e["parameters"] = nlohmann::json::object();
        // The extra byte counts the comma between array elements.
        const std::size_t size = e.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size() + 1;
        // With 12000 bytes gathered, a 400-byte row would pass 12288 and waits for a later batch.
        // The first row goes in whatever its size, or an oversized one would block the queue for
        // good.
        if (!events.empty() && bytes + size > kBatchBytes) break;
        bytes += size;
        outcome.last = row.seq;
        events.push_back(std::move(e));
    }
    // Counted before the array is moved into the body.
    outcome.count = events.size();
    if (!events.empty())
        outcome.body = nlohmann::json{{"install", unit.install}, {"events", std::move(events)}}.dump(
            -1, ' ', false, nlohmann::json::error_handler_t::replace);
    return outcome;
}

void EventQueue::TakeIn(Outcome outcome) {
    if (!outcome.appended) {
        // Once per run: a full disk would otherwise flood the log with a line per frame.
        if (!reportedWriteFailure_)
            Log::Error("Analytics: cannot write to " + store_->Location() + " (" + outcome.error + "); events are dropped");
        reportedWriteFailure_ = true;
    }
    if (!outcome.batchRead) return;
    upload_ = Upload::Idle;
    // A batch read during shutdown is not sent; its rows stay in the store.
    if (closing_) return;
    if (outcome.count == 0) {
        // Nothing stored: the next upload waits for new events.
        mayHaveRows_ = !pending_.empty();
        return;
    }
    Send(outcome);
}

void EventQueue::Send(Outcome& outcome) {
    HttpRequest request;
    request.method = "POST";
    request.url = JoinUrl(ServerUrl(), "/events");
    request.headers = {{"Content-Type", "application/json"}};
    request.body = std::move(outcome.body);
    request.timeoutSeconds = 10;
    upload_ = Upload::Sending;
    const std::size_t count = outcome.count;
    // Copied out because the outcome is gone by the time an answer comes later.
    const std::int64_t last = outcome.last;
    std::weak_ptr<bool> alive = alive_;
    Http::Get().Send(std::move(request), [this, alive, last, count](const HttpResponse& r) {
        // Checked before any member is touched, since the queue may have been destroyed meanwhile.
        const auto live = alive.lock();
        if (!live || !*live) return;
        upload_ = Upload::Idle;
        nlohmann::json body = r.Ok() ? nlohmann::json::parse(r.body, nullptr, false) : nlohmann::json();
        // Only an exact count acknowledges the batch: if 100 were sent and 99 accepted, all 100
        // rows stay and are sent again.
        const bool acknowledged = body.is_object() && body.contains("accepted") && body["accepted"].is_number_integer() &&
                                  body["accepted"].get<std::int64_t>() == static_cast<std::int64_t>(count);
        if (!acknowledged) {
            // Only the first failure in a row is logged; a success resets the wait and with it the
            // warning.
            if (backoff_ == 0)
                Log::Warning("Analytics: upload failed (" + (r.error.empty() ? "HTTP " + std::to_string(r.status) : r.error) +
                             "); the events are kept and sent later");
            // The waits run 2, 4, 8 and so on up to 256 seconds, then stay at 300.
            backoff_ = std::min(kMaxBackoffSeconds, backoff_ == 0 ? 2.0 : backoff_ * 2);
            nextTry_ = Time::unscaledTimeSinceStart() + backoff_;
            return;
        }
        backoff_ = 0;
        nextTry_ = 0;
        // Deleted by the next unit, before it reads the next batch.
        deleteUpTo_ = std::max(deleteUpTo_, last);
    });
}

} // namespace engine::sdk
