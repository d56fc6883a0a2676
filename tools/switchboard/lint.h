#pragma once
// The switchboard linter: given the switch files as the game would get
// them, says file by file what the game will make of each, and where that
// differs from what an author most likely meant.
//
//   SwitchboardFiles files{.mainList = Got("main.txt", body), ...,
//                          .account = [&](const std::string& link) { ... }};
//   Report report = LintSwitchboard(files);
//   if (report.Worst() == Severity::Error) ...   // the game will misread something
//
// Severities: `Error` is a file the game reads otherwise than meant, or
// cannot read (the ads start without AdMob, never start, or the reward
// buttons stay hidden); `Warning` is a file the game reads but that is
// risky or doubtful (plain http outside loopback, a body that only by luck
// means "not allowed", a file not checked); `Info` says what the game does.
// Every finding has a stable rule name ("empty-account", ...) that scripts
// and tests match on. A file the linter could not read is "fetch-failed"
// (missing, not a regular file, refused by the host), "over-limit" (larger
// than the game reads) or "not-checked" (not reachable from here).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace morva::switchboard {

enum class Severity { Info, Warning, Error };
const char* SeverityName(Severity severity);

struct Finding {
  Severity severity = Severity::Info;
  std::string rule;
  std::string message;
};

struct FileReport {
  std::string name;     // the file or link the report is about
  std::string role;     // "deployment", "main-list", "account", "ads-state", "elements"
  std::string reading;  // one line: what the game makes of it
  std::vector<Finding> findings;
  Severity Worst() const;
};

struct Report {
  std::vector<FileReport> files;
  Severity Worst() const;
  // One document: {"severity", "ok", "files": [{"file", "role", "reading",
  // "severity", "findings": [{"severity", "rule", "message"}]}]}.
  nlohmann::json ToJson() const;
  // File by file, each reading and its findings indented below it.
  std::string ToText() const;
};

// One switch file as the linter got it. `OverLimit` is a file larger than
// the game reads: its request ends as a network error, as a failed one does,
// and the linter read no more of it than it takes to tell.
struct Fetched {
  enum class State { Got, Failed, NotChecked, OverLimit };
  State state = State::Failed;
  std::string name;     // how the report names it: a file name or a link
  std::string body;     // when Got
  std::string problem;  // otherwise: why
};
Fetched Got(std::string name, std::string body);
Fetched Failed(std::string name, std::string problem);
Fetched NotChecked(std::string name, std::string problem);
Fetched OverLimit(std::string name, std::string problem);

// Fetches one account status file by the link the main list gives for it.
using AccountSource = std::function<Fetched(const std::string& link)>;

struct SwitchboardFiles {
  Fetched mainList, adsState, elements;
  AccountSource account;
};

Report LintSwitchboard(const SwitchboardFiles& files);

// Findings about one link as the game will use it: blanks or line breaks
// inside it ("link-blank"), a scheme other than http and https
// ("link-scheme"), plain http to a host other than loopback ("plain-http").
// `what` names the link in messages ("account 2's link").
std::vector<Finding> LintLink(std::string_view link, std::string_view what);

// "http://host:port" of an http or https link, "" for anything else.
std::string Origin(std::string_view link);

}  // namespace morva::switchboard
