// The linter's more-games part: each planted fault of the activator, the
// catalogue and its images is found with its rule and severity, and a sound
// catalogue has no findings.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/image/image.h"
#include "tools/switchboard/catalogue_lint.h"

namespace morva::switchboard {
namespace {

// Records' image links and the keys of the board's image map both start with this prefix, so a
// record and its picture meet only while both are built from it. No request goes out to it,
// because the board answers from its own map.
const std::string kCatalogueImages = "http://127.0.0.1:8765/img/";

// Builds a 2 x 2 picture, whose 4 pixels of 4 channels need the 16 bytes assigned, and runs it
// through the encoder so that the linter gets bytes it can decode.
std::string CatalogueSmallPng() {
  RgbaImage img;
  img.width = img.height = 2;
  img.rgba.assign(16, 255);
  EncodedPng png = EncodePng(img);
  return std::string(png.bytes.begin(), png.bytes.end());
}

// Name and links are derived from `id`, so records with different ids never share a file: "a"
// gives "/a.png" and an image link ending in "a.png".
nlohmann::json CatalogueRecord(const std::string& id, bool state = true) {
  return {{"gameIdentifier", id},
          {"gameState", state},
          {"textureFullName", "/" + id + ".png"},
          {"advertisingImageLink", kCatalogueImages + id + ".png"},
          {"destinationLink", "https://store.example/" + id}};
}

// The defaults form a sound catalogue, and each case spoils one part of it. Two records are
// promoted and "w" is withdrawn.
struct CatalogueBoard {
  std::string activator = "TRUE";
  nlohmann::json records =
      nlohmann::json::array({CatalogueRecord("a"), CatalogueRecord("b"), CatalogueRecord("w", false)});
  std::string catalogueText;  // used instead of `records` when set
  // "w" has no picture here on purpose: asking for it would add a fetch-failed finding, so the
  // sound board also proves that a withdrawn record's image is not required.
  std::map<std::string, std::string> images = {{kCatalogueImages + "a.png", CatalogueSmallPng()},
                                               {kCatalogueImages + "b.png", CatalogueSmallPng()}};

  // Flattens the findings into one string, in report order, as "role:rule:severity " with a blank
  // after each. That is why the expected strings end in a blank, and why an empty string means no
  // findings.
  std::string Rules() const {
    CatalogueFiles files;
    files.activator = Got("more-games-activator.txt", activator);
    files.catalogue =
        Got("more-games.json",
            catalogueText.empty() ? nlohmann::json{{"allData", records}}.dump() : catalogueText);
    // The callback reads this board's `images`, so a link erased by a case comes back as a failed
    // fetch.
    files.image = [this](const std::string& link) {
      auto it = images.find(link);
      return it == images.end() ? Failed(link, "no file") : Got(link, it->second);
    };
    std::string out;
    for (const FileReport& r : LintCatalogue(files))
      for (const Finding& f : r.findings) out += r.role + ":" + f.rule + ":" + SeverityName(f.severity) + " ";
    return out;
  }
};

TEST(CatalogueLint, ASoundCatalogueHasNoFindings) { EXPECT_EQ(CatalogueBoard().Rules(), ""); }

TEST(CatalogueLint, EachPlantedFaultIsFoundWithItsRule) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; they reach the image
    // prefix as a namespace constant.
    void (*plant)(CatalogueBoard&);
    const char* rules;
  };
  // Each string is the whole expected output, so a planted fault must not raise a second finding
  // either. The empty one marks a name that has to be accepted: the store's file name is refused
  // directly in the folder, also when spelled with "/./" or "//", but not inside a subfolder.
  const Case cases[] = {
      {"activator off", [](CatalogueBoard& b) { b.activator = "false"; },
       "more-games-activator:activator-off:warning "},
      {"activator with a line break", [](CatalogueBoard& b) { b.activator = "true\n"; },
       "more-games-activator:activator-unreadable:error "},
      {"not JSON", [](CatalogueBoard& b) { b.catalogueText = "{\"allData\": [\n  {\"gameState\": tru}]}"; },
       "more-games-catalogue:catalogue-json:error "},
      {"a member of the wrong type", [](CatalogueBoard& b) { b.records[1]["gameState"] = "true"; },
       "more-games-catalogue:catalogue-type:error "},
      {"no records", [](CatalogueBoard& b) { b.records = nlohmann::json::array(); },
       "more-games-catalogue:catalogue-empty:error "},
      {"two records, one file", [](CatalogueBoard& b) { b.records[1]["textureFullName"] = "/a.png"; },
       "more-games-catalogue:duplicate-texture:error "},
      {"a name leaving the folder", [](CatalogueBoard& b) { b.records[2]["textureFullName"] = "/../w.png"; },
       "more-games-catalogue:texture-refused:error "},
      {"a name without its separator", [](CatalogueBoard& b) { b.records[0]["textureFullName"] = "a.png"; },
       "more-games-catalogue:texture-refused:error "},
      {"a withdrawn name of the preference store",
       [](CatalogueBoard& b) { b.records[2]["textureFullName"] = "/prefs.sqlite3"; },
       "more-games-catalogue:texture-refused:error "},
      {"a promoted name of the log",
       [](CatalogueBoard& b) { b.records[0]["textureFullName"] = "/./player.log"; },
       "more-games-catalogue:texture-refused:error "},
      {"a promoted name of the store's WAL",
       [](CatalogueBoard& b) { b.records[1]["textureFullName"] = "//prefs.sqlite3-wal"; },
       "more-games-catalogue:texture-refused:error "},
      {"the store's name inside a subfolder",
       [](CatalogueBoard& b) { b.records[0]["textureFullName"] = "/img/prefs.sqlite3"; }, ""},
      {"a store link the opener refuses",
       [](CatalogueBoard& b) { b.records[0]["destinationLink"] = "market://a"; },
       "more-games-catalogue:destination-scheme:error "},
      {"an image that is not there", [](CatalogueBoard& b) { b.images.erase(kCatalogueImages + "b.png"); },
       "promotion-image:fetch-failed:error "},
      {"an HTML page for an image",
       [](CatalogueBoard& b) { b.images[kCatalogueImages + "b.png"] = "<html>404</html>"; },
       "promotion-image:image-decode:error "},
      {"a PNG header claiming 10^6 x 10^6 pixels",
       [](CatalogueBoard& b) {
         std::string png = CatalogueSmallPng();
         // A PNG starts with an 8-byte signature, then the chunk's 4-byte length and 4-byte type,
         // which puts the width at 16 and the height at 20.
         for (int at : {16, 20}) {  // IHDR width and height, big-endian
           const uint32_t v = 1000000;
           // 1000000 is 0x000F4240, so the four bytes written are 00 0F 42 40, highest first.
           png[at] = char(v >> 24), png[at + 1] = char(v >> 16), png[at + 2] = char(v >> 8),
           png[at + 3] = char(v);
         }
         b.images[kCatalogueImages + "b.png"] = png;
       },
       "promotion-image:image-decode:error "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh board for each case keeps one planted fault from leaking into the next.
    CatalogueBoard b;
    c.plant(b);
    EXPECT_EQ(b.Rules(), c.rules);
  }
}

TEST(CatalogueLint, JsonErrorsSayLineAndColumn) {
  EXPECT_EQ(LineAndColumn("ab\ncd", 0), "line 1, column 1");
  EXPECT_EQ(LineAndColumn("ab\ncd", 4), "line 2, column 2");
}

}  // namespace
}  // namespace morva::switchboard
