#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// What the app was asked to do on its command line.
struct AppOptions {
    std::string dataDir;        // empty: the default data directory
    bool headless = false;
    int frames = -1;            // -1: until quit
    double fixedDt = 1.0 / 60.0;
    std::optional<uint32_t> seed;
    int width = 720;
    int height = 1280;
    std::string scriptPath;
    std::string screenshotPath;
    std::string adsFill;        // empty: the "ads-fill" setting, else delayed
    std::optional<int64_t> now;  // Unix ms the game's clock starts at; empty: the system clock
    std::string notification;    // the id of the notification that opened the game, as given
    bool notificationGiven = false;
    // Headless runs reach the desktop's notification service only when asked.
    bool desktopNotifications = false;
    std::string serverUrl;      // the score service; kept as the setting "server-url"
    bool debug = false;         // developer keys (T cycles the themes)
    bool showHelp = false;
};

// Parses argv; on a bad or unknown argument returns nothing and says why in `error`.
std::optional<AppOptions> ParseCommandLine(const std::vector<std::string>& args, std::string& error);
const char* CommandLineUsage();

} // namespace engine
