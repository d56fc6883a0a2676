// Fuzzes the remote switch files the way the game meets them: a fresh
// headless game opens its main menu, whose account policer, ads-state
// checker and elements manager fetch the deployment's links, and every
// request is answered at once, with status 200, by a body from the input.
// The input is up to four bodies separated by NUL bytes, in this order:
//   the account list (mainAccsLink), the status word every account link gets,
//   the ads-state file (adsStateLink), the toggle word (elementsStateLink).
// A missing body is empty. The game then runs kSeconds of game time, long
// enough for the policer's waits and the ads' start.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/deployment_settings.h"
#include "tests/fuzz/support/fuzz_game.h"

namespace {

constexpr double kFrame = 0.1;
constexpr int kFrames = 80;  // 8 seconds

// Answers every GET at once from the bodies, by link.
class BodiesHttp final : public morva::Http {
 public:
  explicit BodiesHttp(std::vector<std::string> bodies) : bodies_(std::move(bodies)) {}
  void SetLinks(const morva::DeploymentSettings& d) {
    main_ = d.mainAccsLink;
    state_ = d.adsStateLink;
    elements_ = d.elementsStateLink;
  }
  morva::HttpRequest Get(std::string url) override {
    auto t = std::make_shared<morva::HttpTransfer>();
    size_t which = url == main_ ? 0 : url == state_ ? 2 : url == elements_ ? 3 : 1;
    t->url = std::move(url);
    t->result.status = 200;
    t->result.body = bodies_[which];
    t->completion.Complete();
    return morva::HttpRequest(std::move(t), {});
  }
  int inFlight() const override { return 0; }

 private:
  std::vector<std::string> bodies_;
  std::string main_, state_, elements_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> bodies;
  while (bodies.size() < 3) {
    const size_t end = text.find('\0');
    if (end == std::string_view::npos) break;
    bodies.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  bodies.emplace_back(text);
  bodies.resize(4);

  auto http = std::make_shared<BodiesHttp>(std::move(bodies));
  morva::fuzz::FuzzGame game(/*driver=*/false, http);
  morva::GameApp& app = game.app();
  if (const auto* d = app.engine().Service<morva::DeploymentSettings>()) http->SetLinks(*d);
  app.Start();
  for (int i = 0; i < kFrames; ++i) app.engine().Step(kFrame);
  return 0;
}
