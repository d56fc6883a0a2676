#include "tools/switchboard/sources.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include <httplib.h>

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

namespace {

// Resolves a redirect's Location against the link it answered.
std::string Resolve(const std::string& origin, const std::string& path, const std::string& location) {
  if (!Origin(location).empty()) return location;
  if (location.starts_with("//")) return origin.substr(0, origin.find("//")) + location;
  if (location.starts_with("/")) return origin + location;
  std::string dir = path.substr(0, path.rfind('/') + 1);
  return origin + (dir.empty() ? "/" : dir) + location;
}

}  // namespace

Fetched FetchLink(const std::string& link, const FetchOptions& options) {
  std::string current = link;
  for (int redirects = 0;; ++redirects) {
    std::string origin = Origin(current);
    if (origin.empty()) return Failed(link, "\"" + current + "\" is not an http or https link");
    std::string path = current.substr(origin.size());
    if (path.empty() || path.front() != '/') path = "/" + path;
    if (size_t hash = path.find('#'); hash != std::string::npos) path.resize(hash);

    httplib::Client client(origin);
    client.set_connection_timeout(options.timeoutSeconds, 0);
    client.set_read_timeout(options.timeoutSeconds, 0);
    client.set_follow_location(false);
    std::string body;
    bool tooBig = false;
    httplib::Result result = client.Get(path, [&](const char* data, size_t length) {
      if (body.size() + length > options.maxBodyBytes) {
        tooBig = true;
        return false;
      }
      body.append(data, length);
      return true;
    });
    if (tooBig) return Failed(link, "the body is over " + std::to_string(options.maxBodyBytes) + " bytes");
    if (!result) return Failed(link, "network error: " + httplib::to_string(result.error()));
    int status = result->status;
    if (status >= 300 && status < 400 && result->has_header("Location")) {
      if (redirects == options.maxRedirects)
        return Failed(link, "more than " + std::to_string(options.maxRedirects) + " redirects");
      current = Resolve(origin, path, result->get_header_value("Location"));
      continue;
    }
    if (status >= 400) {
      const std::string& reason = result->reason;
      return Failed(link, "HTTP " + std::to_string(status) + (reason.empty() ? "" : " " + reason));
    }
    return Got(link, std::move(body));
  }
}

}  // namespace morva::switchboard
