#pragma once
// The deployment settings file (assets/config/deployment.json) as the game
// reads it, for `morva-switchboard lint --config`.
//
//   DeploymentLint d = LintDeployment(ReadBounded(file, file, kMaxInputFileBytes));
//   // d.report: the "deployment" file's reading and findings
//   // d.settings.mainAccsLink ...: the links the game will fetch
//
// The game does not start with a file that is not a JSON object or that
// nests deeper than its limit ("config-json"). Every other file is read by
// the game's own `DeploymentSettings::FromJson` (formats/deployment_settings.h):
// each line it reports (a member of the wrong kind, which the game ignores
// and leaves at its default) is a "setting-ignored" warning, word for word;
// a switch link the game reads as empty (missing, "" or ignored) is a
// "link-missing" error, since the game then has nothing to fetch; each
// other link gets LintLink's findings.
#include "formats/deployment_settings.h"
#include "tools/switchboard/lint.h"

namespace morva::switchboard {

struct DeploymentLint {
  FileReport report;
  DeploymentSettings settings;  // what the game reads (the defaults when it would not start)
};

DeploymentLint LintDeployment(const Fetched& file);

}  // namespace morva::switchboard
