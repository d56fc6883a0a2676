/*
 * Picks a file's Content-Type from one table of extensions and keeps gzip copies in memory. Both
 * public lookups go through TypeOf, so a file's type and its fitness for compression come from the
 * same row. GzipCopies::Of returns a stored copy while size and modification time match, and
 * otherwise reads the open descriptor and compresses it. One mutex guards the map and the counter,
 * and is held through the reading and compressing.
 */
#include "tools/switchboard/page_files.h"

#include <libdeflate.h>
#include <unistd.h>

#include <cerrno>

namespace morva::switchboard {

namespace {

// libdeflate's levels go to 12; 9 compresses the module a few per cent less
// tightly in a fraction of the time, once per build.
constexpr int kGzipLevel = 9;

struct Type {
  const char* extension;
  const char* contentType;
  bool compressible;
};

constexpr Type kTypes[] = {
    {".txt", "text/plain; charset=utf-8", false},
    {".json", "application/json", false},
    {".png", "image/png", false},
    {".jpg", "image/jpeg", false},
    {".jpeg", "image/jpeg", false},
    {".html", "text/html; charset=utf-8", true},
    {".js", "text/javascript", true},
    {".wasm", "application/wasm", true},
    {".data", "application/octet-stream", true},
    {".css", "text/css", true},
    {".svg", "image/svg+xml", true},
    {".ico", "image/x-icon", false},
};

// The match is exact: "page.HTML" finds no row, nor does a file named just ".json", which has no
// extension for std::filesystem.
const Type* TypeOf(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  for (const Type& t : kTypes)
    if (ext == t.extension) return &t;
  return nullptr;
}

// The whole of the file open at `fd`, from its start; false when it could
// not be read or was not `size` bytes long.
bool ReadWhole(int fd, size_t size, std::string& out) {
  out.resize(size);
  size_t got = 0;
  while (got < size) {
    // pread leaves the descriptor's own offset alone, so a caller that gets no copy can still send
    // the file with plain reads.
    ssize_t n = ::pread(fd, out.data() + got, size - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  char extra;
  // A byte past the end means the file grew after its size was taken.
  return ::pread(fd, &extra, 1, static_cast<off_t>(size)) == 0;
}

std::shared_ptr<const std::string> Gzip(const std::string& raw) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(kGzipLevel);
  if (!compressor) return nullptr;
  auto out = std::make_shared<std::string>(libdeflate_gzip_compress_bound(compressor, raw.size()), '\0');
  size_t n = libdeflate_gzip_compress(compressor, raw.data(), raw.size(), out->data(), out->size());
  libdeflate_free_compressor(compressor);
  // An empty file gets null here too, since n cannot be below 0.
  if (n == 0 || n >= raw.size()) return nullptr;
  out->resize(n);
  return out;
}

}  // namespace

std::string ContentType(const std::filesystem::path& file) {
  const Type* t = TypeOf(file);
  return t ? t->contentType : "application/octet-stream";
}

bool Compressible(const std::filesystem::path& file) {
  const Type* t = TypeOf(file);
  return t && t->compressible;
}

std::shared_ptr<const std::string> GzipCopies::Of(const std::filesystem::path& file, int fd,
                                                  const struct stat& about) {
  std::lock_guard lock(mutex_);
  auto it = copies_.find(file);
  if (it != copies_.end() && it->second.size == about.st_size &&
      it->second.modified.tv_sec == about.st_mtim.tv_sec &&
      it->second.modified.tv_nsec == about.st_mtim.tv_nsec)
    return it->second.gzip;
  Copy copy{.size = about.st_size, .modified = about.st_mtim};
  std::string raw;
  size_t size = static_cast<size_t>(about.st_size);
  if (size <= kMaxFileBytes && ReadWhole(fd, size, raw)) {
    copy.gzip = Gzip(raw);
    ++compressions_;
  }
  // A null result is stored as well, so the attempt is not repeated until size or time changes.
  copies_[file] = copy;
  return copy.gzip;
}

size_t GzipCopies::Compressions() const {
  std::lock_guard lock(mutex_);
  return compressions_;
}

}  // namespace morva::switchboard
