#pragma once
// The attribution service's side on the device: the install's attribution id (random, made once and
// kept in the settings store). Its events travel through the analytics service on the
// "attribution" route.
#include <string>

namespace engine::sdk {

class Attribution {
public:
    static constexpr const char* PREFS_ATTRIBUTION_ID = "attribution-id";
    // 32 lower-case hexadecimal characters, the same for every launch of this install.
    static std::string AttributionId();

    // The push channel's token, which lets the attribution service notice an uninstall. Held for the
    // run only: it is never logged or written to disk.
    static void UpdateUninstallToken(const std::string& token);
    static const std::string& UninstallToken();
};

} // namespace engine::sdk
