// The field commands of the document window, as calls into its
// FieldCommands.
#include "ui/document/FieldCommands.h"
#include "ui/document/frmMain.h"


namespace qy {

int frmMain::xFieldNew(const FieldPropertyVector& v, int form, int after, int before) {
  return m_fieldCommands->xFieldNew(v, form, after, before);
}

bool frmMain::xFieldAttributes(const QString& dataField, const FieldPropertyVector& v) {
  return m_fieldCommands->xFieldAttributes(dataField, v);
}

bool frmMain::xFieldRestruct(const QString& dataField) { return m_fieldCommands->xFieldRestruct(dataField); }

void frmMain::xFieldDesign(int fid, const FieldDesign& design) { m_fieldCommands->xFieldDesign(fid, design); }

bool frmMain::xFieldDel(const std::vector<int>& ids, int mode, bool notRedraw) {
  return m_fieldCommands->xFieldDel(ids, mode, notRedraw);
}

std::vector<IndexDef> frmMain::xFieldToIndexes(int fid, bool singleOnly) const {
  return m_fieldCommands->xFieldToIndexes(fid, singleOnly);
}

void frmMain::mnuInsFdQuick(int index) { m_fieldCommands->mnuInsFdQuick(index); }

void frmMain::mnuInsFd() { m_fieldCommands->mnuInsFd(); }

void frmMain::mnuEditDel() { m_fieldCommands->mnuEditDel(); }

void frmMain::mnuFormFieldComb() { m_fieldCommands->mnuFormFieldComb(); }

void frmMain::mnuFormFieldDiv() { m_fieldCommands->mnuFormFieldDiv(); }

void frmMain::mnuTolIndex() { m_fieldCommands->mnuTolIndex(); }

}  // namespace qy
