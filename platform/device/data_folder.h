#pragma once
// Files the game keeps in the app's data folder under names that come from
// outside (a remote catalogue's file names): where such a name leads, and a
// write that never leaves a partial file behind.
//
//   DataFolderPath p = JoinDataFolderPath(device.dataDir, "/lantern.png");
//   if (!p.ok()) { Log(p.refusal); return; }          // never touch it
//   FileWrite w = WriteFileAtomically(p.path, bytes);  // off the main thread
//
// The join is the folder's path followed directly by the name, nothing
// inserted, so a name that stays inside the folder begins with "/". A name
// is refused when the joined path would not name a file inside the folder:
// no leading "/", a ".." step, a NUL, a name that ends at a folder ("/",
// "/sub/"), or a path that a symbolic link (anywhere along it, the last step
// included) leads out of the folder. Names whose last step begins with
// ".morva-" are the game's own files beside the cache (temporary files, the
// image validators) and are refused too.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace morva {

// The last-step prefix of the files the game writes for itself.
inline constexpr std::string_view kDataFolderOwnPrefix = ".morva-";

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

// Writes `bytes` under a temporary name in the target's folder, syncs it,
// and renames it into place unless a file is already there (then the
// temporary file is removed and the result is AlreadyThere: an existing file
// is never replaced). A failure (disk full, read-only folder) removes the
// temporary file. A crash at any point leaves either no file or a whole one
// at `path`; at worst a stale temporary file, which SweepTemporaryFiles
// removes. `IfExists::Replace` replaces an existing file instead (in one
// rename, so a reader sees the old file or the new one). `beforeRename`
// runs between the sync and the rename (tests kill the process there).
enum class IfExists { Keep, Replace };
FileWrite WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                              IfExists ifExists = IfExists::Keep,
                              const std::function<void()>& beforeRename = {});

// Removes temporary files that an interrupted write left in `folder`.
void SweepTemporaryFiles(const std::filesystem::path& folder);

}  // namespace morva
