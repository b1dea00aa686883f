#pragma once
// Runs the real app binary (built beside the tests) and collects what it printed.
#include <sys/wait.h>

#include <cstdio>
#include <string>

struct AppRun {
    int exitCode = -1;
    std::string output;
};

// `prefix` goes before the program (environment assignments for the shell).
inline AppRun RunApp(const std::string& args, const std::string& prefix = "") {
    const std::string command = prefix + std::string(GRAINFALL_APP_PATH) + " " + args + " 2>&1";
    AppRun r;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    const int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}
