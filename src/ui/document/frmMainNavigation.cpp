// Records on the card: the thin calls into the record editor (moves,
// changed flags, focus), the record loader that fills the field controls in
// time slices, the task queue that runs it, the jump dialog and the
// navigation bar.
#include "engine/Recordset.h"
#include "render/PictureImage.h"
#include "model/EmbeddedFile.h"
#include "model/FieldTypes.h"
#include "model/MessageCatalogue.h"
#include "model/ShiftJis.h"
#include "model/StringConversion.h"
#include "model/Units.h"
#include "ui/controls/Imecomp.h"
#include "ui/document/FieldControls.h"
#include "ui/document/FormSurface.h"
#include "ui/document/HeadingListModel.h"
#include "ui/document/RecordEditor.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"

#include <QApplication>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QStyle>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qy {

namespace {

constexpr int kRecordNumber = 6;  // property of table sheets: the current record number

// A file in a field as the desktop shows it: its type's icon above its name.
QImage embeddedFileIcon(const QString& name, const QSize& box) {
  QImage out(box.expandedTo(QSize(48, 48)), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
  QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
  if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
  const int size = qMin(32, out.height() / 2);
  icon.paint(&p, QRect((out.width() - size) / 2, out.height() / 2 - size, size, size));
  p.drawText(QRect(0, out.height() / 2 + 2, out.width(), out.height() / 2 - 2), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
             name);
  return out;
}

}  // namespace

// --- the record editor

bool frmMain::RecordIfChanged() const { return m_editor->RecordIfChanged(); }

void frmMain::RecordFlagSet() { m_editor->RecordFlagSet(); }

void frmMain::fieldEntered(int fid, bool mouse) { m_editor->fieldEntered(fid, mouse); }

void frmMain::fieldLeft(int fid) { m_editor->fieldLeft(fid); }

// --- navigation

void frmMain::setRecordNumber(qint64 n) {
  const int id = m_doc->model().TblToID(m_currentTableTab);
  if (id > 0) store().letInit(kRecordNumber, id, Value::int32(qint32(n)));
  m_navi->recordLabel()->setText(QString::number(n));
}

QString frmMain::recordNumberText() const { return m_navi->recordLabel()->text(); }

bool frmMain::xTableNavi(int mode, const QByteArray& bookmark, qint64 rec) {
  return m_editor->navigate(mode, bookmark, rec);
}

void frmMain::deleteRecordAsked() {
  if (!m_records || !m_records->isOpen()) return;
  QString name = QString::fromUtf16(u"このﾚｺｰﾄﾞ");
  const QString heading = store().Init(prop::kHeadingField, kDocumentId).toText();
  if (!heading.isEmpty()) {
    try {
      name = m_records->value(heading).toText();
    } catch (const EngineError&) {
    }
  }
  if (qy::ShowMessage(34, Value(name)) == kAnswerCancel) return;
  xTableNavi(NaviDelete);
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
      xTableNavi(NaviRelative, QByteArray(), n);
    else
      xTableNavi(NaviAbsolute, QByteArray(), n);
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
  QElapsedTimer held;
  held.start();
  const int delay = qMax(0, store().Init(setting::kNaviTime, kDocumentId).toInt());
  while (m_repeatButton == -1 && held.elapsed() < delay) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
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
    xTableNavi(m_repeatButton);
    runPendingTasks();
  });
  m_timNavi.start();
  xTableNavi(index);
}

void frmMain::naviReleased(int index) {
  const bool repeating = m_timNavi.isActive();
  m_repeatButton = 0;
  if (repeating) {
    m_timNavi.stop();
    xTableNavi(NaviStay);
  } else {
    xTableNavi(index);
  }
  if (m_focusBeforeNavi) {
    QPointer<QWidget> target = m_focusBeforeNavi;
    m_focusBeforeNavi.clear();
    queueTask(3, 3, QVariant::fromValue(static_cast<QObject*>(target.data())));
  }
}

// --- the task queue

void frmMain::queueTask(int kind, int code, const QVariant& argument) {
  if (m_closing || (m_runnerActive && m_runningKind == kind)) return;
  const auto same = std::find_if(m_tasks.begin(), m_tasks.end(), [kind](const Task& t) { return t.kind == kind; });
  if ((code == 5 || code == 1) && same != m_tasks.end()) {
    same->argument = argument;
    same->renewed = true;
  } else {
    if (code == 3 && same != m_tasks.end()) m_tasks.erase(same);
    Task task{kind, code, argument, false};
    if (code == 1) {
      m_tasks.push_back(task);
    } else {
      auto at = m_tasks.end();
      for (auto it = m_tasks.rbegin(); it != m_tasks.rend(); ++it)
        if (it->code < 5) at = std::prev(it.base());
      m_tasks.insert(at, task);
    }
  }
  if (!m_runnerActive) {
    m_timTask.setSingleShot(true);
    m_timTask.setInterval(10);
    disconnect(&m_timTask, nullptr, this, nullptr);
    connect(&m_timTask, &QTimer::timeout, this, &frmMain::runTasks);
    m_timTask.start();
  }
}

void frmMain::runTasks() {
  m_timTask.stop();
  if (m_runnerActive) return;
  if (m_editor->busy()) {
    // The boxes hold what is being stored (a question about it may be
    // open): the loader waits until the store is over.
    m_timTask.start();
    return;
  }
  m_runnerActive = true;
  while (!m_tasks.empty() && !m_closing) {
    Task task = m_tasks.front();
    m_runningKind = task.kind;
    bool done = true;
    try {
      done = runTask(task);
    } catch (...) {
      done = true;
    }
    m_runningKind = 0;
    if (m_tasks.empty()) break;
    if (done) {
      m_tasks.erase(m_tasks.begin());
    } else {
      m_tasks.front().renewed = false;
    }
    // Input waiting between tasks is handled; with nothing left the runner
    // simply ends.
    if (!m_tasks.empty()) QCoreApplication::processEvents();
  }
  m_runnerActive = false;
}

void frmMain::runPendingTasks() {
  m_timTask.stop();
  runTasks();
}

bool frmMain::runTask(Task& task) {
  switch (task.kind) {
    case 1:
      return RecordLoader(task.renewed);
    case 2:
      if (m_records && m_records->absolutePosition() >= 0) setRecordNumber(m_records->absolutePosition() + 1);
      return true;
    case 3:
      if (auto* w = qobject_cast<QWidget*>(task.argument.value<QObject*>()); w && w->isVisible()) w->setFocus();
      return true;
    default:
      return true;
  }
}

// --- the record loader

bool frmMain::RecordLoader(bool renewed) {
  if (!m_loaderStarted || renewed) {
    store().letInit(prop::kLoaderBusy, kFormSheetId, Value::boolean(true));
    m_loaderQueue = m_doc->model().fields().chain();
    std::reverse(m_loaderQueue.begin(), m_loaderQueue.end());
    m_slowFields.clear();
    m_loaderStarted = true;
    m_loaderYielded = false;
  }
  QElapsedTimer slice;
  slice.start();
  const int interval = qMax(1, store().Init(setting::kTaskInterval, kDocumentId).toInt());
  while (!m_loaderQueue.empty()) {
    const int fid = m_loaderQueue.back();
    m_loaderQueue.pop_back();
    loadFieldFast(fid);
    if (slice.elapsed() > interval && !m_loaderQueue.empty()) return false;
  }
  if (!m_slowFields.empty() && m_repeatButton == 0) {
    if (!m_loaderYielded) {
      m_loaderYielded = true;
      return false;
    }
    m_loaderYielded = false;
    const int fid = m_slowFields.front();
    m_slowFields.erase(m_slowFields.begin());
    loadFieldSlow(fid);
    if (!m_slowFields.empty()) return false;
  }
  store().letInit(prop::kLoaderBusy, kFormSheetId, Value::boolean(false));
  m_slowFields.clear();
  m_loaderStarted = false;
  return true;
}

void frmMain::loadFieldFast(int fid) {
  FieldTable& t = m_doc->model().fields();
  FieldControl* c = fieldControl(fid);
  if (!c) return;
  const QStringList names = t.dataNames(fid);
  const bool current = m_records && m_records->isOpen() && (m_records->editMode() == 2 ||
                                                            (!m_records->isBOF() && !m_records->isEOF()));
  const auto read = [&](const QString& name, bool& failed) -> Value {
    failed = false;
    if (!current) return Value::null();
    try {
      return m_records->value(name);
    } catch (const EngineError&) {
      failed = true;
      return Value::null();
    }
  };
  const QString cannot = QString::fromUtf16(u"(接続できません)");
  switch (c->displayForm()) {
    case displayform::kTextLine:
    case displayform::kTextMulti:
    case displayform::kWideText: {
      const QString separator = t.xField(fieldcol::kSeparator, fid).toText();
      QStringList parts;
      for (const QString& n : names) {
        bool failed = false;
        const Value v = read(n, failed);
        parts << (failed ? cannot : v.isNull() ? QString() : v.toText());
      }
      QString text = parts.join(separator);
      while (!separator.isEmpty() && text.endsWith(separator)) text.chop(separator.size());
      static_cast<TextFieldControl*>(c)->setText(text);
      break;
    }
    case displayform::kHyperlink: {
      bool failed = false;
      const Value v = names.isEmpty() ? Value::null() : read(names[0], failed);
      const QString text = failed ? cannot : v.isNull() ? QString() : v.toText();
      const QStringList parts = text.split(u'#');
      auto* p = static_cast<PictureFieldControl*>(c);
      p->setLabel(0, parts.value(0));
      p->setLabel(1, parts.size() == 1 ? parts.value(0) : parts.value(1));
      p->setLabel(2, parts.value(2));
      break;
    }
    case displayform::kCheck: {
      auto* check = static_cast<CheckFieldControl*>(c);
      for (int i = 0; i < check->count() && i < names.size(); ++i) {
        bool failed = false;
        const Value v = read(names[i], failed);
        check->setValue(i, v.isNull() || failed ? 2 : (v.toBool() ? 1 : 0));
      }
      break;
    }
    case displayform::kOle:
    case displayform::kAlbum:
    case displayform::kPicture:
      m_slowFields.push_back(fid);
      break;
    default:
      break;
  }
  m_editor->fieldLoaded(fid);
}

void frmMain::loadFieldSlow(int fid) {
  FieldTable& t = m_doc->model().fields();
  auto* c = dynamic_cast<PictureFieldControl*>(fieldControl(fid));
  if (!c) return;
  const QStringList names = t.dataNames(fid);
  QImage image;
  try {
    if (!names.isEmpty() && m_records && !m_records->isBOF() && !m_records->isEOF()) {
      const Value v = m_records->value(names[0]);
      if (v.isArray() && v.type() == VarType::Byte) {
        const QByteArray bytes = v.byteArray();
        if (const auto file = readEmbeddedFile(bytes); file && c->displayForm() == displayform::kOle) {
          const bool iconOnly = t.xField(34, fid).toInt() == 1;
          image = iconOnly ? QImage() : imageFromPictureBytes(file->contents);
          if (image.isNull()) image = embeddedFileIcon(file->name, c->widget()->size());
        } else {
          image = imageFromPictureBytes(bytes);
        }
      }
      if (c->displayForm() == displayform::kAlbum)
        for (int i = 1; i < names.size(); ++i) {
          const Value caption = m_records->value(names[i]);
          c->setLabel(i - 1, caption.isNull() ? QString() : caption.toText());
        }
    }
  } catch (const EngineError&) {
    image = QImage();
  }
  c->setPicture(image);
  c->clearDataChanged();
}

}  // namespace qy
