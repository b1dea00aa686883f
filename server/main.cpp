// grainfall-server: the score service. See server/README.md.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "server/Service.h"

namespace {

// Gives the signal handler, which receives only a signal number, a way to reach the service. It is
// set once Bind has succeeded and cleared when Run returns, so outside that span the handler does
// nothing.
grainfall::server::Service* running = nullptr;

void OnSignal(int) {
    if (running) running->Stop();
}

// Returns 2 so that main can end with "return Usage(...)". A null error, as --help passes, prints
// the usage text alone.
int Usage(const char* error) {
    if (error) std::fprintf(stderr, "grainfall-server: %s\n", error);
    std::fprintf(stderr,
                 "usage: grainfall-server [--listen ADDR:PORT] [--database postgresql://...] [--data-dir DIR]\n"
                 "                        [--cert FILE --key FILE] [--cors-origin ORIGIN]... [--threads N]\n"
                 "                        [--rate-limit PER_SECOND] [--token-rate-limit PER_SECOND] [--access-log]\n"
                 "                        [--config GROUPS.json]\n");
    return 2;
}

// The whole text must be a number of at least 0: "20x" stops before the end and "-1" fails the
// sign test, as does NaN, which compares false. out is written even on failure, which is harmless
// here because the callers then exit.
bool ParseDouble(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end && *end == '\0' && out >= 0;
}

} // namespace

int main(int argc, char** argv) {
    using grainfall::server::Config;
    Config config;
    // Read before the arguments, so a --database option overrides the environment.
    if (const char* url = std::getenv("GRAINFALL_DATABASE_URL")) config.database = url; // keeps a password off ps
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Advances i past the value it returns, so it may be called only once per option. At the
        // end of the arguments it returns null.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--help" || a == "-h") return Usage(nullptr);
        if (a == "--access-log") {
            config.accessLog = true;
            continue;
        }
        // All options from here on take a value, so a new flag without one has to be handled above
        // this line.
        const char* v = value();
        if (!v) return Usage(("missing value after " + a).c_str());
        if (a == "--listen") {
            std::string s = v;
            // Splits at the last colon because an IPv6 address contains colons itself: "::1:8642"
            // gives host "::1" and port 8642.
            auto colon = s.rfind(':');
            if (colon == std::string::npos) return Usage("--listen takes ADDR:PORT");
            config.host = s.substr(0, colon);
            char* end = nullptr;
            long port = std::strtol(s.c_str() + colon + 1, &end, 10);
            // For "host:" strtol reads nothing and returns 0 with end at the terminator, which
            // would pass as port 0; the size test rejects it. An explicit 0 is accepted and means
            // any free port.
            if (*end != '\0' || port < 0 || port > 65535 || colon + 1 == s.size()) return Usage("bad port");
            config.port = static_cast<int>(port);
        } else if (a == "--database") {
            config.database = v;
        } else if (a == "--config") {
            config.remoteConfigFile = v;
        } else if (a == "--data-dir") {
            config.dataDir = v;
        } else if (a == "--cert") {
            config.certFile = v;
        } else if (a == "--key") {
            config.keyFile = v;
        } else if (a == "--cors-origin") {
            config.corsOrigins.push_back(v);
        } else if (a == "--threads") {
            config.threads = std::atoi(v);
            if (config.threads < 1 || config.threads > 512) return Usage("--threads takes 1 to 512");
        } else if (a == "--rate-limit") {
            if (!ParseDouble(v, config.addressRate)) return Usage("bad --rate-limit");
            // The burst follows the rate at the defaults' ratio of two to one, so 30 a second
            // allows a burst of 60, and 0 sets both to 0.
            config.addressBurst = config.addressRate * 2;
        } else if (a == "--token-rate-limit") {
            if (!ParseDouble(v, config.tokenRate)) return Usage("bad --token-rate-limit");
            config.tokenBurst = config.tokenRate * 2;
        } else {
            return Usage(("unknown option " + a).c_str());
        }
    }
    // True when exactly one of the two is set; both empty means plain HTTP.
    if (config.certFile.empty() != config.keyFile.empty()) return Usage("--cert and --key go together");

    grainfall::server::Service service(config);
    std::string error;
    if (!service.Open(&error)) {
        std::fprintf(stderr, "grainfall-server: cannot start: %s\n", error.c_str());
        return 1;
    }
    // Keeps the port actually bound, which differs from config.port when that is 0; the line
    // printed below must show this one.
    int port = service.Bind();
    if (port < 0) {
        std::fprintf(stderr, "grainfall-server: cannot listen on %s:%d\n", config.host.c_str(), config.port);
        return 1;
    }
    running = &service;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    const bool tls = !config.certFile.empty();
    std::printf("grainfall-server listening on %s://%s:%d (%s)\n", tls ? "https" : "http", config.host.c_str(), port,
                config.database.empty() ? (config.dataDir + "/server.db").c_str() : "postgresql");
    // stdout is block-buffered when it is a pipe, and Run blocks, so without the flush a parent
    // process waiting for this line might not see it until shutdown.
    std::fflush(stdout);
    service.Run();
    running = nullptr;
    return 0;
}
