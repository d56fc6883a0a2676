// PictureBudget: permits handed out at once while free, then in the order
// asked as permits come back; permits of many units share the allowance by
// their size (a picture larger than the whole allowance goes alone, and the
// head of the line holds back smaller ones behind it); a permit held by
// copies goes with the last;
// a line of starts that give their permits straight back runs without the
// stack growing; a line outlives the budget's last copy; many threads never
// hold more than the limit.
#include "platform/image/picture_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace morva {
namespace {

// Starts that keep their permits, and the order they ran in. (A permit given
// back runs the next start inside the give-back, so `held` has room for all
// and is let go of by moving it out first.)
struct Holder {
  Holder() { held.reserve(16); }
  std::vector<PicturePermit> held;
  std::vector<int> order;
  auto Keep(int tag) {
    return [this, tag](PicturePermit p) {
      order.push_back(tag);
      held.push_back(std::move(p));
    };
  }
  void GiveAllBack() {
    std::vector<PicturePermit> out;
    out.swap(held);
    held.reserve(16);
    out.clear();
  }
};

TEST(PictureBudget, HandsOutItsPermitsAtOnceThenInTheOrderAskedAsTheyComeBack) {
  PictureBudget budget(2);
  Holder h;
  for (int tag = 0; tag < 5; ++tag) budget.Acquire(h.Keep(tag));
  EXPECT_EQ(h.order, (std::vector<int>{0, 1}));
  EXPECT_EQ(budget.inUse(), 2);
  EXPECT_EQ(budget.waiting(), 3u);

  h.held[1].Release();  // the second comes back: the third in line runs
  EXPECT_EQ(h.order, (std::vector<int>{0, 1, 2}));
  h.held[0] = PicturePermit{};  // dropped by assignment: the fourth runs
  EXPECT_EQ(h.order, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(budget.inUse(), 2);
  EXPECT_EQ(budget.waiting(), 1u);

  h.GiveAllBack();  // both come back; the last in line takes one
  EXPECT_EQ(h.order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(budget.inUse(), 1);
  h.GiveAllBack();
  EXPECT_EQ(budget.inUse(), 0);
  EXPECT_EQ(budget.peak(), 2);
}

// An allowance of 10 units: pictures of 4 go two at a time; one of 30 (more
// than the whole allowance) waits at the head of the line until nothing is
// held, holding back the 1 behind it, then goes alone; what follows it goes
// once it is back.
TEST(PictureBudget, PermitsShareTheAllowanceByTheirSizeAndAnOversizedOneGoesAlone) {
  PictureBudget budget(10);
  Holder h;
  budget.Acquire(4, h.Keep(0));
  budget.Acquire(4, h.Keep(1));
  budget.Acquire(4, h.Keep(2));   // 12 would be over 10: waits
  budget.Acquire(30, h.Keep(3));  // over the whole allowance: waits for an empty budget
  budget.Acquire(1, h.Keep(4));   // fits, but the line goes in order
  EXPECT_EQ(h.order, (std::vector<int>{0, 1}));
  EXPECT_EQ(budget.inUse(), 8);
  EXPECT_EQ(budget.held(), 2);

  h.held[0].Release();  // 4 out: the third fits
  EXPECT_EQ(h.order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(budget.inUse(), 8);
  h.held[1].Release();
  EXPECT_EQ(h.order, (std::vector<int>{0, 1, 2})) << "30 waits while anything is held";
  h.held[2].Release();  // nothing held: 30 goes alone, and 1 still waits
  EXPECT_EQ(h.order, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(budget.inUse(), 30);
  EXPECT_EQ(budget.waiting(), 1u);
  h.held[3].Release();
  EXPECT_EQ(h.order, (std::vector<int>{0, 1, 2, 3, 4}));
  h.GiveAllBack();
  EXPECT_EQ(budget.inUse(), 0);
  EXPECT_EQ(budget.held(), 0);
  EXPECT_EQ(budget.peak(), 30);
}

TEST(PictureBudget, APermitCopiedGoesBackWithItsLastCopyAndCopiesOfTheBudgetShareItsCount) {
  PictureBudget budget(1);
  // The copy is what is tested: it shares the budget's count.
  PictureBudget same = budget;  // NOLINT(performance-unnecessary-copy-initialization)
  PicturePermit first;
  budget.Acquire([&](PicturePermit p) { first = std::move(p); });
  ASSERT_TRUE(first.held());
  bool secondRan = false;
  same.Acquire([&](PicturePermit) { secondRan = true; });
  EXPECT_FALSE(secondRan);
  EXPECT_EQ(same.inUse(), 1);

  PicturePermit copy = first;
  first.Release();
  EXPECT_FALSE(first.held());
  EXPECT_FALSE(secondRan) << "a copy still holds the permit";
  copy.Release();
  EXPECT_TRUE(secondRan);
  EXPECT_EQ(budget.inUse(), 0) << "the second start let its permit go when it returned";
}

// A hundred thousand starts that each let their permit go at once: handed
// on one after another in a loop. Were each give-back to call the next start
// itself, the calls would nest a hundred thousand deep and overflow the stack.
TEST(PictureBudget, StartsThatGiveTheirPermitStraightBackRunInOrderWithoutNesting) {
  PictureBudget budget(1);
  PicturePermit first;
  budget.Acquire([&](PicturePermit p) { first = std::move(p); });
  constexpr int kLine = 100000;
  std::vector<int> ran;
  ran.reserve(kLine);
  for (int i = 0; i < kLine; ++i) budget.Acquire([&, i](PicturePermit) { ran.push_back(i); });
  ASSERT_EQ(budget.waiting(), static_cast<size_t>(kLine));
  first.Release();
  ASSERT_EQ(ran.size(), static_cast<size_t>(kLine));
  for (int i = 0; i < kLine; ++i) ASSERT_EQ(ran[i], i);
  EXPECT_EQ(budget.inUse(), 0);
  EXPECT_EQ(budget.waiting(), 0u);
}

// The holder of the budget may go (the cache's manager was destroyed) while
// its permits are out and starts wait: the permits keep the count, and each
// one given back still serves the line, whose captures go once it has run.
TEST(PictureBudget, ALineIsServedByThePermitsStillOutAfterTheBudgetsLastCopyGoes) {
  auto captured = std::make_shared<int>(0);
  bool ran = false;
  PicturePermit held;
  {
    PictureBudget budget(1);
    budget.Acquire([&](PicturePermit p) { held = std::move(p); });
    budget.Acquire([&ran, captured](PicturePermit) { ran = true; });
    EXPECT_EQ(captured.use_count(), 2);
  }
  EXPECT_FALSE(ran);
  held.Release();
  EXPECT_TRUE(ran);
  EXPECT_EQ(captured.use_count(), 1);
}

// Eight threads each take and give back two thousand permits, some kept
// across their next request, some handed to another thread to give back.
TEST(PictureBudget, ManyThreadsNeverHoldMoreThanTheLimit) {
  constexpr int kLimit = 3, kThreads = 8, kRounds = 2000;
  PictureBudget budget(kLimit);
  std::atomic<int> alive{0}, mostAlive{0}, started{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i)
        budget.Acquire([&](PicturePermit p) {
          const int now = alive.fetch_add(1) + 1;
          int seen = mostAlive.load();
          while (now > seen && !mostAlive.compare_exchange_weak(seen, now)) {
          }
          started.fetch_add(1);
          alive.fetch_sub(1);  // before `p` goes back, when this returns
          (void)p;
        });
      (void)t;
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(started.load(), kThreads * kRounds);
  EXPECT_LE(mostAlive.load(), kLimit);
  EXPECT_LE(budget.peak(), kLimit);
  EXPECT_EQ(budget.inUse(), 0);
  EXPECT_EQ(budget.waiting(), 0u);
}

}  // namespace
}  // namespace morva
