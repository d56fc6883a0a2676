// morva-switchboard: serves a folder of the game's remote switch files, and
// says what the game will make of them.
#include <pthread.h>
#include <signal.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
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

// Opens the help of the whole tool and also follows each message of UsageError, so a new command
// needs its line here as well as in the command check in Run.
constexpr const char* kUsage =
    "usage: morva-switchboard serve DIR [options]   serve a folder of switch files\n"
    "       morva-switchboard lint DIR [options]    what the game makes of a folder\n"
    "       morva-switchboard lint --config [FILE]  ... of what the deployment links answer\n"
    "       morva-switchboard COMMAND --help\n";

constexpr const char* kServeUsage = "usage: morva-switchboard serve DIR [options]\n";

// The numbers below are plain text, not built from the server's own limits, so a limit that
// changes there has to be changed here by hand.
constexpr const char* kServeAbout =
    "Serves the files of DIR read-only over HTTP (GET and HEAD), with no\n"
    "directory listing and nothing outside DIR; a folder's path answers with\n"
    "its index.html. Serves the web build (build-web) as a real host would:\n"
    "its page, script, module (application/wasm) and packed assets gzip-\n"
    "compressed for a client that accepts it, every answer with the cross-\n"
    "origin isolation headers and Access-Control-Allow-Origin: *. Prints\n"
    "  serving DIR on http://HOST:PORT\n"
    "once it listens, then one line per request on standard error. Stops on\n"
    "SIGINT or SIGTERM. A request head must be whole within 10 s of the\n"
    "connection (408), at most 16 KiB (431); at most 64 connections per client\n"
    "address and 256 in all, a new one taking the place of the one longest\n"
    "without a whole head, if that is over a second.\n";

// Serves both as the CLI11 group that `repeatable` puts an option in and as the heading
// HelpFormatter prints above that group.
constexpr const char* kFaultGroup =
    "faults for tests (PATH is a request path such as /main.txt; each repeatable)";

constexpr const char* kLintUsage =
    "usage: morva-switchboard lint DIR [options]\n"
    "       morva-switchboard lint --config [FILE] [options]\n";

// The default names and limits are written out by hand here. They have to be kept in step with the
// defaults in LintArgs and with the body limits Lint passes to ReadFromFolder.
constexpr const char* kLintAbout =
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
    "allowed), 1 when it will not, 2 on a usage error.\n";

// Prints the message and the synopsis on standard error and returns 2, the status for a usage
// error, so that callers can write `return UsageError(...)`. It does not exit by itself.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "morva-switchboard: %s\n%s", message.c_str(), kUsage);
  return 2;
}

// Help in the tool's own layout: the command's usage lines, what it does,
// then its options in groups, each with the name of its value.
class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter() { column_width(25); }

  // Handles two cases: the app without a parent prints the synopsis and then calls this method
  // again for each visible command, while a command prints its own usage, description and option
  // groups. The unnamed argument, the program name CLI11 would print, is not used.
  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode mode) const override {
    if (app->get_parent() == nullptr) {
      // The whole tool: the synopsis, then every command's help.
      std::string out = kUsage;
      // The empty filter asks for the commands whether or not they were parsed; get_subcommands()
      // without an argument gives the parsed ones. `help` has an empty group and is left out by
      // the test below.
      for (const CLI::App* command : app->get_subcommands({}))
        if (!command->get_group().empty()) out += "\n" + make_help(command, command->get_name(), mode);
      return out;
    }
    std::string out = app->get_name() == "serve" ? kServeUsage : kLintUsage;
    out += "\n" + app->get_description();
    // Each group of options under its heading, in the order first used.
    for (const std::string& group : app->get_groups()) {
      // DIR is positional and so is left out of the option lists; the usage lines already show it.
      std::vector<const CLI::Option*> options = app->get_options(
          [&group](const CLI::Option* o) { return o->get_group() == group && o->nonpositional(); });
      if (group.empty() || options.empty()) continue;
      out += (group == "options" ? "\n" : "") + group + ":\n";
      for (const CLI::Option* option : options) out += make_option(option, false);
    }
    return out;
  }

  // Only the value's name: the defaults are in the descriptions.
  std::string make_option_opts(const CLI::Option* option) const override {
    // A type size of 0 marks a flag such as --json, which has no value to name. For --port this
    // gives " N".
    return option->get_type_size() == 0 ? "" : " " + option->get_type_name();
  }
};

// "PATH=VALUE" split at the first "=".
bool SplitPair(const std::string& text, std::string& path, std::string& value) {
  // Fails when there is no "=", when nothing stands before it or when nothing follows it; `path`
  // and `value` are then left as they were. Later "=" signs belong to the value: "/a=/b?x=1" gives
  // the path part "/a" and the value "/b?x=1".
  size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) return false;
  // --stall and --reset put their paths through FaultPath too, in Serve, so the keys of all the
  // faults have the same form.
  path = sb::FaultPath(text.substr(0, eq));
  value = text.substr(eq + 1);
  return true;
}

// The whole of `text` as a number, or nothing.
template <typename Number>
std::optional<Number> ParseNumber(const std::string& text) {
  Number n{};
  const char* end = text.data() + text.size();
  // from_chars skips no blanks and ignores the locale. "80x" parses as 80 but stops before the
  // end, "" gives an error, and a number too large for the type gives one too, so each of these
  // ends as nullopt.
  auto [stop, ec] = std::from_chars(text.data(), end, n);
  if (ec != std::errc() || stop != end) return std::nullopt;
  return n;
}

// The check of a PATH=VALUE option; `value` says what is wrong with the
// part after "=" (empty: nothing).
CLI::Validator PairCheck(std::string want, std::function<std::string(const std::string&)> value = {}) {
  // The empty description at the end matters for the help: CLI11 appends a validator's description
  // to the option's type name, which make_option_opts prints.
  return CLI::Validator(
      [want, value](std::string& text) -> std::string {
        // The two halves are used for the check and then dropped. The option keeps the whole
        // "PATH=VALUE" text, which Serve splits again.
        std::string path, after;
        if (!SplitPair(text, path, after)) return "wants " + want;
        // With no `value` function only the shape is checked, as for --redirect.
        return value ? value(after) : std::string();
      },
      "");
}

// What `serve` was given.
struct ServeArgs {
  std::string folder;
  // `delay`, `status` and `redirect` hold unsplit "PATH=VALUE" texts, while `stall` and `reset`
  // hold bare paths.
  std::vector<std::string> delay, status, stall, reset, redirect;
};

// What `lint` was given.
struct LintArgs {
  // `base` is the URL prefix whose links stand for files of the folder; when empty, Lint tries to
  // take it from the main list. An empty `configFile` together with `fromConfig` means the default
  // settings file.
  std::string folder, base, configFile;
  std::string mainName = "main.txt", adsStateName = "ads-state.txt", elementsName = "elements.txt";
  std::string activatorName = "more-games-activator.txt", catalogueName = "more-games.json";
  // Set when --activator or --catalogue was given. The catalogue is then linted even if the folder
  // has no such file; otherwise its presence decides.
  bool catalogueAsked = false;
  bool json = false, fromConfig = false;
  sb::FetchOptions fetch;
};

// Runs the server until a signal arrives or the server ends by itself. Returns 1 when the folder
// is not one, when the port cannot be bound or when Run reports failure, and 0 otherwise.
int Serve(sb::ServeOptions options, const ServeArgs& args) {
  // Each pair was checked as it was parsed.
  std::string path, value;
  // The dereference relies on the checks set up in Run: a value ParseNumber cannot read was
  // refused there as a usage error. An option added here without such a check would dereference an
  // empty optional.
  for (const std::string& pair : args.delay)
    if (SplitPair(pair, path, value)) options.faults.delaySeconds[path] = *ParseNumber<double>(value);
  for (const std::string& pair : args.status)
    if (SplitPair(pair, path, value)) options.faults.status[path] = *ParseNumber<int>(value);
  for (const std::string& pair : args.redirect)
    if (SplitPair(pair, path, value)) options.faults.redirect[path] = value;
  for (const std::string& p : args.stall) options.faults.stall.insert(sb::FaultPath(p));
  for (const std::string& p : args.reset) options.faults.reset.insert(sb::FaultPath(p));
  const std::string& folder = args.folder;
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
  // Has to come before any thread is started, because a new thread inherits the mask of the one
  // that starts it. sigwait also needs the signals blocked; otherwise SIGINT would end the process
  // by its default action and Stop and join would never run.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  // Copied now because `options` is moved into the server two lines below, and the messages still
  // need both values.
  std::string host = options.host;
  int askedPort = options.port;
  sb::SwitchServer server(std::move(options));
  // The port really bound, or a negative number on failure. With --port 0 it differs from
  // `askedPort`, which is why the line printed below shows this one.
  int port = server.Bind();
  if (port < 0) {
    std::fprintf(stderr, "morva-switchboard: cannot listen on %s port %d\n", host.c_str(), askedPort);
    return 1;
  }
  // A colon in the host means an IPv6 address, which a URL needs in brackets: "::1" is shown as
  // "[::1]".
  std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  std::printf("serving %s on http://%s:%d\n", folder.c_str(), shownHost.c_str(), port);
  // Standard output is buffered in full when it is a pipe, so without the flush a script waiting
  // for this line to learn the port would not see it while the server runs.
  std::fflush(stdout);

  // Written by the answering thread and read after the join, which orders the two, so it needs no
  // lock.
  bool ranClean = true;
  std::thread answering([&] {
    ranClean = server.Run();
    // Also sent after an ordinary stop, when nobody waits any more. The signal is still blocked
    // then and just stays pending until the process ends, so the mask must not be lifted before
    // that.
    kill(getpid(), SIGTERM);  // wakes the wait below if the server ended by itself
  });
  int signal = 0;
  sigwait(&signals, &signal);
  // Reached both on a signal from outside and when Run has already returned. The join must follow
  // before the function returns, as the thread uses `server` and `ranClean` by reference.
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
  // Refers into `read`, so findings stay with it until the report is moved to the front of the
  // result at the end.
  sb::FileReport& deployment = read.report;
  sb::SwitchboardFiles files;
  const std::pair<const char*, sb::Fetched*> keys[] = {{"mainAccsLink", &files.mainList},
                                                       {"adsStateLink", &files.adsState},
                                                       {"elementsStateLink", &files.elements}};
  // Goes by index with `keys`: entry i here is the link whose answer goes to the file of entry i
  // there. Both orders have to change together.
  const std::string* gameLinks[] = {&read.settings.mainAccsLink, &read.settings.adsStateLink,
                                    &read.settings.elementsStateLink};
  std::vector<std::string> links;
  // Goes by index with `links`, not with `keys`, because empty links are skipped. If adsStateLink
  // is empty, `links` holds the main and elements links, and the second answer goes to
  // files.elements.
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
  // Without a main list there are no account links to fetch, and `accounts` stays empty.
  if (files.mainList.state == sb::Fetched::State::Got) {
    std::vector<std::string> accountLinks;
    for (const std::string& link : sb::SplitAtSemicolons(files.mainList.body)) {
      // Just the severities are used here, so the links need no name for the messages. A link with
      // a warning, such as plain http, is still fetched.
      std::vector<sb::Finding> findings = sb::LintLink(link, "");
      bool usable = std::none_of(findings.begin(), findings.end(),
                                 [](const sb::Finding& f) { return f.severity == sb::Severity::Error; });
      // The placeholder put in below makes a link that is repeated in the list count as known. For
      // the list "A;B;A" two requests go out, for A and for B, and the third entry finds the
      // answer to the first.
      if (usable && !accounts.contains(link)) {
        accounts.emplace(link, sb::Failed(link, "not fetched"));
        accountLinks.push_back(link);
      }
    }
    std::vector<sb::Fetched> answers = fetcher.FetchAll(accountLinks);
    // Answers are matched to links by index and replace the placeholders.
    for (size_t i = 0; i < answers.size(); ++i) accounts[accountLinks[i]] = std::move(answers[i]);
  }
  files.account = [&](const std::string& link) {
    auto found = accounts.find(link);
    // A link that was not fetched ahead is fetched on the spot, one at a time. The lambda holds
    // `accounts` and `fetcher` by reference, so `files` must not be used after this function
    // returns.
    return found != accounts.end() ? found->second : fetcher.Fetch(link);
  };
  sb::Report report = sb::LintSwitchboard(files);
  report.files.insert(report.files.begin(), std::move(deployment));
  return report;
}

int Lint(LintArgs args) {
  // The parsed arguments under the names the checks below use.
  std::string &folder = args.folder, &base = args.base, &configFile = args.configFile;
  const std::string &mainName = args.mainName, &adsStateName = args.adsStateName,
                    &elementsName = args.elementsName, &activatorName = args.activatorName,
                    &catalogueName = args.catalogueName;
  const bool catalogueAsked = args.catalogueAsked, json = args.json, fromConfig = args.fromConfig;
  const sb::FetchOptions& fetch = args.fetch;
  // For `lint FILE --config` the parser takes FILE as DIR and leaves the option's value empty. The
  // swap makes it mean the same as `lint --config FILE`; the next check then refuses the case
  // where both were given.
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
    // A --base from the command line wins. Otherwise the base is guessed, which needs a main list
    // that could be read.
    if (base.empty() && files.mainList.state == sb::Fetched::State::Got) {
      // The folder's host: the one the first account link names.
      std::string first = files.mainList.body.substr(0, files.mainList.body.find(';'));
      // The slash ends the host and port, so that port 80 does not also match port 8080 when links
      // are compared by prefix. A first link that is neither http nor https has no origin, and
      // `base` stays empty.
      if (std::string origin = sb::Origin(first); !origin.empty()) base = origin + "/";
    }
    files.account = sb::FolderAccounts(folder, base);
    report = sb::LintSwitchboard(files);
    // A folder without a catalogue is normal and passes silently, unless one of the two catalogue
    // options asked for it.
    if (catalogueAsked || !sb::FileInside(folder, catalogueName).empty()) {
      sb::CatalogueFiles more;
      more.activator = sb::ReadFromFolder(folder, activatorName, sb::kTextBodyLimit);
      more.catalogue = sb::ReadFromFolder(folder, catalogueName, sb::kTextBodyLimit);
      more.image = [&folder, &base](const std::string& link) {
        // The test for an empty base has to stay: every string starts with "", so without it any
        // link would be looked up in the folder as if its whole text were a file name.
        if (base.empty() || !link.starts_with(base))
          return sb::NotChecked(link, "not under " +
                                          (base.empty() ? std::string("the folder's host") : base) +
                                          ", so not checked here (--base maps links to files)");
        // What follows the base is the path in the folder: with a base ending in "/", a link to
        // "img/a.png" under it reads DIR/img/a.png, up to the image limit rather than the one for
        // text files.
        return sb::ReadFromFolder(folder, link.substr(base.size()), sb::kImageBodyLimit);
      };
      for (sb::FileReport& r : sb::LintCatalogue(more)) report.files.push_back(std::move(r));
    }
  }
  if (json)
    std::cout << report.ToJson().dump(2) << "\n";
  else
    std::cout << report.ToText();
  // Counts the catalogue reports added above as well as the switch files. Warnings leave the
  // status at 0, so a script that wants to act on them has to read the output.
  return report.Worst() == sb::Severity::Error ? 1 : 0;
}

// Parses the command line and runs the command; returns the exit status.
int Run(int argc, char** argv) {
  CLI::App app{"Serves and lints the game's remote switch files.", "morva-switchboard"};
  // CLI11 copies the formatter and the option defaults into a subcommand when it is created, so
  // both have to be set before the first add_subcommand.
  app.formatter(std::make_shared<HelpFormatter>());
  app.require_subcommand(1);
  // As given last, like any one-value option of the game's.
  app.option_defaults()->group("options")->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // Every option of the command, each value its own argument.
  auto repeatable = [](CLI::Option* option) {
    // Undoes the take-last default for this option. Extra arguments are turned off because an
    // option bound to a vector would otherwise go on taking words: in `serve --stall /a DIR` it
    // would swallow DIR as a second path.
    return option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false)
        ->group(kFaultGroup);
  };

  // The options below write straight into these objects while parsing, so they have to live at
  // least until app.parse is done. Port and host go directly into `serveOptions`; the folder and
  // the faults pass through `serveArgs` and are put in place by Serve.
  sb::ServeOptions serveOptions;
  ServeArgs serveArgs;
  CLI::App* serve = app.add_subcommand("serve", kServeAbout);
  serve->set_help_flag("-h,--help", "this help");
  serve->add_option("DIR", serveArgs.folder, "the folder to serve")->required();
  serve->add_option("--port", serveOptions.port, "port to listen on (default 8765; 0 picks a free one)")
      ->type_name("N")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            // 0 is let through on purpose: it asks for a free port.
            std::optional<int> port = ParseNumber<int>(text);
            return port && *port >= 0 && *port <= 65535 ? "" : "not a port: " + text;
          },
          ""));
  serve->add_option("--host", serveOptions.host, "address to listen on (default 127.0.0.1, loopback only)")
      ->type_name("ADDR");
  repeatable(serve->add_option("--delay", serveArgs.delay, "answer PATH after SECONDS")
                 ->type_name("PATH=SECONDS")
                 ->check(PairCheck("PATH=SECONDS", [](const std::string& v) {
                   // Serve dereferences the same parse without looking, so this check must accept
                   // nothing that ParseNumber<double> refuses.
                   return ParseNumber<double>(v) ? "" : "not a number: " + v;
                 })));
  repeatable(serve->add_option("--status", serveArgs.status, "answer PATH with status CODE")
                 ->type_name("PATH=CODE")
                 ->check(PairCheck("PATH=CODE", [](const std::string& v) {
                   std::optional<int> code = ParseNumber<int>(v);
                   return code && *code >= 200 && *code <= 599 ? "" : "a code from 200 to 599, not " + v;
                 })));
  repeatable(serve->add_option("--stall", serveArgs.stall, "accept requests for PATH and never answer")
                 ->type_name("PATH"));
  repeatable(
      serve->add_option("--reset", serveArgs.reset, "send part of PATH's body, then close the connection")
          ->type_name("PATH"));
  repeatable(serve->add_option("--redirect", serveArgs.redirect, "answer PATH with a 302 to URL")
                 ->type_name("PATH=URL")
                 ->check(PairCheck("PATH=URL")));

  LintArgs lintArgs;
  CLI::App* lint = app.add_subcommand("lint", kLintAbout);
  lint->set_help_flag("-h,--help", "this help");
  // Not required, unlike DIR of `serve`, because --config can take its place. Lint itself checks
  // that exactly one of the two was given.
  lint->add_option("DIR", lintArgs.folder, "the folder of switch files");
  lint->add_option("--main", lintArgs.mainName, "the main accounts list in DIR (default main.txt)")
      ->type_name("NAME");
  lint->add_option("--ads-state", lintArgs.adsStateName, "the ads-state file in DIR (default ads-state.txt)")
      ->type_name("NAME");
  lint->add_option("--elements", lintArgs.elementsName,
                   "the element toggle file in DIR (default elements.txt)")
      ->type_name("NAME");
  lint->add_option("--base", lintArgs.base, "account and image links under URL are files of DIR")
      ->type_name("URL");
  // The pointer is kept so that count() can tell below whether the option was given; the name
  // alone cannot, since it has a default. The same goes for `catalogue`.
  CLI::Option* activator =
      lint->add_option("--activator", lintArgs.activatorName,
                       "the more-games activator in DIR (default more-games-activator.txt)")
          ->type_name("NAME");
  CLI::Option* catalogue = lint->add_option("--catalogue", lintArgs.catalogueName,
                                            "the more-games catalogue in DIR (default more-games.json)")
                               ->type_name("NAME");
  // The value may be left out, so an empty `configFile` does not mean that the option is absent.
  // That is why `fromConfig` is set from count().
  CLI::Option* config = lint->add_option("--config", lintArgs.configFile,
                                         "fetch the deployment settings' links instead of reading DIR")
                            ->type_name("[FILE]")
                            ->expected(0, 1);
  lint->add_option("--timeout", lintArgs.fetch.timeoutSeconds,
                   "give up on the links still open after SECONDS (default 30)")
      ->type_name("SECONDS")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            std::optional<int> seconds = ParseNumber<int>(text);
            if (!seconds) return "not a number: " + text;
            return *seconds >= 1 ? "" : "at least 1 second";
          },
          ""));
  lint->add_flag("--json", lintArgs.json, "one JSON document instead of text");

  // "help" as a command: the help of every command.
  app.add_subcommand("help", "the help of every command")->group("");

  // This check and the next run before the parser, so that a missing or unknown command gets a
  // short message of the tool's own. A first argument that starts with "-" is left to CLI11, which
  // knows --help.
  if (argc < 2) return UsageError("which command?");
  std::string command = argv[1];
  if (!command.starts_with("-") && command != "serve" && command != "lint" && command != "help")
    return UsageError("unknown command " + command);
  try {
    // Throws for a help request as well as for an error. CallForHelp derives from ParseError, so
    // its handler has to come first, or --help would end as a usage error with status 2.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // app.help() passes on to the command that was parsed, so `serve --help` shows the help of
    // `serve` alone, and --help without a command shows the whole.
    std::fputs(app.help().c_str(), stdout);
    return 0;
  } catch (const CLI::ParseError& e) {
    return UsageError(e.what());
  }
  if (app.got_subcommand("help")) {
    // Calls the formatter directly with the top app. app.help() would pass on to the parsed `help`
    // command instead of showing every command.
    std::fputs(app.get_formatter()->make_help(&app, "", CLI::AppFormatMode::Normal).c_str(), stdout);
    return 0;
  }
  lintArgs.fromConfig = config->count() > 0;
  lintArgs.catalogueAsked = activator->count() > 0 || catalogue->count() > 0;
  // Exactly one command is required and `help` has returned above, so what is not `serve` here is
  // `lint`.
  return app.got_subcommand(serve) ? Serve(std::move(serveOptions), serveArgs) : Lint(std::move(lintArgs));
}

}  // namespace

int main(int argc, char** argv) {
  // Turns an exception from either command into a message and status 1, where an uncaught one
  // would abort the process.
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    // A folder that cannot be looked at (a loop of links, say), or no memory.
    std::fprintf(stderr, "morva-switchboard: %s\n", e.what());
    return 1;
  }
}
