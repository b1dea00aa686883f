#pragma once
#include <string>
#include <vector>

namespace grainfall {

// Runs the app as the command line asks; returns the process exit code.
int Launch(const std::vector<std::string>& args);

} // namespace grainfall
