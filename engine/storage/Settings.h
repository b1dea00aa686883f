#pragma once
// The process-wide settings store, reached statically the way the game reads its values:
// `engine::Settings::GetInt("games_played")`. Until the app installs its store with Use, an
// in-memory one stands in, so code run from tests never touches the disk by accident.
#include <string>
#include <string_view>

#include "engine/storage/SettingsStore.h"

namespace engine {

class Settings {
public:
    // The store stays owned by the caller, who calls Use(nullptr) before destroying it.
    // Null returns to the in-memory store.
    static void Use(SettingsStore* store);
    static SettingsStore& Current();

    static int GetInt(std::string_view key, int defaultValue = 0) { return Current().GetInt(key, defaultValue); }
    static float GetFloat(std::string_view key, float defaultValue = 0.0f) {
        return Current().GetFloat(key, defaultValue);
    }
    static std::string GetString(std::string_view key, std::string_view defaultValue = {}) {
        return Current().GetString(key, defaultValue);
    }
    static bool HasKey(std::string_view key) { return Current().HasKey(key); }
    static void SetInt(std::string_view key, int value) { Current().SetInt(key, value); }
    static void SetFloat(std::string_view key, float value) { Current().SetFloat(key, value); }
    static void SetString(std::string_view key, std::string_view value) { Current().SetString(key, value); }
    static void DeleteKey(std::string_view key) { Current().DeleteKey(key); }
    static void DeleteAll() { Current().DeleteAll(); }
    // The frame loop commits at the end of every frame; Save is for "write it now".
    static bool Commit() { return Current().Commit(); }
    static bool Save() { return Current().Save(); }
};

} // namespace engine
