/*
 * Keeps one HttpValidators per link in an ordered map and turns that map into JSON text and back.
 * Get, Put and Retain touch memory alone, so a change reaches the disk only when ToText takes a
 * snapshot and Save writes it. Save is static and works from the text, which lets a worker write
 * while the map goes on changing.
 */
#include "engagement/image_validators.h"

#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/device/data_folder.h"

namespace morva {

namespace {

// No name from outside reaches the store: it is one of the game's own files.
static_assert(std::string_view(ImageValidators::kFileName).starts_with(kDataFolderOwnPrefix));

// The store is small (one entry per promoted image); a bigger file is not ours.
constexpr std::uintmax_t kMaxValidatorFileBytes = 4u << 20;

}  // namespace

ImageValidators ImageValidators::Load(const std::filesystem::path& dataDir) {
  ImageValidators store;
  const std::filesystem::path file = dataDir / kFileName;
  std::error_code ec;
  // The link test comes first because is_regular_file follows a symbolic link and would accept one
  // that points at a regular file.
  if (std::filesystem::is_symlink(file, ec) || !std::filesystem::is_regular_file(file, ec)) return store;
  if (std::filesystem::file_size(file, ec) > kMaxValidatorFileBytes || ec) return store;
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions turned off, malformed text gives a discarded value, which fails the is_object
  // test below like any other wrong document.
  nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, false);
  if (!doc.is_object() || !doc.contains("links") || !doc["links"].is_object()) return store;
  for (auto it = doc["links"].begin(); it != doc["links"].end(); ++it) {
    if (!it->is_object()) continue;
    HttpValidators v;
    if (auto e = it->find("etag"); e != it->end() && e->is_string()) v.etag = e->get<std::string>();
    if (auto m = it->find("lastModified"); m != it->end() && m->is_string())
      v.lastModified = m->get<std::string>();
    // Put keeps the same rule: no entry in the map has both validators empty.
    if (!v.empty()) store.links_[it.key()] = std::move(v);
  }
  return store;
}

HttpValidators ImageValidators::Get(const std::string& link) const {
  auto it = links_.find(link);
  return it != links_.end() ? it->second : HttpValidators{};
}

void ImageValidators::Put(const std::string& link, const HttpValidators& v) {
  if (v.empty())
    links_.erase(link);
  else
    links_[link] = v;
}

void ImageValidators::Retain(const std::vector<std::string>& links) {
  const std::set<std::string> keep(links.begin(), links.end());
  // erase returns the iterator after the removed entry, so the loop must not advance again in that
  // case.
  for (auto it = links_.begin(); it != links_.end();)
    it = keep.count(it->first) ? std::next(it) : links_.erase(it);
}

std::string ImageValidators::ToText() const {
  nlohmann::json links = nlohmann::json::object();
  for (const auto& [link, v] : links_) {
    nlohmann::json entry = nlohmann::json::object();
    if (!v.etag.empty()) entry["etag"] = v.etag;
    if (!v.lastModified.empty()) entry["lastModified"] = v.lastModified;
    links[link] = std::move(entry);
  }
  return nlohmann::json{{"links", std::move(links)}}.dump(1) + "\n";
}

// `error` is written only on failure. SaveValidatorsJob relies on this: it returns the string as
// it stands, and empty means saved.
bool ImageValidators::Save(const std::filesystem::path& dataDir, const std::string& text,
                           std::string& error) {
  const std::filesystem::path file = dataDir / kFileName;
  FileWrite w = WriteFileAtomically(
      file, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
      IfExists::Replace);
  if (w.outcome == FileWrite::Outcome::Failed) {
    error = w.error;
    return false;
  }
  return true;
}

}  // namespace morva
