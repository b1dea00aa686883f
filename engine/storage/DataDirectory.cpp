#include "engine/storage/DataDirectory.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace engine {

namespace {
const char* NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}
} // namespace

std::string DefaultDataDirectory() {
    if (const char* dir = NonEmptyEnv("GRAINFALL_DATA_DIR")) return dir;
    // The XDG rules say a relative XDG_DATA_HOME is invalid and is to be ignored.
    if (const char* xdg = NonEmptyEnv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return std::string(xdg) + "/grainfall";
    const char* home = NonEmptyEnv("HOME");
    if (!home) {
        const passwd* user = getpwuid(getuid());
        home = user && user->pw_dir && *user->pw_dir ? user->pw_dir : nullptr;
    }
    return home ? std::string(home) + "/.local/share/grainfall" : std::string();
}

} // namespace engine
