// The choice of the table to open when a database or workbook holds several.
#pragma once

#include <QDialog>

class QListWidget;

namespace qy {

class dlgSubTdSel : public QDialog {
  Q_OBJECT
 public:
  explicit dlgSubTdSel(QWidget* parent = nullptr);
  void setTables(const QStringList& tables);
  QString chosen() const;
  QListWidget* list() const { return m_list; }

 private:
  QListWidget* m_list;
};

}  // namespace qy
