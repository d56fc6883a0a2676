#include "platform/device/data_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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
// Fresh temporary names tried when sweeps keep removing them before they are locked.
constexpr int kTempAttempts = 8;

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

// Whether `inner` (both resolved) lies strictly below `folder`.
bool StrictlyInside(const fs::path& inner, const fs::path& folder) {
  fs::path rel = inner.lexically_relative(folder);
  if (rel.empty() || rel == ".") return false;
  return *rel.begin() != "..";
}

// The kind of the game's own file directly in `folder` that is the file
// `target` describes, or empty: one file under two names (a hard link, a
// spelling that a case-folding file system maps onto the same entry).
std::string_view OwnedFileIdenticalTo(const fs::path& folder, const struct stat& target) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return {};
  std::string_view kind;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view entryKind = GameOwnedFileKind(entry->d_name);
    struct stat info;
    if (entryKind.empty() || ::fstatat(::dirfd(dir), entry->d_name, &info, 0) != 0) continue;
    if (info.st_dev == target.st_dev && info.st_ino == target.st_ino) {
      kind = entryKind;
      break;
    }
  }
  ::closedir(dir);
  return kind;
}

void SyncFolder(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Creates a temporary file in `dir` and takes its exclusive lock; the file's
// path goes to `temp`. Returns the descriptor, or -1 with `error` set.
int CreateLockedTemporaryFile(const fs::path& dir, std::string& temp, const WriteHooks& hooks,
                              std::string& error) {
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    temp = (dir / (std::string(kTempPrefix) + "XXXXXX")).native();
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
      error = ErrnoText("cannot create a file");
      return -1;
    }
    if (hooks.afterCreate) hooks.afterCreate(temp);
    // Nobody but a sweep about to remove it locks a file this new: leave it
    // to the sweep and start again. A file system without flock(2) is never
    // swept, so the write goes on unlocked there.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      ::close(fd);
      continue;
    }
    // Locked, but a sweep may have removed the file before the lock was
    // taken: a file with no link left would never reach its target.
    struct stat info;
    if (::fstat(fd, &info) == 0 && info.st_nlink > 0) {
      ::fchmod(fd, 0644);
      return fd;
    }
    ::close(fd);
  }
  error = "cannot create a file: another game's sweeps kept removing it";
  return -1;
}

}  // namespace

std::string_view GameOwnedFileKind(std::string_view fileName) {
  if (StartsWithIgnoringCase(fileName, kPrefStoreFileName)) return "the preference store";
  if (StartsWithIgnoringCase(fileName, kLogFileName)) return "the log";
  if (StartsWithIgnoringCase(fileName, kDataFolderOwnPrefix)) return "the game's working files";
  return {};
}

DataFolderPath JoinDataFolderPath(const fs::path& folder, std::string_view name) {
  DataFolderPath r;
  auto refuse = [&](std::string why) {
    r.refusal = std::move(why);
    return r;
  };
  auto refuseOwned = [&](std::string_view kind, const char* how) {
    return refuse(std::string(how) + " one of the game's own files: " + std::string(kind));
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
  if (StartsWithIgnoringCase(last, kDataFolderOwnPrefix))
    return refuseOwned(GameOwnedFileKind(last), "the name is");

  fs::path joined(folder.native() + std::string(name));
  std::error_code ec;
  const fs::path base = fs::canonical(folder, ec);
  if (ec) return refuse("the data folder cannot be resolved: " + ec.message());
  struct stat target;
  const bool exists = ::stat(joined.c_str(), &target) == 0;
  struct stat linkInfo;
  if (!exists && ::lstat(joined.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode))
    return refuse("the name is a symbolic link that leads to no file");
  const fs::path resolved = fs::weakly_canonical(joined, ec);
  if (ec) return refuse("the path cannot be resolved: " + ec.message());
  if (!StrictlyInside(resolved, base)) return refuse("a symbolic link leads the path out of the data folder");
  const std::string resolvedLast = resolved.filename().native();
  if (resolved.parent_path() == base) {
    if (std::string_view kind = GameOwnedFileKind(resolvedLast); !kind.empty())
      return refuseOwned(kind, "the name leads to");
  } else if (StartsWithIgnoringCase(resolvedLast, kDataFolderOwnPrefix)) {
    return refuseOwned(GameOwnedFileKind(resolvedLast), "the name leads to");
  }
  if (exists) {
    if (S_ISDIR(target.st_mode)) return refuse("the name ends at a folder, not a file");
    if (std::string_view kind = OwnedFileIdenticalTo(base, target); !kind.empty())
      return refuseOwned(kind, "the name is another name for");
  }
  r.path = std::move(joined);
  return r;
}

FileWrite WriteFileAtomically(const fs::path& path, std::span<const uint8_t> bytes, IfExists ifExists,
                              const WriteHooks& hooks) {
  FileWrite w;
  const fs::path dir = path.parent_path();
  std::string temp;
  int fd = CreateLockedTemporaryFile(dir, temp, hooks, w.error);
  if (fd < 0) return w;
  // The lock lasts as long as the descriptor: it is closed only once the
  // temporary name is gone (renamed into place or removed), so no sweep can
  // take the file from under the write.
  auto finish = [&](FileWrite::Outcome outcome, std::string error = {}) {
    if (outcome != FileWrite::Outcome::Written) ::unlink(temp.c_str());
    ::close(fd);
    w.outcome = outcome;
    w.error = std::move(error);
    return w;
  };
  auto failWith = [&](std::string error) { return finish(FileWrite::Outcome::Failed, std::move(error)); };
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return failWith(ErrnoText("cannot write"));
    done += static_cast<size_t>(n);
  }
  // The sync has the last word on the bytes; the close after the rename has
  // nothing left to report.
  if (::fsync(fd) != 0) return failWith(ErrnoText("cannot sync"));
  if (hooks.beforeRename) hooks.beforeRename();
  if (ifExists == IfExists::Replace) {
    if (::rename(temp.c_str(), path.c_str()) != 0) return failWith(ErrnoText("cannot rename into place"));
    SyncFolder(dir);
    return finish(FileWrite::Outcome::Written);
  }
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) return finish(FileWrite::Outcome::AlreadyThere);
    if (errno != EINVAL && errno != ENOSYS) return failWith(ErrnoText("cannot rename into place"));
    // A file system without no-replace renames: a hard link refuses an
    // existing name just the same.
    if (::link(temp.c_str(), path.c_str()) != 0) {
      if (errno == EEXIST) return finish(FileWrite::Outcome::AlreadyThere);
      return failWith(ErrnoText("cannot link into place"));
    }
    ::unlink(temp.c_str());
  }
#else
  // A C library without no-replace renames or hard links (the web build's):
  // its file system belongs to the page alone, so no other program can
  // take the name between the look and the rename.
  struct stat there;
  if (::lstat(path.c_str(), &there) == 0) return finish(FileWrite::Outcome::AlreadyThere);
  if (::rename(temp.c_str(), path.c_str()) != 0) return failWith(ErrnoText("cannot rename into place"));
#endif
  SyncFolder(dir);
  return finish(FileWrite::Outcome::Written);
}

void SweepTemporaryFiles(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (path.filename().native().compare(0, kTempPrefix.size(), kTempPrefix) != 0) continue;
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // A write in progress holds its lock; a dead writer's lock went with it.
    struct stat held, now;
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino)
      ::unlink(path.c_str());
    ::close(fd);
  }
}

}  // namespace morva
