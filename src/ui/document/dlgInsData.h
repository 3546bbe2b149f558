// dlgInsData ("ﾃﾞｰﾀﾍﾞｰｽの挿入"): appends the records of a table of another
// database file to the document's table in three steps: the file (and its
// table), the assignment of its columns to the table's fields
// (dlgInsDataAlloc, "ﾌｨｰﾙﾄﾞの割り当て"), and the insertion, one statement
// that adds every record or none, undone as one step.
#pragma once

#include "document/DatabaseOpen.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

namespace qy {

class ForeignTableReader;
class frmMain;

// Which source column goes to which target field: one source column to one
// target at a time.
class InsertAssignment {
 public:
  InsertAssignment() = default;
  InsertAssignment(const QStringList& sources, const QStringList& targets);

  // A source assigned to another target moves to this one; the source this
  // target had is released.
  void assign(int source, int target);
  void release(int target);
  void releaseAll();
  int sourceOf(int target) const;  // -1: none
  // The sources no target has, in table order.
  QList<int> freeSources() const;
  // target + TAB + source, or + "(なし)".
  QString line(int target) const;
  // The assigned pairs in target order.
  QStringList targetFields() const;
  QStringList sourceColumns() const;
  int count() const;
  const QStringList& sources() const { return m_sources; }
  const QStringList& targets() const { return m_targets; }

 private:
  QStringList m_sources;
  QStringList m_targets;
  std::vector<int> m_sourceOf;
};

class dlgInsDataAlloc : public QDialog {
  Q_OBJECT
 public:
  dlgInsDataAlloc(const InsertAssignment& assignment, const QString& sourceTable, const QString& targetTable,
                  QWidget* parent = nullptr);

  InsertAssignment assignment() const { return m_a; }
  // "追加(&M) >>": the selected source to the selected target line.
  void addSelected();
  void removeSelected();
  void clearAll();

  QListWidget* sourceList() const { return m_lstSrc; }
  QListWidget* targetList() const { return m_lstTar; }
  QPushButton* addButton() const { return m_cmdAdd; }
  QPushButton* removeButton() const { return m_cmdRemove; }
  QPushButton* clearButton() const { return m_cmdClear; }

 private:
  void refill(int targetRow);

  InsertAssignment m_a;
  QListWidget* m_lstSrc;
  QListWidget* m_lstTar;
  QPushButton* m_cmdAdd;
  QPushButton* m_cmdRemove;
  QPushButton* m_cmdClear;
};

class dlgInsData : public QDialog {
  Q_OBJECT
 public:
  explicit dlgInsData(frmMain& window);

  // Step 1 through the file dialog, and the same for a path already chosen.
  void chooseDatabase();
  bool useDatabase(const QString& path);
  // Step 2: the assignment dialog.
  void allocate();
  // Step 3: the records appended; false (shown) when the engine refused them.
  bool insert();

  InsertAssignment assignment() const { return m_a; }
  void setAssignment(const InsertAssignment& a);
  QString sourceTable() const { return m_table; }

  QLabel* fileLabel() const { return m_lblFile; }
  QLabel* allocLabel() const { return m_lblAlloc; }
  QPushButton* databaseButton() const { return m_cmdDatabase; }
  QPushButton* allocButton() const { return m_cmdAlloc; }
  QPushButton* insertButton() const { return m_cmdInsert; }

 private:
  std::unique_ptr<ForeignTableReader> openSource() const;

  frmMain& m_w;
  QString m_path;
  int m_format = 0;
  ForeignParts m_parts;
  QString m_table;
  InsertAssignment m_a;
  QLabel* m_lblFile;
  QLabel* m_lblAlloc;
  QPushButton* m_cmdDatabase;
  QPushButton* m_cmdAlloc;
  QPushButton* m_cmdInsert;
};

// "ﾃﾞｰﾀﾍﾞｰｽ(&D)..." of the Insert menu.
void mnuInsDatabase(frmMain& window);

}  // namespace qy
