// The field commands of the document window, as calls into its
// FieldCommands.
#include "ui/document/EditHistory.h"
#include "ui/document/FieldCommands.h"
#include "ui/document/frmMain.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>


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

bool boxCanUndo(QWidget* box, bool undo) {
  if (auto* line = qobject_cast<QLineEdit*>(box)) return undo ? line->isUndoAvailable() : line->isRedoAvailable();
  QTextDocument* doc = nullptr;
  if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) doc = plain->document();
  if (auto* rich = qobject_cast<QTextEdit*>(box)) doc = rich->document();
  return doc && (undo ? doc->isUndoAvailable() : doc->isRedoAvailable());
}

void frmMain::mnuEditUndo() {
  QWidget* box = QApplication::focusWidget();
  if (box && isAncestorOf(box) && boxCanUndo(box, true)) {
    QMetaObject::invokeMethod(box, "undo");
    return;
  }
  m_history->undo();
}

void frmMain::mnuEditRedo() {
  QWidget* box = QApplication::focusWidget();
  if (box && isAncestorOf(box) && boxCanUndo(box, false)) {
    QMetaObject::invokeMethod(box, "redo");
    return;
  }
  m_history->redo();
}

}  // namespace qy
