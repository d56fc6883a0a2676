/*
 * Reads the deployment settings through the game's own parser and reports what the game would
 * reject, ignore or fail to find. The checks run from the fetch state through nesting depth to
 * JSON form, and only a file that passes them all fills in the settings. The three switch links
 * are checked afterwards in every case, so for an unread file they are the defaults of
 * DeploymentSettings.
 */
#include "tools/switchboard/deployment_lint.h"

#include <nlohmann/json.hpp>

#include "platform/reflect/builder.h"

namespace morva::switchboard {

DeploymentLint LintDeployment(const Fetched& file) {
  DeploymentLint out;
  FileReport& report = out.report;
  report = {file.name, "deployment", "links read", {}};
  if (file.state != Fetched::State::Got) {
    report.reading = "not read";
    const bool over = file.state == Fetched::State::OverLimit;
    report.findings.push_back({Severity::Error, over ? "over-limit" : "fetch-failed",
                               file.problem + (over ? ": the game does not start with it" : "")});
  } else if (JsonTextDeeperThan(file.body)) {
    report.reading = "not read";
    report.findings.push_back({Severity::Error, "config-json",
                               file.name + " nests arrays and objects deeper than " +
                                   std::to_string(kMaxJsonDepth) +
                                   " levels: the game does not start with it"});
  } else {
    // With exceptions switched off, a syntax error comes back as a discarded value, which the next
    // test handles together with valid JSON that is not an object, such as [1].
    const nlohmann::json document = nlohmann::json::parse(file.body, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
      report.reading = "not read";
      report.findings.push_back({Severity::Error, "config-json",
                                 file.name + " is not a JSON object: the game does not start with it"});
    } else {
      // The game's own reading, and its own words for what it ignores.
      std::vector<std::string> problems;
      out.settings = DeploymentSettings::FromJson(document, problems);
      for (std::string& p : problems) report.findings.push_back({Severity::Warning, "setting-ignored", p});
    }
  }
  // These point into out.settings, so the table is built after FromJson has had its chance to
  // replace the settings.
  const std::pair<const char*, const std::string*> links[] = {
      {"mainAccsLink", &out.settings.mainAccsLink},
      {"adsStateLink", &out.settings.adsStateLink},
      {"elementsStateLink", &out.settings.elementsStateLink}};
  for (auto [key, link] : links) {
    const std::string name = std::string("\"") + key + "\"";
    if (link->empty()) {
      report.findings.push_back(
          {Severity::Error, "link-missing", "the game reads no " + name + " link: it has nothing to fetch"});
      continue;
    }
    std::vector<Finding> findings = LintLink(*link, name);
    report.findings.insert(report.findings.end(), findings.begin(), findings.end());
  }
  return out;
}

}  // namespace morva::switchboard
