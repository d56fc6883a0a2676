#pragma once
// Where the linter gets the switch files from a folder laid out like
// assets/remote/ (the links themselves are fetched by game_fetch.h).
//
// A file is read no further than the game would read its body: one byte past
// the limit is enough to know it is over, so a file grown to gigabytes (or a
// sparse one of a terabyte) costs the linter a megabyte. A folder, a pipe or
// a device is never opened for reading: it is refused before, and checked
// again on the open descriptor, so nothing waits on a writer that never comes.
#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/image/image.h"
#include "platform/net/curl_http.h"
#include "tools/switchboard/lint.h"

namespace morva::switchboard {

// The most the game takes of a text body (switch files, the more-games
// activator and catalogue) and of a promotion image.
inline constexpr size_t kTextBodyLimit = CurlHttp::kTextLimit;
inline constexpr size_t kImageBodyLimit = ImageLimits::kMaxInputBytes;

// `relative` inside `folder`: a regular file whose real path stays inside the
// folder (no "..", no absolute path, no symlink out). Empty when there is no
// such file.
std::filesystem::path FileInside(const std::filesystem::path& folder, std::string_view relative);

// `file` as the report names it `name`: Got with its bytes when it holds at
// most `limit`, OverLimit when it holds more (at most `limit` + 1 bytes are
// read), Failed when it cannot be opened or is not a regular file.
Fetched ReadBounded(const std::filesystem::path& file, std::string name, size_t limit);

// Reads `relative` from `folder` as ReadBounded does; named `relative` in
// the report.
Fetched ReadFromFolder(const std::filesystem::path& folder, const std::string& relative, size_t limit);

// Account status files for links under `base` ("http://127.0.0.1:8765/")
// are read from the folder (the rest of the link is the file's path in it),
// at most kTextBodyLimit each; other links are not checked.
AccountSource FolderAccounts(std::filesystem::path folder, std::string base);

}  // namespace morva::switchboard
