/*
 * Judges the more-games activator, the catalogue and the promotion images as the game would take
 * them, with a FileReport for each one examined. LintCatalogue drives it: the activator goes first
 * because its result is worked into the catalogue's summary, and a catalogue that is not fetched,
 * is not JSON or is refused by ReadAllGamesData ends the run with the reports gathered so far.
 * Records that were read are then held against each other and against the cache's naming rule, and
 * the images of the promoted ones are decoded.
 */
#include "tools/switchboard/catalogue_lint.h"

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <span>

#include <nlohmann/json.hpp>

#include "formats/game_data.h"
#include "formats/switch_words.h"
#include "platform/device/data_folder.h"
#include "platform/device/device.h"
#include "platform/image/image.h"

namespace morva::switchboard {

namespace {

void AddFinding(FileReport& report, Severity severity, std::string rule, std::string message) {
  report.findings.push_back({severity, std::move(rule), std::move(message)});
}

// Expects a fetch that did not end in Got. NotChecked is only a warning and leaves the consequence
// out, since nothing is known about what the game would receive; the other states are errors that
// state it.
void AddNotRead(FileReport& report, const Fetched& fetched, const std::string& consequence) {
  if (fetched.state == Fetched::State::NotChecked)
    AddFinding(report, Severity::Warning, "not-checked", fetched.problem);
  else if (fetched.state == Fetched::State::OverLimit)
    AddFinding(report, Severity::Error, "over-limit",
               fetched.problem + ", so its request fails: " + consequence);
  else
    AddFinding(report, Severity::Error, "fetch-failed", fetched.problem + ": " + consequence);
}

// An empty scratch folder standing in for the data folder, so names are
// judged by the cache's own rule.
class ScratchFolder {
 public:
  // mkdtemp writes the unique name over the XXXXXX in place, so it needs a writable string of our
  // own. If it fails, path_ stays empty and the destructor has nothing to remove.
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "morva-lint-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchFolder() {
    // The error_code overload reports a failed removal through ec, which is ignored, so the
    // destructor does not throw for it.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

FileReport LintActivator(const Fetched& activator, bool& loads) {
  FileReport r{activator.name, "more-games-activator", "", {}};
  // Cleared before any return, so an activator that is unread, off or unreadable leaves it false;
  // only the on branch sets it.
  loads = false;
  if (activator.state != Fetched::State::Got) {
    r.reading = "not read";
    AddNotRead(r, activator, "the catalogue is not loaded this launch");
    return r;
  }
  if (IsSwitchOn(activator.body)) {
    loads = true;
    r.reading = "more games on: the catalogue is loaded";
  } else if (IsSwitchOff(activator.body)) {
    r.reading = "more games off: the catalogue is not loaded";
    AddFinding(r, Severity::Warning, "activator-off", "the body is an off word; the panel stays empty");
  } else {
    r.reading = "more games off: the body is not a switch word";
    AddFinding(r, Severity::Error, "activator-unreadable",
               "the body must be exactly true, True or TRUE to load the catalogue (got " +
                   nlohmann::json(activator.body).dump() + ")");
  }
  return r;
}

FileReport LintImage(const GameData& game, const Fetched& got) {
  FileReport r{game.advertisingImageLink, "promotion-image", "", {}};
  if (got.state != Fetched::State::Got) {
    r.reading = "not read";
    AddNotRead(r, got, "the game's image is not counted; the panel never fills");
    return r;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(got.body.data());
  DecodedImage d = DecodeImage(std::span<const uint8_t>(bytes, got.body.size()));
  if (!d.ok()) {
    r.reading = "does not decode";
    AddFinding(r, Severity::Error, "image-decode",
               d.error + ": the game's image is not counted; the panel never fills");
    return r;
  }
  // The decoder has already accepted the bytes here, so the first four are enough to tell the
  // formats apart: a body that starts with the PNG signature is called PNG, any other JPEG.
  r.reading = std::to_string(d.image.width) + " x " + std::to_string(d.image.height) + " " +
              (got.body.rfind("\x89PNG", 0) == 0 ? "PNG" : "JPEG") + ", cached as PNG at " +
              game.textureFullName;
  return r;
}

}  // namespace

std::string LineAndColumn(std::string_view text, size_t offset) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::vector<FileReport> LintCatalogue(const CatalogueFiles& files) {
  std::vector<FileReport> reports;
  bool loads = false;
  reports.push_back(LintActivator(files.activator, loads));

  FileReport cat{files.catalogue.name, "more-games-catalogue", "", {}};
  if (files.catalogue.state != Fetched::State::Got) {
    cat.reading = "not read";
    AddNotRead(cat, files.catalogue, "the panel never fills");
    reports.push_back(std::move(cat));
    return reports;
  }
  const std::string& text = files.catalogue.body;
  try {
    // Parsed here only to get the position of a syntax error; ReadAllGamesData below reads the
    // same text again for the records.
    nlohmann::json parsed = nlohmann::json::parse(text);
    (void)parsed;
  } catch (const nlohmann::json::parse_error& e) {
    cat.reading = "not read: not JSON";
    // The parser's byte is one past the offending character.
    AddFinding(cat, Severity::Error, "catalogue-json",
               LineAndColumn(text, e.byte > 0 ? e.byte - 1 : 0) + ": " + e.what());
    reports.push_back(std::move(cat));
    return reports;
  }
  std::string why;
  std::optional<allGamesData> data = ReadAllGamesData(text, &why);
  if (!data) {
    cat.reading = "not read: the game ends the load";
    AddFinding(cat, Severity::Error, "catalogue-type", why);
    reports.push_back(std::move(cat));
    return reports;
  }
  size_t promoted = 0;
  // gameState is added up as a number and the withdrawn count is the remainder: five records with
  // three set read "3 promoted, 2 withdrawn".
  for (const GameData& g : data->allData) promoted += g.gameState;
  cat.reading = std::to_string(promoted) + " promoted, " + std::to_string(data->allData.size() - promoted) +
                " withdrawn" + (loads ? "" : " (not loaded while the activator is off)");
  if (data->allData.empty())
    AddFinding(cat, Severity::Error, "catalogue-empty", "\"allData\" has no records: the panel never fills");

  ScratchFolder scratch;
  std::map<std::string, std::string> owners;  // textureFullName -> first game naming it
  for (size_t i = 0; i < data->allData.size(); ++i) {
    const GameData& g = data->allData[i];
    const std::string who = "allData[" + std::to_string(i) + "] (" + g.gameIdentifier + ")";
    DataFolderPath path = JoinDataFolderPath(scratch.path(), g.textureFullName);
    if (!path.ok())
      AddFinding(cat, Severity::Error, "texture-refused",
                 who + ": textureFullName " + nlohmann::json(g.textureFullName).dump() + " is refused (" +
                     path.refusal + ")" +
                     (g.gameState ? "; the panel never fills" : "; its file is never deleted"));
    // emplace keeps the first owner, so a third record with the same name is also reported against
    // the first. Withdrawn records take part too.
    if (auto [it, added] = owners.emplace(g.textureFullName, who); !added)
      AddFinding(
          cat, Severity::Error, "duplicate-texture",
          who + " caches its image in the same file as " + it->second + " (" + g.textureFullName + ")");
    if (g.gameState && !IsWebLink(g.destinationLink))
      AddFinding(cat, Severity::Error, "destination-scheme",
                 who + ": destinationLink " + nlohmann::json(g.destinationLink).dump() +
                     " is not an http or https link; a tap opens nothing");
  }
  reports.push_back(std::move(cat));
  for (const GameData& g : data->allData) {
    // Withdrawn games get no image report, and without an image source none do. The loads flag is
    // not consulted, so images are checked even while the activator is off.
    if (!g.gameState || !files.image) continue;
    reports.push_back(LintImage(g, files.image(g.advertisingImageLink)));
  }
  return reports;
}

}  // namespace morva::switchboard
