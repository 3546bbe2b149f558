// RecordLoader: fills the card's field controls from the current record,
// run as a background task after every move. Text, link and yes/no fields
// are filled first, as many as a time slice ("TaskInterval") allows, then
// one picture field per run, none while a navigation button is held.
#pragma once

#include <QImage>

#include <vector>

namespace qy {

class frmMain;
struct EmbeddedFile;

// What an object field shows of its file: the file itself when it is a
// picture (unless `iconOnly`), else its type's icon above its name, drawn
// for a box of that size.
QImage embeddedFilePicture(const EmbeddedFile& file, bool iconOnly, const QSize& box);

class RecordLoader {
 public:
  explicit RecordLoader(frmMain& window) : m_w(window) {}
  // One run: true when every field is filled; renewed starts afresh (the
  // record changed while filling).
  bool run(bool renewed);

 private:
  void loadFast(int fid);
  void loadSlow(int fid);

  frmMain& m_w;
  std::vector<int> m_queue;  // fields still to fill, the next one last
  std::vector<int> m_slow;   // picture fields, filled one per run
  bool m_started = false;
  bool m_yielded = false;
};

}  // namespace qy
