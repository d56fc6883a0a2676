#include "platform/device/data_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace morva {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTempPrefix = ".morva-tmp-";

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Whether `inner` (both resolved) lies strictly below `folder`.
bool StrictlyInside(const fs::path& inner, const fs::path& folder) {
  fs::path rel = inner.lexically_relative(folder);
  if (rel.empty() || rel == ".") return false;
  return *rel.begin() != "..";
}

void SyncFolder(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

DataFolderPath JoinDataFolderPath(const fs::path& folder, std::string_view name) {
  DataFolderPath r;
  auto refuse = [&](std::string why) {
    r.refusal = std::move(why);
    return r;
  };
  if (name.find('\0') != std::string_view::npos) return refuse("the name holds a NUL");
  if (name.empty() || name.front() != '/') return refuse("the name does not begin with \"/\"");
  std::string_view last;
  for (size_t begin = 1;;) {
    size_t end = name.find('/', begin);
    std::string_view step = name.substr(begin, end == std::string_view::npos ? name.npos : end - begin);
    if (step == "..") return refuse("the name has a \"..\" step");
    last = step;
    if (end == std::string_view::npos) break;
    begin = end + 1;
  }
  if (last.empty() || last == ".") return refuse("the name ends at a folder, not a file");
  if (last.substr(0, kDataFolderOwnPrefix.size()) == kDataFolderOwnPrefix)
    return refuse("the name is one the game keeps for its own files");

  fs::path joined(folder.native() + std::string(name));
  std::error_code ec;
  const fs::path base = fs::canonical(folder, ec);
  if (ec) return refuse("the data folder cannot be resolved: " + ec.message());
  const fs::path resolved = fs::weakly_canonical(joined, ec);
  if (ec) return refuse("the path cannot be resolved: " + ec.message());
  if (!StrictlyInside(resolved, base)) return refuse("a symbolic link leads the path out of the data folder");
  r.path = std::move(joined);
  return r;
}

FileWrite WriteFileAtomically(const fs::path& path, std::span<const uint8_t> bytes, IfExists ifExists,
                              const std::function<void()>& beforeRename) {
  FileWrite w;
  const fs::path dir = path.parent_path();
  std::string temp = (dir / (std::string(kTempPrefix) + "XXXXXX")).native();
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    w.error = ErrnoText("cannot create a file");
    return w;
  }
  auto failWith = [&](std::string error) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    w.outcome = FileWrite::Outcome::Failed;
    w.error = std::move(error);
    return w;
  };
  ::fchmod(fd, 0644);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return failWith(ErrnoText("cannot write"));
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) return failWith(ErrnoText("cannot sync"));
  if (::close(fd) != 0) {
    fd = -1;
    return failWith(ErrnoText("cannot close"));
  }
  fd = -1;
  if (beforeRename) beforeRename();
  if (ifExists == IfExists::Replace) {
    if (::rename(temp.c_str(), path.c_str()) != 0) return failWith(ErrnoText("cannot rename into place"));
    SyncFolder(dir);
    w.outcome = FileWrite::Outcome::Written;
    return w;
  }
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) {
      ::unlink(temp.c_str());
      w.outcome = FileWrite::Outcome::AlreadyThere;
      return w;
    }
    if (errno != EINVAL && errno != ENOSYS) return failWith(ErrnoText("cannot rename into place"));
    // A file system without no-replace renames: a hard link refuses an
    // existing name just the same.
    if (::link(temp.c_str(), path.c_str()) != 0) {
      if (errno == EEXIST) {
        ::unlink(temp.c_str());
        w.outcome = FileWrite::Outcome::AlreadyThere;
        return w;
      }
      return failWith(ErrnoText("cannot link into place"));
    }
    ::unlink(temp.c_str());
  }
  SyncFolder(dir);
  w.outcome = FileWrite::Outcome::Written;
  return w;
}

void SweepTemporaryFiles(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    if (name.compare(0, kTempPrefix.size(), kTempPrefix) != 0) continue;
    std::error_code ignored;
    if (it->is_regular_file(ignored) && !it->is_symlink(ignored)) fs::remove(it->path(), ignored);
  }
}

}  // namespace morva
