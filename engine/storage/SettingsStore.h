#pragma once
// The key-value store every value that outlives a run lives in (ints, floats, texts under exact
// string keys). Reads come from memory; writes are queued and reach the backend in one unit at
// the next Commit, which the frame loop calls at the end of every frame. Used from the main thread
// only, like the rest of the game's state. With a writer thread (the desktop app) the backend
// writes there instead, so a frame never waits for the disk.
#include <memory>
#include <string>
#include <string_view>

#include "engine/storage/SettingsBackend.h"
#include "engine/storage/StoreWriter.h"

namespace engine {

class SettingsStore {
public:
    // Loads every value from the backend; a backend that cannot be read gives an empty store.
    explicit SettingsStore(std::unique_ptr<SettingsBackend> backend);
    // Commits what is still pending, so a normal shutdown loses nothing.
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The durable store in `dataDirectory` (file "settings.db"), creating the directory when
    // missing. A corrupt file is moved aside (logged) and a fresh store is opened. Null when the
    // directory cannot be used; *error then names it. That failure is not logged: the caller
    // decides how to report it.
    static std::unique_ptr<SettingsStore> Open(const std::string& dataDirectory, std::string* error);

    // A key that is absent or holds another type reads as the default.
    int GetInt(std::string_view key, int defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
    bool HasKey(std::string_view key) const;

    // Setting a key of another type replaces both its value and its type.
    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);
    void SetString(std::string_view key, std::string_view value);
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // Writes every change since the last successful commit as one unit; free when nothing changed.
    // On failure the error is logged and the changes stay pending for the next call.
    // With the writer thread, Commit hands the unit to it and returns: the unit is durable a
    // moment later, and at most one unit is ever in flight (a Commit that finds the last one still
    // being written waits for it), so a kill loses at most the last commit. A failure is logged
    // by the Commit after it, and its changes go with the next unit.
    bool Commit();
    // Everything durable now: waits for the writer thread, then commits what is left.
    bool Save();
    bool HasPendingChanges() const { return clearPending_ || !pending_.empty(); }

    // Starts (or, saving first, stops) the writer thread.
    void UseWriterThread(bool on);
    bool usesWriterThread() const { return writer_ != nullptr; }

    SettingsBackend& backend() { return *backend_; }

private:
    // The unit the writer thread was handed and, once it is done, how that went.
    struct WriterUnit {
        bool clearAll = false;
        SettingChanges changes; // kept when the write failed, to go again
        bool ok = true;
        std::string error;
    };
    void Set(std::string_view key, SettingValue value);
    const SettingValue* Find(std::string_view key) const;
    bool CommitNow();
    // Waits until no unit is in flight and takes in the outcome of the last one.
    bool SettleWriter();
    void ReportCommit(bool ok, const std::string& error);

    std::unique_ptr<SettingsBackend> backend_;
    SettingsMap values_; // committed values with the pending changes applied
    SettingChanges pending_;
    bool clearPending_ = false;
    int failedCommits_ = 0; // in the current run of failures
    std::string lastCommitError_;
    WriterUnit writerUnit_; // the writer thread's while a unit is in flight
    std::unique_ptr<StoreWriter> writer_;
};

} // namespace engine
