#pragma once
// Settings in the browser's persistent storage (localStorage): every value under one storage key as
// a JSON object, rewritten whole at each commit (the store commits at the end of every frame that
// changed something). When the page may not store anything (private mode, storage switched off or
// full) the game still plays: one warning is logged and the values live in memory for the run.
#include <string>
#include <string_view>

#include "engine/storage/SettingsBackend.h"

namespace engine {

class WebStorageSettingsBackend final : public SettingsBackend {
public:
    static constexpr const char* kDefaultKey = "grainfall-settings";

    explicit WebStorageSettingsBackend(std::string storageKey = kDefaultKey) : key_(std::move(storageKey)) {}

    bool LoadAll(SettingsMap& out, std::string* error) override;
    bool Apply(const SettingsBatch& batch, std::string* error) override;
    std::string Location() const override;

    // False once the browser refused to store (the values are then kept in memory only).
    bool persistent() const { return persistent_; }

    // The stored text: {"values": {"key": {"i": 3} | {"f": 0.5} | {"s": "text"}}}. Floats that JSON
    // cannot hold are written as "nan", "inf" and "-inf".
    static std::string Encode(const SettingsMap& values);
    // False with `error` set when the text is not such an object; entries of unknown shape are skipped.
    static bool Decode(std::string_view text, SettingsMap& out, std::string& error);

private:
    void FallBackToMemory(const std::string& why);

    std::string key_;
    SettingsMap stored_;
    bool persistent_ = true;
};

} // namespace engine
