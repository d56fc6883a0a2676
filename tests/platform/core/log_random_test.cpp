// The log (one entry, one line; where lines go) and the random source.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/platform/core/core_test_support.h"

namespace morva::core_test {
namespace {

using Lines = std::vector<std::string>;

// A file that cannot be opened gives an empty string, just as an empty file does, so the tests
// compare the whole text and not merely whether something was read.
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A scratch folder, removed with its contents.
struct ScratchDir {
  std::filesystem::path path;
  ScratchDir() {
    // mkdtemp replaces the six X's in place, so it needs a writable buffer; the string then holds
    // the real folder name and becomes the path.
    std::string pattern = (std::filesystem::temp_directory_path() / "morva-log-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path = pattern;
  }
  ~ScratchDir() {
    // The error_code overload reports a failed removal through ec; a filesystem_error thrown out
    // of a destructor would end the whole test program.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

TEST(CoreLog, EveryEntryIsOneLine) {
  struct Case {
    const char* written;
    const char* stored;
  };
  // Each line-break byte turns into one space, so \r\n leaves two, and nothing is trimmed at the
  // ends. An empty message still counts as an entry: the sink holds one empty line, not none.
  for (auto c : {
           Case{"plain", "plain"},
           Case{"two\nlines", "two lines"},
           Case{"windows\r\nbreak", "windows  break"},
           Case{"\ntrailing\n", " trailing "},
           Case{"", ""},
       }) {
    Log log;
    auto sink = std::make_shared<MemorySink>();
    log.AddSink(sink);
    log.Write(c.written);
    EXPECT_EQ(sink->Lines(), Lines{c.stored}) << c.stored;
  }
}

// Text from outside (a catalogue's names, a server's reason phrase) reaches
// the log as valid UTF-8 with its control bytes spelled out.
TEST(CoreLog, ControlBytesAndBrokenUtf8AreWrittenAsHexEscapes) {
  struct Case {
    std::string written;
    std::string stored;
  };
  for (const auto& c : {
           // The length is given because a plain literal would end at the NUL: 3 letters, the NUL
           // and 6 letters make 10 bytes. The cases below show that a bad sequence is escaped byte
           // by byte, that well-formed UTF-8 passes unchanged, and that a backslash already in the
           // text is not doubled.
           Case{std::string("nul\0inside", 10), "nul\\x00inside"},
           Case{"bell\a tab\t esc\x1b[31m del\x7f", "bell\\x07 tab\\x09 esc\\x1b[31m del\\x7f"},
           Case{"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
           Case{"latin-1 caf\xe9!", "latin-1 caf\\xe9!"},
           Case{"cut \xe2\x82", "cut \\xe2\\x82"},
           Case{"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
           Case{"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
           Case{"past U+10FFFF \xf4\x90\x80\x80", "past U+10FFFF \\xf4\\x90\\x80\\x80"},
           Case{"stray \x80 continuation", "stray \\x80 continuation"},
           Case{"a\\x00 stays as written", "a\\x00 stays as written"},
       }) {
    Log log;
    auto sink = std::make_shared<MemorySink>();
    log.AddSink(sink);
    log.Write(c.written);
    EXPECT_EQ(sink->Lines(), Lines{c.stored}) << c.stored;
  }
}

TEST(CoreLog, MemorySinkCapturesInOrderAndEverySinkGetsEachLine) {
  Log log;
  auto first = std::make_shared<MemorySink>(), second = std::make_shared<MemorySink>();
  log.AddSink(first);
  log.AddSink(second);
  log.Write("door opened");
  log.Write("door closed");
  // A sink is removed by its address. The test keeps its own shared pointer, so the two lines
  // captured before the removal can still be read below.
  log.RemoveSink(second.get());
  log.Write("lights out");

  EXPECT_EQ(first->Lines(), (Lines{"door opened", "door closed", "lights out"}));
  EXPECT_EQ(second->Lines(), (Lines{"door opened", "door closed"}));
  EXPECT_TRUE(first->Contains("closed"));
  EXPECT_FALSE(first->Contains("window"));
  EXPECT_EQ(first->Count("door"), 2u);
  first->Clear();
  EXPECT_TRUE(first->Lines().empty());
}

TEST(CoreLog, FileSinkAppendsLinesToTheFile) {
  ScratchDir dir;
  const auto file = dir.path / "logs" / "player.log";  // the folder is made as needed
  {
    // The block ends the lives of the log and the sink before the file is read, because lines may
    // still be waiting in the sink's queue until it is destroyed.
    Log log;
    auto sink = std::make_shared<FileSink>(file);
    ASSERT_TRUE(sink->ok());
    log.AddSink(sink);
    log.Write("first");
    log.Write("second\nhalf");
  }
  EXPECT_EQ(ReadAll(file), "first\nsecond half\n");
  {
    FileSink again(file);
    for (int i = 0; i < 100; ++i) again.Write("line " + std::to_string(i));
  }
  std::string expected = "first\nsecond half\n";
  for (int i = 0; i < 100; ++i) expected += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(ReadAll(file), expected) << "a second sink appends, and its queue is drained on destruction";
}

TEST(CoreLog, FileSinkThatCannotOpenDropsLines) {
  ScratchDir dir;
  FileSink sink(dir.path);  // a folder cannot be opened as a file
  EXPECT_FALSE(sink.ok());
  sink.Write("lost");  // no crash, nothing written
}

// ---- Random ----------------------------------------------------------------

// Hands out the values it was given, in order.
class ScriptedRandom : public Random {
 public:
  explicit ScriptedRandom(std::vector<int> ints) : ints_(std::move(ints)) {}
  // The bounds are ignored and the list wraps round: with {4, 0, 9} a fourth call gives 4 again.
  // The list must not be empty, as the remainder by zero is undefined.
  int Range(int, int) override { return ints_[next_++ % ints_.size()]; }
  float Value() override { return 0.5f; }

 private:
  std::vector<int> ints_;
  size_t next_ = 0;
};

TEST(CoreRandom, SameSeedSameSequence) {
  Random a(42), b(42), other(43);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    // Each call moves the generator on, so the value is kept for both comparisons; a second
    // a.Value() would put a one draw ahead of b.
    const float va = a.Value();
    EXPECT_EQ(va, b.Value()) << "draw " << i;
    // Once a difference is found the short circuit stops drawing values from the third generator,
    // which does no harm, since one differing draw settles the question.
    differs = differs || va != other.Value();
    EXPECT_EQ(a.Range(0, 1000), b.Range(0, 1000)) << "draw " << i;
    other.Range(0, 1000);
  }
  EXPECT_TRUE(differs) << "another seed gives another sequence";

  a.Seed(7);
  Random fresh(7);
  EXPECT_EQ(a.Value(), fresh.Value()) << "reseeding starts over";

  // Both engines get the same second option, 99, and must then hand out equal draws although each
  // has its own clock and its own generator.
  Engine e1{Engine::Options{std::make_unique<ManualClock>(), 99}};
  Engine e2{Engine::Options{std::make_unique<ManualClock>(), 99}};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(e1.random().Range(0, 1 << 20), e2.random().Range(0, 1 << 20));
}

TEST(CoreRandom, RangesStayWithinTheirBounds) {
  struct Case {
    int min, max;
  };
  Random r(1);
  for (auto c : {Case{0, 2}, Case{-3, 3}, Case{10, 11}, Case{5, 5}, Case{5, 2}}) {
    // The upper bound is exclusive: {0, 2} gives 0 and 1, and {10, 11} only 10. When max is not
    // above min, as in {5, 5} and {5, 2}, the result is min, so lo and hi are both 5.
    const int lo = c.min, hi = c.max > c.min ? c.max - 1 : c.min;  // both ends should come up
    bool sawLo = false, sawHi = false;
    // The widest case has six values, so missing one end in 500 draws has a chance of about
    // (5/6)^500, and the fixed seed makes the outcome repeatable.
    for (int i = 0; i < 500; ++i) {
      int v = r.Range(c.min, c.max);
      ASSERT_GE(v, lo) << "Range(" << c.min << ", " << c.max << ")";
      ASSERT_LE(v, hi) << "Range(" << c.min << ", " << c.max << ")";
      sawLo = sawLo || v == lo;
      sawHi = sawHi || v == hi;
    }
    EXPECT_TRUE(sawLo && sawHi) << "Range(" << c.min << ", " << c.max << ")";
  }
  for (int i = 0; i < 500; ++i) {
    // Float arguments select the other overload. Here the upper bound itself is accepted, unlike
    // in the integer version.
    const float v = r.Value(), f = r.Range(-2.0f, 3.0f);
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
    ASSERT_GE(f, -2.0f);
    ASSERT_LE(f, 3.0f);
  }
}

TEST(CoreRandom, ASubclassFixesTheDraws) {
  Engine e{Engine::Options{std::make_unique<ManualClock>()}};
  e.SetRandom(std::make_unique<ScriptedRandom>(std::vector<int>{4, 0, 9}));
  EXPECT_EQ(e.random().Range(0, 10), 4);
  EXPECT_EQ(e.random().Range(0, 10), 0);
  EXPECT_EQ(e.random().Range(0, 10), 9);
  EXPECT_EQ(e.random().Value(), 0.5f);
  // Value() is fixed at 0.5, so the result is the middle of the range: 0 + 0.5 * (4 - 0) = 2.
  EXPECT_EQ(e.random().Range(0.0f, 4.0f), 2.0f) << "the float range draws through Value()";
}

}  // namespace
}  // namespace morva::core_test
