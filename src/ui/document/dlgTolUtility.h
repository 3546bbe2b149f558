// dlgTolUtility: compaction and repair of a document's database file. The
// caller closes the database before showing the dialog and opens it again
// afterwards (frmMain::mnuTolUtility).
#pragma once

#include <QDialog>
#include <QString>

class QPushButton;

namespace qy {

class dlgTolUtility : public QDialog {
  Q_OBJECT
 public:
  explicit dlgTolUtility(QString databasePath, QWidget* parent = nullptr);
  QPushButton* compactButton() const { return m_cmdCompact; }
  QPushButton* repairButton() const { return m_cmdRepair; }
  QPushButton* closeButton() const { return m_cmdClose; }
  // Whether the file was replaced by a compacted or rebuilt one (its rows
  // may then have new row ids).
  bool rewritten() const { return m_rewritten; }
  void compact();
  void repair();

 private:
  QString m_path;
  bool m_rewritten = false;
  QPushButton* m_cmdCompact;
  QPushButton* m_cmdRepair;
  QPushButton* m_cmdClose;
};

}  // namespace qy
