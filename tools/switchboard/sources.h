#pragma once
// Where the linter gets the switch files from a folder laid out like
// assets/remote/ (the links themselves are fetched by game_fetch.h).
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

}  // namespace morva::switchboard
