// A document window's life: made new or opened, saved, saved as, asked on
// close and unloaded. The steps that need no window are Document's.
#include "document/DatabaseOpen.h"
#include "engine/Recordset.h"
#include "model/FileFilters.h"
#include "model/MessageCatalogue.h"
#include "model/Settings.h"
#include "ui/controls/cCommonDlg.h"
#include "ui/document/EditHistory.h"
#include "ui/document/HeadingListModel.h"
#include "ui/document/SheetTabStrips.h"
#include "ui/document/dlgTolDesignTd.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"
#include "ui/shell/frmMDI.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QListView>
#include <QUrl>

namespace qy {


namespace {
QString fileNameOf(const QString& path) { return messageFileName(path); }
}  // namespace

bool frmMain::xFileNew() {
  setHourglass(true);
  const int count = qMax(1, store().Init(setting::kDefaultFieldNum, kDocumentId).toInt());
  const int size = qBound(1, store().Init(setting::kDefaultFieldLen, kDocumentId).toInt(), 255);
  if (!m_doc->newBlank(count, size)) {
    setHourglass(false);
    return false;
  }
  m_currentCardTab = 1;
  m_shownCardSheet = kFormSheetId;
  FormBuild();
  TableActivate(1, 0);
  setCaption(messageFileName(QString()));
  qy::ShowStatus(1);
  setHourglass(false);
  m_doc->rememberStamp();
  // The user lays out the table before the window is shown; cancelled, the
  // window goes without a question, for nothing of the user's changed.
  dlgTolDesignTd design(*this);
  FormShow(design, 1);
  if (design.xCmd() == 2) {
    store().letInit(prop::kSourcePath, kDocumentId, Value(QStringLiteral("DUMMY")));
    return false;
  }
  // What the design did is where the document starts, not steps to undo.
  m_history->clear();
  if (m_doc->model().xInfo(4).toInt() == 0) qy::ShowMessage(43);
  return true;
}

void frmMain::buildFromStore() {
  m_currentCardTab = m_tabs->current(Pane::Card);
  m_shownCardSheet = m_doc->model().FrmToID(m_currentCardTab);
  FormBuild();
  const int tableTab = qMax(1, m_tabs->current(Pane::Table));
  TableActivate(tableTab, 0);
  if (m_doc->model().kindOf(m_shownCardSheet) == sheetkind::kCard) {
    showCardPaneSheet(m_shownCardSheet);
    layoutCardArea();
  }
}

bool frmMain::xFileOpen(const QString& path) {
  setHourglass(true);
  if (!m_doc->open(path)) {
    setHourglass(false);
    return false;
  }
  buildFromStore();
  if (isServerSource(path)) {
    // Opened from a table's URI: named as the document names it (without
    // a password), shown by its table's name.
    xFileName = m_doc->store().Init(prop::kSourcePath, kDocumentId).toText();
    setCaption(m_doc->mainTable());
  } else {
    xFileName = path;
    setCaption(fileNameOf(path));
  }
  setHourglass(false);
  m_doc->rememberStamp();
  if (m_doc->workingCopyPending()) {
    // The card is up; the document moves onto its working copy as soon as
    // the copy is made.
    m_copyPoll.setInterval(20);
    connect(&m_copyPoll, &QTimer::timeout, this, [this] {
      if (!m_doc->workingCopyReady()) return;
      m_copyPoll.stop();
      ensureWritable();
    });
    m_copyPoll.start();
  }
  return true;
}

bool frmMain::xFileOpenLayout(const PropertyStore& layout) {
  setHourglass(true);
  if (!m_doc->openLayout(layout)) {
    setHourglass(false);
    return false;
  }
  buildFromStore();
  xFileName = store().Init(prop::kSourcePath, kDocumentId).toText();
  setCaption(m_doc->mainTable());
  setHourglass(false);
  m_doc->rememberStamp();
  return true;
}

bool frmMain::xFileTemplate(const QString& path, int chunk) {
  setHourglass(true);
  qy::ShowStatus(13);
  if (!m_doc->openTemplate(path, chunk)) {
    qy::ShowStatus(1);
    setHourglass(false);
    return false;
  }
  buildFromStore();
  // Untitled: the document has no paths, so its first save asks for a name.
  xFileName.clear();
  m_doc->rememberStamp();
  setCaption(fileNameOf(QString()));
  qy::ShowStatus(1);
  setHourglass(false);
  return true;
}

bool frmMain::ensureWritable() {
  if (!m_doc->workingCopyPending()) return true;
  m_copyPoll.stop();
  return m_doc->completeWorkingCopy(saveHooks());
}

void frmMain::markRecovered(const QString& sourcePath) {
  store().letInit(prop::kSourcePath, kDocumentId, Value(QString()));
  setCaption(fileNameOf(sourcePath) + QString::fromUtf16(u" (前回終了時に編集中のﾌｧｲﾙ)"));
  xFileName.clear();
}

SaveHooks frmMain::saveHooks() {
  return SaveHooks{[this] { xTableDeActivate(false); },
                   [this] {
                     m_history->reconnect();
                     xTableActivate(1);
                   }};
}

bool frmMain::menuFileSave() {
  setHourglass(true);
  // A record that cannot be stored is not saved past: the user stays on it.
  if (!CommitEdit(false)) {
    setHourglass(false);
    return false;
  }
  bool ok;
  if (m_doc->saveRoute() == Document::SaveRoute::SaveAs) {
    setHourglass(false);
    ok = menuFileSaveAs();
  } else {
    ok = m_doc->save(saveHooks());
  }
  setHourglass(false);
  return ok;
}

bool frmMain::menuFileSaveAs(const QString& chosenPath) {
  if (!CommitEdit(false)) return false;
  QString path = chosenPath;
  if (path.isEmpty()) {
    const QString defaultName = m_doc->saveAsDefaultName();
    path = askSavePath(QString::fromUtf16(u"ﾌｧｲﾙ名をつけて保存"), saveAsDialogFilter(),
                       defaultName.endsWith(QLatin1String(".sqlite"), Qt::CaseInsensitive) ? 2 : 1, defaultName);
    if (path.isEmpty()) return false;
  }
  setHourglass(true);
  const QString ext = QFileInfo(path).suffix().toLower();
  const bool ok = m_doc->saveAs(path, saveHooks());
  setHourglass(false);
  if (!ok) return false;
  if (ext == QLatin1String("qyp") || ext == QLatin1String("sqlite")) {
    setCaption(fileNameOf(path));
    xFileName = path;
  }
  rememberSaved(path);
  return true;
}

QString frmMain::askSavePath(const QString& title, const QString& filter, int filterIndex, const QString& name) {
  cCommonDlg dialog;
  dialog.setForm(frameWindow());
  dialog.DialogTitle = title;
  dialog.CancelError = true;
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_LONGNAMES;
  dialog.setFilter(filter);
  dialog.FilterIndex = filterIndex;
  dialog.FileName = name;
  dialog.InitDir = store().Init(setting::kDirMain, kDocumentId).toText();
  // A name typed without an extension takes the chosen type's inside the
  // dialog, so that replacing the file of the final name is asked about
  // there (a layout file under the type of every file).
  dialog.DefaultExt = QStringLiteral("qyp");
  dialog.ShowSave();
  if (dialog.CancelButton) return QString();
  return dialog.FileName;
}

void frmMain::rememberSaved(const QString& path) {
  m_frame.setSetting(setting::kDirMain, Value(QFileInfo(path).absolutePath()));
  m_frame.addRecentFile(path);
}

void frmMain::xMnuFormAccess() {
  const QString source = store().Init(prop::kSourcePath, kDocumentId).toText();
  if (!CommitEdit(false)) return;
  const int answer = source.isEmpty() ? qy::ShowMessage(53) : m_doc->SaveChangesQuestion(false);
  if (answer == kAnswerCancel) return;
  if (answer == kAnswerOk || answer == kAnswerYes) {
    menuFileSave();
    if (m_doc->changedSinceStamp() || store().Init(prop::kSourcePath, kDocumentId).toText().isEmpty()) return;
  }
  const QString target = store().Init(prop::kSourcePath, kDocumentId).toText();
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(target)))
    qy::ShowMessage(6, Value::list({Value(target), Value(QString())}));
}

void frmMain::closeEvent(QCloseEvent* event) {
  if (m_unloaded || !m_doc->isOpen()) {
    unloadWindow();
    event->accept();
    return;
  }
  // Closing does not throw away a record that could not be stored.
  if (!CommitEdit(false)) {
    event->ignore();
    return;
  }
  const int answer = m_doc->SaveChangesQuestion(m_doc->dirty());
  if (answer == kAnswerCancel) {
    event->ignore();
    return;
  }
  if (answer == kAnswerYes) {
    menuFileSave();
    if (m_doc->changedSinceStamp() || m_doc->dirty()) {
      event->ignore();
      return;
    }
  }
  hide();
  unloadWindow();
  event->accept();
}

void frmMain::unloadWindow() {
  if (m_unloaded) return;
  m_unloaded = true;
  m_closing = true;
  endCardEditors();
  m_tasks->close();
  if (m_doc->isOpen()) xTableDeActivate(false);
  m_headingModel->clear();
  m_records.reset();
  m_doc->unload();
}

}  // namespace qy
