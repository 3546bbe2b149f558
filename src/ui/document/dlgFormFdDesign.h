// dlgFormFdDesign ("ﾌｨｰﾙﾄﾞのﾌﾟﾛﾊﾟﾃｨ"): the title of one card field, the data
// fields it shows in their order, the separator between their values and
// whether its first data field is the heading field. The list is the
// dialog's own until OK; the commands on a data field (a new one, deleting
// one, its properties, renumbering a counter) change the table at once, so
// after any change the dialog can only be left through OK.
#pragma once

#include "document/FieldDefinitions.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;

namespace qy {

class CommandButtonCT;
class frmMain;

class dlgFormFdDesign : public QDialog {
  Q_OBJECT
 public:
  dlgFormFdDesign(frmMain& window, int fid);

  // The commands of the buttons and of the insert menu, on the selected entry.
  void insertNew();
  void insertExisting();
  void moveSelected(int by);  // -1 up, +1 down
  void release();
  void showDataFieldProperties();
  void renumberCounter();

  // What OK writes: the boxes and the list as they are now.
  FieldDesign design() const;
  // The names in the list, in order.
  QStringList dataNames() const;

  QLineEdit* titleBox() const { return m_title; }
  QListWidget* dataList() const { return m_list; }
  QComboBox* separatorList() const { return m_separator; }
  QCheckBox* headingCheck() const { return m_heading; }
  CommandButtonCT* insertButton() const { return m_insert; }
  QMenu* insertMenu() const { return m_insertMenu; }
  QPushButton* upButton() const { return m_up; }
  QPushButton* downButton() const { return m_down; }
  QPushButton* releaseButton() const { return m_release; }
  QPushButton* propertiesButton() const { return m_properties; }
  QPushButton* counterButton() const { return m_counter; }
  QPushButton* cancelButton() const { return m_cancel; }

  void accept() override;
  // Cancel, Esc and the close box: nothing once the table was changed.
  void reject() override;

 private:
  void load();
  void addEntry(const QString& name);
  QString entryText(const QString& name) const;
  QString selectedName() const;
  // The table's definition of a data field; nullopt when it has none.
  std::optional<FieldDef> dataField(const QString& name) const;
  void followSelection();
  void changed();
  // The title typed, when it may be given; otherwise its message is shown.
  bool titleAcceptable();

  frmMain& m_w;
  int m_fid;
  QLineEdit* m_title = nullptr;
  QListWidget* m_list = nullptr;
  QComboBox* m_separator = nullptr;
  QCheckBox* m_heading = nullptr;
  CommandButtonCT* m_insert = nullptr;
  QMenu* m_insertMenu = nullptr;
  QPushButton *m_up = nullptr, *m_down = nullptr, *m_release = nullptr, *m_properties = nullptr,
              *m_counter = nullptr, *m_cancel = nullptr;
};

}  // namespace qy
