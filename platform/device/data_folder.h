#pragma once
// The app's data folder: which files in it the game keeps for itself, where a
// name that comes from outside (a remote catalogue's file name) leads, and a
// write that never leaves a partial file behind.
//
//   DataFolderPath p = JoinDataFolderPath(device.dataDir, "/lantern.png");
//   if (!p.ok()) { Log(p.refusal); return; }          // never touch it
//   FileWrite w = WriteFileAtomically(p.path, bytes);  // off the main thread
//
// The game's own files. Directly in the data folder the game keeps the
// preference store (kPrefStoreFileName) with every file named after it (its
// "-wal", "-shm" and "-journal" files, the ".corrupt-<seconds>" copies of a
// damaged store and of a damaged WAL), the log (kLogFileName), and files
// whose names begin with ".morva-" (the temporary files of writes in
// progress, the image validators). IsGameOwnedFile is the one rule for
// them: the app opens the store and the log under these names, and every
// name from outside is judged by it. Names are compared without regard to
// ASCII case, since a case-insensitive file system reaches the same file.
//
// The join is the folder's path followed directly by the name, nothing
// inserted, so a name that stays inside the folder begins with "/". A name
// is refused when the joined path would not name a file inside the folder,
// or would name one of the game's own files:
//   - as text: no leading "/", a ".." step, a NUL, a name that ends at a
//     folder ("/", "/sub/"), a last step beginning with ".morva-" (in any
//     subfolder too: temporary files lie beside their target);
//   - as resolved (symbolic links followed, "." steps and repeated "/"
//     dropped): a path that leaves the folder, a last step that is a
//     symbolic link leading to no file (what it would name later cannot be
//     judged now), a path that lands directly in the folder on a name of the
//     game's own files ("/./prefs.sqlite3", "//player.log", a link to either),
//     or an existing file that is one of the game's own files under another
//     name (a hard link).
// A subfolder's file is never one of the game's own: "/img/prefs.sqlite3"
// is accepted.
//
// Temporary files and the sweep. A write creates ".morva-tmp-<random>" beside
// its target and holds an exclusive flock(2) on it from the moment it is
// created until it has been renamed into place or removed. Several games may
// share one data folder, so SweepTemporaryFiles removes only the temporary
// files it can lock without waiting: a file another game (or another thread
// of this one) is still writing is locked and left alone, while the lock of
// a process that died (a crash, kill -9) went with it, so what it left is
// swept. Between creating its file and locking it a writer holds no lock; a
// sweep that removes the file in that moment is noticed by the writer, which
// finds its locked file has no link left (fstat) and starts again under a
// new name. A sweeper that has locked a file removes it only while the name
// still names the file it locked (a finished write has renamed it away). On a
// file system without flock(2) nothing is swept.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace morva {

// The preference store's file in the data folder; every file the store makes
// beside it begins with this name.
inline constexpr std::string_view kPrefStoreFileName = "prefs.sqlite3";
// The log's file in the data folder.
inline constexpr std::string_view kLogFileName = "player.log";
// The name prefix of the other files the game writes for itself.
inline constexpr std::string_view kDataFolderOwnPrefix = ".morva-";

// What a file named `fileName`, lying directly in the data folder, is to the
// game: "the preference store", "the log" or "the game's working files"
// (a ".morva-" name); empty when it is none of the game's own files.
std::string_view GameOwnedFileKind(std::string_view fileName);
inline bool IsGameOwnedFile(std::string_view fileName) { return !GameOwnedFileKind(fileName).empty(); }

struct DataFolderPath {
  std::filesystem::path path;  // the unchanged join, when accepted
  std::string refusal;         // why the name was refused; empty when accepted
  bool ok() const { return refusal.empty(); }
};

DataFolderPath JoinDataFolderPath(const std::filesystem::path& folder, std::string_view name);

struct FileWrite {
  enum class Outcome { Written, AlreadyThere, Failed };
  Outcome outcome = Outcome::Failed;
  std::string error;  // when Failed: the system's text
};

// Points inside a write where tests step in.
struct WriteHooks {
  // The temporary file exists, not locked yet (its path is the argument).
  std::function<void(const std::filesystem::path&)> afterCreate;
  // Written, synced and locked; the rename comes next (tests kill the
  // process or hold it here).
  std::function<void()> beforeRename;
};

// Writes `bytes` under a temporary name in the target's folder, syncs it,
// and renames it into place unless a file is already there (then the
// temporary file is removed and the result is AlreadyThere: an existing file
// is never replaced). A failure (disk full, read-only folder) removes the
// temporary file. A crash at any point leaves either no file or a whole one
// at `path`; at worst a stale temporary file, which SweepTemporaryFiles
// removes. `IfExists::Replace` replaces an existing file instead (in one
// rename, so a reader sees the old file or the new one).
enum class IfExists { Keep, Replace };
FileWrite WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                              IfExists ifExists = IfExists::Keep, const WriteHooks& hooks = {});

// Removes the temporary files in `folder` (not its subfolders) that no
// running write holds: what an interrupted write left.
void SweepTemporaryFiles(const std::filesystem::path& folder);

}  // namespace morva
