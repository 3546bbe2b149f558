// Records on the card: the thin calls into the record editor (moves,
// changed flags, focus), the record loader that fills the field controls in
// time slices, the task queue that runs it, the jump dialog and the
// navigation bar.
#include "engine/Recordset.h"
#include "model/Clock.h"
#include "model/MessageCatalogue.h"
#include "model/Units.h"
#include "ui/controls/Imecomp.h"
#include "ui/document/CardPane.h"
#include "ui/document/FieldControls.h"
#include "ui/document/FormSurface.h"
#include "ui/document/HeadingListModel.h"
#include "ui/document/RecordEditor.h"
#include "ui/document/RecordLoader.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qy {

// --- the record editor

bool frmMain::RecordIfChanged() const { return m_editor->RecordIfChanged(); }

void frmMain::RecordFlagSet() { m_editor->RecordFlagSet(); }

void frmMain::fieldEntered(int fid, bool mouse) {
  // The field shows the current record before anything is typed into it,
  // also when the card is still being filled.
  m_loader->ensureLoaded(fid);
  m_editor->fieldEntered(fid, mouse);
  placeChoiceButton(fid);
}

void frmMain::fieldLeft(int fid) {
  m_editor->fieldLeft(fid);
  placeChoiceButton(0);
}

// --- navigation

void frmMain::setRecordNumber(qint64 n) {
  const int id = m_doc->model().TblToID(m_currentTableTab);
  if (id > 0) store().letInit(prop::kRecordNumber, id, Value::int32(qint32(n)));
  m_navi->recordLabel()->setText(QString::number(n));
  m_navi->recordLabel()->setAccessibleName(QString::fromUtf16(u"ﾚｺｰﾄﾞ番号 ") + QString::number(n));
}

QString frmMain::recordNumberText() const { return m_navi->recordLabel()->text(); }

bool frmMain::xTableNavi(NaviMode mode, const QByteArray& bookmark, qint64 rec) {
  return m_editor->navigate(mode, bookmark, rec);
}

void frmMain::deleteRecordAsked() {
  if (!m_records || !m_records->isOpen()) return;
  // The question names the record by its heading when it has one.
  const QString heading = store().Init(prop::kHeadingField, kDocumentId).toText();
  const int field = heading.isEmpty() ? -1 : m_records->findField(heading);
  QString name = QString::fromUtf16(u"このﾚｺｰﾄﾞ");
  try {
    if (field >= 0) name = m_records->value(field).toText();
  } catch (const EngineError& e) {
    qy::ShowEngineError(e);  // a record that cannot be read is not offered for deletion
    return;
  }
  if (qy::ShowMessage(34, Value(name)) == kAnswerCancel) return;
  xTableNavi(NaviMode::Delete);
}

void frmMain::showJumpDialog() {
  static QString remembered;
  auto* d = new QDialog(frameWindow());
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->setObjectName(QStringLiteral("dlgEditJump"));
  d->setWindowTitle(QString::fromUtf16(u"ｼﾞｬﾝﾌﾟ"));
  auto* l = new QVBoxLayout(d);
  auto* label = new QLabel(QString::fromUtf16(u"ﾚｺｰﾄﾞ番号(&E):"), d);
  auto* box = new QLineEdit(remembered, d);
  box->setObjectName(QStringLiteral("txt(0)"));
  box->setProperty("Tag", QStringLiteral("NUMCHK=INT:-2147483647:2147483647"));
  label->setBuddy(box);
  auto* hint = new QLabel(QString::fromUtf16(
      u"移動先のﾚｺｰﾄﾞ番号を指定してください。相対指定も可能です。たとえば、+10 で10 ﾚｺｰﾄﾞ先に進みます。"), d);
  hint->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(d);
  QPushButton* ok = buttons->addButton(QString::fromUtf16(u"ｼﾞｬﾝﾌﾟ(&T)"), QDialogButtonBox::ActionRole);
  ok->setObjectName(QStringLiteral("cmdOK"));
  ok->setDefault(true);
  QPushButton* close = buttons->addButton(QString::fromUtf16(u"閉じる"), QDialogButtonBox::RejectRole);
  close->setObjectName(QStringLiteral("cmdCancel"));
  l->addWidget(label);
  l->addWidget(box);
  l->addWidget(hint);
  l->addWidget(buttons);
  ok->setEnabled(!box->text().isEmpty());
  connect(box, &QLineEdit::textChanged, ok, [ok](const QString& t) { ok->setEnabled(!t.isEmpty()); });
  connect(box, &QLineEdit::textChanged, d, [](const QString& t) { remembered = t; });
  connect(close, &QPushButton::clicked, d, &QDialog::close);
  connect(ok, &QPushButton::clicked, this, [this, box] {
    const QString text = box->text().trimmed();
    const NumericCheck check = checkNumericText(QStringLiteral("INT:-2147483647:2147483647"), text,
                                                store().Init(setting::kDefaultUnit, kDocumentId).toInt());
    if (!check.ok) {
      qy::ShowMessage(check.message, check.argument);
      return;
    }
    const qint64 n = text.toLongLong();
    if (text.startsWith(u'+') || text.startsWith(u'-'))
      xTableNavi(NaviMode::Relative, QByteArray(), n);
    else
      xTableNavi(NaviMode::Absolute, QByteArray(), n);
  });
  ShowCentered(*d, 0);
}

// --- the navigation bar

void frmMain::naviPressed(int index) {
  QWidget* focus = QApplication::focusWidget();
  if (focus != m_picClient) {
    m_focusBeforeNavi = focus && isAncestorOf(focus) ? focus : nullptr;
    m_picClient->setFocus();
  }
  if (index != 2 && index != 3) return;
  m_repeatButton = -1;
  const qint64 pressed = clock::msecs();
  const int delay = qMax(0, store().Init(setting::kNaviTime, kDocumentId).toInt());
  while (m_repeatButton == -1 && clock::msecs() - pressed < delay)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  if (m_repeatButton != -1) return;
  m_repeatButton = index;
  m_timNavi.setInterval(qMax(1, store().Init(setting::kNaviInterval, kDocumentId).toInt()));
  disconnect(&m_timNavi, nullptr, this, nullptr);
  connect(&m_timNavi, &QTimer::timeout, this, [this] {
    if (m_repeatButton <= 0) {
      m_timNavi.stop();
      return;
    }
    // A question about the record being stored is open.
    if (m_editor->busy()) return;
    xTableNavi(NaviMode(m_repeatButton));
    runPendingTasks();
  });
  m_timNavi.start();
  xTableNavi(NaviMode(index));
}

void frmMain::naviReleased(int index) {
  const bool repeating = m_timNavi.isActive();
  m_repeatButton = 0;
  if (repeating) {
    m_timNavi.stop();
    xTableNavi(NaviMode::Stay);
  } else {
    xTableNavi(NaviMode(index));
  }
  if (m_focusBeforeNavi) {
    QPointer<QWidget> target = m_focusBeforeNavi;
    m_focusBeforeNavi.clear();
    queueTask(TaskKind::SetFocus, TaskCode::Replace, QVariant::fromValue(static_cast<QObject*>(target.data())));
  }
}

// --- the task queue

void frmMain::queueTask(TaskKind kind, TaskCode code, const QVariant& argument) {
  if (kind == TaskKind::ShowRecord) {
    m_loader->forget();
    // A field that keeps the focus through the move shows the new record
    // before anything more is typed into it.
    if (const int fid = m_editor->focusField(); fid > 0 && !shownCardSheet()) m_loader->ensureLoaded(fid);
  }
  m_tasks->request(kind, code, argument);
}

void frmMain::runPendingTasks() { m_tasks->runPending(); }

bool frmMain::runTask(TaskKind kind, const QVariant& argument, bool renewed) {
  switch (kind) {
    case TaskKind::ShowRecord:
      // A card sheet draws its card; the form fills its fields.
      if (shownCardSheet()) return m_picCrd->CardDrawStep(renewed);
      return m_loader->run(renewed);
    case TaskKind::RecordNumber:
      if (m_records && m_records->absolutePosition() >= 0) setRecordNumber(m_records->absolutePosition() + 1);
      return true;
    case TaskKind::SetFocus:
      if (auto* w = qobject_cast<QWidget*>(argument.value<QObject*>()); w && w->isVisible()) w->setFocus();
      return true;
    case TaskKind::FieldEnter:
    case TaskKind::FieldLeave:
      return true;
  }
  return true;
}

}  // namespace qy
