// The engine's background work where the build has no threads (the web page
// for a browser without cross-origin isolation), compiled here with
// MORVA_NO_THREADS: the same promises as the workers' pool, with the jobs run
// whole on the main thread, in order, at the end of a frame. Nothing depends
// on how long a job takes: every slice runs at least one job, so a bound on
// frames (not on time) says when the work must be done.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/core/background.h"
#include "tests/platform/core/core_test_support.h"

namespace morva::core_test {
namespace {

using Lines = std::vector<std::string>;

class Asker : public Behaviour {
  MORVA_COMPONENT(Asker, Behaviour)
};
MORVA_DEFINE_COMPONENT(Asker)
void Asker::Describe(TypeBuilder<Asker>&) {}

// What the jobs did, in order; only the main thread touches it.
struct Done {
  Lines ran;
};

Routine AwaitTwice(Engine* e, Trace* t, std::shared_ptr<Done> done, int x) {
  auto twice = [e, done, x] {
    done->ran.push_back("job " + std::to_string(x) + "@" + std::to_string(e->time().frameCount()));
    return 2 * x;
  };
  const int r = co_await RunOffMainThread(*e, std::move(twice));
  t->Add("got " + std::to_string(r) + "@" + std::to_string(e->time().frameCount()));
}

Routine AwaitThrow(Engine* e, Trace* t) {
  co_await RunOffMainThread(*e, []() -> int { throw std::runtime_error("job broke"); });
  t->Add("never");
}

class NoThreadsBackground : public CoreTest {
 protected:
  Asker* asker = Spawn<Asker>("Asker");
  std::shared_ptr<Done> done = std::make_shared<Done>();

  // Frames until no job is in flight, at most `frames`; false if still busy.
  bool StepUntilQuiet(int frames) {
    for (int i = 0; i < frames && engine.mainThread().jobsInFlight() > 0; ++i) engine.Step(0.1);
    return engine.mainThread().jobsInFlight() == 0;
  }
};

TEST_F(NoThreadsBackground, JobsRunInOrderAtTheEndOfAFrameAndTheirResultsComeInALaterOne) {
  for (int x = 1; x <= 5; ++x) asker->StartRoutine(AwaitTwice(&engine, trace.get(), done, x));
  EXPECT_EQ(done->ran, Lines{}) << "never inside the call that asked";
  EXPECT_EQ(engine.mainThread().jobsInFlight(), 5);
  ASSERT_TRUE(StepUntilQuiet(5)) << "each frame runs one job at least";
  engine.Step(0.1);  // the routine phase after the last job
  ASSERT_EQ(done->ran.size(), 5u);
  ASSERT_EQ(trace->lines.size(), 5u);
  for (int x = 1; x <= 5; ++x) {
    const std::string& job = done->ran[static_cast<size_t>(x - 1)];
    EXPECT_EQ(job.rfind("job " + std::to_string(x) + "@", 0), 0u) << "in the order asked: " << job;
    const std::string& got = trace->lines[static_cast<size_t>(x - 1)];
    EXPECT_EQ(got.rfind("got " + std::to_string(2 * x) + "@", 0), 0u) << got;
    // A job of frame N (run in its Idle phase) resumes its routine in frame N + 1 or later.
    const int jobFrame = std::stoi(job.substr(job.find('@') + 1));
    const int gotFrame = std::stoi(got.substr(got.find('@') + 1));
    EXPECT_GT(gotFrame, jobFrame) << job << " / " << got;
  }
}

TEST_F(NoThreadsBackground, ASliceBetweenFramesRunsJobsButResumesNothingUntilTheNextFrame) {
  asker->StartRoutine(AwaitTwice(&engine, trace.get(), done, 4));
  EXPECT_EQ(RunBackgroundSlice(engine), 1u);
  EXPECT_EQ(done->ran.size(), 1u);
  EXPECT_EQ(engine.mainThread().jobsInFlight(), 0) << "posted: a settle waiting for it is over";
  EXPECT_EQ(trace->Take(), Lines{});
  engine.Step(0.1);
  EXPECT_EQ(trace->Take(), Lines{"got 8@1"});
}

TEST_F(NoThreadsBackground, AJobWhoseOwnerWentBeforeItsTurnNeverRuns) {
  asker->StartRoutine(AwaitTwice(&engine, trace.get(), done, 3));
  engine.Destroy(&asker->gameObject());
  ASSERT_TRUE(StepUntilQuiet(3));
  engine.Step(0.1);
  EXPECT_EQ(done->ran, Lines{});
  EXPECT_EQ(trace->Take(), Lines{});
}

TEST_F(NoThreadsBackground, AnExceptionInTheJobIsRaisedInTheRoutineAndLogged) {
  asker->StartRoutine(AwaitThrow(&engine, trace.get()));
  ASSERT_TRUE(StepUntilQuiet(3));
  engine.Step(0.1);
  EXPECT_TRUE(log->Contains("job broke"));
  EXPECT_EQ(trace->Take(), Lines{});
}

TEST(NoThreadsBackgroundShutdown, DestroyingTheEngineDropsTheJobsNotRun) {
  auto trace = std::make_shared<Trace>();
  auto done = std::make_shared<Done>();
  std::unique_ptr<Engine> engine = NewEngine(trace);
  Asker* a = engine->CreateObject("A")->AddComponent<Asker>();
  for (int x = 0; x < 3; ++x) a->StartRoutine(AwaitTwice(engine.get(), trace.get(), done, x));
  engine.reset();
  EXPECT_EQ(done->ran, Lines{});
  EXPECT_EQ(trace->Take(), Lines{});
}

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(NoThreadsFileLog, LinesWaitForTheFramesFlushAndTheLastOnesForTheEnd) {
  std::string folder = (std::filesystem::temp_directory_path() / "morva-log-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  const std::filesystem::path path = std::filesystem::path(folder) / "player.log";
  {
    FileSink sink(path);
    ASSERT_TRUE(sink.ok());
    sink.Write("one");
    sink.Write("two");
    EXPECT_EQ(Read(path), "") << "no writer thread: nothing until the flush";
    sink.Flush();
    EXPECT_EQ(Read(path), "one\ntwo\n");
    sink.Write("three");
  }
  EXPECT_EQ(Read(path), "one\ntwo\nthree\n");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace morva::core_test
