#pragma once
// Where the linter gets the switch files: from a folder laid out like
// assets/remote/, or from the links themselves, fetched the way the game
// fetches them.
#include <filesystem>
#include <string>

#include "tools/switchboard/lint.h"

namespace morva::switchboard {

// `relative` inside `folder`: a regular file whose real path stays inside the
// folder (no "..", no absolute path, no symlink out). Empty when there is no
// such file.
std::filesystem::path FileInside(const std::filesystem::path& folder, std::string_view relative);

// Reads `relative` from `folder`; named `relative` in the report.
Fetched ReadFromFolder(const std::filesystem::path& folder, const std::string& relative);

// Account status files for links under `base` ("http://127.0.0.1:8765/")
// are read from the folder (the rest of the link is the file's path in it);
// other links are not checked.
AccountSource FolderAccounts(std::filesystem::path folder, std::string base);

struct FetchOptions {
  int maxRedirects = 10;
  size_t maxBodyBytes = 1 << 20;
  int timeoutSeconds = 30;  // the game waits for ever; the linter does not
};

// An HTTP GET of `link`, following at most `maxRedirects` redirects, http and
// https only. A network error or a status of 400 and up is a failure, with
// the client's text ("Connection", "HTTP 404 Not Found").
Fetched FetchLink(const std::string& link, const FetchOptions& options);

}  // namespace morva::switchboard
