// The switchboard's verdict and the game's reading never drift: one table of
// files, good and bad, goes to the game and to the tool, and what the tool
// says the game will do is what the game does.
//
//   switch files   the game's own remote chain (policer, ads-state controller,
//                  element toggle) in a world whose HTTP answers are the files
//   catalogues     the game's catalogue reader (ReadAllGamesData)
//   deployments    the game's DeploymentSettings::FromJson
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "formats/deployment_settings.h"
#include "formats/game_data.h"
#include "remote/admooo_policer.h"
#include "remote/some_elements_manager.h"
#include "tests/remote/remote_test_support.h"
#include "tools/switchboard/catalogue_lint.h"
#include "tools/switchboard/deployment_lint.h"
#include "tools/switchboard/lint.h"

namespace morva::switchboard {
namespace {

using remote_test::RemoteWorld;

constexpr const char* kA1 = "https://switches.example/acc/1.txt";
constexpr const char* kA2 = "https://switches.example/acc/2.txt";
constexpr const char* kA3 = "https://switches.example/acc/3.txt";
// An account's number is its place in this list counted from 1, which is what the index in the
// ads-state file refers to.
const std::string kThree = std::string(kA1) + ";" + kA2 + ";" + kA3;
// Four identifiers joined by semicolons. With the index and the word in front they make the six
// fields of an ads-state file. There is no semicolon at the end, so that a row can add its own
// ending.
const std::string kIds =
    "ca-app-pub-3333333333333333~3000000000;ca-app-pub-3333333333333333/1000000001;"
    "ca-app-pub-3333333333333333/1000000002;ca-app-pub-3333333333333333/1000000003";
// The tool's side maps shown to 1 and hidden to 0, so 5 can only mean that nothing was written.
constexpr int kSavedBefore = 5;  // the element toggle's saved state before the launch

// ---- Switch files ------------------------------------------------------------

struct SwitchFiles {
  // Shown by the trace when the two outcomes of a row differ.
  const char* name;
  std::string mainList;
  std::map<std::string, std::optional<std::string>> accounts;  // nullopt: the request fails
  std::string adsState;
  std::string elements;
};

// What one launch made of the files: the same fields from the game and the tool.
struct Outcome {
  std::map<int, bool> police;  // accounts that answered -> allowed
  bool handedOver = false;     // the ads-state check started
  std::string ads;             // when handed over: "admob", "second", "off" or "nothing"
  int savedElements = kSavedBefore;

  // Compares all four fields. Without a handover `ads` stays empty on both sides, so it cannot
  // cause a difference there.
  bool operator==(const Outcome&) const = default;
};

// Lets the test framework print both outcomes in a failed comparison; it has to stay in the
// namespace of Outcome to be found.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  out << "{police:";
  for (auto [k, v] : o.police) out << " " << k << "=" << v;
  return out << ", handedOver: " << o.handedOver << ", ads: " << o.ads << ", saved: " << o.savedElements
             << "}";
}

// True when a line begins with `start`; `rfind` with position 0 tries only the beginning of the
// line, so a match further in does not count.
bool Journaled(const std::vector<std::string>& lines, const std::string& start) {
  for (const std::string& l : lines)
    if (l.rfind(start, 0) == 0) return true;
  return false;
}

// Plays one launch against the files. The order matters, because an answer reaches only a request
// that is already open: the frames between the answers give the components time to ask for the
// next links.
Outcome TheGame(const SwitchFiles& files) {
  RemoteWorld w;
  // Written before the element toggle exists, as if left by an earlier launch.
  w.prefs->SetInt(SomeElementsManager::kSavedStateKey, kSavedBefore);
  w.engine.CreateObject("Elements")->AddComponent<SomeElementsManager>();
  w.engine.CreateObject("Policer")->AddComponent<AdmoooPolicer>();
  w.engine.Step(0.1);
  w.http->Answer(RemoteWorld::kMain, files.mainList);
  w.http->Answer(RemoteWorld::kElements, files.elements);
  // The account links are known only from the main list, so their requests need this frame before
  // the loop can answer them.
  w.engine.Step(0.1);
  // A link that was never asked for makes the call return false, which is ignored here; the
  // missing verdict then shows in `police`.
  for (const auto& [link, body] : files.accounts)
    if (body)
      w.http->Answer(link, *body);
    else
      w.http->Fail(link, "offline");
  w.Pass(2);
  Outcome o;
  o.police = AdmoooPolicer::instance(w.engine)->finalPolice;
  // The answer succeeds only if the ads-state request is open, so its return value tells whether
  // the game got as far as asking.
  o.handedOver = w.http->Answer(RemoteWorld::kState, files.adsState);
  if (o.handedOver) {
    w.Pass(0.5);
    const std::vector<std::string> lines = w.journal.Take();
    const bool admob = Journaled(lines, "admob.init"), second = Journaled(lines, "second.init");
    // Both networks starting counts as "admob", the second alone as "second". With neither of
    // these, the controller's own state separates ads switched off from a file that changed
    // nothing.
    o.ads = admob && second ? "admob" : second ? "second" : !w.ads->TheAdsState() ? "off" : "nothing";
  }
  // Still 5 unless the element toggle saved something during this launch.
  o.savedElements = w.prefs->GetInt(SomeElementsManager::kSavedStateKey);
  return o;
}

// Returns the first report with this role, pointing into `report`, which must outlive the pointer.
// The callers below use the result unchecked, so the tool has to report on the ads state and the
// elements for every row.
const FileReport* Role(const Report& report, const std::string& role) {
  for (const FileReport& f : report.files)
    if (f.role == role) return &f;
  return nullptr;
}

// The same outcome as the tool's report words it.
Outcome TheTool(const SwitchFiles& files) {
  // Gives the tool the same files and rebuilds an outcome from the wording of its readings.
  // Rewording a reading in the tool therefore means changing the matching here as well.
  SwitchboardFiles board;
  board.mainList = Got("main.txt", files.mainList);
  board.adsState = Got("ads-state.txt", files.adsState);
  board.elements = Got("elements.txt", files.elements);
  // A link absent from the row and a link marked as failing both come back as a failed fetch. The
  // end check must come first, since `found->second` is not valid without it.
  board.account = [&](const std::string& link) {
    auto found = files.accounts.find(link);
    return found != files.accounts.end() && found->second ? Got(link, *found->second)
                                                          : Failed(link, "offline");
  };
  const Report report = LintSwitchboard(board);
  Outcome o;
  size_t accounts = 0;
  for (const FileReport& f : report.files) {
    // `stoul` takes the number the reading starts with and ignores the text after it; it throws if
    // there is none.
    if (f.role == "main-list") accounts = std::stoul(f.reading);
    if (f.role != "account") continue;
    // The account's number follows the first blank, and `stoi` stops at the first character that
    // is not a digit.
    const int k = std::stoi(f.reading.substr(f.reading.find(' ') + 1));
    // The colon keeps the two endings apart: ": not allowed" does not end in ": allowed". An
    // account with neither ending gets no entry.
    if (f.reading.ends_with(": allowed")) o.police[k] = true;
    if (f.reading.ends_with(": not allowed")) o.police[k] = false;
  }
  // The handover needs a verdict for each listed account. With three listed and the second offline
  // there are two entries against three, so it is false. Comparing after the loop makes the order
  // of the reports irrelevant.
  o.handedOver = o.police.size() == accounts;
  if (o.handedOver) {
    const std::string& r = Role(report, "ads-state")->reading;
    // The phrases are tried in turn, and a reading that matches none is kept inside the value, so
    // the failed comparison shows the text that was not recognised.
    o.ads = r.find("AdMob and the second network start") != std::string::npos ? "admob"
            : r.find("only the second network starts") != std::string::npos ||
                    r.find("without AdMob") != std::string::npos
                ? "second"
            : r.starts_with("ads off")         ? "off"
            : r.starts_with("nothing happens") ? "nothing"
                                               : "not understood: " + r;
  }
  const std::string& e = Role(report, "elements")->reading;
  // Any other reading stands for a file that saves nothing, so the earlier value is expected to
  // remain.
  o.savedElements = e == "reward buttons shown" ? 1 : e == "reward buttons hidden" ? 0 : kSavedBefore;
  return o;
}

// No row states an expected result: the game's outcome is the expectation, and a new row needs
// only its files.
TEST(SwitchboardAgreement, TheToolSaysWhatTheGameMakesOfEachSwitchboard) {
  // Accounts 1 and 3 are allowed and 2 is refused, in mixed spelling, so choosing another index
  // changes the verdict that counts.
  const std::map<std::string, std::optional<std::string>> usual = {
      {kA1, "true"}, {kA2, "False"}, {kA3, "TRUE"}};
  // The rows stay close to the limits: with three accounts, 0 and 4 are the first indexes outside
  // the list, and 2147483648 is one more than a 32-bit int holds. The elements column varies along
  // with the rest, so most rows test both files at once.
  const std::vector<SwitchFiles> table = {
      {"an allowed account", kThree, usual, "3;true;" + kIds, "true"},
      {"a refused account", kThree, usual, "2;True;" + kIds, "FALSE"},
      {"blanks and a sign around the index", kThree, usual, " +1 ;TRUE;" + kIds, "True"},
      {"a seventh field", kThree, usual, "3;true;" + kIds + ";\n", "TRUE"},
      {"a line break after the rewarded identifier", kThree, usual, "3;true;" + kIds + "\n", "false"},
      {"ads off", kThree, usual, "1;False;" + kIds, "False"},
      {"neither on nor off", kThree, usual, "3;yes;" + kIds, "yes"},
      {"a trailing blank on the word", kThree, usual, "3;true ;" + kIds, "true\n"},
      {"five fields", kThree, usual, "3;true;a;b;c", " true"},
      {"an empty file", kThree, usual, "", ""},
      {"index 0", kThree, usual, "0;true;" + kIds, "TRUE"},
      {"index N+1", kThree, usual, "4;true;" + kIds, "TRUE"},
      {"an index beyond an int", kThree, usual, "2147483648;true;" + kIds, "TRUE"},
      {"an index that is not a number", kThree, usual, "x;true;" + kIds, "TRUE"},
      {"status bodies near the words",
       kThree,
       {{kA1, "true\n"}, {kA2, "1"}, {kA3, "True"}},
       "3;true;" + kIds,
       "TRUE"},
      {"one account, no semicolon", kA1, {{kA1, "TRUE"}}, "1;true;" + kIds, "true"},
      {"a list ending in a semicolon", kThree + ";", usual, "3;true;" + kIds, "true"},
      {"an account that does not answer",
       kThree,
       {{kA1, "true"}, {kA2, std::nullopt}, {kA3, "TRUE"}},
       "3;true;" + kIds,
       "FALSE"},
  };
  for (const SwitchFiles& files : table) {
    SCOPED_TRACE(files.name);
    EXPECT_EQ(TheTool(files), TheGame(files));
  }
}

// ---- Catalogues --------------------------------------------------------------

TEST(SwitchboardAgreement, TheToolReadsEachCatalogueAsTheGameDoes) {
  const std::string record =
      R"({"gameIdentifier": "lantern", "gameState": true, "textureFullName": "/lantern.png",)"
      R"( "advertisingImageLink": "https://cdn.example/lantern.png",)"
      R"( "destinationLink": "https://play.example/lantern"})";
  // Leaves out the image and store links, so the rows with it also try a record with missing
  // members.
  const std::string withdrawn =
      R"({"gameIdentifier": "mist", "gameState": false, "textureFullName": "/mist.png"})";
  // Sound and broken texts stand together unmarked, because the game's reader decides which is
  // which. The last one stops after the record, without its closing brackets.
  for (const std::string& text : std::vector<std::string>{
           R"({"allData": [)" + record + ", " + withdrawn + "]}",
           R"({"allData": [)" + withdrawn + R"(], "extra": 1})",
           R"({"allData": [{"gameIdentifier": "x", "colour": "red"}]})",
           R"({"allData": []})",
           "{}",
           R"({"allData": [{"gameState": "true"}]})",
           R"({"allData": [{"gameIdentifier": 7}]})",
           R"({"allData": ["lantern"]})",
           R"({"allData": {}})",
           "[]",
           "",
           R"({"allData": [)" + record,
       }) {
    SCOPED_TRACE(text);
    const std::optional<allGamesData> game = ReadAllGamesData(text);
    // The image callback is empty, as only the reading of the catalogue text is compared; the
    // linter has to cope with that even though the first text has a promoted record.
    CatalogueFiles files{Got("more-games-activator.txt", "true"), Got("more-games.json", text), nullptr};
    const std::vector<FileReport> tool = LintCatalogue(files);
    // Points into `tool`, which lives until the end of this pass.
    const FileReport* catalogue = nullptr;
    for (const FileReport& f : tool)
      if (f.role == "more-games-catalogue") catalogue = &f;
    // Has to be an assertion that ends the test, since the pointer is used right below.
    ASSERT_NE(catalogue, nullptr);
    // When the game reads nothing, the tool must say so and rate it an error. The `continue` is
    // needed because `game` holds no value to count from.
    if (!game) {
      EXPECT_TRUE(catalogue->reading.starts_with("not read")) << catalogue->reading;
      EXPECT_EQ(catalogue->Worst(), Severity::Error);
      continue;
    }
    size_t promoted = 0;
    // A bool adds 0 or 1, so this counts the promoted records. The first text gives "1 promoted, 1
    // withdrawn".
    for (const GameData& g : game->allData) promoted += g.gameState;
    EXPECT_EQ(catalogue->reading, std::to_string(promoted) + " promoted, " +
                                      std::to_string(game->allData.size() - promoted) + " withdrawn");
  }
}

// ---- Deployment files --------------------------------------------------------

TEST(SwitchboardAgreement, TheToolReadsEachDeploymentFileAsTheGameDoes) {
  struct Case {
    std::string text;
    bool starts;  // the game starts with it (a JSON object, nested within the limit)
  };
  // The members without their braces, so that a row can append further settings before closing the
  // object.
  const std::string links = R"("mainAccsLink": "https://s.example/main.txt",)"
                            R"( "adsStateLink": "https://s.example/ads-state.txt",)"
                            R"( "elementsStateLink": "https://s.example/elements.txt")";
  // `starts` covers only whether the file is accepted as a whole: members of a wrong type, such as
  // a number for a link, still leave it true. The last row nests 300 arrays to pass the depth
  // limit.
  const std::vector<Case> table = {
      {"{" + links + "}", true},
      {R"({"mainAccsLink": 5, "adsStateLink": "https://s.example/a.txt", "elementsStateLink": null})", true},
      {R"({"mainAccsLink": "", "adsStateLink": ["https://s.example/a.txt"]})", true},
      {"{" + links + R"(, "admobAppId": true, "testSwitches": {"testingAdmobOnly": "yes"}})", true},
      {"{" + links + R"(, "testSwitches": [], "unknown": 1})", true},
      {R"({"testSwitches": {"activateAdsDirectly": 1, "activatePlexoTestMode": true}})", true},
      {"{}", true},
      {"[1, 2]", false},
      {R"("https://s.example/main.txt")", false},
      {R"({"mainAccsLink": )", false},
      {R"({"deep": )" + std::string(300, '[') + std::string(300, ']') + "}", false},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.text.substr(0, 120));
    const DeploymentLint tool = LintDeployment(Got("deployment.json", c.text));
    // The findings are sorted by rule, because the messages of ignored settings are compared
    // exactly and those of missing links only searched for a key.
    std::vector<std::string> toolIgnored, toolMissing;
    for (const Finding& f : tool.report.findings) {
      if (f.rule == "setting-ignored") toolIgnored.push_back(f.message);
      if (f.rule == "link-missing") toolMissing.push_back(f.message);
    }
    bool refused = false;
    for (const Finding& f : tool.report.findings) refused |= f.rule == "config-json";
    EXPECT_EQ(refused, !c.starts);

    DeploymentSettings game;
    std::vector<std::string> problems;
    // Text the game refuses is not parsed here, as parsing broken JSON would throw. `game` then
    // keeps its defaults and `problems` stays empty, and the comparisons below hold the tool to
    // the same.
    if (c.starts) game = DeploymentSettings::FromJson(nlohmann::json::parse(c.text), problems);
    // The lines the game logs for what it ignores, word for word.
    EXPECT_EQ(toolIgnored, problems);
    // The links the game will fetch, and a "nothing to fetch" for each it lacks.
    EXPECT_EQ(tool.settings.mainAccsLink, game.mainAccsLink);
    EXPECT_EQ(tool.settings.adsStateLink, game.adsStateLink);
    EXPECT_EQ(tool.settings.elementsStateLink, game.elementsStateLink);
    // Pairs each key with the game's own value, so that the loop can check the tool's messages
    // against what the game really lacks.
    const std::pair<const char*, const std::string*> keys[] = {
        {"mainAccsLink", &game.mainAccsLink},
        {"adsStateLink", &game.adsStateLink},
        {"elementsStateLink", &game.elementsStateLink}};
    size_t missing = 0;
    // Checks both directions: an empty link must be reported, and a link that is set must not be.
    // The key is searched with its quotes, so it cannot match as part of a longer name.
    for (auto [key, link] : keys) {
      bool said = false;
      for (const std::string& m : toolMissing)
        said |= m.find(std::string("\"") + key + "\"") != std::string::npos;
      EXPECT_EQ(said, link->empty()) << key;
      missing += link->empty();
    }
    // The loop would miss a repeated message or one about some other key; the equal count rules
    // these out.
    EXPECT_EQ(toolMissing.size(), missing);
  }
}

}  // namespace
}  // namespace morva::switchboard
