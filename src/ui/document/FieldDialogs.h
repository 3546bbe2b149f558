// The dialogs that change where fields stand and how they show:
// dlgFieldPlacement ("ﾌｨｰﾙﾄﾞの配置": spacing, size, title position, what
// follows) and dlgFieldDisplayForm ("表示形式の変更": which kind of control
// shows them). Both act on the window's format targets: the selected fields,
// else the active one.
#pragma once

#include "model/Value.h"

#include <QDialog>

#include <array>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace qy {

class frmMain;

class dlgFieldPlacement : public QDialog {
  Q_OBJECT
 public:
  explicit dlgFieldPlacement(frmMain& window);

  // "更新(&A)": the changed boxes checked and applied to the targets; false
  // (nothing applied) when a box is wrong.
  bool apply();

  // Spacing boxes by element of column 16: 0 left, 1 before, 2 right, 3 after.
  QLineEdit* spacingBox(int element) const { return m_spacing[size_t(element)]; }
  QLineEdit* widthBox() const { return m_width; }
  QLineEdit* heightBox() const { return m_height; }
  QComboBox* titlePositionList() const { return m_titlePosition; }
  QLineEdit* titleWidthBox() const { return m_titleWidth; }
  QLineEdit* titleHeightBox() const { return m_titleHeight; }
  QComboBox* separatorList() const { return m_separator; }
  QPushButton* applyButton() const { return m_apply; }

 private:
  QLineEdit* lengthBox(QWidget* parent, const QString& rule);
  void showTexts();
  void followTitlePosition();

  frmMain& m_w;
  int m_unit;
  // The fields it acts on, taken when it opened: the dialog holds the focus.
  std::vector<int> m_targets;
  Value m_format;
  std::array<QLineEdit*, 4> m_spacing{};
  QLineEdit *m_width = nullptr, *m_height = nullptr, *m_titleWidth = nullptr, *m_titleHeight = nullptr;
  QComboBox *m_titlePosition = nullptr, *m_separator = nullptr;
  QPushButton* m_apply = nullptr;
  // The boxes the user typed into since the texts were last shown.
  std::vector<QLineEdit*> m_changed;
};

class dlgFieldDisplayForm : public QDialog {
  Q_OBJECT
 public:
  explicit dlgFieldDisplayForm(frmMain& window);

  // The forms offered, in the list's order.
  static const std::array<int, 7> kForms;

  QListWidget* formList() const { return m_list; }
  QLabel* currentLabel() const { return m_current; }
  // OK: each target that needs it gets the chosen display form.
  void apply();

 private:
  frmMain& m_w;
  std::vector<int> m_targets;
  int m_shared = 0;  // the display form the targets share, 0 when they differ
  QListWidget* m_list = nullptr;
  QLabel* m_current = nullptr;
};

}  // namespace qy
