// Fuzzes the driver's command lines: each input is up to kMaxLines lines, each
// answered by Driver::Handle, the function `morva --driver` runs for every
// line of its standard input, in a fresh headless game (so a crash found is
// reproduced by its input alone, whatever ran before it).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/driver.h"
#include "tests/fuzz/support/fuzz_game.h"

namespace {

constexpr size_t kMaxLines = 16;
constexpr size_t kMaxBytes = 4 * 1024 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxBytes) return -1;
  morva::fuzz::FuzzGame game(/*driver=*/true);
  morva::Driver driver(game.app());
  std::string_view text(reinterpret_cast<const char*>(data), size);
  bool quit = false;
  for (size_t lines = 0; lines < kMaxLines && !quit && !text.empty(); ++lines) {
    const size_t end = text.find('\n');
    const std::string line(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // What Driver::Run writes for the reply, so its dumping is fuzzed too.
    (void)driver.Handle(line, quit).dump(-1, ' ', false, morva::Json::error_handler_t::replace);
  }
  return 0;
}
