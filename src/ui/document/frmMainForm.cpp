// The form sheet's members of the document window, as calls into its
// FormBuilder and its LayoutEditor.
#include "ui/document/FieldControls.h"
#include "ui/document/FormBuilder.h"
#include "ui/document/FieldDialogs.h"
#include "ui/document/LayoutEditor.h"
#include "ui/document/dlgFieldFormat.h"
#include "ui/document/dlgFormFdDesign.h"
#include "ui/document/dlgFormFormat.h"
#include "ui/document/frmMain.h"

namespace qy {

FieldControl* frmMain::fieldControl(int fid) const { return m_form->fieldControl(fid); }

void frmMain::FormBuild() { m_form->FormBuild(); }

void frmMain::FieldControlBuild(int fid, BuildMode mode) { m_form->FieldControlBuild(fid, mode); }

bool frmMain::FieldKindAdjust(int fid) { return m_form->FieldKindAdjust(fid); }

void frmMain::FormDraw() { m_form->FormDraw(); }

QSize frmMain::FormCalcExtent() const { return m_form->FormCalcExtent(); }

void frmMain::FieldScroll(int fid, bool title) { m_form->FieldScroll(fid, title); }

void frmMain::xFieldPosition(int fid, PositionMode mode, int before, int after) {
  m_form->xFieldPosition(fid, mode, before, after);
}

void frmMain::setLayoutSelection(std::vector<int> fids, int current) { m_form->setLayoutSelection(std::move(fids), current); }

void frmMain::placeTableFields() { m_form->placeTableFields(); }

void frmMain::layoutCardArea() { m_form->layoutCardArea(); }

void frmMain::FormBackgroundApply() { m_form->FormBackgroundApply(); }

void frmMain::xFormProperty(bool needRedraw) { m_form->xFormProperty(needRedraw); }

void frmMain::showFieldPlacement() {
  if (formatTargets().empty() || !ensureWritable()) return;
  dlgFieldPlacement dialog(*this);
  FormShow(dialog, 1);
}

void frmMain::showFieldFormat() {
  if (formatTargets().empty() || !ensureWritable()) return;
  dlgFieldFormat dialog(*this);
  FormShow(dialog, 1);
}

void frmMain::showFieldProperties() {
  const int fid = FieldActiveID();
  if (fid <= 0 || !ensureWritable()) return;
  CommitEdit(false);
  dlgFormFdDesign dialog(*this, fid);
  FormShow(dialog, 1);
}

void frmMain::showFieldDisplayForm() {
  if (formatTargets().empty() || !ensureWritable()) return;
  CommitEdit(false);
  dlgFieldDisplayForm dialog(*this);
  FormShow(dialog, 1);
}

void frmMain::showFormFormat(int tab) {
  if (!ensureWritable()) return;
  CommitEdit(false);
  dlgFormFormat dialog(*this, tab);
  FormShow(dialog, 1);
}

std::vector<int> frmMain::formatTargets() const { return m_form->formatTargets(); }

Value frmMain::xFieldPropertyCommon() const { return m_form->xFieldPropertyCommon(); }

void frmMain::xFieldPropertyArray(const Value& format) { m_form->xFieldPropertyArray(format); }

void frmMain::xDefField(const Value& format) { m_form->xDefField(format); }

void frmMain::xFieldPropertyArray(const Value& format, const std::vector<int>& fields) {
  m_form->xFieldPropertyArray(format, fields);
}

void frmMain::xDefField(const Value& format, const std::vector<int>& fields) { m_form->xDefField(format, fields); }

int frmMain::FieldActiveID() const { return m_form->FieldActiveID(); }

void frmMain::objUnInvertAll() { m_layout->objUnInvertAll(); }

int frmMain::FieldHitTest(double x, double y) const { return m_layout->FieldHitTest(x, y); }

void frmMain::FieldRangeSelect(int current, int anchor, int previousCurrent) {
  m_layout->FieldRangeSelect(current, anchor, previousCurrent);
}

bool frmMain::FieldSelectionMove(int before, int after) { return m_layout->FieldSelectionMove(before, after); }

void frmMain::menuEditSelField() { m_layout->selectActiveField(); }

void frmMain::menuEditSelAll() { m_layout->selectAll(); }

}  // namespace qy
