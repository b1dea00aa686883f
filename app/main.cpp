// Grainfall: parses the command line, opens the settings store, picks a platform and runs frames.
#include <csignal>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/Launch.h"

// Under the leak checker: the desktop's D-Bus library keeps a few buffers for the life of the process
// once a window has opened; they are the system's, not ours.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return grainfall::Launch(args);
}
