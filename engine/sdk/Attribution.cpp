/*
 * Makes a random install id when the settings hold none of the right length, returns the stored
 * one otherwise, and holds the uninstall token in memory.
 */
#include "engine/sdk/Attribution.h"

#include <random>

#include "engine/storage/Settings.h"

namespace engine::sdk {

namespace {
std::string& HeldUninstallToken() {
    static std::string token;
    return token;
}
} // namespace

void Attribution::UpdateUninstallToken(const std::string& token) { HeldUninstallToken() = token; }

const std::string& Attribution::UninstallToken() { return HeldUninstallToken(); }

std::string Attribution::AttributionId() {
    std::string id = Settings::GetString(PREFS_ATTRIBUTION_ID);
    if (id.size() == 32) return id;
    std::random_device rd;
    static const char* hex = "0123456789abcdef";
    id.clear();
    // The low four bits pick the digit: 0x2f & 15 is 15, giving 'f'.
    for (int i = 0; i < 32; ++i) id += hex[rd() & 15];
    Settings::SetString(PREFS_ATTRIBUTION_ID, id);
    return id;
}

} // namespace engine::sdk
