#include "tools/switchboard/sources.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

namespace morva::switchboard {

namespace fs = std::filesystem;

fs::path FileInside(const fs::path& folder, std::string_view relative) {
  if (relative.empty() || relative.front() == '/' || relative.find('\\') != std::string_view::npos ||
      relative.find('\0') != std::string_view::npos)
    return {};
  for (size_t start = 0;;) {
    size_t end = relative.find('/', start);
    std::string_view segment = relative.substr(start, end == std::string_view::npos ? end : end - start);
    if (segment.empty() || segment == "." || segment == "..") return {};
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::error_code ec;
  fs::path root = fs::canonical(folder, ec);
  if (ec) return {};
  fs::path real = fs::canonical(root / fs::path(std::string(relative)), ec);
  if (ec || !fs::is_regular_file(real, ec)) return {};
  auto [rootEnd, realIt] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  if (rootEnd != root.end()) return {};
  return real;
}

Fetched ReadFromFolder(const fs::path& folder, const std::string& relative) {
  fs::path file = FileInside(folder, relative);
  if (file.empty()) return Failed(relative, "no file " + relative + " in " + folder.string());
  std::ifstream in(file, std::ios::binary);
  std::ostringstream body;
  body << in.rdbuf();
  if (!in && !in.eof()) return Failed(relative, "cannot read " + file.string());
  return Got(relative, body.str());
}

AccountSource FolderAccounts(fs::path folder, std::string base) {
  return [folder = std::move(folder), base = std::move(base)](const std::string& link) {
    if (base.empty() || !link.starts_with(base))
      return NotChecked(link, "not under " + (base.empty() ? std::string("the folder's host") : base) +
                                  ", so not checked here (--base maps links to files)");
    std::string relative = link.substr(base.size());
    if (size_t cut = relative.find_first_of("?#"); cut != std::string::npos) relative.resize(cut);
    Fetched got = ReadFromFolder(folder, relative);
    if (got.state == Fetched::State::Failed) got.problem += " (the host would answer 404)";
    return got;
  };
}

}  // namespace morva::switchboard
