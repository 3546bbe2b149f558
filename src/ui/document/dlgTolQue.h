// dlgTolQue ("抽出ｸｴﾘｰ ｳｲｻﾞｰﾄﾞ"): the extraction wizard. Page 1 chooses a
// method; each method's page (2 normal, 3 range, 4 candidates, 5 ranking,
// 6 blank fields, 7 duplicates) chooses a card field and the condition;
// page 10 chooses how the condition meets the current query sheet's, whether
// it replaces that sheet, and a sort. "完了" leaves the SQL in xSQL
// (QueryConditions.h builds it).
#pragma once

#include "model/QueryConditions.h"
#include "model/Value.h"

#include <QDialog>

#include <map>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace qy {

class frmMain;

class dlgTolQue : public QDialog {
  Q_OBJECT
 public:
  explicit dlgTolQue(frmMain& form);

  // Set by the caller before load().
  frmMain* xForm;
  QString xMyTD;           // the table
  QString xCurFD;          // display name of the field to preselect
  QString xMainFD;         // the heading field's data field
  int xCurrentSheet = 0;   // the current table-pane sheet's id
  // Results.
  int xCmd = 2;  // 1 done, 2 cancelled
  QString xSQL;
  bool xfReplace = false;
  QString xSortSQL;
  Value xSortFDs;

  // Fills the field lists and opens on page 1.
  void load();
  int page() const { return m_page; }
  // Back to the final page, as it was left (shown again after the user
  // chose to review the conditions).
  void showFinalPage();

  // The controls, for the window's tests.
  QListWidget* methodList() const { return m_lstMethod; }
  QLabel* explanation() const { return m_lblExplain; }
  QListWidget* fieldList() const;  // the current page's
  QLineEdit* valueBox() const { return m_txtValue; }
  QComboBox* conditionList() const { return m_cboCondition; }
  QPushButton* patternButton() const { return m_cmdPattern; }
  QLineEdit* fromBox() const { return m_txtFrom; }
  QLineEdit* toBox() const { return m_txtTo; }
  QLineEdit* candidateBox() const { return m_txtCandidate; }
  QListWidget* candidateList() const { return m_lstCandidates; }
  QPushButton* addCandidateButton() const { return m_cmdAdd; }
  QPushButton* removeCandidateButton() const { return m_cmdRemove; }
  QRadioButton* bottomButton() const { return m_optBottom; }
  QLineEdit* countBox() const { return m_txtCount; }
  QRadioButton* recordsButton() const { return m_optRecords; }
  QRadioButton* notBlankButton() const { return m_optNotBlank; }
  QRadioButton* uniqueButton() const { return m_optUnique; }
  QRadioButton* joinButton(QueryJoin join) const;
  QCheckBox* replaceBox() const { return m_chkReplace; }
  QGroupBox* sortFrame() const { return m_fraSort; }
  QPushButton* sortButton() const { return m_cmdSort; }
  QPushButton* backButton() const { return m_cmdBack; }
  QPushButton* nextButton() const { return m_cmdNext; }
  QPushButton* cancelButton() const { return m_cmdCancel; }
  // Inserts a pattern of the pattern menu at the caret (as its entry does).
  void insertPattern(const QString& pattern);

  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* makePage(int number, const char16_t* prompt);
  QListWidget* addFieldList(int number, QWidget* page);
  void showPage(int number);
  void back();
  void next();
  void finish();
  void fillConditions();
  int chosenField() const;
  int fieldType(int fid) const;
  QueryChoices choices() const;
  void chooseSort();
  void showSort();
  void showList(QLineEdit* box);

  QStackedWidget* m_pages;
  std::map<int, QWidget*> m_pageOf;
  std::map<int, QListWidget*> m_fieldLists;
  int m_page = 1;
  int m_method = 2;

  QListWidget* m_lstMethod;
  QLabel* m_lblExplain;
  QLineEdit* m_txtValue;
  QComboBox* m_cboCondition;
  QPushButton* m_cmdPattern;
  QLineEdit* m_txtFrom;
  QLineEdit* m_txtTo;
  QLineEdit* m_txtCandidate;
  QListWidget* m_lstCandidates;
  QPushButton* m_cmdAdd;
  QPushButton* m_cmdRemove;
  QRadioButton* m_optTop;
  QRadioButton* m_optBottom;
  QLineEdit* m_txtCount;
  QRadioButton* m_optPercent;
  QRadioButton* m_optRecords;
  QRadioButton* m_optBlank;
  QRadioButton* m_optNotBlank;
  QRadioButton* m_optDuplicate;
  QRadioButton* m_optUnique;
  QRadioButton* m_optNew;
  QRadioButton* m_optNarrow;
  QRadioButton* m_optWiden;
  QCheckBox* m_chkReplace;
  QGroupBox* m_fraSort;
  QPushButton* m_cmdSort;
  QLabel* m_lblSort;
  QPushButton* m_cmdBack;
  QPushButton* m_cmdNext;
  QPushButton* m_cmdCancel;
};

}  // namespace qy
