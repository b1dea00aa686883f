#pragma once
// The service's settings for a benchmark: loopback on a free port, no rate limits, `threads`
// request threads, on TARGET (a postgresql:// URL, or else a SQLite data directory).
#include <string>

#include "server/Service.h"

inline grainfall::server::Config BenchConfig(const std::string& target, int threads) {
    grainfall::server::Config c;
    if (target.rfind("postgres", 0) == 0) c.database = target;
    else c.dataDir = target;
    c.host = "127.0.0.1";
    c.port = 0;
    c.addressRate = 0;
    c.tokenRate = 0;
    c.threads = threads;
    return c;
}
