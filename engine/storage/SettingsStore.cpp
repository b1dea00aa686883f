/*
 * Answers reads from values_ and records a change both there and in pending_, with clearPending_
 * standing for a wipe that goes before the pending changes. Commit moves the pending set into
 * writerUnit_ for the writer thread, or applies it in place when there is no such thread.
 * SettleWriter picks up the outcome of a handed-over unit at the next Commit or Save and puts a
 * failed one back into pending_ before anything new is sent.
 */
#include "engine/storage/SettingsStore.h"

#include <bit>
#include <cstdint>

#include "engine/log/Log.h"
#include "engine/storage/MemorySettingsBackend.h"
#include "engine/storage/SqliteSettingsBackend.h"

namespace engine {

namespace {
// Floats compare by their bits, so NaN equals itself and -0 differs from 0.
bool SameValue(const SettingValue& a, const SettingValue& b) {
    if (a.index() != b.index()) return false;
    // With ==, a NaN set every frame would be queued every frame, and a change from 0 to -0 would
    // be dropped.
    if (const float* f = std::get_if<float>(&a)) return std::bit_cast<uint32_t>(*f) == std::bit_cast<uint32_t>(std::get<float>(b));
    return a == b;
}
} // namespace

SettingsStore::SettingsStore(std::unique_ptr<SettingsBackend> backend) : backend_(std::move(backend)) {
    if (!backend_) {
        Log::Error("Settings: no backend given; keeping values in memory only");
        backend_ = std::make_unique<MemorySettingsBackend>();
    }
    std::string error;
    if (!backend_->LoadAll(values_, &error)) {
        Log::Error("Settings: could not read '" + backend_->Location() + "': " + error + "; starting empty");
        // A load that fails midway may already have filled in some entries; none of them are kept.
        values_.clear();
    }
}

SettingsStore::~SettingsStore() {
    Save();
    UseWriterThread(false);
}

void SettingsStore::UseWriterThread(bool on) {
#if defined(__EMSCRIPTEN__)
    (void)on; // no threads of our own in the browser: page storage is written in the frame
#else
    if (on == (writer_ != nullptr)) return;
    if (!on) {
        // Settling before the thread goes returns a failed unit to pending_, where the next Commit
        // retries it in place.
        SettleWriter();
        writer_.reset();
        return;
    }
    writer_ = std::make_unique<StoreWriter>();
#endif
}

bool SettingsStore::SettleWriter() {
    if (!writer_ || !writer_->Wait()) return true;
    WriterUnit& unit = writerUnit_;
    if (!unit.ok && !clearPending_) {
        // The failed unit goes again, under whatever changed since it was handed over (a clear
        // since then already wiped it).
        for (auto& [key, value] : unit.changes) pending_.try_emplace(key, std::move(value));
        // clearPending_ is false here, so nothing is overwritten. A failed clear runs again ahead
        // of the newer changes, which were made after it.
        clearPending_ = unit.clearAll;
    }
    unit.changes.clear();
    unit.clearAll = false;
    ReportCommit(unit.ok, unit.error);
    return unit.ok;
}

// Failures with the texts A, A, B log two errors, and the next success reports 3 failed attempts.
void SettingsStore::ReportCommit(bool ok, const std::string& error) {
    if (!ok) {
        // Once per run of failures: a full disk would otherwise log every frame.
        if (failedCommits_ == 0 || error != lastCommitError_)
            Log::Error("Settings: could not save to '" + backend_->Location() + "': " + error +
                       "; the changes are kept and saving is retried");
        ++failedCommits_;
        lastCommitError_ = error;
        return;
    }
    if (failedCommits_ > 0)
        Log::Info("Settings: saved to '" + backend_->Location() + "' again after " + std::to_string(failedCommits_) +
                  " failed attempts");
    failedCommits_ = 0;
    lastCommitError_.clear();
}

std::unique_ptr<SettingsStore> SettingsStore::Open(const std::string& dataDirectory, std::string* error) {
    auto backend = SqliteSettingsBackend::Open(dataDirectory, error);
    if (!backend) return nullptr;
    return std::make_unique<SettingsStore>(std::move(backend));
}

const SettingValue* SettingsStore::Find(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

int SettingsStore::GetInt(std::string_view key, int defaultValue) const {
    const SettingValue* v = Find(key);
    const int* i = v ? std::get_if<int>(v) : nullptr;
    return i ? *i : defaultValue;
}

float SettingsStore::GetFloat(std::string_view key, float defaultValue) const {
    const SettingValue* v = Find(key);
    const float* f = v ? std::get_if<float>(v) : nullptr;
    return f ? *f : defaultValue;
}

std::string SettingsStore::GetString(std::string_view key, std::string_view defaultValue) const {
    const SettingValue* v = Find(key);
    const std::string* s = v ? std::get_if<std::string>(v) : nullptr;
    return s ? *s : std::string(defaultValue);
}

bool SettingsStore::HasKey(std::string_view key) const { return Find(key) != nullptr; }

void SettingsStore::SetInt(std::string_view key, int value) { Set(key, value); }
void SettingsStore::SetFloat(std::string_view key, float value) { Set(key, value); }
void SettingsStore::SetString(std::string_view key, std::string_view value) { Set(key, std::string(value)); }

void SettingsStore::Set(std::string_view key, SettingValue value) {
    auto it = values_.find(key);
    // The game rewrites whole records after every change; an unchanged one costs no disk write.
    if (it != values_.end() && SameValue(it->second, value)) return;
    if (it == values_.end())
        values_.emplace(std::string(key), value);
    else
        it->second = value;
    // Only the last value per key is kept: 1, 2 and 3 set within one frame reach the backend as a
    // single 3. A pending delete is replaced the same way.
    auto p = pending_.find(key);
    if (p == pending_.end())
        pending_.emplace(std::string(key), std::move(value));
    else
        p->second = std::move(value);
}

void SettingsStore::DeleteKey(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    // A key set and deleted between two commits still queues a delete, since the backend may hold
    // an older value.
    auto p = pending_.find(key);
    if (p == pending_.end())
        pending_.emplace(std::string(key), std::nullopt);
    else
        p->second.reset();
}

// Earlier pending changes are dropped because the wipe covers them; a key set afterwards is queued
// anew and written after the wipe.
void SettingsStore::DeleteAll() {
    values_.clear();
    pending_.clear();
    clearPending_ = true;
}

bool SettingsStore::Commit() {
    if (!writer_) return CommitNow();
    // This must come before pending_ is looked at: a failed unit is merged back there and leaves
    // again with this one.
    const bool lastOk = SettleWriter();
    if (!HasPendingChanges()) return lastOk;
    writerUnit_.changes = std::move(pending_);
    writerUnit_.clearAll = clearPending_;
    pending_.clear();
    clearPending_ = false;
    // Until the next SettleWriter, writerUnit_ and backend_ belong to this task; the main thread
    // goes on changing only values_ and pending_.
    writer_->Start([this] {
        WriterUnit& unit = writerUnit_;
        unit.error.clear();
        unit.ok = backend_->Apply(SettingsBatch{unit.clearAll, unit.changes}, &unit.error);
        if (unit.ok) unit.changes.clear();
    });
    // This is the previous unit's result: if the first unit fails, its own Commit still returns
    // true and the second returns false.
    return lastOk;
}

bool SettingsStore::Save() {
    // The writer is idle then (a unit of it that failed is pending again): the rest is written
    // here, so it is durable when Save returns.
    SettleWriter();
    return CommitNow();
}

bool SettingsStore::CommitNow() {
    if (!HasPendingChanges()) return true;
    std::string error;
    const bool ok = backend_->Apply(SettingsBatch{clearPending_, pending_}, &error);
    ReportCommit(ok, error);
    if (!ok) return false;
    // Reached only after a successful Apply, so a failed batch stays pending whole, its clear
    // included.
    pending_.clear();
    clearPending_ = false;
    return true;
}

} // namespace engine
