#pragma once
// The operator's A/B groups: a JSON file naming each group, its share of installs and its value
// for every remote key. An install belongs to the group its id hashes into, so it keeps its group
// from launch to launch. The file is read again when it changes; a bad file is refused whole,
// naming the file and the entry, and the last good one stays in use.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace grainfall::server {

struct RemoteGroup {
    std::string name;
    double share = 0; // of all installs, 0 to 1
    nlohmann::ordered_json values; // every remote key
};

struct RemoteGroups {
    std::vector<RemoteGroup> groups;

    // Parses and checks a whole file's text; nullopt with the reason ("FILE: entry: what") when bad.
    static std::optional<RemoteGroups> Parse(const std::string& text, const std::string& fileName, std::string* error);
    // The group of an install id (FNV-1a of the id over 10,000 buckets shared out in file order).
    const RemoteGroup& GroupFor(const std::string& installId) const;
};

// The remote keys the game reads, and what kind each is.
enum class RemoteKind { Int, Text, Bool, Double, Theme };
struct RemoteKey {
    const char* name;
    RemoteKind kind;
};
const std::vector<RemoteKey>& RemoteKeys();

std::uint64_t StableHash(const std::string& text);

class RemoteConfigFile {
public:
    explicit RemoteConfigFile(std::string path) : path_(std::move(path)) {}
    // The first read: false with the reason when the file is missing or bad.
    bool Load(std::string* error);
    // The groups now in force: re-read first when the file changed (checked at most once a second),
    // keeping the last good groups when the new file is bad (the reason goes to the log).
    std::shared_ptr<const RemoteGroups> Current();
    const std::string& path() const { return path_; }

private:
    bool ReadIfChanged(bool first, std::string* error);

    std::string path_;
    std::mutex mutex_;
    std::shared_ptr<const RemoteGroups> groups_;
    std::filesystem::file_time_type stamp_{};
    std::uintmax_t size_ = 0;
    std::int64_t lastCheckMs_ = 0;
};

} // namespace grainfall::server
