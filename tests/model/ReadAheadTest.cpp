/*
 * ReadAhead hands a caller, in order, the items a producer function makes, keeping a bounded
 * number made ahead either on a second thread or on the caller's own thread. Every test runs both
 * modes from kRuns and expects the same results. The producer signals the end with nullopt and a
 * failure by throwing; the caller sees the items, then the end or the failure repeated on later
 * calls. Items are unique_ptr, so they can only be moved through the queue.
 */
#include "model/ReadAhead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace qy;

namespace {

using Ahead = ReadAhead<std::unique_ptr<int>>;

// With and without the second thread the caller must see the same.
const struct {
  const char* name;
  Ahead::Run run;
} kRuns[] = {{"on a thread", Ahead::Run::OnThread}, {"on the caller", Ahead::Run::OnCaller}};

}  // namespace

TEST(ReadAhead, TheCallerGetsTheItemsInOrderThenTheEnd) {
  for (const auto& r : kRuns) {
    std::atomic<int> made = 0;
    std::atomic<bool> onCaller = false;
    const auto caller = std::this_thread::get_id();
    // 2 bounds how many items wait ahead of the caller.
    Ahead ahead(2, [&]() -> std::optional<std::unique_ptr<int>> {
      // Records whether the producer ever ran on the caller's thread, which must happen only in
      // the OnCaller mode.
      if (std::this_thread::get_id() == caller) onCaller = true;
      // The sixth call returns nullopt, so made ends at 6 if the producer is never asked again
      // after the end.
      if (++made > 5) return std::nullopt;
      return std::make_unique<int>(made);
    }, r.run);
    for (int i = 1; i <= 5; ++i) {
      auto item = ahead.next();
      ASSERT_TRUE(item) << r.name;
      EXPECT_EQ(**item, i) << r.name;
    }
    EXPECT_EQ(ahead.next(), std::nullopt) << r.name;
    EXPECT_EQ(ahead.next(), std::nullopt) << r.name;
    EXPECT_EQ(made, 6) << r.name << ": asked again after the end";
    EXPECT_EQ(onCaller, r.run == Ahead::Run::OnCaller) << r.name;
  }
}

TEST(ReadAhead, AFailureReachesTheCallerAfterTheItemsBeforeIt) {
  for (const auto& r : kRuns) {
    int made = 0;
    Ahead ahead(4, [&]() -> std::optional<std::unique_ptr<int>> {
      // The third call throws, after items 1 and 2 were made.
      if (++made == 3) throw std::runtime_error("damaged");
      return std::make_unique<int>(made);
    }, r.run);
    EXPECT_EQ(*ahead.next().value(), 1) << r.name;
    EXPECT_EQ(*ahead.next().value(), 2) << r.name;
    EXPECT_THROW(ahead.next(), std::runtime_error) << r.name;
    EXPECT_THROW(ahead.next(), std::runtime_error) << r.name << ": the failure is no end";
    // Even with room for four ahead, the producer is not asked again after it throws.
    EXPECT_EQ(made, 3) << r.name << ": asked again after the failure";
  }
}

TEST(ReadAhead, ACallerThatStopsEarlyStopsTheMaking) {
  for (const auto& r : kRuns) {
    std::atomic<int> made = 0;
    {
      Ahead ahead(2, [&]() -> std::optional<std::unique_ptr<int>> { return std::make_unique<int>(++made); }, r.run);
      EXPECT_EQ(*ahead.next().value(), 1) << r.name;
      // Dropped with the thread waiting for room: it must stop, not hang.
    }
    // The one taken, at most two queued and one refused.
    EXPECT_LE(made, r.run == Ahead::Run::OnThread ? 4 : 1) << r.name;
  }
}
