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
  // Read straight into one buffer of the size the file has (and a byte
  // more, to notice that it grew): a large file is then one allocation,
  // not a run of doubling ones that each go to the allocator's mmap path
  // and are copied over. A file that grows while it is read is read on, by
  // chunks, up to the limit.
  std::string text;
  size_t have = 0;
  size_t want = (ec ? 0 : static_cast<size_t>(size)) + 1;
  while (true) {
    text.resize(have + want);
    in.read(text.data() + have, static_cast<std::streamsize>(want));
    have += static_cast<size_t>(in.gcount());
    if (have > maxBytes) {
      error = tooLarge;
      return std::nullopt;
    }
    if (!in) break;
    want = 64 * 1024;
  }
  text.resize(have);
  if (in.bad()) {
    error = file.string() + ": cannot be read";
    return std::nullopt;
  }
  return text;
}

}  // namespace morva
