#pragma once
// PNG files of RGBA pixels (libpng).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace morva::gl {

// Writes `rgba` (rows top-down, 4 bytes a pixel) as an 8-bit RGB PNG at
// `file`, through a temporary name renamed into place. False with `error`
// set when the file cannot be written.
bool WritePng(const std::filesystem::path& file, int width, int height, const std::vector<uint8_t>& rgba,
              std::string& error);

}  // namespace morva::gl
