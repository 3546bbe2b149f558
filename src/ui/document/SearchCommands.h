// SearchCommands: finding and replacing text in the records of a document
// window (the Edit menu's "検索(&F)..." and "置換(&E)..." and their dialogs,
// dlgEditSearch.h). The window keeps one search cursor, which survives the
// dialogs: the record where the last search stopped, and the field and
// character where the next one begins; a first search (a dialog opened
// again, another direction, another text in the replace dialog) starts it
// afresh.
//
// The fields searched are the fields selected on the form, or the field the
// user works on. A match is shown on the card, selected in its field. A
// replace-all runs in one transaction and is a step of the undo history.
#pragma once

#include "ui/document/dlgEditSearch.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <vector>

namespace qy {

class frmMain;

// Directions of the search dialogs.
enum class SearchDirection { All = 1, Up = 2, Down = 3 };

class SearchCommands {
 public:
  explicit SearchCommands(frmMain& window);
  ~SearchCommands();

  // The dialogs, modeless; one of each kind per window.
  void mnuEditFind();
  void mnuEditReplace();
  dlgEditSearch* findDialog() const { return m_find; }
  dlgEditSearch* replaceDialog() const { return m_replace; }

  // The next match of `text` (its special codes replaced) by the comparison
  // mode (0 by codes, 1 as text); the id of the field that holds it, 0 when
  // there is none (message 30) or no field to search.
  int xRecordSearch(const QString& text, SearchDirection direction, int mode, bool whole, bool first);
  // Replaces the match selected in field `fid` by the last search when the
  // selection still is the text; true when it was replaced and stored.
  bool xRecordReplace(const QString& text, const QString& replacement, int mode, int fid);
  // Replaces every match in the records the direction covers; says how many
  // (messages 20, 40, 30). A value a field cannot take stops it (message 54)
  // with nothing changed.
  void xRecordReplaceAll(const QString& text, const QString& replacement, SearchDirection direction, int mode,
                         bool whole, bool first);

 private:
  // The field the user works on; while a dialog has the keyboard, the one
  // the window's own focus is with.
  int activeField() const;
  std::vector<int> fieldSet(int active) const;
  // Stores the record being edited (CommitEdit) without taking the
  // keyboard from a dialog that has it.
  bool commitEdit();
  // Where a search or replace-all begins: a place in the record set's keys,
  // -1 for nowhere.
  qint64 startIndex(SearchDirection direction, bool first, bool fromCursor);
  void clearHighlight();

  frmMain& m_w;
  QByteArray m_bookmark;  // the record where the last search stopped
  size_t m_field = 0;     // the field of the searched ones where the next search begins
  qsizetype m_from = 0;   // and the character
  int m_highlighted = 0;  // the field whose control shows the last match
  qsizetype m_hitStart = 0;  // where the last match began, and whether it was a whole text
  bool m_wholeHit = false;
  QPointer<dlgEditSearch> m_find;
  QPointer<dlgEditSearch> m_replace;
};

}  // namespace qy
