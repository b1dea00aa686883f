#pragma once
// What the game asks of the device it runs on: opening web addresses, the user's language, a
// stable anonymous id and a description of the hardware. Platforms install a DeviceBackend for the
// parts that need the system; without one (headless) everything answers without side effects.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct Locale {
    std::string language; // ISO 639-1, lower case ("es")
    std::string region;   // ISO 3166-1, upper case ("MX"); empty when unknown
    bool operator==(const Locale&) const = default;
};

struct DeviceBackend {
    // Opens an address in the system browser; true when the system took it.
    std::function<bool(const std::string& url)> openUrl;
    // The user's languages, most wanted first, in any common spelling ("pt_BR", "es-MX", "de").
    std::function<std::vector<std::string>()> preferredLocales;
};

class Device {
public:
    // An empty backend returns to the headless behaviour.
    static void SetBackend(DeviceBackend backend);
    // SDL_OpenURL and SDL_GetPreferredLocales (defined with the SDL platform).
    static DeviceBackend DesktopBackend();

    // Only http and https addresses with a host are opened; anything else (file:, javascript:,
    // market:, an address with blanks or control characters) is logged as a warning and refused.
    // Headless: logs the address at information level and reports success.
    static bool OpenURL(const std::string& url);
    static bool IsWebAddress(std::string_view url);

    // GRAINFALL_LOCALE when set, else the backend's first preference, else LC_ALL / LC_MESSAGES /
    // LANG, else English.
    static Locale locale();
    // Reads "pt_BR.UTF-8", "es-MX", "zh-Hant-TW", "sr_RS@latin", "de"; anything without a
    // language ("", "C", "POSIX") is English.
    static Locale ParseLocale(std::string_view text);

    // Stable for the install: made once at random and kept in the settings store.
    static std::string deviceUniqueIdentifier();
    static constexpr const char* kUniqueIdKey = "device-unique-id";

    static std::string deviceModel();
    static std::string deviceName();
    static std::string operatingSystem();
    // "Desktop" or "Handheld".
    static std::string deviceType();
};

} // namespace engine
