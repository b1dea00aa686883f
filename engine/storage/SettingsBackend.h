#pragma once
// The values the settings store keeps and the interface of the place it keeps them.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

namespace engine {

// The alternative held is the value's type: a key set as an int reads only as an int.
using SettingValue = std::variant<int, float, std::string>;

enum class SettingType { Int = 0, Float = 1, String = 2 };

inline SettingType TypeOf(const SettingValue& v) { return static_cast<SettingType>(v.index()); }

// Lets the maps be searched with a string_view, so a read never allocates a key.
struct SettingKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};

using SettingsMap = std::unordered_map<std::string, SettingValue, SettingKeyHash, std::equal_to<>>;
// A key mapped to nullopt is to be deleted.
using SettingChanges =
    std::unordered_map<std::string, std::optional<SettingValue>, SettingKeyHash, std::equal_to<>>;

// Everything changed since the last commit, applied as one unit.
struct SettingsBatch {
    bool clearAll = false; // every stored key goes first, then the changes apply
    const SettingChanges& changes;

    // The batch applied to values kept in memory.
    void ApplyTo(SettingsMap& values) const {
        if (clearAll) values.clear();
        for (const auto& [key, value] : changes) {
            if (value)
                values.insert_or_assign(key, *value);
            else
                values.erase(key);
        }
    }
};

class SettingsBackend {
public:
    virtual ~SettingsBackend() = default;
    // Every stored entry; called once, when a store opens over the backend.
    virtual bool LoadAll(SettingsMap& out, std::string* error) = 0;
    // All of the batch or none of it, durable once this returns true.
    virtual bool Apply(const SettingsBatch& batch, std::string* error) = 0;
    // Where the values live, for messages.
    virtual std::string Location() const = 0;
};

} // namespace engine
