// Query sheets: the extraction wizard, a new query sheet made from its SQL,
// and the choice list that offers a card field's existing values (F4).
//
// A query sheet is added only once its query is made and counted: a query
// the engine refuses, or one the user takes back after it found nothing,
// leaves the document as it was. Adding a sheet is no step of the undo
// history, like deleting one.
#include "engine/Recordset.h"
#include "model/FieldTable.h"
#include "model/FieldTypes.h"
#include "model/SqlClauses.h"
#include "ui/document/FieldControls.h"
#include "ui/document/dlgTolQue.h"
#include "ui/document/frmFloatList.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"

#include <QApplication>
#include <QToolButton>

namespace qy {

namespace {

// The stretch of `text` between separators that holds `caret` (the whole
// text without a separator): its start and length.
std::pair<qsizetype, qsizetype> separatedPartAt(const QString& text, const QString& separator, qsizetype caret) {
  if (separator.isEmpty()) return {0, text.size()};
  qsizetype start = 0;
  for (qsizetype at = text.indexOf(separator); at >= 0 && at + separator.size() <= caret;
       at = text.indexOf(separator, at + separator.size()))
    start = at + separator.size();
  qsizetype end = text.indexOf(separator, start);
  if (end < 0) end = text.size();
  return {start, end - start};
}

}  // namespace

void frmMain::mnuInsQuery() {
  const int id = m_doc->model().TblToID(m_currentTableTab);
  if (id <= 0 || !ensureWritable()) return;
  const FieldTable& fields = m_doc->model().fields();
  const QString heading = store().Init(prop::kHeadingField, kDocumentId).toText();
  int fid = FieldActiveID();
  if (fid <= 0) fid = fields.xFieldToID(heading, 2);
  dlgTolQue wizard(*this);
  wizard.xMyTD = m_doc->mainTable();
  wizard.xMainFD = heading;
  wizard.xCurFD = fid > 0 ? fields.xField(fieldcol::kTitle, fid).toText() : QString();
  wizard.xCurrentSheet = id;
  wizard.load();
  // Until a sheet is made or the user gives up: a query that found nothing
  // and is to be reviewed brings the wizard back on its last page.
  while (true) {
    FormShow(wizard, 1);
    if (wizard.xCmd != 1) return;
    const bool done = wizard.xfReplace ? QueryUpdate(id, std::nullopt, wizard.xSQL).has_value()
                                       : QueryNew(QString(), wizard.xSQL);
    if (done) return;
    wizard.showFinalPage();
  }
}

bool frmMain::QueryNew(const QString& name, const QString& sql) {
  if (!ensureWritable()) return false;
  DocumentModel& model = m_doc->model();
  auto& db = m_doc->database();
  qy::ShowStatus(5);
  const QString sheetName = name.isEmpty() ? model.xFieldName(4) : name;
  const QString flat = oneLineSql(sql);
  qint64 count = 0;
  bool made = false;
  try {
    db->createQuery(sheetName, flat);
    made = true;
    auto rs = db->openRecordset(QStringLiteral("SELECT Count(*) AS [レコード数] FROM [") + sheetName + u']',
                                Database::kSnapshot);
    count = rs->value(QStringLiteral("レコード数")).toInt();
    rs->close();
  } catch (const EngineError& e) {
    // A query that cannot run goes again: no sheet would reach it.
    if (made) {
      try {
        db->deleteQuery(sheetName);
      } catch (const EngineError&) {
        // It stays unreachable but harmless; the failure that matters is
        // the one reported below.
      }
    }
    qy::ShowStatus(1);
    qy::ShowEngineError(e);
    return false;
  }
  qy::ShowStatus(1);
  if (count == 0 && qy::ShowMessage(24) == 0) {
    try {
      db->deleteQuery(sheetName);
    } catch (const EngineError& e) {
      qy::ShowEngineError(e);
    }
    return false;
  }
  PropertyStore& s = store();
  const int id = s.InitNewID();
  s.letInit(prop::kKind, id, Value::int16(sheetkind::kQuery));
  s.letInit(prop::kName, id, Value(sheetName));
  s.letInit(prop::kSql, id, Value(sql));
  const int tab = model.AddSheet(id, sheetName);
  model.setDirty();
  tableTabClicked(tab);
  qy::ShowStatus(7, Value(QString::number(count)));
  return true;
}

QToolButton* frmMain::choiceButton() const { return m_imgRef; }

void frmMain::placeChoiceButton(int fid) {
  // The list shown from the button takes the focus from the field; the
  // button stays for it to be closed again.
  if (fid <= 0) {
    const frmFloatList* list = findChild<frmFloatList*>();
    if (m_imgRef && !(list && list->isVisible())) m_imgRef->hide();
    return;
  }
  const FieldTable& fields = m_doc->model().fields();
  auto* control = dynamic_cast<TextFieldControl*>(fieldControl(fid));
  const int type = fields.xField(fieldcol::kDataType, fid).toInt();
  const bool wanted = control && control->widget() && fields.xField(fieldcol::kChoiceList, fid).toBool() &&
                      ((type >= 1 && type <= 8) || type == fieldtype::kText);
  if (!wanted) {
    if (m_imgRef) m_imgRef->hide();
    return;
  }
  // Beside the box typed into (the control may hold a title as well).
  QWidget* surface = control->widget()->parentWidget();
  QWidget* box = control->focusWidgets().value(0, control->widget());
  if (!surface || !surface->isAncestorOf(box)) return;
  if (!m_imgRef) {
    m_imgRef = new QToolButton(surface);
    m_imgRef->setObjectName(QStringLiteral("imgRef"));
    m_imgRef->setAccessibleName(QString::fromUtf16(u"選択ﾘｽﾄ"));
    m_imgRef->setToolTip(QString::fromUtf16(u"選択ﾘｽﾄ (F4)"));
    m_imgRef->setArrowType(Qt::DownArrow);
    // Pressing it leaves the focus (and the caret) in the field.
    m_imgRef->setFocusPolicy(Qt::NoFocus);
    connect(m_imgRef, &QToolButton::clicked, this, [this] {
      // The open list has the focus: pressed again, the button closes it.
      if (frmFloatList* list = findChild<frmFloatList*>(); list && list->isVisible())
        list->ShowListToggle();
      else
        EditFloatList(2);
    });
  }
  m_imgRef->setParent(surface);
  const QRect at(box->mapTo(surface, QPoint(0, 0)), box->size());
  const int side = qMin(at.height(), 20);
  m_imgRef->setGeometry(at.right() + 1, at.top(), side, side);
  m_imgRef->show();
  m_imgRef->raise();
}

void frmMain::EditFloatList(int mode) {
  int fid = 0;
  for (QWidget* w = QApplication::focusWidget(); w && w != this && fid <= 0; w = w->parentWidget())
    fid = tagValue(w->property("Tag").toString(), QStringLiteral("FID")).toInt();
  auto* control = dynamic_cast<TextFieldControl*>(fieldControl(fid));
  if (!control) return;
  const FieldTable& fields = m_doc->model().fields();
  const int type = fields.xField(fieldcol::kDataType, fid).toInt();
  const int form = control->displayForm();
  if (!((type >= 1 && type <= 8) || type == fieldtype::kText)) return;
  if (form != displayform::kTextLine && form != displayform::kTextMulti && form != displayform::kWideText) return;

  frmFloatList* list = findChild<frmFloatList*>();
  if (mode == 2 && list && list->isVisible()) {
    list->ShowListToggle();
    return;
  }
  // The value between the separators around the caret is the one replaced.
  const QString text = control->text();
  QString separator = fields.xField(fieldcol::kSeparator, fid).toText();
  if (separator == QLatin1String("\r\n") && !text.contains(separator)) separator = QStringLiteral("\n");
  const auto [start, length] = separatedPartAt(text, separator, control->caretInText());
  control->selectInText(text, start, length);

  if (!list) list = new frmFloatList(this);
  list->DB = m_doc->database();
  list->MyTable = m_doc->mainTable();
  list->MyFields = fields.dataNames(fid);
  FloatTarget target;
  target.widget = control->focusWidgets().value(0);
  target.selectedText = [control] { return control->selectedText(); };
  target.wholeText = [control] { return control->text(); };
  target.selectAll = [control] { control->selectAll(); };
  target.replaceSelection = [control](const QString& v) { control->insertText(v); };
  list->Focus = target;
  if (mode == 2)
    list->ShowListToggle();
  else
    list->ShowList();
}

}  // namespace qy
