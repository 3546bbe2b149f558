// Items made ahead on a thread of their own while the caller works through
// those before: reading a file and using what was read take about the longer
// of the two instead of their sum.
//
// `make` returns the next item, nullopt at the end; it runs on the second
// thread, at most `capacity` items ahead of the caller (a BoundedQueue holds
// them), and what it throws is rethrown by next() after the items made
// before. The thread is only there for speed: should none be had, `make`
// runs on the caller's thread, one item for each next(), and the caller sees
// the same items and the same failure.
//
// A ReadAhead dropped before its end stops the thread and waits for it,
// which takes as long as the item `make` is at. Declare it after everything
// `make` uses, so that it goes first.
#pragma once

#include "model/BoundedQueue.h"

#include <functional>
#include <system_error>
#include <thread>

namespace qy {

template <class T>
class ReadAhead {
 public:
  using Make = std::function<std::optional<T>()>;
  // OnCaller makes every item on the caller's thread, as when no second
  // thread can be started.
  enum class Run { OnThread, OnCaller };

  ReadAhead(size_t capacity, Make make, Run run = Run::OnThread) : m_make(std::move(make)), m_queue(capacity) {
    if (run == Run::OnCaller) return;
    try {
      m_thread = std::thread([this] { produce(); });
    } catch (const std::system_error&) {
      // No thread: next() makes each item itself.
    }
  }
  ~ReadAhead() {
    if (!m_thread.joinable()) return;
    m_queue.abort();
    m_thread.join();
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next item; nullopt at the end, and from then on. Rethrows what
  // `make` threw, and again at every later call.
  std::optional<T> next() {
    if (m_thread.joinable()) return m_queue.pop();
    if (m_ended) {
      if (m_error) std::rethrow_exception(m_error);
      return std::nullopt;
    }
    try {
      std::optional<T> item = m_make();
      m_ended = !item;
      return item;
    } catch (...) {
      m_ended = true;
      m_error = std::current_exception();
      throw;
    }
  }

 private:
  void produce() {
    try {
      while (std::optional<T> item = m_make())
        if (!m_queue.push(std::move(*item))) return;  // the caller has stopped
      m_queue.close();
    } catch (...) {
      m_queue.fail(std::current_exception());
    }
  }

  Make m_make;
  BoundedQueue<T> m_queue;
  // Without a thread: the end reached, and how.
  bool m_ended = false;
  std::exception_ptr m_error;
  std::thread m_thread;
};

}  // namespace qy
