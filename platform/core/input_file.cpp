#include "platform/core/input_file.h"

#include <fstream>

namespace morva {

std::optional<std::string> ReadInputFile(const std::filesystem::path& file, std::string& error,
                                         std::uintmax_t maxBytes) {
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (ec || !std::filesystem::exists(status)) {
    error = file.string() + ": cannot be read";
    return std::nullopt;
  }
  if (!std::filesystem::is_regular_file(status)) {
    error = file.string() + ": is not a regular file";
    return std::nullopt;
  }
  const std::string tooLarge = file.string() + ": is larger than " + std::to_string(maxBytes >> 20) + " MiB";
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (!ec && size > maxBytes) {
    error = tooLarge;
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file.string() + ": cannot be read";
    return std::nullopt;
  }
  // Read by chunks up to the limit: the file may grow while it is read.
  std::string text;
  char chunk[64 * 1024];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    text.append(chunk, static_cast<size_t>(in.gcount()));
    if (text.size() > maxBytes) {
      error = tooLarge;
      return std::nullopt;
    }
  }
  if (in.bad()) {
    error = file.string() + ": cannot be read";
    return std::nullopt;
  }
  return text;
}

}  // namespace morva
