#pragma once
// PNG files from RGBA pixels: screenshots, and the icon tool's drawings (which builds this one
// file on its own, for the machine it runs on, so it includes nothing else of the engine).
#include <cstdint>
#include <string>

namespace engine {

// Writes RGBA rows from the top as a PNG; false when the file cannot be written.
bool WritePng(const std::string& path, int width, int height, const uint8_t* rgba);

} // namespace engine
