// A document window's life: made new or opened, saved, saved as, asked on
// close and unloaded. The steps that need no window are Document's.
#include "engine/Recordset.h"
#include "model/FileFilters.h"
#include "model/MessageCatalogue.h"
#include "model/Settings.h"
#include "ui/document/HeadingListModel.h"
#include "ui/document/SheetTabStrips.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"
#include "ui/shell/frmMDI.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QListView>
#include <QRegularExpression>
#include <QUrl>

namespace qy {

namespace {

// "text|pattern|text|pattern" as the name filters of a file dialog.
QStringList nameFilters(const QString& filter) {
  const QStringList parts = filter.split(u'|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    out << parts[i].trimmed() + QStringLiteral(" (") + patterns.replace(u';', u' ') + u')';
  }
  return out;
}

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
  TableActivate(1, 0);
  setCaption(messageFileName(QString()));
  qy::ShowStatus(1);
  setHourglass(false);
  m_doc->rememberStamp();
  // Until the table design dialog exists, the blank document opens directly
  // with its default fields.
  if (m_doc->model().xInfo(4).toInt() == 0) qy::ShowMessage(43);
  return true;
}

bool frmMain::xFileOpen(const QString& path) {
  setHourglass(true);
  if (!m_doc->open(path)) {
    setHourglass(false);
    return false;
  }
  m_currentCardTab = m_tabs->current(Pane::Card);
  m_shownCardSheet = m_doc->model().FrmToID(m_currentCardTab);
  const int tableTab = qMax(1, m_tabs->current(Pane::Table));
  TableActivate(tableTab, 0);
  xFileName = path;
  setCaption(fileNameOf(path));
  setHourglass(false);
  m_doc->rememberStamp();
  return true;
}

void frmMain::markRecovered(const QString& sourcePath) {
  store().letInit(prop::kSourcePath, kDocumentId, Value(QString()));
  setCaption(fileNameOf(sourcePath) + QString::fromUtf16(u" (前回終了時に編集中のﾌｧｲﾙ)"));
  xFileName.clear();
}

SaveHooks frmMain::saveHooks() {
  return SaveHooks{[this] { xTableDeActivate(false); }, [this] { xTableActivate(1); }};
}

bool frmMain::menuFileSave() {
  setHourglass(true);
  CommitEdit(false);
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
  CommitEdit(false);
  QString path = chosenPath;
  if (path.isEmpty()) {
    QFileDialog dialog(frameWindow(), QString::fromUtf16(u"ﾌｧｲﾙ名をつけて保存"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = nameFilters(saveAsDialogFilter());
    dialog.setNameFilters(filters);
    const QString defaultName = m_doc->saveAsDefaultName();
    dialog.selectNameFilter(filters.value(defaultName.endsWith(QLatin1String(".sqlite"), Qt::CaseInsensitive) ? 1 : 0));
    const QString folder = store().Init(setting::kDirMain, kDocumentId).toText();
    if (!folder.isEmpty()) dialog.setDirectory(folder);
    if (!defaultName.isEmpty()) dialog.selectFile(QFileInfo(defaultName).fileName());
    if (execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    path = dialog.selectedFiles().constFirst();
    // A name typed without an extension takes the chosen type's.
    if (QFileInfo(path).suffix().isEmpty()) {
      const QString filter = dialog.selectedNameFilter();
      const qsizetype star = filter.indexOf(QLatin1String("*."));
      if (star >= 0) {
        QString ext = filter.mid(star + 1);
        ext.truncate(ext.indexOf(QRegularExpression(QStringLiteral("[ ;)]"))));
        if (ext != QLatin1String(".*")) path += ext;
      }
    }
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
  m_frame.setSetting(setting::kDirMain, Value(QFileInfo(path).absolutePath()));
  m_frame.addRecentFile(path);
  return true;
}

void frmMain::xMnuFormAccess() {
  const QString source = store().Init(prop::kSourcePath, kDocumentId).toText();
  CommitEdit(false);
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
  CommitEdit(false);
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
  if (m_doc->isOpen()) xTableDeActivate(false);
  m_headingModel->clear();
  m_records.reset();
  m_doc->unload();
}

}  // namespace qy
