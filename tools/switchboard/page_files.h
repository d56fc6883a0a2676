#pragma once
// How the switchboard's server answers with a file: its type, whether it is
// sent compressed, and the compressed copies it keeps.
//
// The same server serves the game's web build (`serve build-web`) as a phone
// sees it from a real host: the page, its script, the WebAssembly module
// (`application/wasm`, which the browser needs to compile it as it arrives)
// and the packed assets, each gzip-compressed when the client accepts it.
// The switch files and pictures are sent as they are: they are small or
// compressed already, and the game reads their exact bytes.
//
//   GzipCopies copies;
//   if (Compressible(file) && head.acceptsGzip)
//     if (auto gz = copies.Of(file, fd, about)) send(*gz);   // else the file itself
#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace morva::switchboard {

// The Content-Type of an answer with `file`, by its extension (lower case
// only, as the build writes them); application/octet-stream for any other.
std::string ContentType(const std::filesystem::path& file);

// True for the web build's own files (.html, .js, .wasm, .data, .css, .svg),
// which are sent gzip-compressed to a client that accepts it.
bool Compressible(const std::filesystem::path& file);

// Each compressible file gzip-compressed once, on its first request, and
// kept in memory while its size and modification time stay the same (a
// rebuilt file is compressed again). Safe to share between the request
// threads: a file is compressed by one of them while the others wait.
class GzipCopies {
 public:
  // Files larger than this are sent as they are (no copy is kept).
  static constexpr size_t kMaxFileBytes = size_t{256} << 20;

  // The gzip stream of the file open at `fd` (named `file`, described by
  // `about`), or null when it is sent as it is: it is too big, it cannot be
  // read whole, or compressing does not make it smaller. Reads `fd` from
  // its start.
  std::shared_ptr<const std::string> Of(const std::filesystem::path& file, int fd, const struct stat& about);

  // How many times a file has been compressed so far (for tests).
  size_t Compressions() const;

 private:
  struct Copy {
    off_t size = 0;
    struct timespec modified {};
    std::shared_ptr<const std::string> gzip;  // null: sent as it is
  };
  mutable std::mutex mutex_;
  std::map<std::filesystem::path, Copy> copies_;
  size_t compressions_ = 0;
};

}  // namespace morva::switchboard
