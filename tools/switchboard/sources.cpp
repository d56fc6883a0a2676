/*
 * Turns a name, or a link mapped to one, into a bounded read whose outcome is a Fetched value.
 * Locate checks the name's text, then resolves symlinks and compares real paths; FileInside and
 * ReadFromFolder both rely on it. ReadFromFolder hands the resolved path to ReadBounded, which
 * checks the type again on the open descriptor and counts the bytes itself. FolderAccounts wraps
 * that chain in a callback that first strips the base from a link.
 */
#include "tools/switchboard/sources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace morva::switchboard {

namespace fs = std::filesystem;

namespace {

enum class Place { Inside, Missing, NotRegular };

// Where `relative` leads in `folder`; `real` is its real path when Inside.
// A name that would step out (an absolute path, "..", a symlink out) is
// Missing, as the server answers it.
Place Locate(const fs::path& folder, std::string_view relative, fs::path& real) {
  if (relative.empty() || relative.front() == '/' || relative.find('\\') != std::string_view::npos ||
      relative.find('\0') != std::string_view::npos)
    return Place::Missing;
  // Runs once per segment: "a/b.txt" gives "a", then "b.txt" and stops. "a//b" and "a/" both yield
  // an empty segment and are refused.
  for (size_t start = 0;;) {
    size_t end = relative.find('/', start);
    std::string_view segment = relative.substr(start, end == std::string_view::npos ? end : end - start);
    if (segment.empty() || segment == "." || segment == "..") return Place::Missing;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::error_code ec;
  // Both sides must be canonical before they are compared, or a folder that is itself reached
  // through a symlink would never match its own files. canonical also fails on a path that does
  // not exist, which gives Missing.
  fs::path root = fs::canonical(folder, ec);
  if (ec) return Place::Missing;
  fs::path found = fs::canonical(root / fs::path(std::string(relative)), ec);
  if (ec) return Place::Missing;
  // Compares whole path components, not characters, so a root /x/remote does not accept
  // /x/remote2/a.txt. The file is inside only if every component of the root was matched.
  auto [rootEnd, foundIt] = std::mismatch(root.begin(), root.end(), found.begin(), found.end());
  if (rootEnd != root.end()) return Place::Missing;
  if (!fs::is_regular_file(found, ec)) return Place::NotRegular;
  real = std::move(found);
  return Place::Inside;
}

// "1 MiB" for whole mebibytes, else the bytes.
std::string Amount(size_t bytes) {
  if (bytes % (size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

Fetched OverTheLimit(std::string name, size_t limit, std::string size) {
  // Built before the next line moves `name` away.
  std::string problem = name + " is " + std::move(size) + ", over the " + Amount(limit) + " the game reads";
  return OverLimit(std::move(name), std::move(problem));
}

}  // namespace

fs::path FileInside(const fs::path& folder, std::string_view relative) {
  fs::path real;
  return Locate(folder, relative, real) == Place::Inside ? real : fs::path();
}

Fetched ReadBounded(const fs::path& file, std::string name, size_t limit) {
  // Not blocking: opening a pipe for reading would otherwise wait for a writer.
  int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Failed(std::move(name), "cannot open " + file.string() + ": " + std::strerror(errno));
  // Closes the descriptor on every return below, including the error ones.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat about {};
  if (::fstat(fd, &about) != 0)
    return Failed(std::move(name), "cannot read " + file.string() + ": " + std::strerror(errno));
  if (!S_ISREG(about.st_mode))
    return Failed(std::move(name), file.string() + " is not a regular file (a folder, a pipe or a device)");
  // Refuses a file already known to be too large without reading any of it.
  if (static_cast<uintmax_t>(about.st_size) > limit)
    return OverTheLimit(std::move(name), limit, std::to_string(about.st_size) + " bytes");

  // The size said is not trusted: the file may grow while it is read, and
  // some file systems report 0.
  std::string body;
  body.reserve(static_cast<size_t>(about.st_size));
  char chunk[64 * 1024];
  while (body.size() <= limit) {
    // Asks for at most one byte past the limit. The loop condition keeps this count at 1 or more,
    // so a read of 0 can only mean end of file. With a 1 MiB limit, sixteen full chunks fill it
    // and the next read asks for a single byte.
    ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, limit + 1 - body.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed(std::move(name), "cannot read " + file.string() + ": " + std::strerror(errno));
    if (n == 0) break;
    body.append(chunk, static_cast<size_t>(n));
  }
  // A body of exactly `limit` bytes is accepted. The full size is unknown here, hence "more than".
  if (body.size() > limit) return OverTheLimit(std::move(name), limit, "more than " + Amount(limit));
  return Got(std::move(name), std::move(body));
}

Fetched ReadFromFolder(const fs::path& folder, const std::string& relative, size_t limit) {
  fs::path file;
  switch (Locate(folder, relative, file)) {
    case Place::Missing:
      return Failed(relative, "no file " + relative + " in " + folder.string());
    case Place::NotRegular:
      return Failed(relative, relative + " in " + folder.string() +
                                  " is not a regular file (a folder, a pipe or a device)");
    case Place::Inside:
      break;
  }
  return ReadBounded(file, relative, limit);
}

AccountSource FolderAccounts(fs::path folder, std::string base) {
  // The callback owns its folder and base, so it can outlive the arguments.
  return [folder = std::move(folder), base = std::move(base)](const std::string& link) {
    // Every string starts with an empty base, so that case is tested first. A base needs its final
    // slash: without it the remainder starts with "/", which Locate refuses.
    if (base.empty() || !link.starts_with(base))
      return NotChecked(link, "not under " + (base.empty() ? std::string("the folder's host") : base) +
                                  ", so not checked here (--base maps links to files)");
    std::string relative = link.substr(base.size());
    // A query or fragment is no part of the file name: "a.txt?v=2" reads a.txt.
    if (size_t cut = relative.find_first_of("?#"); cut != std::string::npos) relative.resize(cut);
    Fetched got = ReadFromFolder(folder, relative, kTextBodyLimit);
    if (got.state == Fetched::State::Failed) got.problem += " (the host would answer 404)";
    return got;
  };
}

}  // namespace morva::switchboard
