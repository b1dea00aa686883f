/*
 * Turns the argument list into an AppOptions in one pass from left to right, starting from the
 * struct's defaults and overwriting a field for each option seen. The first bad argument ends the
 * parse with an empty optional and a message in error, so a caller never receives half-filled
 * options. An option given twice keeps its last value. Flags are only recorded here; acting on
 * them, showing the help text included, is left to the caller.
 */
#include "engine/platform/CommandLine.h"

#include <charconv>
#include <cstdlib>

#include "engine/sdk/AdNetwork.h"
#include "engine/time/Clock.h"

namespace engine {

namespace {
constexpr double kMinFixedDt = 0.001;

// from_chars accepts no leading blank or plus sign and reports overflow through ec. It stops at
// the first character that is not a digit, so the pointer check is what refuses "12x".
bool ParseInt(const std::string& s, long long& out) {
    const char* end = s.data() + s.size();
    auto r = std::from_chars(s.data(), end, out);
    return r.ec == std::errc() && r.ptr == end;
}
bool ParseDouble(const std::string& s, double& out) {
    // For empty text strtod stops where it started, which is also the end, so the test below would
    // accept it as 0.
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size();
}
} // namespace

const char* CommandLineUsage() {
    return "usage: grainfall [--data-dir DIR] [--headless] [--frames N] [--fixed-dt S] [--seed N]\n"
           "                 [--size WxH] [--script FILE] [--screenshot FILE]\n"
           "                 [--ads instant|delayed|never|fail-show] [--now 2027-03-14T10:00:00Z]\n"
           "                 [--notification ID] [--desktop-notifications] [--server URL]\n"
           "                 [--debug]\n";
}

std::optional<AppOptions> ParseCommandLine(const std::vector<std::string>& args, std::string& error) {
    AppOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i past the value so that the loop does not read it again as an option. The next
        // argument is taken whatever it looks like: "--script --debug" makes "--debug" the script
        // path.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        long long n = 0;
        if (a == "--help" || a == "-h") {
            o.showHelp = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--debug") {
            o.debug = true;
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) return std::nullopt;
            if (o.dataDir.empty()) {
                error = "--data-dir needs a directory";
                return std::nullopt;
            }
        } else if (a == "--frames") {
            if (!value(v)) return std::nullopt;
            // The upper limit keeps the cast to int in range. Negative counts are refused, so the
            // default of -1 can only be had by leaving the option out.
            if (!ParseInt(v, n) || n < 0 || n > 1000000000) {
                error = "--frames needs a whole number of frames, not '" + v + "'";
                return std::nullopt;
            }
            o.frames = static_cast<int>(n);
        } else if (a == "--fixed-dt") {
            if (!value(v)) return std::nullopt;
            // strtod also reads "nan"; the range test is written as a negated >= because every
            // comparison with NaN is false, which makes NaN fail it.
            double d = 0;
            // Below a millisecond a scripted "wait 5" would take millions of frames.
            if (!ParseDouble(v, d) || !(d >= kMinFixedDt) || d > 1) {
                error = "--fixed-dt needs seconds per frame from 0.001 to 1, not '" + v + "'";
                return std::nullopt;
            }
            o.fixedDt = d;
        } else if (a == "--seed") {
            if (!value(v)) return std::nullopt;
            // Parsing into the wider long long lets 4294967296 be read and refused; in 32 bits it
            // would wrap to 0.
            if (!ParseInt(v, n) || n < 0 || n > 0xffffffffLL) {
                error = "--seed needs a whole number from 0 to 4294967295, not '" + v + "'";
                return std::nullopt;
            }
            o.seed = static_cast<uint32_t>(n);
        } else if (a == "--size") {
            if (!value(v)) return std::nullopt;
            // "800x600" splits at index 3 into "800" and "600". A second x stays in the height
            // part, where ParseInt refuses it.
            const auto x = v.find('x');
            long long w = 0, h = 0;
            if (x == std::string::npos || !ParseInt(v.substr(0, x), w) || !ParseInt(v.substr(x + 1), h) || w < 64 ||
                h < 64 || w > 8192 || h > 8192) {
                error = "--size needs WIDTHxHEIGHT in pixels (64 to 8192), not '" + v + "'";
                return std::nullopt;
            }
            o.width = static_cast<int>(w);
            o.height = static_cast<int>(h);
        } else if (a == "--script") {
            if (!value(o.scriptPath)) return std::nullopt;
        } else if (a == "--screenshot") {
            if (!value(o.screenshotPath)) return std::nullopt;
        } else if (a == "--ads") {
            if (!value(v)) return std::nullopt;
            // The mode is parsed only to check it; the option is kept as text.
            if (!sdk::ParseAdFillMode(v)) {
                error = "--ads needs instant, delayed, never or fail-show, not '" + v + "'";
                return std::nullopt;
            }
            o.adsFill = v;
        } else if (a == "--now") {
            if (!value(v)) return std::nullopt;
            const auto at = Clock::ParseIso8601(v);
            if (!at) {
                error = "--now needs a UTC instant such as 2027-03-14T10:00:00Z, not '" + v + "'";
                return std::nullopt;
            }
            o.now = *at;
        } else if (a == "--notification") {
            // Checked after start-up: a bad id from a notification is ignored, it does not stop the game.
            if (!value(o.notification)) return std::nullopt;
            o.notificationGiven = true;
        } else if (a == "--desktop-notifications") {
            o.desktopNotifications = true;
        } else if (a == "--server") {
            if (!value(v)) return std::nullopt;
            // rfind with position 0 can match only at the start, so this is a prefix test. It is
            // case-sensitive: an upper-case scheme is refused.
            if ((v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0) || v.size() > 2000) {
                error = "--server needs an http:// or https:// address, not '" + v + "'";
                return std::nullopt;
            }
            o.serverUrl = v;
        } else {
            error = "unknown argument '" + a + "'";
            return std::nullopt;
        }
    }
    return o;
}

} // namespace engine
