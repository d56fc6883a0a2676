#pragma once
// The validators (ETag, Last-Modified) that promotion-image responses gave,
// kept beside the image cache so that the next launch can ask "has it
// changed?" and get a 304 with no body instead of the whole image again.
//
// One small JSON file in the data folder, ".morva-image-validators.json",
// a name no catalogue file name can reach (data_folder.h counts names that
// begin with ".morva-" among the game's own files):
//
//   {"links": {"https://cdn.example/a.jpg": {"etag": "\"5f1-2a\"",
//                                             "lastModified": "Tue, 01 Dec 2026 10:00:00 GMT"}}}
//
// A file that is missing or cannot be read is an empty store (every image
// is then fetched whole, as without a store). Saving writes the whole file
// atomically; the caller runs `Save` off the main thread on a snapshot.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/net/http.h"

namespace morva {

class ImageValidators {
 public:
  static constexpr const char* kFileName = ".morva-image-validators.json";

  ImageValidators() = default;
  // Reads the store of `dataDir` (empty when there is none or it is unreadable).
  static ImageValidators Load(const std::filesystem::path& dataDir);

  HttpValidators Get(const std::string& link) const;
  // Empty validators forget the link.
  void Put(const std::string& link, const HttpValidators& v);
  // Forgets every link not in `links`.
  void Retain(const std::vector<std::string>& links);
  size_t size() const { return links_.size(); }

  std::string ToText() const;
  // Writes `text` as the store of `dataDir`; false with `error` on failure.
  static bool Save(const std::filesystem::path& dataDir, const std::string& text, std::string& error);

 private:
  std::map<std::string, HttpValidators> links_;
};

}  // namespace morva
