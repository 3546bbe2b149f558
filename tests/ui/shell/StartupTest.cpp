// The program's start with real processes: a run killed after edits is
// restored by the next start, and a second start hands its path to the
// running program.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"

#include "document/WorkingCopy.h"
#include "model/MessageCatalogue.h"
#include "model/PrivateFolder.h"
#include "platform/OpenServer.h"
#include "ui/document/HeadingListModel.h"
#include "ui/shell/Native.h"
#include "ui/shell/StartupWindows.h"

#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>

#include <sys/stat.h>

using namespace qy;
using namespace qy::uitest;

namespace {

// Path of the per-user settings file under the generic config location; the test deletes it before
// the first run and then polls it for the recovery record the child writes.
QString userIni() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
      .filePath(QStringLiteral("Quillory/Quillory.ini"));
}

// Children inherit the test's environment, so they resolve the same config location, and use the
// offscreen platform so they need no display.
QProcessEnvironment childEnvironment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  return env;
}

}  // namespace

class StartupTest : public QObject {
  Q_OBJECT
 private slots:
  // Both seams are emptied before each test so a dialog handler or queued answer left by an
  // earlier test cannot answer this one's dialogs.
  void init() {
    ModalSeam::clear();
    MessageSeam::clear();
  }

  void killedRunIsRestoredAtTheNextStart() {
    QTemporaryDir dir;
    // Only csv is given to the first run; other is given to the second start, which must not open
    // it.
    const QString csv = dir.filePath(QStringLiteral("名簿.csv"));
    const QString other = dir.filePath(QStringLiteral("他.csv"));
    for (const QString& p : {csv, other}) {
      QFile f(p);
      QVERIFY(f.open(QIODevice::WriteOnly));
      // A heading line and two records, each ending in CRLF.
      f.write("氏名\r\n山田\r\n佐藤\r\n");
    }
    // Without earlier records, the poll below can only find the record of the run started here.
    QFile::remove(userIni());

    QProcess first;
    first.setProcessEnvironment(childEnvironment());
    first.start(QStringLiteral(QUILLORY_EXE), {csv});
    QVERIFY(first.waitForStarted());
    // The running program records its working copy.
    QString workingCopy;
    // The lambda opens the settings afresh on each try because the child writes them; it succeeds
    // only once a record exists and its working copy is on disk, and it keeps that path for the
    // edit below.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          QSettingsStore s(userIni());
          const auto records = recoveryRecords(s);
          if (records.empty()) return false;
          workingCopy = records.front().workingCopy;
          return QFile::exists(workingCopy);
        }(),
        20000);
    // An edit the program committed, then the program dies.
    {
      // The test opens the working copy itself and commits one row, so the copy now holds 山田, 佐藤
      // and 鈴木.
      auto db = Database::open(workingCopy);
      auto rs = db->openRecordset(QStringLiteral("Main"));
      rs->addNew();
      rs->setValue(QStringLiteral("氏名"), Value(QStringLiteral("鈴木")));
      rs->update();
      db->close();
    }
    // A kill gives the program no chance to clear its recovery record.
    first.kill();
    QVERIFY(first.waitForFinished(10000));

    // The next start restores the edits and acts on nothing else.
    int answered = 0;
    // The handler rejects whatever modal dialog comes; the count then shows exactly one was shown.
    ModalSeam::push([&](QDialog& d) {
      ++answered;
      d.reject();
    });
    QVERIFY(Main({other}));
    frmMDI* frame = frmMDI::instance();
    QVERIFY(frame);
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{44});
    QCOMPARE(answered, 1);
    // One document: the restored copy, not other.
    const QList<frmMain*> docs = frame->documents();
    QCOMPARE(docs.size(), 1);
    QCOMPARE(docs[0]->caption(), QStringLiteral("名簿.csv (前回終了時に編集中のﾌｧｲﾙ)"));
    // 3 rows: the two written to the file plus the one committed to the working copy.
    QCOMPARE(docs[0]->headingModel()->rowCount(), 3);
    // The restored document carries no source path, which is why saving goes to Save As.
    QVERIFY(docs[0]->store().Init(prop::kSourcePath, kDocumentId).toText().isEmpty());
    QVERIFY(!QFile::exists(workingCopy));
    // Untitled: saving asks for a name.
    QCOMPARE(docs[0]->document().saveRoute(), Document::SaveRoute::SaveAs);

    // The answer is queued before the close so a message the close shows is answered rather than
    // waiting.
    MessageSeam::answerNext(1);
    docs[0]->subWindow()->close();
    // Main made this frame outside any fixture, so the test deletes it.
    delete frame;
  }

  void secondStartHandsItsPathToTheRunningProgram() {
    UiFixture f;
    // This process takes the instance lock and starts listening, so the children below find a
    // running program.
    QVERIFY(isFirstInstance());
    QVERIFY(loadOpenServer());
    // The instance lock and the socket are in the private folder, the lock
    // readable by its owner alone.
    const QString folder = privateFolder();
    QVERIFY(isPrivateFolder(folder));
    struct stat lock {};
    QCOMPARE(::lstat(QFile::encodeName(QDir(folder).filePath(QStringLiteral("Quillory.lock"))).constData(), &lock), 0);
    // Only the permission bits are compared; 0600 is read and write for the owner.
    QCOMPARE(lock.st_mode & 07777, 0600u);
    QCOMPARE(QFileInfo(OpenServer::serverName()).absolutePath(), folder);
    QVERIFY(QFileInfo::exists(OpenServer::serverName()));
    // The running program's folder is not the document's.
    QVERIFY(QDir::current().absolutePath() != QFileInfo(f.iniPath()).absolutePath());
    const struct {
      const char* name;
      bool relative;  // as a file manager may pass it: from the file's folder
    } cases[] = {{"渡す.csv", false}, {"相対.csv", true}};
    int opened = 0;
    for (const auto& c : cases) {
      const QString name = QString::fromUtf8(c.name);
      f.writeFile(name, "a\r\n1\r\n");
      QProcess second;
      second.setProcessEnvironment(childEnvironment());
      second.setWorkingDirectory(QFileInfo(f.iniPath()).absolutePath());
      // The relative case passes the bare name, which only the child's working directory can
      // resolve.
      second.start(QStringLiteral(QUILLORY_EXE), {QStringLiteral("/DDE"), c.relative ? name : f.path(name)});
      QVERIFY(second.waitForStarted());
      ++opened;
      // opened counts across cases, so the frame holds 1 document after the first and 2 after the
      // second.
      QTRY_COMPARE_WITH_TIMEOUT(f.frame->documents().size(), opened, 20000);
      // The full path is expected whether the argument was relative or absolute.
      QCOMPARE(f.frame->activeDocument()->xFileName, f.path(name));
      QCOMPARE(f.frame->recentFiles().entry(1), f.path(name));
      // The second start ends by itself with code 0 once the path is handed over.
      QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 10000);
      QCOMPARE(second.exitCode(), 0);
    }
  }

  void startupDialogAnswers() {
    const QStringList recent = {QStringLiteral("/home/me/a.qyp"), QStringLiteral("/home/me/b.qyp")};
    dlgTolWelcome w(recent, QStringLiteral("/home/me"));
    // 3 entries: the open-by-name entry first, then one per recent file.
    QCOMPARE(w.lstRecent()->count(), 3);
    QCOMPARE(w.lstRecent()->item(0)->text(), QStringLiteral("(ファイル名を指定して開く...)"));
    // Entries show the file name alone; xFileName still gets the full path.
    QCOMPARE(w.lstRecent()->item(1)->text(), QStringLiteral("a.qyp"));
    QCOMPARE(w.lstRecent()->currentRow(), 0);
    ModalSeam::push([](QDialog& d) {
      auto& welcome = static_cast<dlgTolWelcome&>(d);
      // Row 2 is b.qyp, so accepting gives xCmd 1 with its full path.
      welcome.lstRecent()->setCurrentRow(2);
      welcome.accept();
    });
    ShowCentered(w, 1);
    QCOMPARE(w.xCmd, 1);
    QCOMPARE(w.xFileName, QStringLiteral("/home/me/b.qyp"));

    dlgTolWelcome w2(recent, QString());
    // The new button leaves xCmd 2.
    ModalSeam::push([](QDialog& d) { static_cast<dlgTolWelcome&>(d).cmdNew()->click(); });
    ShowCentered(w2, 1);
    QCOMPARE(w2.xCmd, 2);
    dlgTolWelcome w3(recent, QString());
    ShowCentered(w3, 1);  // closed: nothing
    QCOMPARE(w3.xCmd, 0);
  }
};

QY_UI_TEST(StartupTest)
#include "StartupTest.moc"
