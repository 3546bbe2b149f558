// The application frame: placement, bars, menus, drops.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"

#include "ui/shell/DesktopOpen.h"
#include "ui/shell/Native.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>

using namespace qy;
using namespace qy::uitest;

class FrameTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    ModalSeam::clear();
    MessageSeam::clear();
  }

  void placementFromTheSettings() {
    // The offscreen screen: 800 × 800 pixels at 96 dots an inch (15 twips a pixel).
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 800));
    const struct {
      const char* placement;
      QSize size;
      bool maximised;
      QPoint at;  // for a rectangle
    } cases[] = {
        {"0,0,0,0,0", {533, 600}, false, {}},  // two thirds by three quarters
        {"0,0,0,0,2", {533, 600}, true, {}},
        {"1500,750,9000,6000,0", {600, 400}, false, {100, 50}},
        {"1500,750,9000,6000,2", {533, 600}, true, {}},  // a rectangle counts only in the normal state
    };
    for (const auto& c : cases) {
      QTemporaryDir dir;
      const QString ini = dir.filePath(QStringLiteral("s.ini"));
      {
        QSettingsStore s(ini);
        s.write(QStringLiteral("Quillory"), QStringLiteral("WinPosMDI"), QString::fromLatin1(c.placement));
      }
      frmMDI frame(std::make_unique<QSettingsStore>(ini), SettingsEnvironment{});
      frame.load();
      QVERIFY2(frame.size() == c.size, c.placement);
      QVERIFY2(frame.isMaximized() == c.maximised, c.placement);
      if (!c.at.isNull()) QVERIFY2(frame.pos() == c.at, c.placement);
    }
  }

  void barsFollowTheViewMenuAndItsSettings() {
    UiFixture f;
    QToolBar* bar = f.frame->toolbar();
    QVERIFY(bar->isVisible());
    QVERIFY(!f.frame->toolbarButton(QStringLiteral("Access"))->isVisible());
    f.frame->setToolbarShown(false);
    f.frame->setStatusbarShown(false);
    QVERIFY(!bar->isVisible());
    QVERIFY(!f.frame->statusBar()->isVisible());
    QCOMPARE(f.frame->setting(setting::kViewToolbar).toBool(), false);
    // Kept for the next start.
    f.closeAll();
    QSettingsStore s(f.iniPath());
    QCOMPARE(s.read(QStringLiteral("Quillory"), QStringLiteral("ViewToolbar"), QString()), QStringLiteral("0"));
  }

  void documentMenusReplaceTheFramesWhileActive() {
    UiFixture f;
    QCOMPARE(f.frame->menuBar()->actions().size(), 4);
    QVERIFY(MenuFileNew(QString()));
    QCOMPARE(f.frame->menuBar()->actions().size(), 8);
    QCOMPARE(f.frame->menuBar()->actions().at(1)->text(), QStringLiteral("編集(&E)"));
    // Buttons whose commands are not in the program are greyed.
    QVERIFY(f.frame->toolbarButton(QStringLiteral("Save"))->isEnabled());
    QVERIFY(f.frame->toolbarButton(QStringLiteral("Print"))->isEnabled());
    QVERIFY(f.frame->toolbarButton(QStringLiteral("PrtPrev"))->isEnabled());
    QVERIFY(!f.frame->toolbarButton(QStringLiteral("InsLink"))->isEnabled());
    f.closeAll();
  }

  void droppedFilesOpenInOrderAndOpenOnesAreActivated() {
    UiFixture f;
    QList<QUrl> urls;
    for (const char* name : {"one.csv", "two.csv", "three.csv"}) {
      f.writeFile(QString::fromLatin1(name), "a\r\n1\r\n");
      urls << QUrl::fromLocalFile(f.path(QString::fromLatin1(name)));
    }
    urls << urls.first();
    QMimeData data;
    data.setUrls(urls);
    QVERIFY(f.frame->openDropped(data));
    const QList<frmMain*> docs = f.frame->documents();
    QCOMPARE(docs.size(), 3);
    QCOMPARE(docs[0]->caption(), QStringLiteral("one.csv"));
    QCOMPARE(docs[2]->caption(), QStringLiteral("three.csv"));
    QCOMPARE(f.frame->activeDocument(), docs[0]);
    // Anything but files is refused.
    QMimeData text;
    text.setText(QStringLiteral("x"));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.frame.get(), &enter);
    QVERIFY(!enter.isAccepted());
  }

  void cascadedDocumentsKeepTheirSize() {
    UiFixture f;
    for (const char* name : {"one.csv", "two.csv", "three.csv"}) {
      f.writeFile(QString::fromLatin1(name), "a\r\n1\r\n");
      QVERIFY(MenuFileOpen(f.path(QString::fromLatin1(name))));
    }
    f.frame->activeDocument()->menuAction(QStringLiteral("mnuWinCascade"))->trigger();
    const QSize area = f.frame->mdiArea()->viewport()->size();
    const QList<QMdiSubWindow*> windows = f.frame->mdiArea()->subWindowList();
    QCOMPARE(windows.size(), 3);
    for (int i = 0; i < windows.size(); ++i) {
      const QRect g = windows[i]->geometry();
      QVERIFY2(g.width() >= area.width() * 2 / 3 && g.height() >= area.height() * 2 / 3,
               qPrintable(QStringLiteral("window %1 is %2x%3").arg(i).arg(g.width()).arg(g.height())));
      QVERIFY(QRect(QPoint(0, 0), area).contains(g));
      if (i > 0) QVERIFY(g.top() > windows[i - 1]->geometry().top());
    }
  }

  void helpOpensTheManual() {
    QList<QUrl> opened;
    setDesktopOpener([&](const QUrl& url) {
      opened << url;
      return true;
    });
    struct Restore {
      ~Restore() { setDesktopOpener({}); }
    } restore;
    // In the build folder the manual is copied beside the programs (this
    // test program's folder): the frame's Help menu and a document's open it.
    {
      UiFixture f;
      f.frame->findChild<QAction*>(QStringLiteral("mnuHelpTopics"))->trigger();
      QVERIFY(MenuFileNew(QString()));
      f.frame->activeDocument()->menuAction(QStringLiteral("mnuHelpTopics"))->trigger();
    }
    const QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/docs/manual/index.html");
    QVERIFY(QFile::exists(built));
    QCOMPARE(opened, QList<QUrl>({QUrl::fromLocalFile(built), QUrl::fromLocalFile(built)}));
    // Installed, the program is in bin/ and the manual in share/quillory/.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("usr/bin")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("usr/share/quillory/docs/manual")));
    const QString installed = dir.filePath(QStringLiteral("usr/share/quillory/docs/manual/index.html"));
    QFile page(installed);
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.close();
    SettingsEnvironment env;
    env.programFolder = dir.filePath(QStringLiteral("usr/bin"));
    frmMDI frame(std::make_unique<QSettingsStore>(dir.filePath(QStringLiteral("s.ini"))), env);
    frame.load();
    opened.clear();
    frame.findChild<QAction*>(QStringLiteral("mnuHelpTopics"))->trigger();
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(installed)});
  }

  void qtsOwnTextsAreJapanese() {
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
  }

  void statusTextsGoToTheMessagePanel() {
    UiFixture f;
    ShowStatus(3);
    QCOMPARE(f.frame->statusPanel(QStringLiteral("Msg"))->text(), QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽを準備しています . . . お待ちください。"));
    ShowStatus(1);
    QVERIFY(f.frame->statusPanel(QStringLiteral("Msg"))->text().isEmpty());
  }
};

QY_UI_TEST(FrameTest)
#include "FrameTest.moc"
