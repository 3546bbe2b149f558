// RecordLoader: fills the card's field controls from the current record,
// run as a background task after every move. Text, link and yes/no fields
// are filled first, as many as a time slice ("TaskInterval") allows, then
// one picture field per run, none while a navigation button is held.
#pragma once

#include <vector>

namespace qy {

class frmMain;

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
