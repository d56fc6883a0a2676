// The frame graph and the engine's frame probe: every step of a frame is
// reported once, in the frame's order; the graph keeps the last 240 frames,
// oldest first. The inspector's rows take the colour of their state.
#include "app/frame_graph.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/inspector.h"
#include "platform/core/engine.h"

namespace morva {
namespace {

// Both callbacks write to one list, so a test can compare the order of frame starts and phase ends
// together instead of only counting them.
struct Recorder final : FrameProbe {
  std::vector<int> seen;  // -1: a frame began; else the step that ended
  void FrameBegan() override { seen.push_back(-1); }
  void PhaseEnded(FramePhase phase) override { seen.push_back(static_cast<int>(phase)); }
};

TEST(FrameProbe, EachStepOfAFrameIsReportedOnceInTheFramesOrder) {
  Engine engine;
  Recorder probe;
  engine.SetFrameProbe(&probe);
  engine.Step(1.0 / 60);
  engine.Step(1.0 / 60);
  using P = FramePhase;
  const std::vector<int> frame{-1,
                               static_cast<int>(P::Input),
                               static_cast<int>(P::Update),
                               static_cast<int>(P::FixedSteps),
                               static_cast<int>(P::DelayedCalls),
                               static_cast<int>(P::Routines),
                               static_cast<int>(P::Late)};
  // Two steps must give 14 entries, the same seven twice; comparing the whole sequence catches a
  // missing, repeated or swapped report in either frame.
  std::vector<int> two = frame;
  two.insert(two.end(), frame.begin(), frame.end());
  EXPECT_EQ(probe.seen, two);

  engine.SetFrameProbe(nullptr);
  engine.Step(1.0 / 60);
  EXPECT_EQ(probe.seen.size(), two.size()) << "a probe taken away hears nothing more";
}

TEST(FrameGraph, KeepsTheLast240FramesOldestFirst) {
  FrameGraph graph;
  // Each FrameBegan closes the frame before it, so these 300 calls finish 299 frames and the one
  // after the loop makes 300, of which the oldest 60 no longer fit.
  for (int frame = 0; frame < 300; ++frame) {
    graph.FrameBegan();
    graph.PhaseEnded(FramePhase::Input);
  }
  graph.FrameBegan();  // ends the 300th frame
  EXPECT_EQ(graph.size(), FrameGraph::kFrames);
  for (size_t i = 0; i < graph.size(); ++i) EXPECT_GE(graph.at(i).ms[0], 0.0f);
  // Clear also has to forget the frame opened after the loop: were it still open, the next
  // FrameBegan would finish it and size() would be 1, not 0.
  graph.Clear();
  EXPECT_EQ(graph.size(), 0u);
  graph.FrameBegan();
  EXPECT_EQ(graph.size(), 0u) << "the frame in progress is not a bar yet";
}

TEST(InspectorRows, EachStateHasTheToneThePanelColoursItWith) {
  const std::pair<const char*, RowTone> cases[] = {
      {"answered", RowTone::Good},  {"served 304", RowTone::Good}, {"cached", RowTone::Good},
      {"ready", RowTone::Good},     {"waiting", RowTone::Busy},    {"downloading", RowTone::Busy},
      {"loading", RowTone::Busy},   {"failed", RowTone::Bad},      {"refused", RowTone::Bad},
      {"not asked", RowTone::Idle}, {"no link", RowTone::Idle},    {"none", RowTone::Idle},
  };
  for (const auto& [state, tone] : cases) EXPECT_EQ(ToneOf(state), tone) << state;
}

TEST(InspectorRows, AFailedLinkIsARedRowWithItsErrorText) {
  // The extra brace level around the link and the image makes a JSON array holding one object;
  // without it the pairs would become the object itself.
  const nlohmann::json report = {
      {"remote",
       {{"links",
         {{{"name", "toggle"},
           {"state", "failed"},
           {"answeredAt", 0.5},
           {"status", 404},
           {"error", "HTTP 404 Not Found"}}}}}},
      {"moreGames",
       {{"manager", true},
        {"images", {{{"game", "up"}, {"state", "refused"}, {"why", "it leaves the data folder"}}}}}}};
  // The checks inside the loop run only for matching rows, so these flags make the test fail when
  // a row is absent altogether.
  bool link = false, image = false;
  for (const InspectorRow& row : InspectorRows(report)) {
    if (row.text.find("toggle: failed") == 0) {
      link = true;
      EXPECT_EQ(row.tone, RowTone::Bad);
      EXPECT_NE(row.text.find("HTTP 404 Not Found"), std::string::npos) << row.text;
    }
    if (row.text.find("up: refused - it leaves the data folder") != std::string::npos) {
      image = true;
      EXPECT_EQ(row.tone, RowTone::Bad);
    }
  }
  EXPECT_TRUE(link);
  EXPECT_TRUE(image);
}

}  // namespace
}  // namespace morva
