#include "render/AlbumPrefetch.h"

namespace qy {

AlbumPrefetch::AlbumPrefetch(const QStringList& paths, const QSize& box, int threads, int ahead)
    : m_box(box), m_ahead(std::max(1, ahead)), m_waiting(paths.begin(), paths.end()) {
  m_pool.setMaxThreadCount(std::max(1, threads));
  std::lock_guard lock(m_mutex);
  schedule();
}

AlbumPrefetch::~AlbumPrefetch() {
  {
    std::lock_guard lock(m_mutex);
    m_waiting.clear();
  }
  m_pool.waitForDone();
}

void AlbumPrefetch::schedule() {
  while (!m_waiting.empty() && int(m_slots.size()) < m_ahead) {
    const QString path = m_waiting.front();
    m_waiting.pop_front();
    // A path listed twice is decoded once.
    if (!m_slots.emplace(path, Slot{}).second) continue;
    m_pool.start([this, path] {
      AlbumPicture decoded = loadAlbumPicture(path, m_box);
      if (!decoded.isNull()) decoded = albumFitted(decoded, m_box);
      std::lock_guard lock(m_mutex);
      if (auto it = m_slots.find(path); it != m_slots.end()) {
        it->second.picture = std::move(decoded);
        it->second.ready = true;
      }
      m_done.notify_all();
    });
  }
}

AlbumPicture AlbumPrefetch::take(const QString& path, const QSize& box) {
  AlbumPicture picture;
  {
    std::unique_lock lock(m_mutex);
    if (auto it = m_slots.find(path); it != m_slots.end()) {
      m_done.wait(lock, [&] { return it->second.ready; });
      picture = std::move(it->second.picture);
      m_slots.erase(it);
      schedule();
      if (box == m_box) return picture;
    }
  }
  // Not decoded ahead, or for another box: now.
  picture = loadAlbumPicture(path, box);
  return picture.isNull() ? picture : albumFitted(picture, box);
}

}  // namespace qy
