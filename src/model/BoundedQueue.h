// A queue of fixed capacity between a thread that makes items and the threads
// that take them.
//
// The producer waits while the queue is full, so the memory held by items
// made ahead stays bounded; a consumer waits while it is empty. The queue
// ends in one of three ways, and every waiting thread wakes for each:
//
//   close()      the producer has made its last item: consumers take those
//                still queued, then see the end (nullopt).
//   fail(error)  the producer stopped on a failure: consumers take the items
//                made before it, then pop() rethrows the failure, so that
//                the thread that reports errors is the one that sees it.
//   abort()      either side gives up at once: queued items are dropped,
//                push() returns false from then on (the producer stops) and
//                pop() throws. A consumer that stops early aborts, so a
//                producer is never left waiting for room that never comes.
//
// The first of close() and fail() counts; later ones change nothing. abort()
// ends the queue whatever came before: what is queued is dropped (nobody is
// going to take it) and pop() throws from then on, with the failure handed
// over before as its reason when there was one.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

namespace qy {

// What pop() throws on a queue aborted without a reason.
class QueueAborted : public std::runtime_error {
 public:
  QueueAborted() : std::runtime_error("the queue was aborted") {}
};

template <class T>
class BoundedQueue {
 public:
  // A capacity of 0 is taken as 1: the producer may always be one item ahead.
  explicit BoundedQueue(size_t capacity) : m_capacity(capacity ? capacity : 1) {}
  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  // Producer: queues the item, waiting while the queue is full. False, the
  // item dropped, once the queue has ended (aborted by a consumer).
  bool push(T item) {
    std::unique_lock lock(m_mutex);
    m_notFull.wait(lock, [this] { return m_items.size() < m_capacity || m_state != State::Open; });
    if (m_state != State::Open) return false;
    m_items.push_back(std::move(item));
    lock.unlock();
    m_notEmpty.notify_one();
    return true;
  }

  // Consumer: the next item in the order pushed, waiting while there is
  // none; nullopt once the queue is closed and drained. Rethrows the
  // producer's failure once the items before it are taken; throws the
  // abort's reason (QueueAborted when none was given) after an abort.
  std::optional<T> pop() {
    std::unique_lock lock(m_mutex);
    m_notEmpty.wait(lock, [this] { return !m_items.empty() || m_state != State::Open; });
    if (m_state == State::Aborted) std::rethrow_exception(m_error ? m_error : std::make_exception_ptr(QueueAborted()));
    if (m_items.empty()) {
      if (m_error) std::rethrow_exception(m_error);
      return std::nullopt;
    }
    std::optional<T> item(std::move(m_items.front()));
    m_items.pop_front();
    lock.unlock();
    m_notFull.notify_one();
    return item;
  }

  // Producer: no more items.
  void close() { end(State::Closed, nullptr); }
  // Producer: no more items, for this reason.
  void fail(std::exception_ptr error) { end(State::Closed, std::move(error)); }
  // Either side: stop now; `reason` is what pop() throws from then on.
  void abort(std::exception_ptr reason = nullptr) {
    std::deque<T> dropped;
    {
      std::lock_guard lock(m_mutex);
      if (m_state != State::Aborted) {
        // A failure already handed over stays the reason.
        if (!m_error) m_error = std::move(reason);
        m_state = State::Aborted;
      }
      dropped.swap(m_items);
    }
    m_notFull.notify_all();
    m_notEmpty.notify_all();
    // `dropped` goes here, outside the lock: an item's destructor may take
    // its time.
  }

 private:
  enum class State { Open, Closed, Aborted };

  void end(State state, std::exception_ptr error) {
    {
      std::lock_guard lock(m_mutex);
      if (m_state != State::Open) return;
      m_state = state;
      m_error = std::move(error);
    }
    m_notFull.notify_all();
    m_notEmpty.notify_all();
  }

  const size_t m_capacity;
  std::mutex m_mutex;
  std::condition_variable m_notFull, m_notEmpty;
  // Under m_mutex.
  std::deque<T> m_items;
  State m_state = State::Open;
  std::exception_ptr m_error;
};

}  // namespace qy
