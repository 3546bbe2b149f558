// A few things made for drawing and kept for the next time they are asked
// for: the most recently used first, the least recently used dropped when
// there are too many. Each thread keeps its own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace qy {

template <class T>
class RecentlyUsed {
 public:
  explicit RecentlyUsed(size_t max) : m_max(max) {}
  // The kept thing that `matches`, moved to the front, or the one `make`
  // makes, kept in front.
  template <class Match, class Make>
  const T& get(Match matches, Make make) {
    const auto it = std::find_if(m_kept.begin(), m_kept.end(), matches);
    if (it != m_kept.end()) {
      std::rotate(m_kept.begin(), it, it + 1);
      return m_kept.front();
    }
    T made = make();
    if (m_kept.size() >= m_max) m_kept.pop_back();
    m_kept.insert(m_kept.begin(), std::move(made));
    return m_kept.front();
  }

 private:
  size_t m_max;
  std::vector<T> m_kept;
};

}  // namespace qy
