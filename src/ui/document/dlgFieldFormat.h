// dlgFieldFormat: "ﾌｨｰﾙﾄﾞの書式", how the target fields (the selected ones,
// else the active one) look. The general tab edits the fill colour, border
// colour, frame style and font of the fields or of their titles; the OLE,
// input and yes/no tabs the settings of those kinds of field. Each tab is
// filled the first time it is shown; OK writes the format into the targets
// and makes it the default of new fields.
#pragma once

#include "model/Value.h"

#include <QDialog>
#include <QImage>

#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QTabWidget;

namespace qy {

class CommandButtonCT;
class PaletteSelect;
class frmMain;

class dlgFieldFormat : public QDialog {
  Q_OBJECT
 public:
  enum Tab { General = 0, Ole = 1, Input = 2, YesNo = 3 };
  explicit dlgFieldFormat(frmMain& window);

  // OK: the format written into the targets and made the default.
  void apply();
  // The general tab edits the fields (false) or their titles (true).
  void setTitleMode(bool titles);
  bool titleMode() const { return m_titleMode; }
  // "文字書式(&F)...": the font dialog.
  void chooseFont();
  // The border-colour button: the colour dialog.
  void chooseBorderColour();

  const Value& format() const { return m_format; }
  QTabWidget* tabs() const { return m_tabs; }
  PaletteSelect* colourPalette() const { return m_palette; }
  QComboBox* frameStyleList() const { return m_style; }
  CommandButtonCT* borderButton() const { return m_border; }
  QLabel* fontLabel() const { return m_fontLabel; }
  const QImage& sample() const { return m_sample; }
  QButtonGroup* oleSizing() const { return m_oleSizing; }
  QCheckBox* oleIcon() const { return m_oleIcon; }
  QCheckBox* oleInPlace() const { return m_oleInPlace; }
  QComboBox* imeList() const { return m_ime; }
  QComboBox* conversionList() const { return m_conversion; }
  QCheckBox* choiceListBox() const { return m_choiceList; }
  QComboBox* readingFieldList() const { return m_readingField; }
  QComboBox* readingTypeList() const { return m_readingType; }
  QCheckBox* yesNoTitles() const { return m_yesNoTitles; }

 private:
  void fillTab(int tab);
  void showGeneral();
  void drawSample();
  // The columns the general tab edits in the present mode.
  int fillColumn() const { return m_titleMode ? 23 : 26; }
  int borderColumn() const { return m_titleMode ? 22 : 42; }
  int styleColumn() const { return m_titleMode ? 21 : 43; }
  int fontColumn() const { return m_titleMode ? 25 : 30; }
  // What the first display form's defaults give for an unset column.
  Value orDefault(int column) const;

  frmMain& m_w;
  std::vector<int> m_targets;
  Value m_format;
  bool m_titleMode = false;
  std::vector<bool> m_filled;
  QTabWidget* m_tabs = nullptr;
  // General.
  PaletteSelect* m_palette = nullptr;
  QComboBox* m_style = nullptr;
  CommandButtonCT* m_border = nullptr;
  QLabel* m_fontLabel = nullptr;
  QLabel* m_sampleLabel = nullptr;
  QImage m_sample;
  QRadioButton *m_fieldModeButton = nullptr, *m_titleModeButton = nullptr;
  // OLE.
  QButtonGroup* m_oleSizing = nullptr;
  QCheckBox *m_oleIcon = nullptr, *m_oleInPlace = nullptr;
  // Input.
  QComboBox *m_ime = nullptr, *m_conversion = nullptr, *m_readingField = nullptr, *m_readingType = nullptr;
  QCheckBox* m_choiceList = nullptr;
  // Yes/no.
  QCheckBox* m_yesNoTitles = nullptr;
};

}  // namespace qy
