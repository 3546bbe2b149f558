// RecordLoader: fills the card's field controls from the current record,
// run as a background task after every move. Text, link and yes/no fields
// are filled first, as many as a time slice ("TaskInterval") allows, then
// one picture field per run, none while a navigation button is held.
//
// A field the user turns to before its turn has come is filled at once, and
// the run then leaves it alone: what is typed or pasted into it is never
// overwritten by the record it already shows.
#pragma once

#include <QImage>

#include <set>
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
  // The card is to show another record (or the same one afresh): nothing is
  // filled for it yet.
  void forget() { m_loaded.clear(); }
  // The next filling of the card leaves the boxes holding edits not stored
  // alone (the record is the same one, read again after a failed change of
  // the table; the user stays on it with what was typed).
  void keepEditsOnce() { m_keepEdits = true; }
  // Fills the field now unless it has been filled for this record already
  // or its box holds an edit not stored yet.
  void ensureLoaded(int fid);

 private:
  void loadFast(int fid);
  void loadSlow(int fid);

  frmMain& m_w;
  std::vector<int> m_queue;  // fields still to fill, the next one last
  std::vector<int> m_slow;   // picture fields, filled one per run
  std::set<int> m_loaded;    // fields filled for the record shown
  bool m_started = false;
  bool m_keepEdits = false;
  bool m_yielded = false;
};

}  // namespace qy
