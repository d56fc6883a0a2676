// morva-switchboard: serves a folder of the game's remote switch files, and
// says what the game will make of them.
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/input_file.h"
#include "tools/switchboard/catalogue_lint.h"
#include "tools/switchboard/deployment_lint.h"
#include "tools/switchboard/game_fetch.h"
#include "tools/switchboard/lint.h"
#include "tools/switchboard/serve.h"
#include "tools/switchboard/sources.h"
#include "tools/switchboard/switch_reading.h"

namespace sb = morva::switchboard;

namespace {

constexpr const char* kUsage =
    "usage: morva-switchboard serve DIR [options]   serve a folder of switch files\n"
    "       morva-switchboard lint DIR [options]    what the game makes of a folder\n"
    "       morva-switchboard lint --config [FILE]  ... of what the deployment links answer\n"
    "       morva-switchboard COMMAND --help\n";

constexpr const char* kServeHelp =
    "usage: morva-switchboard serve DIR [options]\n"
    "\n"
    "Serves the files of DIR read-only over HTTP (GET and HEAD), with no\n"
    "directory listing and nothing outside DIR. Prints\n"
    "  serving DIR on http://HOST:PORT\n"
    "once it listens, then one line per request on standard error. Stops on\n"
    "SIGINT or SIGTERM. A request head must be whole within 10 s of the\n"
    "connection (408), at most 16 KiB (431); at most 64 connections per client\n"
    "address and 256 in all, a new one taking the place of the one longest\n"
    "without a whole head, if that is over a second.\n"
    "\n"
    "options:\n"
    "  --port N               port to listen on (default 8765; 0 picks a free one)\n"
    "  --host ADDR            address to listen on (default 127.0.0.1, loopback only)\n"
    "faults for tests (PATH is a request path such as /main.txt; each repeatable):\n"
    "  --delay PATH=SECONDS   answer PATH after SECONDS\n"
    "  --status PATH=CODE     answer PATH with status CODE\n"
    "  --stall PATH           accept requests for PATH and never answer\n"
    "  --reset PATH           send part of PATH's body, then close the connection\n"
    "  --redirect PATH=URL    answer PATH with a 302 to URL\n";

constexpr const char* kLintHelp =
    "usage: morva-switchboard lint DIR [options]\n"
    "       morva-switchboard lint --config [FILE] [options]\n"
    "\n"
    "Says, file by file, what the game will make of its remote switch files:\n"
    "the main accounts list, the account status files it links to, the\n"
    "ads-state file and the element toggle file. With DIR, the files are read\n"
    "from a folder laid out like assets/remote/; account links on the host of\n"
    "the first account link (or under --base) are read from the folder. With\n"
    "--config, every link of the deployment settings (default\n"
    "assets/config/deployment.json: mainAccsLink, adsStateLink,\n"
    "elementsStateLink) and every account link of the main list is fetched\n"
    "by the game's own HTTP client, as the game fetches it (HTTP GET, http\n"
    "and https only, at most 10 redirects, a body of at most 1 MiB, TLS\n"
    "verified against the system's certificate authorities).\n"
    "\n"
    "With DIR, when it holds the more-games catalogue, the activator switch\n"
    "file, the catalogue (JSON errors with line and column, members of the\n"
    "wrong type, duplicate and refused cache file names, store links) and\n"
    "every promoted game's image (it must load, decode and keep within the\n"
    "limits) are read too; image links under --base are files of DIR.\n"
    "No file is read further than the game reads it (1 MiB of a switch file,\n"
    "the activator or the catalogue, 16 MiB of an image or of the deployment\n"
    "settings): a larger one is an error, and so is a folder, a pipe or a\n"
    "device in a file's place.\n"
    "\n"
    "Exit status: 0 when the game reads everything as written (warnings\n"
    "allowed), 1 when it will not, 2 on a usage error.\n"
    "\n"
    "options:\n"
    "  --main NAME        the main accounts list in DIR (default main.txt)\n"
    "  --ads-state NAME   the ads-state file in DIR (default ads-state.txt)\n"
    "  --elements NAME    the element toggle file in DIR (default elements.txt)\n"
    "  --base URL         account and image links under URL are files of DIR\n"
    "  --activator NAME   the more-games activator in DIR (default more-games-activator.txt)\n"
    "  --catalogue NAME   the more-games catalogue in DIR (default more-games.json)\n"
    "  --config [FILE]    fetch the deployment settings' links instead of reading DIR\n"
    "  --timeout SECONDS  give up on the links still open after SECONDS (default 30)\n"
    "  --json             one JSON document instead of text\n";

int UsageError(const std::string& message) {
  std::fprintf(stderr, "morva-switchboard: %s\n%s", message.c_str(), kUsage);
  return 2;
}

// "PATH=VALUE" split at the first "=".
bool SplitPair(const std::string& text, std::string& path, std::string& value) {
  size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) return false;
  path = sb::FaultPath(text.substr(0, eq));
  value = text.substr(eq + 1);
  return true;
}

int Serve(const std::vector<std::string>& args) {
  sb::ServeOptions options;
  std::string folder;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kServeHelp, stdout);
      return 0;
    }
    bool takesValue = a == "--port" || a == "--host" || a == "--delay" || a == "--status" || a == "--stall" ||
                      a == "--reset" || a == "--redirect";
    if (takesValue && i + 1 == args.size()) return UsageError(a + " needs a value");
    std::string path, value;
    try {
      if (a == "--port") {
        options.port = std::stoi(args[++i]);
        if (options.port < 0 || options.port > 65535) return UsageError("--port: not a port");
      } else if (a == "--host") {
        options.host = args[++i];
      } else if (a == "--delay") {
        if (!SplitPair(args[++i], path, value)) return UsageError("--delay wants PATH=SECONDS");
        options.faults.delaySeconds[path] = std::stod(value);
      } else if (a == "--status") {
        if (!SplitPair(args[++i], path, value)) return UsageError("--status wants PATH=CODE");
        options.faults.status[path] = std::stoi(value);
        if (options.faults.status[path] < 200 || options.faults.status[path] > 599)
          return UsageError("--status: a code from 200 to 599");
      } else if (a == "--redirect") {
        if (!SplitPair(args[++i], path, value)) return UsageError("--redirect wants PATH=URL");
        options.faults.redirect[path] = value;
      } else if (a == "--stall") {
        options.faults.stall.insert(sb::FaultPath(args[++i]));
      } else if (a == "--reset") {
        options.faults.reset.insert(sb::FaultPath(args[++i]));
      } else if (a.starts_with("-")) {
        return UsageError("serve: unknown option " + a);
      } else if (folder.empty()) {
        folder = a;
      } else {
        return UsageError("serve: one folder only");
      }
    } catch (const std::exception&) {
      return UsageError(a + ": not a number: " + args[i]);
    }
  }
  if (folder.empty()) return UsageError("serve: which folder?");
  if (!std::filesystem::is_directory(folder)) {
    std::fprintf(stderr, "morva-switchboard: %s is not a folder\n", folder.c_str());
    return 1;
  }
  options.folder = folder;

  // Signals are taken by this thread only; the server's threads never see them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  std::string host = options.host;
  int askedPort = options.port;
  sb::SwitchServer server(std::move(options));
  int port = server.Bind();
  if (port < 0) {
    std::fprintf(stderr, "morva-switchboard: cannot listen on %s port %d\n", host.c_str(), askedPort);
    return 1;
  }
  std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  std::printf("serving %s on http://%s:%d\n", folder.c_str(), shownHost.c_str(), port);
  std::fflush(stdout);

  bool ranClean = true;
  std::thread answering([&] {
    ranClean = server.Run();
    kill(getpid(), SIGTERM);  // wakes the wait below if the server ended by itself
  });
  int signal = 0;
  sigwait(&signals, &signal);
  server.Stop();
  answering.join();
  return ranClean ? 0 : 1;
}

// The deployment's links, fetched by the game's own client: the three links
// at once, then every account link of the main list at once, as the account
// policer requests them once the list is in.
sb::Report LintConfig(const std::string& configFile, const sb::FetchOptions& fetch) {
  // The file as the game reads it, no further than the game reads its
  // settings files.
  sb::DeploymentLint read =
      sb::LintDeployment(sb::ReadBounded(configFile, configFile, morva::kMaxInputFileBytes));
  sb::FileReport& deployment = read.report;
  sb::SwitchboardFiles files;
  const std::pair<const char*, sb::Fetched*> keys[] = {{"mainAccsLink", &files.mainList},
                                                       {"adsStateLink", &files.adsState},
                                                       {"elementsStateLink", &files.elements}};
  const std::string* gameLinks[] = {&read.settings.mainAccsLink, &read.settings.adsStateLink,
                                    &read.settings.elementsStateLink};
  std::vector<std::string> links;
  std::vector<sb::Fetched*> fetchedInto;
  for (size_t i = 0; i < std::size(keys); ++i) {
    auto [key, into] = keys[i];
    if (gameLinks[i]->empty()) {
      *into = sb::Failed(key, "no link");
      continue;
    }
    links.push_back(*gameLinks[i]);
    fetchedInto.push_back(into);
  }
  sb::GameFetcher fetcher(fetch);
  std::vector<sb::Fetched> got = fetcher.FetchAll(links);
  for (size_t i = 0; i < got.size(); ++i) *fetchedInto[i] = std::move(got[i]);

  // The account links the linter will ask for: those it finds usable.
  std::map<std::string, sb::Fetched> accounts;
  if (files.mainList.state == sb::Fetched::State::Got) {
    std::vector<std::string> accountLinks;
    for (const std::string& link : sb::SplitAtSemicolons(files.mainList.body)) {
      std::vector<sb::Finding> findings = sb::LintLink(link, "");
      bool usable = std::none_of(findings.begin(), findings.end(),
                                 [](const sb::Finding& f) { return f.severity == sb::Severity::Error; });
      if (usable && !accounts.contains(link)) {
        accounts.emplace(link, sb::Failed(link, "not fetched"));
        accountLinks.push_back(link);
      }
    }
    std::vector<sb::Fetched> answers = fetcher.FetchAll(accountLinks);
    for (size_t i = 0; i < answers.size(); ++i) accounts[accountLinks[i]] = std::move(answers[i]);
  }
  files.account = [&](const std::string& link) {
    auto found = accounts.find(link);
    return found != accounts.end() ? found->second : fetcher.Fetch(link);
  };
  sb::Report report = sb::LintSwitchboard(files);
  report.files.insert(report.files.begin(), std::move(deployment));
  return report;
}

int Lint(const std::vector<std::string>& args) {
  std::string folder, base, configFile;
  std::string mainName = "main.txt", adsStateName = "ads-state.txt", elementsName = "elements.txt";
  std::string activatorName = "more-games-activator.txt", catalogueName = "more-games.json";
  bool catalogueAsked = false;
  bool json = false, fromConfig = false;
  sb::FetchOptions fetch;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kLintHelp, stdout);
      return 0;
    }
    bool takesValue = a == "--main" || a == "--ads-state" || a == "--elements" || a == "--base" ||
                      a == "--timeout" || a == "--activator" || a == "--catalogue";
    if (takesValue && i + 1 == args.size()) return UsageError(a + " needs a value");
    if (a == "--json") {
      json = true;
    } else if (a == "--config") {
      fromConfig = true;
      if (i + 1 < args.size() && !args[i + 1].starts_with("-")) configFile = args[++i];
    } else if (a == "--main") {
      mainName = args[++i];
    } else if (a == "--ads-state") {
      adsStateName = args[++i];
    } else if (a == "--elements") {
      elementsName = args[++i];
    } else if (a == "--activator") {
      activatorName = args[++i];
      catalogueAsked = true;
    } else if (a == "--catalogue") {
      catalogueName = args[++i];
      catalogueAsked = true;
    } else if (a == "--base") {
      base = args[++i];
    } else if (a == "--timeout") {
      try {
        fetch.timeoutSeconds = std::stoi(args[++i]);
      } catch (const std::exception&) {
        return UsageError("--timeout: not a number");
      }
      if (fetch.timeoutSeconds < 1) return UsageError("--timeout: at least 1 second");
    } else if (a.starts_with("-")) {
      return UsageError("lint: unknown option " + a);
    } else if (folder.empty()) {
      folder = a;
    } else {
      return UsageError("lint: one folder only");
    }
  }
  if (fromConfig && !folder.empty() && configFile.empty()) std::swap(folder, configFile);
  if (fromConfig && !folder.empty()) return UsageError("lint: a folder or --config, not both");
  if (!fromConfig && folder.empty()) return UsageError("lint: which folder? (or --config)");

  sb::Report report;
  if (fromConfig) {
    report = LintConfig(configFile.empty() ? "assets/config/deployment.json" : configFile, fetch);
  } else {
    if (!std::filesystem::is_directory(folder)) {
      std::fprintf(stderr, "morva-switchboard: %s is not a folder\n", folder.c_str());
      return 1;
    }
    sb::SwitchboardFiles files;
    files.mainList = sb::ReadFromFolder(folder, mainName, sb::kTextBodyLimit);
    files.adsState = sb::ReadFromFolder(folder, adsStateName, sb::kTextBodyLimit);
    files.elements = sb::ReadFromFolder(folder, elementsName, sb::kTextBodyLimit);
    if (base.empty() && files.mainList.state == sb::Fetched::State::Got) {
      // The folder's host: the one the first account link names.
      std::string first = files.mainList.body.substr(0, files.mainList.body.find(';'));
      if (std::string origin = sb::Origin(first); !origin.empty()) base = origin + "/";
    }
    files.account = sb::FolderAccounts(folder, base);
    report = sb::LintSwitchboard(files);
    if (catalogueAsked || !sb::FileInside(folder, catalogueName).empty()) {
      sb::CatalogueFiles more;
      more.activator = sb::ReadFromFolder(folder, activatorName, sb::kTextBodyLimit);
      more.catalogue = sb::ReadFromFolder(folder, catalogueName, sb::kTextBodyLimit);
      more.image = [&folder, &base](const std::string& link) {
        if (base.empty() || !link.starts_with(base))
          return sb::NotChecked(link, "not under " +
                                          (base.empty() ? std::string("the folder's host") : base) +
                                          ", so not checked here (--base maps links to files)");
        return sb::ReadFromFolder(folder, link.substr(base.size()), sb::kImageBodyLimit);
      };
      for (sb::FileReport& r : sb::LintCatalogue(more)) report.files.push_back(std::move(r));
    }
  }
  if (json)
    std::cout << report.ToJson().dump(2) << "\n";
  else
    std::cout << report.ToText();
  return report.Worst() == sb::Severity::Error ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return UsageError("which command?");
  std::string command = args.front();
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    std::fputs("\n", stdout);
    std::fputs(kServeHelp, stdout);
    std::fputs("\n", stdout);
    std::fputs(kLintHelp, stdout);
    return 0;
  }
  if (command == "serve") return Serve(args);
  if (command == "lint") return Lint(args);
  return UsageError("unknown command " + command);
}
