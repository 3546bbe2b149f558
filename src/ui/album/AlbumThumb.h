// AlbumThumb: the album run of a document window. One run is a series of
// thumbnail operations on one album field (a pass over records, a dropped
// file, the link dialog) ended by one closing call; the run keeps the field,
// the heading field to fill in, the two extension lists sorted once, and
// whether the image viewer helper was started for it.
//
// A thumbnail operation fills the album field of the current record from a
// file: the picture (decoded by the program, made by the viewer helper, or
// the file's icon), its path and its date. The picture box then counts as
// changed, so the record's next store writes all three columns.
#pragma once

#include "model/AlbumKinds.h"
#include "render/AlbumPicture.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace qy {

class AlbumPrefetch;
class frmMain;

// A file's date and time as the program shows dates ("yyyy/MM/dd H:mm:ss").
QString albumDateText(const QDateTime& when);

class AlbumThumb {
 public:
  explicit AlbumThumb(frmMain& window) : m_w(window) {}

  // See frmMain::xAlbumThumb.
  bool run(int NowID, const QString& GFile, std::optional<bool> fGetThumb);

  // The picture the desktop gives a file of that name: its type's icon.
  static QImage associatedIcon(const QString& path);
  // The size a thumbnail of the album field `fid` is fitted into.
  static QSize boxSize(const frmMain& window, int fid);
  // Pictures decoded ahead for a pass over many files (null: none); the
  // run takes its pictures from there while it is set.
  void setPrefetch(AlbumPrefetch* prefetch) { m_prefetch = prefetch; }

 private:
  void start(int fid);
  static bool listed(const QStringList& sorted, const QString& extension);

  frmMain& m_w;
  bool m_initialised = false;
  int m_field = 0;
  int m_headingField = 0;
  int m_headingForm = 0;
  bool m_viewerStarted = false;
  QStringList m_standard;  // sorted without regard to case
  QStringList m_viewer;
  AlbumPrefetch* m_prefetch = nullptr;
};

}  // namespace qy
