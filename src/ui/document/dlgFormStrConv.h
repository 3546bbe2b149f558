// dlgFormStrConv: the choice of a character-type conversion of field values
// (case of letters, kana type, width) and of the records it applies to, the
// current one or every record of the sheet (frmMain::mnuFormStrConv carries
// it out).
#pragma once

#include <QDialog>

#include <vector>

class QComboBox;
class QRadioButton;

namespace qy {

class dlgFormStrConv : public QDialog {
  Q_OBJECT
 public:
  // The option groups, each with its options in the dialog's order: the
  // letters ("変換しない", lower, upper, first letters upper), the kana type
  // ("変換しない", katakana, hiragana) and the width ("変換しない", narrow, wide).
  enum Group { Letters = 0, Kana = 1, Width = 2 };
  static constexpr int kCurrentRecord = 1, kWholeSheet = 2;

  explicit dlgFormStrConv(QWidget* parent = nullptr);
  QRadioButton* option(int group, int index) const { return m_options[size_t(group)][size_t(index)]; }
  QComboBox* targetBox() const { return m_cmbTarget; }
  // The conversion: the sum of the chosen options' codes (StringConversion.h);
  // 0 converts nothing.
  int xConv() const;
  // kCurrentRecord or kWholeSheet.
  int xTarget() const;
  void accept() override;

 private:
  std::vector<std::vector<QRadioButton*>> m_options;
  QComboBox* m_cmbTarget;
};

}  // namespace qy
