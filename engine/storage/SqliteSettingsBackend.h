#pragma once
// The durable backend: one SQLite file in the data directory, written in WAL mode so that a
// process killed at any instant leaves the last committed batch intact.
#include <memory>
#include <string>

#include "engine/storage/SettingsBackend.h"

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class SqliteSettingsBackend final : public SettingsBackend {
public:
    static constexpr const char* kFileName = "settings.db";

    // Opens (creating when missing) dataDirectory/settings.db. A file that is corrupt or not a
    // settings database is renamed to "settings.db.corrupt-YYYYMMDD-HHMMSS" (with its -wal and -shm),
    // one error is logged and a fresh file is used. Null with *error set when the directory cannot
    // be created or written, or the file cannot be opened.
    static std::unique_ptr<SqliteSettingsBackend> Open(const std::string& dataDirectory, std::string* error);

    ~SqliteSettingsBackend() override;
    SqliteSettingsBackend(const SqliteSettingsBackend&) = delete;
    SqliteSettingsBackend& operator=(const SqliteSettingsBackend&) = delete;

    bool LoadAll(SettingsMap& out, std::string* error) override;
    bool Apply(const SettingsBatch& batch, std::string* error) override;
    std::string Location() const override { return path_; }

    const std::string& path() const { return path_; }

private:
    enum class OpenResult { Ok, Corrupt, Failed };

    explicit SqliteSettingsBackend(std::string path) : path_(std::move(path)) {}
    OpenResult TryOpen(std::string* error);
    void Close();
    bool Step(sqlite3_stmt* statement, std::string* error);

    std::string path_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    sqlite3_stmt* update_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    sqlite3_stmt* deleteAll_ = nullptr;
    SettingsMap loaded_; // read while validating the file, handed over by LoadAll
};

} // namespace engine
