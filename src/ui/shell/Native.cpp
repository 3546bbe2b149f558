#include "ui/shell/Native.h"

#include "render/AlbumPicture.h"
#include "ui/shell/UiText.h"

#include "document/DatabaseOpen.h"
#include "document/Lifecycle.h"
#include "engine/server/ServerAddress.h"
#include "model/CommandLine.h"
#include "model/FileFilters.h"
#include "model/PrivateFolder.h"
#include "model/Settings.h"
#include "model/SettingsTable.h"
#include "platform/OpenServer.h"
#include "platform/QSettingsStore.h"
#include "platform/UserAccount.h"
#include "ui/controls/cCommonDlg.h"
#include "ui/document/EditHistory.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"
#include "ui/shell/StartupWindows.h"
#include "ui/shell/dlgFileNew.h"
#include "ui/shell/frmMDI.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

namespace qy {

namespace {

// A table on a server as the program names it: its URI without a password.
QString withoutPassword(const QString& uri) {
  try {
    return ServerAddress::parse(uri).address.toText();
  } catch (const EngineError&) {
    return uri;
  }
}

// The same file, as the file system compares names (or the same table on a
// server).
bool samePath(const QString& a, const QString& b) {
  if (a.isEmpty() || b.isEmpty()) return false;
  if (isServerSource(a) || isServerSource(b)) return withoutPassword(a) == withoutPassword(b);
  return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

void persistNow(frmMDI& frame) {
  if (auto* q = dynamic_cast<QSettingsStore*>(&frame.persisted())) q->sync();
}

QString askOpenPath(frmMDI& frame) {
  cCommonDlg dialog;
  dialog.setForm(&frame);
  dialog.DialogTitle = t(u"ﾌｧｲﾙを開く");
  dialog.CancelError = true;
  dialog.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_LONGNAMES;
  dialog.setFilter(openDialogFilter());
  dialog.FilterIndex = 1;
  dialog.InitDir = frame.setting(setting::kDirMain).toText();
  dialog.ShowOpen();
  return dialog.CancelButton ? QString() : dialog.FileName;
}

// Shows a window that was filled: placed inside the frame, its recent menu
// filled.
void showDocument(frmMDI& frame, frmMain* doc) {
  frame.addDocument(doc);
  doc->placeFromSettings();
  doc->fillRecentMenu();
  frame.activateDocument(doc);
  persistNow(frame);
}

// Whether an application is registered for databases of our kind, for the
// toolbar's button that opens them there.
bool databaseApplicationRegistered() {
  const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (xdgMime.isEmpty()) return false;
  QProcess p;
  p.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("application/vnd.sqlite3")});
  if (!p.waitForFinished(3000)) {
    p.kill();
    p.waitForFinished(1000);
    return false;
  }
  return p.exitCode() == 0 && !p.readAllStandardOutput().trimmed().isEmpty();
}

SettingsEnvironment environmentOfThisMachine() {
  SettingsEnvironment env;
  env.programFolder = QCoreApplication::applicationDirPath();
  env.registeredOwner = registeredOwnerName();
  env.pictureExtensions = albumExtraExtensions();
  return env;
}

}  // namespace

bool isFirstInstance() {
  static std::unique_ptr<QLockFile> lock;
  static bool first = false;
  if (!lock) {
    // In the private folder: no other user can hold it in this user's stead.
    const QString name = QDir(privateFolder()).filePath(QStringLiteral("Quillory.lock"));
    lock = std::make_unique<QLockFile>(name);
    first = lock->tryLock(0);
    if (first) QFile::setPermissions(name, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }
  return first;
}

bool loadOpenServer() {
  static QPointer<OpenServer> server;
  if (server) return true;
  auto* s = new OpenServer(qApp);
  if (!s->listen()) {
    delete s;
    return false;
  }
  QObject::connect(s, &OpenServer::openRequested, s, [](const QString& path) { MenuFileOpen(path); });
  server = s;
  return true;
}

frmMain* MenuFileOpen(const QString& given) {
  frmMDI* frame = frmMDI::instance();
  if (!frame) return nullptr;
  const QString path = given.isEmpty() ? askOpenPath(*frame) : given;
  if (path.isEmpty()) return nullptr;
  for (frmMain* d : frame->documents())
    if (samePath(d->xFileName, path)) {
      frame->activateDocument(d);
      return d;
    }
  setHourglass(true);
  auto* doc = new frmMain(*frame);
  const bool server = isServerSource(path);
  if (!server) frame->setSetting(setting::kDirMain, Value(QFileInfo(path).absolutePath()));
  if (!doc->xFileOpen(path)) {
    delete doc;
    setHourglass(false);
    return nullptr;
  }
  showDocument(*frame, doc);
  frame->addRecentFile(server ? withoutPassword(path) : path);
  setHourglass(false);
  return doc;
}

frmMain* MenuFileOpenLayout(const PropertyStore& layout) {
  frmMDI* frame = frmMDI::instance();
  if (!frame) return nullptr;
  const QString uri = layout.Init(prop::kSourcePath, kDocumentId).toText();
  for (frmMain* d : frame->documents())
    if (samePath(d->xFileName, uri)) {
      frame->activateDocument(d);
      return d;
    }
  auto* doc = new frmMain(*frame);
  if (!doc->xFileOpenLayout(layout)) {
    delete doc;
    return nullptr;
  }
  showDocument(*frame, doc);
  frame->addRecentFile(uri);
  return doc;
}

frmMain* MenuFileNew(const std::optional<QString>& templatePath, int record) {
  frmMDI* frame = frmMDI::instance();
  if (!frame) return nullptr;
  QString path = templatePath.value_or(QString());
  int chunk = record;
  if (!templatePath) {
    dlgFileNew dialog;
    ShowCentered(dialog, 1);
    if (dialog.xCmd != 1) return nullptr;
    path = dialog.xFileName;
    chunk = dialog.xChunk;
  }
  auto* doc = new frmMain(*frame);
  const bool made = path.isEmpty() ? doc->xFileNew() : doc->xFileTemplate(path, chunk);
  if (!made) {
    delete doc;
    return nullptr;
  }
  showDocument(*frame, doc);
  return doc;
}

int RecoverWorkingCopies() {
  // What the undo histories of a program that was stopped kept goes now.
  EditHistory::removeLeftOvers();
  if (!isFirstInstance()) return 0;
  frmMDI* frame = frmMDI::instance();
  if (!frame) return 0;
  int restored = 0;
  for (const RecoveryRecord& r : takeRecoverableWorkingCopies(frame->persisted())) {
    setHourglass(true);
    qy::ShowStatus(24);
    auto* doc = new frmMain(*frame);
    if (!r.sourcePath.isEmpty())
      frame->setSetting(setting::kDirMain, Value(QFileInfo(r.sourcePath).absolutePath()));
    const bool opened = doc->xFileOpen(r.workingCopy);
    if (opened) {
      doc->markRecovered(r.sourcePath);
      showDocument(*frame, doc);
      ++restored;
    } else {
      delete doc;
    }
    removeWorkingCopy(r.workingCopy);
    qy::ShowStatus(1);
    setHourglass(false);
  }
  persistNow(*frame);
  if (restored > 0) qy::ShowMessage(44);
  return restored;
}

bool Main(const QStringList& arguments) {
  CommandLineAction action = ProcessCommandLine(commandLineOf(arguments));
  // A path is resolved where it was given: against this process's folder,
  // before it goes to the running program or into the recent list.
  if (action.openPath && !isServerSource(*action.openPath))
    action.openPath = QFileInfo(*action.openPath).absoluteFilePath();
  // Started by the desktop with a path while the program runs already: the
  // running program opens it.
  if (action.serveOpenCommand && action.openPath && !isFirstInstance() && sendOpenCommand(*action.openPath))
    return false;

  setHourglass(true);
  settingsTable();
  auto persisted = std::make_unique<QSettingsStore>();
  std::unique_ptr<dlgSubSplash> splash;
  if (Value(persisted->read(QStringLiteral("Quillory"), QStringLiteral("SplashWindow"), QStringLiteral("0"))).toBool()) {
    splash = std::make_unique<dlgSubSplash>();
    splash->show();
    splash->repaint();
    QCoreApplication::processEvents();
  }
  auto* frame = new frmMDI(std::move(persisted), environmentOfThisMachine());
  frame->setAttribute(Qt::WA_DeleteOnClose);
  frame->setAccessButtonShown(databaseApplicationRegistered());
  frame->load();
  splash.reset();
  frame->show();

  const bool recovered = RecoverWorkingCopies() > 0;
  if (!recovered) {
    if (!arguments.isEmpty()) {
      if (action.serveOpenCommand) loadOpenServer();
      if (action.openPath) MenuFileOpen(*action.openPath);
    } else if (frame->setting(setting::kStartupDialog).toBool()) {
      QStringList recent;
      for (int i = 1; i <= RecentFiles::kKept; ++i) {
        const QString p = frame->persisted().read(QStringLiteral("Quillory"), QStringLiteral("File%1").arg(i), QString());
        if (p.isEmpty()) break;
        recent << p;
      }
      dlgTolWelcome welcome(recent, frame->setting(setting::kDirMain).toText());
      ShowCentered(welcome, 1);
      switch (welcome.xCmd) {
        case 1:
          MenuFileOpen(welcome.xFileName);
          break;
        case 2:
          MenuFileNew(QString());
          break;
        case 3:
          MenuFileNew();
          break;
        default:
          break;
      }
    }
  }
  frame->show();
  setHourglass(false);
  return true;
}

}  // namespace qy
