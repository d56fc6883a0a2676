#pragma once
// The more-games part of the linter: the activator switch file, the
// catalogue document and the promotion images it links to, read the way the
// game reads them (formats/game_data.h for the catalogue, the image codecs
// and their limits, the data folder's rule for cache file names).
//
//   CatalogueFiles files{.activator = ReadFromFolder(dir, "more-games-activator.txt"),
//                        .catalogue = ReadFromFolder(dir, "more-games.json"),
//                        .image = [&](const std::string& link) { ... }};
//   std::vector<FileReport> reports = LintCatalogue(files);
//
// Rules: "activator-off" (a switch word meaning off: no catalogue this
// launch), "activator-unreadable" (any other body: the game reads it as off),
// "catalogue-json" (not JSON: line and column), "catalogue-type" (a member
// of the wrong type: the game ends the load), "catalogue-empty" (no records:
// the panel never fills), "duplicate-texture" (two records cache one file),
// "texture-refused" (a name the cache refuses: that game never counts, so the
// panel never fills), "destination-scheme" (a link the opener will not open),
// "fetch-failed" (a file or image not there or not readable), "over-limit"
// (larger than the game reads: 1 MiB for the activator and the catalogue,
// 16 MiB for an image), "image-decode" (bytes that do not decode, or exceed
// the pixel limit), and "not-checked" for images the linter could not reach.
#include <functional>
#include <string>
#include <vector>

#include "tools/switchboard/lint.h"

namespace morva::switchboard {

// Fetches the bytes of one promotion image by its link.
using ImageSource = std::function<Fetched(const std::string& link)>;

struct CatalogueFiles {
  Fetched activator;
  Fetched catalogue;
  ImageSource image;
};

std::vector<FileReport> LintCatalogue(const CatalogueFiles& files);

// "line L, column C" of byte `offset` (0-based) of `text`.
std::string LineAndColumn(std::string_view text, size_t offset);

}  // namespace morva::switchboard
