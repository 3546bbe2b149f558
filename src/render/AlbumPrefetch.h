// AlbumPrefetch: the pictures of a list of files decoded ahead, on worker
// threads, while the caller stores one record after the other. A scan of a
// folder of photographs then keeps every core busy: the workers decode the
// next few files while the user-interface thread writes the record of the
// current one. Only a few pictures are held at a time (each no larger than
// its box), so the memory stays bounded whatever the number of files.
#pragma once

#include "render/AlbumPicture.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace qy {

class AlbumPrefetch {
 public:
  // The files in the order they will be taken, decoded to fit `box`, with
  // at most `ahead` pictures decoded or decoding at a time.
  AlbumPrefetch(const QStringList& paths, const QSize& box, int threads = QThread::idealThreadCount(), int ahead = 6);
  ~AlbumPrefetch();
  AlbumPrefetch(const AlbumPrefetch&) = delete;
  AlbumPrefetch& operator=(const AlbumPrefetch&) = delete;

  // The picture of `path` fitted into `box`: the one decoded ahead, else
  // (a file not in the list, another box) decoded now.
  AlbumPicture take(const QString& path, const QSize& box);

 private:
  struct Slot {
    bool ready = false;
    AlbumPicture picture;
  };
  void schedule();  // with m_mutex held

  QSize m_box;
  int m_ahead;
  std::deque<QString> m_waiting;
  std::map<QString, Slot> m_slots;
  std::mutex m_mutex;
  std::condition_variable m_done;
  QThreadPool m_pool;
};

}  // namespace qy
