// dlgFilePrnHistory: the document's print history. The finished print jobs,
// newest first, and the records of the job chosen, each by the title it had
// when it was printed. A record the window still shows can be moved to; the
// history can be cleared, which changes the document like any edit (it is
// kept or dropped by the next save, and is not undone by Undo).
#pragma once

#include "document/PrintHistory.h"

#include <QByteArray>
#include <QDialog>

class QPushButton;
class QTreeWidget;

namespace qy {

class frmMain;

class dlgFilePrnHistory : public QDialog {
  Q_OBJECT
 public:
  explicit dlgFilePrnHistory(frmMain& window, QWidget* parent = nullptr);

  QTreeWidget* jobList() const { return m_jobs; }
  QTreeWidget* recordList() const { return m_records; }
  QPushButton* goButton() const { return m_cmdGo; }
  QPushButton* clearButton() const { return m_cmdClear; }
  QPushButton* closeButton() const { return m_cmdClose; }
  // The record to move to once the dialog is closed; empty for none.
  QByteArray goTo() const { return m_goTo; }

 private:
  void loadJobs();
  void showJob();
  void chooseRecord();
  void go();
  void clearHistory();

  frmMain& m_w;
  std::vector<PrintJobSummary> m_jobList;
  std::vector<PrintedRecord> m_recordList;
  // Per row of the record list: the bookmark of the record in the window's
  // records, empty when the window does not show it (any more).
  std::vector<QByteArray> m_bookmarks;
  QByteArray m_goTo;
  QTreeWidget* m_jobs;
  QTreeWidget* m_records;
  QPushButton* m_cmdGo;
  QPushButton* m_cmdClear;
  QPushButton* m_cmdClose;
};

}  // namespace qy
