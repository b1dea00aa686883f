/*
 * Describes the host and opens web pages for the game. Address opening and preferred languages go
 * through one process-wide DeviceBackend, replaced by SetBackend, and each of its functions is
 * tested before use because it may be empty. The locale, model, name and system queries read the
 * environment, uname and system files again on each call, trying sources in order until one
 * answers. The unique id differs: it is made once and afterwards comes from Settings.
 */
#include "engine/platform/Device.h"

#include <sys/utsname.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <random>

#include "engine/log/Log.h"
#include "engine/storage/Settings.h"

namespace engine {

namespace {
// Built on first use, so a SetBackend call from another static initialiser does not depend on
// initialisation order.
DeviceBackend& Backend() {
    static DeviceBackend backend;
    return backend;
}

// True for an empty view, so ParseLocale checks the length of a piece as well. The cast matters
// because isalpha is undefined for negative char values.
bool AllAlpha(std::string_view s) {
    for (char c : s)
        if (!std::isalpha(static_cast<unsigned char>(c))) return false;
    return true;
}
bool AllDigits(std::string_view s) {
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// A missing or unreadable file gives the same empty string as an empty one, which lets deviceModel
// test only for empty.
std::string FirstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    if (in) std::getline(in, line);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    return line;
}

std::string OsReleaseName() {
    std::ifstream in("/etc/os-release");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
        // 12 is the length of "PRETTY_NAME=". The value may stand in double quotes, and only a
        // matching outer pair is taken off.
        std::string value = line.substr(12);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

// A variable that is set but empty counts as unset, so locale() moves on to its next source.
std::string NonEmptyEnv(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : std::string();
}
} // namespace

// Replaces both functions together: one left empty in the new backend does not keep its old value.
void Device::SetBackend(DeviceBackend backend) { Backend() = std::move(backend); }

bool Device::IsWebAddress(std::string_view url) {
    size_t colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    // Schemes are case-insensitive, so the comparison is made on a lower-case copy.
    std::string scheme(url.substr(0, colon));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https") return false;
    // The size test also makes the read of url[colon + 3] below valid. With "http" the colon is at
    // 4 and the host starts at 7.
    if (url.substr(colon, 3) != "://" || url.size() == colon + 3) return false;
    const char host = url[colon + 3];
    // Any of these straight after the slashes means that the host is empty.
    if (host == '/' || host == '?' || host == '#') return false;
    // Nothing a command line or a browser could read as a second argument or a new line.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

bool Device::OpenURL(const std::string& url) {
    if (url.empty()) {
        Log::Warning("OpenURL: empty address");
        return false;
    }
    // Addresses can come from stored settings; only web pages are ever handed to the system.
    if (!IsWebAddress(url)) {
        Log::Warning("OpenURL: refused '" + url + "': only http and https addresses are opened");
        return false;
    }
    if (Backend().openUrl) return Backend().openUrl(url);
    Log::Info("OpenURL: " + url);
    return true;
}

Locale Device::ParseLocale(std::string_view text) {
    // Encoding and modifier are not part of the locale: "pt_BR.UTF-8", "sr_RS@latin".
    text = text.substr(0, text.find_first_of(".@"));
    Locale out;
    size_t start = 0;
    // Using <= gives empty text one empty piece, which fails the language test. After the last
    // piece start becomes size + 1 and the loop ends. For "zh-Hant-TW", part 0 gives "zh", "Hant"
    // is passed over for its four letters, and "TW" becomes the region.
    for (int part = 0; start <= text.size(); ++part) {
        size_t end = text.find_first_of("_-", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = text.substr(start, end - start);
        if (part == 0) {
            // "C" is too short and "POSIX" too long, so both leave the language empty and end as
            // English.
            if (piece.size() < 2 || piece.size() > 3 || !AllAlpha(piece)) break;
            for (char c : piece) out.language += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if ((piece.size() == 2 && AllAlpha(piece)) || (piece.size() == 3 && AllDigits(piece))) {
            for (char c : piece) out.region += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            break;
        }
        // Anything else between language and region is a script ("Hant") and is passed over.
        start = end + 1;
    }
    if (out.language.empty()) return {"en", ""};
    return out;
}

// The first source that is not empty decides, even when ParseLocale cannot read it: LC_ALL=C gives
// English without a look at LANG.
Locale Device::locale() {
    if (std::string forced = NonEmptyEnv("GRAINFALL_LOCALE"); !forced.empty()) return ParseLocale(forced);
    if (Backend().preferredLocales)
        for (const std::string& l : Backend().preferredLocales())
            if (!l.empty()) return ParseLocale(l);
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (std::string v = NonEmptyEnv(name); !v.empty()) return ParseLocale(v);
    return {"en", ""};
}

std::string Device::deviceUniqueIdentifier() {
    std::string id = Settings::GetString(kUniqueIdKey);
    if (!id.empty()) return id;
    // Not the game's random stream: drawing from it here would change seeded play.
    std::random_device entropy;
    // Two 32-bit draws are joined into one 64-bit seed, the first in the upper half.
    std::mt19937_64 gen((static_cast<uint64_t>(entropy()) << 32) ^ entropy());
    static constexpr char kHex[] = "0123456789abcdef";
    // Each step turns the low four bits of a draw into one digit, giving 32 hex digits.
    for (int i = 0; i < 32; ++i) id += kHex[gen() & 15];
    // Stored before returning, so the next call leaves early with the same id.
    Settings::SetString(kUniqueIdKey, id);
    return id;
}

std::string Device::deviceModel() {
    const std::string product = FirstLine("/sys/devices/virtual/dmi/id/product_name");
    const std::string vendor = FirstLine("/sys/devices/virtual/dmi/id/sys_vendor");
    if (!product.empty()) return vendor.empty() ? product : product + " (" + vendor + ")";
    // Without a product name the machine field stands in, which is an architecture such as
    // "x86_64" and not a model.
    utsname u{};
    if (uname(&u) == 0) return u.machine;
    return "Unknown";
}

std::string Device::deviceName() {
    utsname u{};
    if (uname(&u) == 0 && u.nodename[0]) return u.nodename;
    return "Unknown";
}

std::string Device::operatingSystem() {
    utsname u{};
    if (uname(&u) != 0) return "Unknown";
    std::string os = std::string(u.sysname) + " " + u.release;
    if (std::string distro = OsReleaseName(); !distro.empty()) os += " " + distro;
    // The suffix is the pointer width of this build: a 32-bit program on a 64-bit system reports
    // 32bit.
    return os + (sizeof(void*) == 8 ? " 64bit" : " 32bit");
}

std::string Device::deviceType() {
#if defined(__ANDROID__)
    return "Handheld";
#else
    return "Desktop";
#endif
}

} // namespace engine
