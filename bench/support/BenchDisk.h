#pragma once
// Where a benchmark's files go: beside the executable (the build directory, on the repository's
// disk, not a memory filesystem) unless GRAINFALL_BENCH_DIR names another place.
#include <cstdlib>
#include <filesystem>

inline std::filesystem::path BenchDisk() {
    if (const char* env = std::getenv("GRAINFALL_BENCH_DIR"); env && *env) return env;
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}
