// Grainfall: parses the command line, opens the settings store, picks a platform and runs frames.
#include <csignal>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/Launch.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return grainfall::Launch(args);
}
