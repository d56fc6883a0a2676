// The scene reader's own fast path and nlohmann's parser agree on what is
// JSON: every text that nlohmann refuses is refused as "not valid JSON", and
// every text it accepts is never refused as such (it may still be refused as
// a scene). Tricky texts as a table, then seeded mutations of a small scene.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "platform/scene/registry.h"
#include "platform/scene/scene_file.h"

namespace morva {
namespace {

// Feeds one text at a time to ParseSceneText and to nlohmann::json::accept and compares only their
// verdicts on the JSON itself. RefusedAsJson reduces the scene reader's result to a yes or no by
// the words in its error, and ExpectAgreement holds that against accept. A table and a seeded
// mutation loop both feed ExpectAgreement. Each call builds its own empty registry, so no text
// affects the next.
bool RefusedAsJson(const std::string& text) {
  ComponentRegistry registry;
  SceneParseResult r = ParseSceneText(text, "scenes/T.json", registry);
  // A refusal for some other reason, or an empty error, counts as accepted JSON; rewording this
  // message in the reader would make every invalid text fail here.
  return r.error.find("not valid JSON") != std::string::npos;
}

void ExpectAgreement(const std::string& text) {
  const bool valid = nlohmann::json::accept(text);
  EXPECT_EQ(RefusedAsJson(text), !valid) << (valid ? "valid" : "invalid") << " JSON: " << text;
}

constexpr const char* kScene = R"({"objects": [{"name": "A", "tag": "Untagged", "layer": 2, "active": true,
  "position": [1.5, -2, 3e2], "euler": [0, 90, 0], "scale": [1, 1, 1],
  "children": [{"name": "B\t\"q\"", "components": []}]}]})";

TEST(SceneReader, AgreesWithTheJsonParserOnTrickyTexts) {
  // No expected verdict is listed, since accept supplies it: borderline texts such as 1e400, which
  // overflows a double, need no ruling here. The texts are C strings, so an entry with an embedded
  // NUL would be cut short.
  for (const char* text : {"",
                           " ",
                           "{",
                           "}",
                           "[]",
                           "null",
                           "{}",
                           R"({"objects": []})",
                           R"({"objects": [],})",
                           R"({"objects": [{"name": "A",}]})",
                           R"({"objects": [{"name": "A"}]} x)",
                           R"({"objects": [{"name": 'A'}]})",
                           R"({"objects": [{"name": "A", "layer": 01}]})",
                           R"({"objects": [{"name": "A", "layer": -}]})",
                           R"({"objects": [{"name": "A", "layer": 1.}]})",
                           R"({"objects": [{"name": "A", "layer": .5}]})",
                           R"({"objects": [{"name": "A", "layer": 1e}]})",
                           R"({"objects": [{"name": "A", "layer": 1e400}]})",
                           R"({"objects": [{"name": "A", "layer": -0}]})",
                           R"({"objects": [{"name": "A", "layer": 123456789012345678901234}]})",
                           R"({"objects": [{"name": "A", "layer": NaN}]})",
                           R"({"objects": [{"name": "A", "layer": +1}]})",
                           R"({"objects": [{"name": "\u00e9"}]})",
                           R"({"objects": [{"name": "\ud800"}]})",
                           R"({"objects": [{"name": "\x41"}]})",
                           R"({"objects": [{"name": "tab	inside"}]})",
                           "{\"objects\": [{\"name\": \"nl\ninside\"}]}",
                           "\xef\xbb\xbf{\"objects\": []}",
                           R"({"objects": [{"name": "A"}] /* comment */})",
                           R"({"objects": [{"name": "A", "active": tru}]})",
                           R"({"objects": [{"name": "A", "active": true false}]})",
                           R"({"objects" [{"name": "A"}]})",
                           "{\"objects\": [{\"name\": \"\xff\xfe\"}]}",
                           "{\"objects\": [{\"name\": \"caf\xc3\xa9\"}]}",
                           kScene}) {
    ExpectAgreement(text);
  }
  // Valid JSON with 300 nested arrays as a field value: a depth limit reported as "not valid JSON"
  // would fail here.
  std::string deep = R"({"objects": [{"name": "A", "components": [{"type": "X", "fields": {"f": )";
  deep += std::string(300, '[') + std::string(300, ']') + "}}]}]}";
  ExpectAgreement(deep);
}

TEST(SceneReader, AgreesWithTheJsonParserOnMutationsOfASmallScene) {
  const std::string base = kScene;
  const std::string alphabet = "{}[]:,\"\\ 0123456789.-+eEtrufalsn\t\nxA";
  // A fixed seed and plain % on the raw output, not a standard distribution, give the same texts
  // with any standard library.
  std::mt19937 random(20261230);
  for (int i = 0; i < 4000; ++i) {
    std::string text = base;
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits; ++e) {
      // The + 1 lets at equal size(), so an insertion can also append; the other two edits do
      // nothing there.
      const size_t at = random() % (text.size() + 1);
      const char c = alphabet[random() % alphabet.size()];
      switch (random() % 3) {
        case 0:
          text.insert(text.begin() + static_cast<long>(at), c);
          break;
        case 1:
          if (at < text.size()) text.erase(at, 1);
          break;
        default:
          // Needs the bounds check: at size() this would overwrite the string's terminator.
          if (at < text.size()) text[at] = c;
      }
    }
    ExpectAgreement(text);
    if (HasFailure()) return;  // one counterexample is enough to read
  }
}

}  // namespace
}  // namespace morva
