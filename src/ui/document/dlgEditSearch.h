// dlgEditSearch: the search dialog "検索" and, with a box for the
// replacement and its buttons, the replace dialog "置換" (object name
// dlgEditReplace). Both are modeless and stay open between searches until
// "閉じる"; what they hold (texts, direction, options, language) is kept
// while the program runs and comes back when they open again.
#pragma once

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QPushButton;
class QToolButton;

namespace qy {

class TextBoxW;
class frmMain;

class dlgEditSearch : public QDialog {
  Q_OBJECT
 public:
  dlgEditSearch(frmMain& window, bool replace);

  // Each opening starts the search afresh.
  void opened();

  TextBoxW* findBox() const { return m_find; }
  TextBoxW* replaceBox() const { return m_replace; }
  QComboBox* directionBox() const { return m_direction; }
  QCheckBox* exactBox() const { return m_exact; }
  QCheckBox* wholeBox() const { return m_whole; }
  QComboBox* languageBox() const { return m_language; }
  QPushButton* findNextButton() const { return m_findNext; }
  QPushButton* replaceButton() const { return m_replaceOne; }
  QPushButton* replaceAllButton() const { return m_replaceAll; }
  QToolButton* specialButton() const { return m_special; }
  bool firstSearch() const;

  // The buttons.
  void findNext();
  void replaceOne();
  void replaceAll();

 private:
  struct State;
  State& state() const;
  void buttonsFollowText();
  void languageChosen();

  QPointer<frmMain> m_w;
  bool m_isReplace;
  TextBoxW* m_find = nullptr;
  TextBoxW* m_replace = nullptr;
  QComboBox* m_direction = nullptr;
  QCheckBox* m_exact = nullptr;
  QCheckBox* m_whole = nullptr;
  QComboBox* m_language = nullptr;
  QPushButton* m_findNext = nullptr;
  QPushButton* m_replaceOne = nullptr;
  QPushButton* m_replaceAll = nullptr;
  QToolButton* m_special = nullptr;
  TextBoxW* m_lastBox = nullptr;  // the box the special characters go into
  int m_foundField = 0;           // the field of the last match found here
};

}  // namespace qy
