/*
 * Predicts what the game will do with its switch files and collects the answer as a Report, which
 * can be written as JSON or text. LintSwitchboard runs the main list first, following its links to
 * the account status files, and hands the resulting account count and verdicts to the ads-state
 * check, which needs them to judge the account index. The elements file stands alone. Fetching is
 * left to the caller: files arrive as Fetched values or through the account callback, and problems
 * become findings.
 */
#include "tools/switchboard/lint.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "formats/ads_state_file.h"
#include "tools/switchboard/switch_reading.h"

namespace morva::switchboard {

const char* SeverityName(Severity severity) {
  switch (severity) {
    case Severity::Info:
      return "info";
    case Severity::Warning:
      return "warning";
    case Severity::Error:
      return "error";
  }
  return "error";
}

// Relies on the enumerators rising from Info through Warning to Error, since std::max compares
// them by value. A file without findings counts as Info.
Severity FileReport::Worst() const {
  Severity worst = Severity::Info;
  for (const Finding& f : findings) worst = std::max(worst, f.severity);
  return worst;
}

Severity Report::Worst() const {
  Severity worst = Severity::Info;
  for (const FileReport& f : files) worst = std::max(worst, f.Worst());
  return worst;
}

nlohmann::json Report::ToJson() const {
  nlohmann::json out;
  out["severity"] = SeverityName(Worst());
  // Warnings leave "ok" true; one error in any file makes it false.
  out["ok"] = Worst() != Severity::Error;
  out["files"] = nlohmann::json::array();
  for (const FileReport& file : files) {
    nlohmann::json findings = nlohmann::json::array();
    for (const Finding& f : file.findings)
      findings.push_back({{"severity", SeverityName(f.severity)}, {"rule", f.rule}, {"message", f.message}});
    out["files"].push_back({{"file", file.name},
                            {"role", file.role},
                            {"reading", file.reading},
                            {"severity", SeverityName(file.Worst())},
                            {"findings", findings}});
  }
  return out;
}

std::string Report::ToText() const {
  std::string out;
  int errors = 0, warnings = 0;
  for (const FileReport& file : files) {
    out += file.name + ": " + file.reading + "\n";
    for (const Finding& f : file.findings) {
      out += std::string("  ") + SeverityName(f.severity) + " [" + f.rule + "]: " + f.message + "\n";
      // Info findings are printed but not counted, so a report that holds nothing worse still ends
      // with the line saying that every file is read as written.
      errors += f.severity == Severity::Error;
      warnings += f.severity == Severity::Warning;
    }
  }
  if (errors == 0 && warnings == 0)
    out += "the game reads every file as written\n";
  else
    out += std::to_string(errors) + (errors == 1 ? " error, " : " errors, ") + std::to_string(warnings) +
           (warnings == 1 ? " warning" : " warnings") + "\n";
  return out;
}

// Got leaves the problem empty, while the three makers below leave the body empty, so callers look
// at the state before they use either.
Fetched Got(std::string name, std::string body) {
  return {Fetched::State::Got, std::move(name), std::move(body), {}};
}
Fetched Failed(std::string name, std::string problem) {
  return {Fetched::State::Failed, std::move(name), {}, std::move(problem)};
}
Fetched NotChecked(std::string name, std::string problem) {
  return {Fetched::State::NotChecked, std::move(name), {}, std::move(problem)};
}
Fetched OverLimit(std::string name, std::string problem) {
  return {Fetched::State::OverLimit, std::move(name), {}, std::move(problem)};
}

namespace {

// Only the text is lowered, so the prefix must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The result is a view into the caller's bytes and lives no longer than they do. The range from \t
// to \r takes in line feed, vertical tab, form feed and carriage return.
std::string_view Trimmed(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The host of "scheme://[user@]host[:port]", without brackets or port.
std::string HostOf(std::string_view origin) {
  std::string_view rest = origin.substr(origin.find("://") + 3);
  if (size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  if (rest.starts_with('[')) return Lower(rest.substr(1, rest.find(']') - 1));
  return Lower(rest.substr(0, rest.find(':')));
}

// localhost, ::1 or an IPv4 address 127.x.y.z.
bool IsLoopbackHost(std::string_view host) {
  if (host == "localhost" || host == "::1") return true;
  // Requiring nothing but digits and exactly three dots keeps a name such as "127.example.com"
  // from passing as loopback. The size of each number is not checked.
  if (!host.starts_with("127.")) return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.')
      ++dots;
    else if (c < '0' || c > '9')
      return false;
  }
  return dots == 3;
}

void Add(FileReport& report, Severity severity, std::string rule, std::string message) {
  report.findings.push_back({severity, std::move(rule), std::move(message)});
}

// What a failed or unchecked fetch means for the game, by role.
void AddUnread(FileReport& report, const Fetched& fetched, std::string_view consequence) {
  // An unchecked file is a warning without the consequence, because the game may well be able to
  // read it; a failure or an oversized body is an error that says what follows.
  if (fetched.state == Fetched::State::NotChecked)
    Add(report, Severity::Warning, "not-checked", fetched.problem);
  else if (fetched.state == Fetched::State::OverLimit)
    Add(report, Severity::Error, "over-limit",
        fetched.problem + ", so its request fails: " + std::string(consequence));
  else
    Add(report, Severity::Error, "fetch-failed", fetched.problem + ": " + std::string(consequence));
}

std::string Quoted(std::string_view text) { return "\"" + Visible(text) + "\""; }

// Bodies an author writes when they mean "allowed".
bool LooksMeantAsOn(std::string_view body) {
  // Case and surrounding blanks are forgiven here though the game does not forgive them: "Yes\n"
  // becomes "yes" and matches. The result only picks the wording and severity of a finding, never
  // the verdict.
  std::string word = Lower(Trimmed(body));
  return word == "true" || word == "1" || word == "yes" || word == "on";
}

// Passed from the main list check to the ads-state check. An empty count means the list was not
// read, which differs from a count of accounts; an account missing from verdicts has no known
// answer.
struct Accounts {
  std::optional<size_t> count;   // pieces of the main list, when it was read
  std::map<int, bool> verdicts;  // accounts whose status file was read
};

Accounts LintMainList(const SwitchboardFiles& files, Report& report) {
  Accounts accounts;
  FileReport list{files.mainList.name, "main-list", "", {}};
  if (files.mainList.state != Fetched::State::Got) {
    list.reading = "not read";
    AddUnread(list, files.mainList, "the account check stops here; the ads-state check never starts");
    report.files.push_back(std::move(list));
    return accounts;
  }
  std::vector<std::string> links = SplitAtSemicolons(files.mainList.body);
  accounts.count = links.size();
  list.reading = std::to_string(links.size()) + (links.size() == 1 ? " account" : " accounts");
  // Held back so that the main list's own report, which gains findings throughout the loop, comes
  // before those of its accounts.
  std::vector<FileReport> accountReports;
  for (size_t i = 0; i < links.size(); ++i) {
    const std::string& link = links[i];
    // Accounts are numbered from 1 by their place in the list, empty pieces included, because the
    // ads-state file refers to them by that number. In "a;;b" the link b is account 3, not 2.
    int k = static_cast<int>(i) + 1;
    std::string what = "account " + std::to_string(k) + "'s link";
    if (Trimmed(link).empty()) {
      Add(list, Severity::Error, "empty-account",
          "account " + std::to_string(k) + " is " + (link.empty() ? "empty" : Quoted(link)) +
              " (a \";\" at the end or two in a row): it is an account all the same, its check can never "
              "succeed, so the ads-state check never starts");
      continue;
    }
    std::vector<Finding> linkFindings = LintLink(link, what);
    // Only an error rules a link out. One with just a warning, such as plain http, is still
    // fetched, since the game would request it too.
    bool usable = std::none_of(linkFindings.begin(), linkFindings.end(),
                               [](const Finding& f) { return f.severity == Severity::Error; });
    list.findings.insert(list.findings.end(), linkFindings.begin(), linkFindings.end());
    // Leaving here records no verdict, so an ads-state file that names this account reads as
    // "verdict unknown".
    if (!usable || !files.account) continue;

    Fetched status = files.account(link);
    FileReport file{status.name, "account", "", {}};
    std::string account = "account " + std::to_string(k) + ": ";
    if (status.state != Fetched::State::Got) {
      file.reading = account + "no answer";
      AddUnread(file, status,
                "account " + std::to_string(k) + " never answers, so the ads-state check never starts");
    } else {
      // Any answer that is not an on word counts as not allowed, including words that are neither
      // on nor off. The verdict is stored only when a body arrived, so a failed fetch is not
      // mistaken for a refusal.
      bool allowed = ReadSwitchWord(status.body) == SwitchWord::On;
      accounts.verdicts[k] = allowed;
      file.reading = account + (allowed ? "allowed" : "not allowed");
      if (ReadSwitchWord(status.body) == SwitchWord::Neither) {
        if (LooksMeantAsOn(status.body))
          Add(file, Severity::Error, "status-not-exact",
              "the body is " + Quoted(status.body) +
                  ": the game counts it as not allowed; write exactly true, True or TRUE, with no line "
                  "break or blank");
        else
          Add(file, Severity::Warning, "status-not-word",
              "the body is " + Quoted(status.body) +
                  ": not a switch word, so it counts as not allowed; write false, False or FALSE to say so");
      }
    }
    accountReports.push_back(std::move(file));
  }
  report.files.push_back(std::move(list));
  for (FileReport& f : accountReports) report.files.push_back(std::move(f));
  return accounts;
}

// Needs at least six fields; LintAdsState returns early when the file is incomplete. The names are
// indexed by field position, hence the two empty ones for the account index and the ads word.
void LintIdentifiers(const std::vector<std::string>& fields, FileReport& state) {
  static constexpr const char* kNames[] = {"",
                                           "",
                                           "application identifier",
                                           "banner identifier",
                                           "interstitial identifier",
                                           "rewarded identifier"};
  for (size_t i = 2; i < 6; ++i) {
    const std::string& id = fields[i];
    // The break belongs to the rewarded identifier only when that is the last field. If a ";"
    // follows the identifier, the break falls into a seventh field and does no harm.
    if (i == 5 && fields.size() == 6 && id.ends_with('\n')) {
      Add(state, Severity::Error, "rewarded-line-break",
          "the file ends in a line break right after the rewarded identifier: the line break is part of "
          "it and is saved with it; end the file with \";\" before the line break, or with no line break");
      // When the identifier is well formed apart from the break, one finding is enough. Otherwise
      // the form check below runs as well and adds its own.
      if (IsAdmobUnitId(Trimmed(id))) continue;
    }
    bool good = i == 2 ? IsAdmobAppId(id) : IsAdmobUnitId(id);
    if (!good)
      Add(state, Severity::Error, "identifier-form",
          std::string("field ") + std::to_string(i + 1) + ", the " + kNames[i] + ", is " + Quoted(id) +
              (i == 2 ? ": not of the form ca-app-pub-<16 digits>~<10 digits>"
                      : ": not of the form ca-app-pub-<16 digits>/<10 digits>"));
  }
  // The publisher part is "ca-app-pub-" with its 16 digits, 11 + 16 = 27 characters. A shorter
  // field is simply taken whole, and the loop compares only identifiers that have the right form,
  // so a malformed one is not also reported as another publisher's.
  std::string_view publisher = std::string_view(fields[2]).substr(0, 27);
  for (size_t i = 3; i < 6; ++i)
    if (IsAdmobAppId(fields[2]) && IsAdmobUnitId(Trimmed(fields[i])) && !fields[i].starts_with(publisher))
      Add(state, Severity::Warning, "identifier-publisher",
          std::string("the ") + kNames[i] + " belongs to another publisher than the application identifier");
}

void LintAdsState(const SwitchboardFiles& files, const Accounts& accounts, Report& report) {
  FileReport state{files.adsState.name, "ads-state", "", {}};
  if (files.adsState.state != Fetched::State::Got) {
    state.reading = "not read: the ads start without AdMob";
    AddUnread(state, files.adsState, "the ads start without AdMob");
    report.files.push_back(std::move(state));
    return;
  }
  // The game's own reading of the file (formats/ads_state_file.h).
  const AdsStateFile file = ReadAdsStateFile(files.adsState.body);
  const std::vector<std::string>& fields = file.fields;
  if (!file.complete()) {
    state.reading = "the ads start without AdMob";
    Add(state, Severity::Error, "too-few-fields",
        std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") +
            ", the game needs six (account;on/off;app;banner;interstitial;rewarded): the ads start "
            "without AdMob");
    report.files.push_back(std::move(state));
    return;
  }
  // Blank extras are passed over, so a file that ends in ";" and a line break gets no warning for
  // its seventh field.
  for (size_t i = 6; i < fields.size(); ++i)
    if (!Trimmed(fields[i]).empty())
      Add(state, Severity::Warning, "extra-fields",
          "field " + std::to_string(i + 1) + " (" + Quoted(fields[i]) +
              ") is ignored: only six fields are read");

  switch (file.adsState()) {
    case AdsStateWord::Neither:
      state.reading = "nothing happens: ads stay off for the run";
      Add(state, Severity::Error, "ads-word",
          "field 2 is " + Quoted(fields[1]) +
              ": neither on (true, True, TRUE) nor off (false, False, FALSE), so nothing happens");
      break;
    case AdsStateWord::Off:
      state.reading = "ads off: banners hidden, the gate shows nothing";
      break;
    case AdsStateWord::On: {
      // The outcomes are tried from the surest obstacle down: not a number, outside the main list,
      // known verdict, unknown verdict. The range test applies only when the list was read, and it
      // rejects values below 1 before the cast to size_t could turn a negative into a huge number.
      // With two accounts, index 3 is out of range.
      std::optional<int> index = ReadAccountIndex(file.accountIndexText);
      if (!index) {
        state.reading = "ads on, but the ads start without AdMob";
        Add(state, Severity::Error, "index-not-number",
            "field 1, the account index, is " + Quoted(fields[0]) +
                ": not a number, so the ads start without AdMob");
      } else if (accounts.count && (*index < 1 || static_cast<size_t>(*index) > *accounts.count)) {
        state.reading = "ads on, but the ads start without AdMob";
        Add(state, Severity::Error, "index-out-of-range",
            "account " + std::to_string(*index) + " is not in the main list (accounts 1 to " +
                std::to_string(*accounts.count) + "), so the ads start without AdMob");
      } else if (auto v = accounts.verdicts.find(*index); v != accounts.verdicts.end()) {
        state.reading = "ads on with account " + std::to_string(*index) +
                        (v->second ? " (allowed): AdMob and the second network start"
                                   : " (not allowed): only the second network starts");
        if (!v->second)
          Add(state, Severity::Info, "account-not-allowed",
              "account " + std::to_string(*index) + " is not allowed, so AdMob stays off");
      } else {
        // Reached when the main list was not read, or when this account's link was unusable, was
        // not fetched or gave no answer. No finding is added here, as the cause is reported with
        // the list or the account.
        state.reading = "ads on with account " + std::to_string(*index) + " (verdict unknown)";
      }
      // Runs whatever became of the index, so one pass shows mistakes in both. With ads off or an
      // unknown ads word the identifiers are not examined.
      LintIdentifiers(fields, state);
      break;
    }
  }
  report.files.push_back(std::move(state));
}

void LintElements(const Fetched& elements, Report& report) {
  FileReport file{elements.name, "elements", "", {}};
  if (elements.state != Fetched::State::Got) {
    file.reading = "not read: the reward buttons are hidden from the next start on";
    AddUnread(file, elements, "the reward buttons are hidden from the next start on");
  } else {
    switch (ReadSwitchWord(elements.body)) {
      case SwitchWord::On:
        file.reading = "reward buttons shown";
        break;
      case SwitchWord::Off:
        file.reading = "reward buttons hidden";
        break;
      case SwitchWord::Neither:
        // A body that is not a switch word differs from a failed fetch: the game keeps the state
        // it had, whereas a failure hides the buttons from the next start on.
        file.reading = "nothing changes";
        Add(file, Severity::Error, "switch-word",
            "the body is " + Quoted(elements.body) +
                ": not exactly true, True, TRUE, false, False or FALSE, so nothing changes");
    }
  }
  report.files.push_back(std::move(file));
}

}  // namespace

std::string Origin(std::string_view link) {
  size_t schemeLength = StartsWithNoCase(link, "http://") ? 7 : StartsWithNoCase(link, "https://") ? 8 : 0;
  if (schemeLength == 0) return "";
  size_t end = link.find_first_of("/?#", schemeLength);
  std::string_view hostPort =
      link.substr(schemeLength, end == std::string_view::npos ? end : end - schemeLength);
  if (hostPort.empty()) return "";
  return Lower(link.substr(0, schemeLength)) + std::string(hostPort);
}

std::vector<Finding> LintLink(std::string_view link, std::string_view what) {
  std::vector<Finding> findings;
  std::string name(what);
  // Taking each byte as unsigned keeps those from 0x80 up, as in UTF-8 text, from looking negative
  // and being caught as control characters. This test comes first and returns, so a link with a
  // stray line break gets this one explanation and no others.
  if (std::any_of(link.begin(), link.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; })) {
    findings.push_back({Severity::Error, "link-blank",
                        name + " is " + Quoted(link) +
                            ": it has blanks or line breaks in it, which the game keeps, so the request "
                            "fails (a line break at the end of the file is the usual cause)"});
    return findings;
  }
  std::string origin = Origin(link);
  if (origin.empty()) {
    findings.push_back(
        {Severity::Error, "link-scheme", name + " is " + Quoted(link) + ": not an http or https link"});
    return findings;
  }
  if (origin.starts_with("http://") && !IsLoopbackHost(HostOf(origin)))
    findings.push_back({Severity::Warning, "plain-http",
                        name + " is plain http to " + HostOf(origin) +
                            ": anyone on the path can change the answer (and swap the ad identifiers); "
                            "use https"});
  return findings;
}

// The main list has to be checked before the ads state, which uses its count and verdicts. The
// same order fixes the report: main list, accounts, ads state, elements.
Report LintSwitchboard(const SwitchboardFiles& files) {
  Report report;
  Accounts accounts = LintMainList(files, report);
  LintAdsState(files, accounts, report);
  LintElements(files.elements, report);
  return report;
}

}  // namespace morva::switchboard
