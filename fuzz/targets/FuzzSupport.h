#pragma once
// Shared by the fuzz targets: a property that fails stops the run with the input that broke it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/log/Log.h"

#define FUZZ_CHECK(condition)                                                                \
    do {                                                                                     \
        if (!(condition)) {                                                                  \
            std::fprintf(stderr, "fuzz property failed: %s (%s:%d)\n", #condition, __FILE__, \
                         __LINE__);                                                          \
            std::abort();                                                                    \
        }                                                                                    \
    } while (0)

// The loaders log what they refuse; a capture keeps that off the console for the run of one input.
struct QuietLog {
    engine::LogCapture capture;
};

inline std::string_view AsText(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}
