// The browser build has no SQLite file: the page's storage holds the settings. The settings store
// still names the file backend, so it links to this one, which never opens.
#include "engine/storage/SqliteSettingsBackend.h"

namespace engine {

std::unique_ptr<SqliteSettingsBackend> SqliteSettingsBackend::Open(const std::string&, std::string* error) {
    if (error) *error = "no settings file in the browser (the page's storage is used)";
    return nullptr;
}

// Never made in the browser; defined so the settings store that names the type still links.
SqliteSettingsBackend::~SqliteSettingsBackend() = default;
bool SqliteSettingsBackend::LoadAll(SettingsMap&, std::string* error) {
    if (error) *error = "no settings file in the browser";
    return false;
}
bool SqliteSettingsBackend::Apply(const SettingsBatch&, std::string* error) {
    if (error) *error = "no settings file in the browser";
    return false;
}

} // namespace engine
