// The switchboard linter's rules: the game's reading of its switch files,
// and for each fault an author can plant, the finding it gets and where.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include "tools/switchboard/lint.h"
#include "tools/switchboard/sources.h"
#include "tools/switchboard/switch_reading.h"

namespace morva::switchboard {
namespace {

// Known switch texts and real temporary files are put through the switchboard's readers, its
// linter and its folder reading. Board holds the text of one working switchboard; its Lint hands
// that text to LintSwitchboard, with account files answered from a map instead of a server, and
// Rules flattens the report into one string a case can compare whole. Linter cases change a fresh
// Board, so a finding can be traced to that change. The folder tests create their files first,
// then read them, and remove the folder last.
const std::string kHost = "http://127.0.0.1:8765/";
// An application identifier has ~ between its 16 and its 10 digits, a unit identifier has /. Cases
// put one form in the other's place, so these constants must keep their separators.
const std::string kApp = "ca-app-pub-1234567890123456~1234567890";
const std::string kBanner = "ca-app-pub-1234567890123456/1111111111";
const std::string kInterstitial = "ca-app-pub-1234567890123456/2222222222";
const std::string kRewarded = "ca-app-pub-1234567890123456/3333333333";

// A switchboard the game reads as written: three accounts (2 not allowed),
// ads on with account 3, reward buttons shown. Cases change one thing.
struct Board {
  // Three links need two semicolons: a third at the end would add an empty fourth account, which
  // is a fault of its own.
  std::string mainList = kHost + "accounts/1.txt;" + kHost + "accounts/2.txt;" + kHost + "accounts/3.txt";
  // Keys are the full links exactly as they stand in mainList, since Lint looks them up whole. The
  // values use three spellings of the switch words, so the sound board also covers those.
  std::map<std::string, std::string> statusFiles = {{kHost + "accounts/1.txt", "true"},
                                                    {kHost + "accounts/2.txt", "False"},
                                                    {kHost + "accounts/3.txt", "TRUE"}};
  // Six fields: the account index, the on/off word, the application identifier, then the banner,
  // interstitial and rewarded units. The index counts from 1, so 3 means the third link,
  // accounts/3.txt, whose status is TRUE.
  std::string adsState = "3;true;" + kApp + ";" + kBanner + ";" + kInterstitial + ";" + kRewarded;
  std::string elements = "true";
  bool elementsUnreadable = false;

  // Builds the linter's input from the fields as they are at the call, so a case must change the
  // Board before calling this. The account callback captures this Board by pointer, which holds
  // because the linter runs before Lint returns, even on a temporary Board.
  Report Lint() const {
    SwitchboardFiles files;
    files.mainList = Got("main.txt", mainList);
    files.adsState = Got("ads-state.txt", adsState);
    files.elements =
        elementsUnreadable ? Failed("elements.txt", "HTTP 404 Not Found") : Got("elements.txt", elements);
    files.account = [this](const std::string& link) {
      // The host is tested before the map, so a link to another host is reported as not checked,
      // while a missing file on the folder's own host is a failed fetch. The two lead to different
      // findings, a warning and an error.
      if (!link.starts_with(kHost)) return NotChecked(link, "not on the folder's host");
      auto found = statusFiles.find(link);
      return found == statusFiles.end() ? Failed(link, "HTTP 404 Not Found") : Got(link, found->second);
    };
    return LintSwitchboard(files);
  }
};

// Joins the findings in report order as role:rule:severity, each followed by a blank, so expected
// strings end in a blank and a report without findings gives an empty string. Comparing the whole
// string also catches a finding too many or in the wrong order.
std::string Rules(const Report& report) {
  std::string out;
  for (const FileReport& file : report.files)
    for (const Finding& f : file.findings)
      out += file.role + ":" + f.rule + ":" + SeverityName(f.severity) + " ";
  return out;
}

TEST(SwitchboardReading, ListsAndStateFilesAreSplitAtEverySemicolonWithNothingTrimmed) {
  using Pieces = std::vector<std::string>;
  struct Case {
    const char* body;
    Pieces pieces;
  };
  // A body with n semicolons gives n + 1 pieces, so even an empty body gives one empty piece. In
  // "a;b;\n" the line break becomes a third piece of its own, which is how a stray line end turns
  // into an extra entry.
  for (const Case& c : {Case{"", {""}}, Case{"a", {"a"}}, Case{"a;", {"a", ""}}, Case{";;", {"", "", ""}},
                        Case{" a ;b\n", {" a ", "b\n"}}, Case{"a;b;\n", {"a", "b", "\n"}}})
    EXPECT_EQ(SplitAtSemicolons(c.body), c.pieces) << Visible(c.body);
}

TEST(SwitchboardReading, SwitchWordsAreTheWholeBodyExactly) {
  struct Case {
    const char* body;
    SwitchWord word;
  };
  // Three spellings of each word count: all small, first letter capital, all capitals. Mixed case
  // such as tRUE, or one extra blank or line break, gives Neither and not Off.
  for (auto [body, word] :
       {Case{"true", SwitchWord::On}, Case{"True", SwitchWord::On}, Case{"TRUE", SwitchWord::On},
        Case{"false", SwitchWord::Off}, Case{"False", SwitchWord::Off}, Case{"FALSE", SwitchWord::Off},
        Case{"true\n", SwitchWord::Neither}, Case{" true", SwitchWord::Neither},
        Case{"tRUE", SwitchWord::Neither}, Case{"1", SwitchWord::Neither}, Case{"", SwitchWord::Neither}})
    EXPECT_EQ(ReadSwitchWord(body), word) << '"' << Visible(body) << '"';
}

TEST(SwitchboardReading, TheAccountIndexTakesBlanksAroundItAndALeadingSign) {
  struct Case {
    const char* text;
    std::optional<int> index;
  };
  // Blanks may stand before the sign and after the digits, but not between them: " +2\n" is 2 and
  // "+ 2" is nothing. 2147483647 is the largest 32-bit int, so one more gives no index instead of
  // wrapping. 0 and -1 are read as numbers here; whether an account has that index is for the
  // linter to judge.
  for (auto [text, index] :
       {Case{"2", 2}, Case{" +2\n", 2}, Case{"\t-1 ", -1}, Case{"0", 0}, Case{"007", 7},
        Case{"2147483647", 2147483647}, Case{"2147483648", std::nullopt}, Case{"+ 2", std::nullopt},
        Case{"2a", std::nullopt}, Case{"one", std::nullopt}, Case{"", std::nullopt}, Case{" ", std::nullopt},
        Case{"+", std::nullopt}, Case{"1.0", std::nullopt}})
    EXPECT_EQ(ReadAccountIndex(text), index) << '"' << Visible(text) << '"';
}

TEST(SwitchboardReading, AdmobIdentifiersHaveTheirTwoForms) {
  struct Case {
    std::string text;
    bool app, unit;
  };
  // Each text is put to both checks, so the forms are shown to exclude each other. The failing
  // ones are off by one detail: a line break at the end, 15 digits for 16, a letter among the
  // digits, or a dash as the separator.
  for (const Case& c :
       {Case{kApp, true, false}, Case{kBanner, false, true}, Case{kRewarded + "\n", false, false},
        Case{"ca-app-pub-123456789012345~1234567890", false, false},
        Case{"ca-app-pub-1234567890123456~123456789a", false, false},
        Case{"ca-app-pub-1234567890123456-1234567890", false, false}, Case{"", false, false}}) {
    EXPECT_EQ(IsAdmobAppId(c.text), c.app) << Visible(c.text);
    EXPECT_EQ(IsAdmobUnitId(c.text), c.unit) << Visible(c.text);
  }
}

TEST(SwitchboardLint, ASoundBoardHasNoFindingsAndSaysWhatTheGameDoes) {
  Report report = Board{}.Lint();
  EXPECT_EQ(Rules(report), "");
  // With no findings at all, Worst falls back to Info, the mildest answer.
  EXPECT_EQ(report.Worst(), Severity::Info);
  // One main list, three accounts, the ads state and the elements make six reports, in that order.
  // So index 2 below is account 2, index 4 the ads state and index 5 the element switch.
  ASSERT_EQ(report.files.size(), 6u);
  EXPECT_EQ(report.files[0].reading, "3 accounts");
  EXPECT_EQ(report.files[2].reading, "account 2: not allowed");
  EXPECT_EQ(report.files[4].reading, "ads on with account 3 (allowed): AdMob and the second network start");
  EXPECT_EQ(report.files[5].reading, "reward buttons shown");
  EXPECT_TRUE(report.ToJson()["ok"].get<bool>());
}

TEST(SwitchboardLint, EachPlantedFaultIsFoundInItsFileWithItsSeverity) {
  struct Case {
    const char* fault;
    // Takes the Board by reference and edits it in place before it is linted.
    std::function<void(Board&)> plant;
    std::string expected;  // role:rule:severity, in report order
  };
  // The four identifiers as the sound board has them, so a case can change the index or the on/off
  // word alone. Lambdas below capture this string by reference, so it has to outlive the loop that
  // runs them.
  const std::string ids = kApp + ";" + kBanner + ";" + kInterstitial + ";" + kRewarded;
  // The expected string is the entire report, so a fault must not set off others. A line break
  // after the last link gives link-blank alone, with no failed fetch for that account. Plain http
  // to another host gives two findings, one for the link and one for the account file that cannot
  // be checked. The account file cases touch accounts 1 and 2, since the ads state uses account 3
  // and would otherwise be drawn in.
  const std::vector<Case> cases = {
      {"a trailing semicolon on the main list", [](Board& b) { b.mainList += ";"; },
       "main-list:empty-account:error "},
      {"a semicolon and a line break at the end of the main list", [](Board& b) { b.mainList += ";\n"; },
       "main-list:empty-account:error "},
      {"a line break at the end of the main list", [](Board& b) { b.mainList += "\n"; },
       "main-list:link-blank:error "},
      {"a link that is not http", [](Board& b) { b.mainList += ";ftp://127.0.0.1/4.txt"; },
       "main-list:link-scheme:error "},
      {"plain http to another host", [](Board& b) { b.mainList += ";http://files.example.com/4.txt"; },
       "main-list:plain-http:warning account:not-checked:warning "},
      {"an account file the host does not have",
       [](Board& b) { b.statusFiles.erase(kHost + "accounts/2.txt"); }, "account:fetch-failed:error "},
      {"a status file with a line break",
       [](Board& b) { b.statusFiles[kHost + "accounts/1.txt"] = "true\n"; },
       "account:status-not-exact:error "},
      {"a status file saying yes", [](Board& b) { b.statusFiles[kHost + "accounts/1.txt"] = "yes"; },
       "account:status-not-exact:error "},
      {"a status file saying something else",
       [](Board& b) { b.statusFiles[kHost + "accounts/1.txt"] = "nope"; },
       "account:status-not-word:warning "},
      {"an ads-state file of five fields",
       [](Board& b) { b.adsState = "3;true;" + kApp + ";" + kBanner + ";" + kInterstitial; },
       "ads-state:too-few-fields:error "},
      {"account index 0", [&](Board& b) { b.adsState = "0;true;" + ids; },
       "ads-state:index-out-of-range:error "},
      {"account index N+1", [&](Board& b) { b.adsState = "4;true;" + ids; },
       "ads-state:index-out-of-range:error "},
      {"an account index that is not a number", [&](Board& b) { b.adsState = "three;true;" + ids; },
       "ads-state:index-not-number:error "},
      {"an on/off word with a blank", [&](Board& b) { b.adsState = "3;true ;" + ids; },
       "ads-state:ads-word:error "},
      {"a line break after the rewarded identifier", [&](Board& b) { b.adsState = "3;true;" + ids + "\n"; },
       "ads-state:rewarded-line-break:error "},
      {"an application identifier of the unit form",
       [&](Board& b) {
         // A unit identifier sits in the third field, where the application identifier belongs;
         // the other fields keep their right form, so one finding is expected.
         b.adsState = "3;true;" + kBanner + ";" + kBanner + ";" + kInterstitial + ";" + kRewarded;
       },
       "ads-state:identifier-form:error "},
      {"a unit identifier of the application form",
       [&](Board& b) { b.adsState = "3;true;" + kApp + ";" + kApp + ";" + kInterstitial + ";" + kRewarded; },
       "ads-state:identifier-form:error "},
      {"a seventh field with text", [&](Board& b) { b.adsState = "3;true;" + ids + ";note"; },
       "ads-state:extra-fields:warning "},
      {"an element switch with a line break", [](Board& b) { b.elements = "true\n"; },
       "elements:switch-word:error "},
      {"an element switch the host does not have", [](Board& b) { b.elementsUnreadable = true; },
       "elements:fetch-failed:error "},
  };
  for (const Case& c : cases) {
    // A new Board for each case keeps one planted fault from leaking into the next.
    Board board;
    c.plant(board);
    EXPECT_EQ(Rules(board.Lint()), c.expected) << c.fault;
  }
}

TEST(SwitchboardLint, WhatTheGameAcceptsAsWrittenIsNotAFault) {
  struct Case {
    const char* what;
    std::function<void(Board&)> change;
    std::string expected;
  };
  const std::string ids = kApp + ";" + kBanner + ";" + kInterstitial + ";" + kRewarded;
  // These are the near neighbours of the faults above. "x;FALSE;;;;" still has six fields, and
  // with ads off neither its index x nor its empty identifiers are reported. A seventh field
  // holding just a line break passes, while one with text is warned about.
  const std::vector<Case> cases = {
      {"blanks and a sign around the index", [&](Board& b) { b.adsState = " +3\n;true;" + ids; }, ""},
      {"a line break in an ignored seventh field", [&](Board& b) { b.adsState = "3;true;" + ids + ";\n"; },
       ""},
      {"ads off, identifiers unused", [](Board& b) { b.adsState = "x;FALSE;;;;"; }, ""},
      {"a main list of one link and no semicolon",
       [](Board& b) {
         b.mainList = kHost + "accounts/1.txt";
         // The index has to follow the shorter list: with one account left, the sound board's
         // index 3 would be out of range and hide what the case is about.
         b.adsState = "1;True;" + kApp + ";" + kBanner + ";" + kInterstitial + ";" + kRewarded;
       },
       ""},
      {"https to another host", [](Board& b) { b.mainList += ";https://files.example.com/4.txt"; },
       "account:not-checked:warning "},
      {"ads on with an account that is not allowed", [&](Board& b) { b.adsState = "2;true;" + ids; },
       "ads-state:account-not-allowed:info "},
  };
  for (const Case& c : cases) {
    Board board;
    c.change(board);
    Report report = board.Lint();
    EXPECT_EQ(Rules(report), c.expected) << c.what;
    // Some cases do expect a warning or an info, such as account 2, which is not allowed, so the
    // bar here is that nothing reaches Error.
    EXPECT_NE(report.Worst(), Severity::Error) << c.what;
  }
}

TEST(SwitchboardLint, LinksArePlainHttpOnlyOnLoopback) {
  struct Case {
    const char* link;
    const char* rules;
  };
  for (auto [link, rules] :
       {Case{"http://127.0.0.1:8765/main.txt", ""}, Case{"http://localhost/main.txt", ""},
        Case{"http://[::1]:80/main.txt", ""}, Case{"https://files.example.com/main.txt", ""},
        Case{"http://files.example.com/main.txt", "plain-http "},
        Case{"HTTP://files.example.com", "plain-http "}, Case{"http://127.0.0.1.example.com/", "plain-http "},
        Case{"ftp://127.0.0.1/main.txt", "link-scheme "}, Case{"http://", "link-scheme "},
        Case{"https://example.com/a b", "link-blank "}}) {
    std::string found;
    for (const Finding& f : LintLink(link, "the link")) found += f.rule + " ";
    EXPECT_EQ(found, rules) << link;
  }
}

TEST(SwitchboardFolder, FilesAreServedOnlyFromInsideTheFolder) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time out of each other's folder; a
  // leftover under the same name is cleared before use.
  fs::path root = fs::temp_directory_path() / ("switchboard_folder_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "board" / "accounts");
  std::ofstream(root / "board" / "main.txt") << "x";
  std::ofstream(root / "board" / "accounts" / "1.txt") << "true";
  // Lies beside the served folder, not in it, as the target for the ways out tried below.
  std::ofstream(root / "secret.txt") << "secret";
  // One symbolic link leads out of the folder and one stays inside. Only the second may be served,
  // so the check has to go by where a link ends, not by where it lies.
  fs::create_symlink(root / "secret.txt", root / "board" / "out.txt");
  fs::create_symlink(root / "board" / "main.txt", root / "board" / "in.txt");
  struct Case {
    const char* relative;
    bool served;
  };
  // A path with . or .. or a doubled slash is refused even when it would end inside, as
  // accounts/../main.txt does. A folder, a missing file and an empty path also give the empty
  // result that means not served.
  for (auto [relative, served] :
       {Case{"main.txt", true}, Case{"accounts/1.txt", true}, Case{"in.txt", true}, Case{"out.txt", false},
        Case{"../secret.txt", false}, Case{"accounts/../main.txt", false}, Case{"./main.txt", false},
        Case{"/etc/passwd", false}, Case{"accounts//1.txt", false}, Case{"accounts", false},
        Case{"missing.txt", false}, Case{"", false}})
    EXPECT_EQ(!FileInside(root / "board", relative).empty(), served) << relative;
  fs::remove_all(root);
}

// Bytes this process has read so far ("rchar" of /proc/self/io), or -1 where
// the system does not say.
long long BytesReadSoFar() {
  // Where this file does not exist the stream fails to open, the loop does not run and -1 is
  // returned. Each of its lines is a name and a number, which the pairwise reading relies on.
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = -1;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

TEST(SwitchboardFolder, FilesAreReadNoFurtherThanTheGameReadsThem) {
  namespace fs = std::filesystem;
  fs::path root = fs::temp_directory_path() / ("switchboard_limits_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "folder");
  constexpr size_t kLimit = size_t{1} << 20;
  // Sparse files: as big as they say, with no disk behind them.
  auto sized = [&](const char* name, uintmax_t size) {
    // The file has to exist before it can be resized, so it is created empty first.
    std::ofstream(root / name).close();
    fs::resize_file(root / name, size);
  };
  // Real bytes, not a sparse file, and exactly 1048576 of them: the limit itself is still allowed.
  std::ofstream(root / "at-limit") << std::string(kLimit, 'x');
  std::ofstream(root / "empty").close();
  sized("one-over", kLimit + 1);
  sized("sparse-64-mib", uintmax_t{64} << 20);
  sized("sparse-terabyte", uintmax_t{1} << 40);
  // Opening a pipe for reading normally blocks until a writer comes, and none ever does here, so a
  // reader that simply opened it would hang the test.
  ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);

  using State = Fetched::State;
  struct Case {
    const char* what;
    fs::path file;
    size_t limit;
    State state;
    size_t bodySize;
  };
  // The state tells size from kind: a regular file past the limit is OverLimit, while a folder, a
  // pipe or a device is Failed. /proc/self/status reports size 0 yet has more than 16 bytes, so
  // the reported size cannot be what decides.
  const Case cases[] = {
      {"a file of exactly the limit", root / "at-limit", kLimit, State::Got, kLimit},
      {"an empty file", root / "empty", kLimit, State::Got, 0},
      {"one byte over", root / "one-over", kLimit, State::OverLimit, 0},
      {"64 MiB", root / "sparse-64-mib", kLimit, State::OverLimit, 0},
      {"a terabyte", root / "sparse-terabyte", kLimit, State::OverLimit, 0},
      {"the limit of an image", root / "sparse-64-mib", kImageBodyLimit, State::OverLimit, 0},
      // A file that says it holds nothing and holds more than the limit.
      {"a file that says it is empty", "/proc/self/status", 16, State::OverLimit, 0},
      {"a folder", root / "folder", kLimit, State::Failed, 0},
      {"a pipe with no writer", root / "pipe", kLimit, State::Failed, 0},
      {"a device that never ends", "/dev/zero", kLimit, State::Failed, 0},
      {"no file", root / "missing", kLimit, State::Failed, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken right before and right after the read, since the counter covers the whole process and
    // other reading in between would be charged to this case.
    long long before = BytesReadSoFar();
    Fetched got = ReadBounded(c.file, "the file", c.limit);
    long long after = BytesReadSoFar();
    EXPECT_EQ(got.state, c.state) << got.problem;
    // Past the limit the body is empty, not cut off at the limit, so half a file cannot pass for a
    // whole one.
    EXPECT_EQ(got.body.size(), c.bodySize);
    // At most one byte past the limit, and /proc/self/io's own line.
    if (before >= 0 && after >= 0) {
      // For the 1 MiB limit this allows 1052673 bytes, so reading the 64 MiB file to its end would
      // fail the case even if the state came out right.
      EXPECT_LE(after - before, static_cast<long long>(c.limit) + 1 + 4096);
    }
    if (c.state == State::OverLimit) {
      EXPECT_NE(got.problem.find("over the "), std::string::npos) << got.problem;
    }
  }
  fs::remove_all(root);
}

TEST(SwitchboardFolder, WhatIsNotARegularFileInTheFolderIsSaidSo) {
  namespace fs = std::filesystem;
  fs::path root = fs::temp_directory_path() / ("switchboard_kinds_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "board" / "accounts");
  ASSERT_EQ(::mkfifo((root / "board" / "pipe.txt").c_str(), 0600), 0);
  // The same device is reached in two ways. Through this link it lies outside the folder, so the
  // answer is that there is no such file; with /dev as the folder it lies inside and is refused
  // for its kind.
  fs::create_symlink("/dev/zero", root / "board" / "zero.txt");
  // One byte more than the text limit, so the file is found and regular and fails by size alone.
  std::ofstream(root / "board" / "main.txt") << std::string(kTextBodyLimit + 1, ';');
  struct Case {
    fs::path folder;
    const char* relative;
    Fetched::State state;
    const char* problem;
  };
  for (const Case& c : {Case{root / "board", "accounts", Fetched::State::Failed, "is not a regular file"},
                        Case{root / "board", "pipe.txt", Fetched::State::Failed, "is not a regular file"},
                        Case{"/dev", "zero", Fetched::State::Failed, "is not a regular file"},
                        Case{root / "board", "zero.txt", Fetched::State::Failed, "no file zero.txt"},
                        Case{root / "board", "main.txt", Fetched::State::OverLimit, "over the 1 MiB"}}) {
    Fetched got = ReadFromFolder(c.folder, c.relative, kTextBodyLimit);
    EXPECT_EQ(got.state, c.state) << c.relative;
    EXPECT_NE(got.problem.find(c.problem), std::string::npos) << got.problem;
    // The name is the relative path as asked for, not the full path on disk, also when the read
    // fails.
    EXPECT_EQ(got.name, c.relative);
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace morva::switchboard
