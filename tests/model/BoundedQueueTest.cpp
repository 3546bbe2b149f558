#include "model/BoundedQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace qy;

namespace {

// Waits until `done` says so. The tests never bound a wait: a queue that
// fails to wake a thread shows as a test that hangs (and ctest's limit).
template <class Done>
void waitUntil(Done done) {
  while (!done()) std::this_thread::yield();
}

}  // namespace

TEST(BoundedQueue, ItemsComeOutInTheOrderPutIn) {
  BoundedQueue<int> q(4);
  for (int i : {3, 1, 2}) EXPECT_TRUE(q.push(i));
  EXPECT_EQ(q.pop(), 3);
  EXPECT_TRUE(q.push(7));
  EXPECT_EQ(q.pop(), 1);
  EXPECT_EQ(q.pop(), 2);
  EXPECT_EQ(q.pop(), 7);
}

TEST(BoundedQueue, AFullQueueHoldsTheProducerUntilAnItemIsTaken) {
  BoundedQueue<int> q(2);
  std::atomic<int> pushed = 0;
  std::thread producer([&] {
    for (int i = 0; i < 3; ++i) {
      q.push(i);
      ++pushed;
    }
  });
  waitUntil([&] { return pushed == 2; });
  // However long it is given, the third item finds no room.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(pushed, 2);
  EXPECT_EQ(q.pop(), 0);
  producer.join();  // the room made lets it finish
  EXPECT_EQ(pushed, 3);
  EXPECT_EQ(q.pop(), 1);
  EXPECT_EQ(q.pop(), 2);
}

TEST(BoundedQueue, ClosingLetsConsumersTakeWhatIsQueuedThenTheEnd) {
  BoundedQueue<int> q(4);
  q.push(1);
  q.push(2);
  q.close();
  EXPECT_FALSE(q.push(3)) << "nothing is taken after the end";
  EXPECT_EQ(q.pop(), 1);
  EXPECT_EQ(q.pop(), 2);
  EXPECT_EQ(q.pop(), std::nullopt);
  EXPECT_EQ(q.pop(), std::nullopt) << "the end stays the end";

  // A consumer already waiting on an empty queue wakes to the end.
  BoundedQueue<int> empty(1);
  std::optional<int> got = 0;
  std::thread consumer([&] { got = empty.pop(); });
  empty.close();
  consumer.join();
  EXPECT_EQ(got, std::nullopt);
}

TEST(BoundedQueue, AConsumerThatStopsReleasesTheProducer) {
  BoundedQueue<std::unique_ptr<int>> q(1);
  std::atomic<int> pushed = 0;
  bool refused = false;
  std::thread producer([&] {
    for (int i = 0;; ++i) {
      if (!q.push(std::make_unique<int>(i))) {
        refused = true;
        return;
      }
      ++pushed;
    }
  });
  EXPECT_EQ(*q.pop().value(), 0);
  waitUntil([&] { return pushed == 2; });  // the queue is full again
  q.abort();
  producer.join();  // would hang if the producer were left waiting for room
  EXPECT_TRUE(refused);
  EXPECT_EQ(pushed, 2);
  EXPECT_THROW(q.pop(), QueueAborted) << "what was queued is dropped, not handed out";
}

TEST(BoundedQueue, AProducerThatGivesUpReleasesTheConsumer) {
  const struct {
    const char* name;
    std::exception_ptr reason;
    const char* thrown;
  } cases[] = {
      {"no reason", nullptr, "the queue was aborted"},
      {"a reason", std::make_exception_ptr(std::runtime_error("disk gone")), "disk gone"},
  };
  for (const auto& c : cases) {
    BoundedQueue<int> q(1);
    std::string thrown;
    std::thread consumer([&] {
      try {
        q.pop();
      } catch (const std::exception& e) {
        thrown = e.what();
      }
    });
    q.abort(c.reason);
    consumer.join();
    EXPECT_EQ(thrown, c.thrown) << c.name;
    EXPECT_FALSE(q.push(1)) << c.name;
  }
}

TEST(BoundedQueue, TheProducersFailureReachesTheConsumerAfterTheItemsBeforeIt) {
  BoundedQueue<int> q(4);
  std::thread producer([&] {
    q.push(1);
    q.push(2);
    try {
      throw std::runtime_error("row 3 is damaged");
    } catch (...) {
      q.fail(std::current_exception());
    }
  });
  EXPECT_EQ(q.pop(), 1);
  EXPECT_EQ(q.pop(), 2);
  for (int again = 0; again < 2; ++again) {
    try {
      q.pop();
      ADD_FAILURE() << "a failed producer read as a clean end";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "row 3 is damaged");
    }
  }
  producer.join();
  // A later abort (the consumer giving up on it) keeps the failure as the reason.
  q.abort();
  EXPECT_THROW(q.pop(), std::runtime_error);
}

TEST(BoundedQueue, ManyItemsAcrossThreadsArriveEachOnceInOrder) {
  constexpr int kItems = 5000;
  BoundedQueue<std::unique_ptr<int>> q(3);
  std::thread producer([&] {
    for (int i = 0; i < kItems; ++i) q.push(std::make_unique<int>(i));
    q.close();
  });
  // Two consumers share the items; each sees its share in the order made.
  std::vector<int> taken[2];
  std::thread consumers[2];
  for (int c = 0; c < 2; ++c)
    consumers[c] = std::thread([&, c] {
      while (auto item = q.pop()) taken[c].push_back(**item);
    });
  producer.join();
  for (auto& t : consumers) t.join();
  std::vector<int> seen(kItems, 0);
  for (const auto& mine : taken) {
    EXPECT_TRUE(std::is_sorted(mine.begin(), mine.end()));
    for (int i : mine) ++seen[size_t(i)];
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), kItems);
}
