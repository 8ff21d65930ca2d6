#pragma once
// Writes RGBA8 pictures (rows top-down) as PNG files, for frame dumps.

#include <cstdint>
#include <string>
#include <vector>

namespace headless {
bool writePng(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height);
}  // namespace headless
