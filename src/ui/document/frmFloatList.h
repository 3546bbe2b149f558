// frmFloatList: the choice list. It offers the values a field already holds
// in its table, under (or above) the text box it fills: as a drop-down that
// stays open beside a card field, or modally for a value box of the
// extraction wizard. Enter or a click takes the chosen value; Esc, Tab and
// losing the focus close it; closing gives the focus back to the box.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QLineEdit;
class QListWidget;

namespace qy {

class Database;

// The text control the list fills, as the list needs it.
struct FloatTarget {
  QPointer<QWidget> widget;                          // placed beside, focused after
  std::function<QString()> selectedText;             // the drop-down's preselection
  std::function<QString()> wholeText;                // the modal form's preselection
  std::function<void()> selectAll;                   // before the modal form's choice
  std::function<void(const QString&)> replaceSelection;

  static FloatTarget of(QLineEdit* box);
};

class frmFloatList : public QDialog {
  Q_OBJECT
 public:
  explicit frmFloatList(QWidget* parent = nullptr);

  std::shared_ptr<Database> DB;
  QString MyTable;
  FloatTarget Focus;
  QStringList MyFields;  // the data fields whose values are offered

  // The drop-down: shown and left open (false when there is nothing to show
  // or the values could not be read; the failure was reported).
  bool ShowList();
  // The modal form: returns when a value was taken or the list closed.
  bool ShowListModal();
  // The drop-down opened, or closed when it is open.
  void ShowListToggle();
  // Takes the chosen entry into the target and closes.
  void SelectItem();

  QListWidget* list() const { return m_lst; }
  bool modalForm() const { return m_modal; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

 private:
  bool fill(bool lineBreaks, const QString& preselect);
  void place();

  QListWidget* m_lst;
  bool m_modal = false;
};

}  // namespace qy
