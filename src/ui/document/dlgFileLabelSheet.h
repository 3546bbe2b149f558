// "ﾗﾍﾞﾙ用紙": a card sheet laid out for a label sheet chosen by name. The
// dialog lists the label sheets the program knows (model/LabelPresets.h) with
// a drawing of the chosen one's paper and labels; the sheet chosen becomes
// the card sheet's card size, print position and margins and label layout,
// one step of the window's undo history.
#pragma once

#include "model/LabelPresets.h"

#include <QDialog>

#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace qy {

class PropertyStore;
class frmMain;

class dlgFileLabelSheet : public QDialog {
  Q_OBJECT
 public:
  // The card sheet's layout chooses the sheet shown first, when one fits it.
  dlgFileLabelSheet(const std::vector<LabelPreset>& presets, const PropertyStore& store, int sheetId,
                    QWidget* parent = nullptr);
  // Output: 1 OK (with a sheet chosen), 2 Cancel.
  qint16 xCmd = 2;
  // The sheet chosen, null when none.
  const LabelPreset* chosen() const;
  // Chooses the sheet of that name; false when the list has none.
  bool choose(const QString& name);

  QTreeWidget* list() const { return m_list; }
  QWidget* sample() const { return m_sample; }
  // Where a label of the chosen sheet (from 1, across each row) is drawn in
  // the sample.
  QRectF sampleLabel(int label) const;

 protected:
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void paintSample();
  void showChosen();
  QTransform toSample() const;

  const std::vector<LabelPreset>& m_presets;
  QTreeWidget* m_list;
  QWidget* m_sample;
  QLabel* m_paper;
  QPushButton* m_ok = nullptr;
};

// "ﾗﾍﾞﾙ用紙(&L)...": the dialog for the window's card sheet `sheetId`, over
// `parent` (the window when none); the sheet chosen is applied. True when the
// card sheet changed.
bool chooseLabelSheet(frmMain& window, int sheetId, QWidget* parent = nullptr);
// Lays the card sheet out for the label sheet as one undoable step, marks the
// document changed and shows the card again; false when it was so already.
bool applyLabelSheet(frmMain& window, int sheetId, const LabelPreset& preset);

}  // namespace qy
