#pragma once
// Whole files the game reads as input (settings, scene files). Such a file
// must be a regular file no larger than a limit: a folder, a device such as
// /dev/zero or a fifo, or a file grown huge is refused with one sentence
// instead of being read without end.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace morva {

inline constexpr std::uintmax_t kMaxInputFileBytes = 16u << 20;  // 16 MiB

// The file's bytes, or nothing with `error` set to "PATH: cannot be read",
// "PATH: is not a regular file" or "PATH: is larger than 16 MiB".
std::optional<std::string> ReadInputFile(const std::filesystem::path& file, std::string& error,
                                         std::uintmax_t maxBytes = kMaxInputFileBytes);

}  // namespace morva
