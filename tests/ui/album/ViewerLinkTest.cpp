// The conversation with the image viewer helper: against a stand-in that
// misbehaves on request (GvStandIn.cpp), and against quillory-gv itself on
// real and hostile picture files.
#include "support/TestData.h"
#include "support/PictureBytes.h"
#include "ui/UiTest.h"
#include "ui/album/ViewerLink.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"
#include "ui/shell/ProgressWindows.h"

#include <QFile>
#include <QImage>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

namespace qy {

namespace {

const QString kOpen = QStringLiteral("FileOpen(\"/pictures/a.pct\")");
const QString kCopy = QStringLiteral("ClipCopyViewImage()");

bool cancelFlag() {
  dlgSubMsgEnhance* w = progressWindow();
  return w && w->xfCancel;
}

// A PNG whose header announces the given size, with no pixels after it.
QByteArray pngHeader(quint32 width, quint32 height) {
  QByteArray chunk("IHDR");
  char wh[8];
  qToBigEndian(width, wh);
  qToBigEndian(height, wh + 4);
  chunk.append(wh, 8);
  chunk.append("\x08\x02\x00\x00\x00", 5);
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  char size[4];
  qToBigEndian(quint32(13), size);
  png.append(size, 4);
  png.append(chunk);
  // The chunk's CRC-32, so that the reader believes the header.
  quint32 crc = 0xffffffffu;
  for (char c : chunk) {
    crc ^= quint8(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  char crcBytes[4];
  qToBigEndian(crc ^ 0xffffffffu, crcBytes);
  png.append(crcBytes, 4);
  return png;
}

// A Sun raster header announcing the given size, with a few pixel bytes.
QByteArray sunRasterHeader(quint32 width, quint32 height) {
  QByteArray ras;
  for (quint32 v : {0x59a66a95u, width, height, 24u, width * height * 3, 1u, 0u, 0u}) {
    char b[4];
    qToBigEndian(v, b);
    ras.append(b, 4);
  }
  return ras + QByteArray(64, '\x7f');
}

}  // namespace

class ViewerLinkTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir m_dir;
  QString logPath() const { return m_dir.filePath(QStringLiteral("gv.log")); }
  QStringList logLines() const {
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  QStringList executed() const {
    QStringList out;
    for (const QString& line : logLines())
      if (line.startsWith(QLatin1String("EXECUTE "))) out << line.mid(8);
    return out;
  }
  void script(const QString& text) {
    QFile::remove(logPath());
    qputenv("QUILLORY_GV_SCRIPT", text.toUtf8());
    qputenv("QUILLORY_GV_LOG", QFile::encodeName(logPath()));
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(m_dir.isValid());
    ViewerLink::setTimeoutMs(1000);
  }
  void init() {
    MessageSeam::clear();
    ModalSeam::clear();
  }
  void cleanup() { closeProgressWindows(); }
  void cleanupTestCase() { ViewerLink::setTimeoutMs(5000); }

  // One file's round: open it, copy the picture; what the helper saw, what
  // the user was asked and what came back.
  void conversation_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QList<int>>("answers");        // buttons pressed in the questions, in order
    QTest::addColumn<int>("cancelAfterMs");         // Cancel in the progress window after this long
    QTest::addColumn<QList<int>>("messages");
    QTest::addColumn<QStringList>("commands");      // the commands the helpers ran, ExitGV left out
    QTest::addColumn<int>("starts");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<bool>("cancelled");

    const QStringList both{QStringLiteral("IconGV(ON)"), kOpen, kCopy};
    QTest::newRow("ready in lower case") << "status=ok" << QList<int>{} << 0 << QList<int>{} << both << 1 << true << false;
    QTest::newRow("busy, then ready") << "busy=3" << QList<int>{} << 0 << QList<int>{} << both << 1 << true << false;
    QTest::newRow("cancel while busy") << "status=WAIT" << QList<int>{} << 300 << QList<int>{}
                                       << QStringList{QStringLiteral("IconGV(ON)")} << 1 << false << true;
    // The status request goes unanswered while the helper said WAIT: it is
    // busy, and the command goes once it is ready again.
    QTest::newRow("no answer while busy") << "busy=2,lost=3" << QList<int>{} << 0 << QList<int>{} << both << 1 << true
                                          << false;
    QTest::newRow("time-out, next command")
        << "FileOpen=silent|" << QList<int>{0} << 0 << QList<int>{25}
        << QStringList{QStringLiteral("IconGV(ON)"), kOpen, QStringLiteral("IconGV(ON)"), kCopy} << 2 << true << false;
    QTest::newRow("time-out, reconnect")
        << "FileOpen=silent|" << QList<int>{1} << 0 << QList<int>{25}
        << QStringList{QStringLiteral("IconGV(ON)"), kOpen, QStringLiteral("IconGV(ON)"), kOpen, kCopy} << 2 << true
        << false;
    QTest::newRow("time-out, cancel") << "FileOpen=silent" << QList<int>{2} << 0 << QList<int>{25}
                                      << QStringList{QStringLiteral("IconGV(ON)"), kOpen} << 1 << false << true;
    QTest::newRow("garbage answer") << "FileOpen=garbage|" << QList<int>{0} << 0 << QList<int>{26}
                                    << QStringList{QStringLiteral("IconGV(ON)"), kOpen, QStringLiteral("IconGV(ON)"), kCopy}
                                    << 2 << true << false;
    QTest::newRow("refused command") << "FileOpen=err|" << QList<int>{1} << 0 << QList<int>{26}
                                     << QStringList{QStringLiteral("IconGV(ON)"), kOpen, QStringLiteral("IconGV(ON)"), kOpen,
                                                    kCopy}
                                     << 2 << true << false;
    QTest::newRow("helper quits") << "FileOpen=drop|" << QList<int>{0} << 0 << QList<int>{26}
                                  << QStringList{QStringLiteral("IconGV(ON)"), kOpen, QStringLiteral("IconGV(ON)"), kCopy}
                                  << 2 << true << false;
    QTest::newRow("picture too large") << "ClipCopyViewImage=hugepicture" << QList<int>{2} << 0 << QList<int>{26}
                                       << both << 1 << false << true;
    QTest::newRow("no picture") << "ClipCopyViewImage=ok" << QList<int>{} << 0 << QList<int>{} << both << 1 << false
                                << false;
  }
  void conversation() {
    QFETCH(QString, script);
    QFETCH(QList<int>, answers);
    QFETCH(int, cancelAfterMs);
    QFETCH(QList<int>, messages);
    QFETCH(QStringList, commands);
    QFETCH(int, starts);
    QFETCH(bool, picture);
    QFETCH(bool, cancelled);
    this->script(script);
    for (int a : answers) MessageSeam::answerNext(a);
    ViewerLink link;
    QVERIFY(link.ViewerStart(QStringLiteral(QUILLORY_GV_STANDIN_FOLDER)));
    QVERIFY(progressWindow());
    // Cancel as the row asks; else after a while, so that a wait that
    // never ends fails the row instead of hanging the test.
    QTimer cancel;
    cancel.setSingleShot(true);
    connect(&cancel, &QTimer::timeout, [] {
      if (dlgSubMsgEnhance* w = progressWindow()) w->cancelButton()->click();
    });
    cancel.start(cancelAfterMs > 0 ? cancelAfterMs : 20000);
    link.ViewerSend(kOpen);
    link.ViewerSend(kCopy);
    QCOMPARE(cancelFlag(), cancelled);
    QCOMPARE(link.takeViewImage().isNull(), !picture);
    QVERIFY(link.takeViewImage().isNull());  // handed out once
    link.ViewerClose();
    QVERIFY(!progressWindow());
    QCOMPARE(MessageSeam::shownNumbers(), messages);
    QStringList ran = executed();
    ran.removeAll(QStringLiteral("ExitGV()"));
    QCOMPARE(ran, commands);
    QCOMPARE(logLines().count(QStringLiteral("START")), starts);
  }

  // A helper that cannot be started, or does not greet: message 27, false.
  void startFails_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("script");
    QTest::newRow("no such folder") << m_dir.filePath(QStringLiteral("nowhere")) << QString();
    QTest::newRow("silent helper") << QStringLiteral(QUILLORY_GV_STANDIN_FOLDER) << QStringLiteral("hello=no");
    QTest::newRow("not a helper") << QStringLiteral(QUILLORY_GV_STANDIN_FOLDER) << QStringLiteral("hello=garbage");
  }
  void startFails() {
    QFETCH(QString, folder);
    QFETCH(QString, script);
    this->script(script);
    ViewerLink link;
    QVERIFY(!link.ViewerStart(folder));
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{27});
    QVERIFY(!link.linked());
    link.ViewerClose();
    QVERIFY(!progressWindow());
  }

  void closeWithoutConversation() {
    ShowStatus(10);
    QVERIFY(progressWindow());
    ViewerLink link;
    link.ViewerClose();
    QVERIFY(!progressWindow());
    QVERIFY(MessageSeam::shownNumbers().isEmpty());
  }

  // quillory-gv facing a program end that talks nonsense, floods it or
  // leaves: it ends the conversation and quits, without crashing.
  void helperEndsOnNonsense_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("garbage") << QByteArray("\x01\xfe garbage\n");
    QTest::newRow("no number") << QByteArray("REQUEST x DIBRequest\n");
    QTest::newRow("endless line") << QByteArray(200 * 1024, 'A');
    QTest::newRow("nothing") << QByteArray();
  }
  void helperEndsOnNonsense() {
    QFETCH(QByteArray, sent);
    QLocalServer server;
    QVERIFY(server.listen(m_dir.filePath(QStringLiteral("s"))));
    QProcess helper;
    helper.start(QStringLiteral(QUILLORY_GV_FOLDER "/quillory-gv"),
                 {QStringLiteral("--conversation"), server.fullServerName()});
    QVERIFY(server.waitForNewConnection(10000));
    QLocalSocket* socket = server.nextPendingConnection();
    QVERIFY(socket->waitForReadyRead(10000));
    QCOMPARE(socket->readLine().trimmed(), QByteArray("HELLO quillory-gv 1"));
    if (sent.isEmpty()) socket->abort();
    else socket->write(sent), socket->flush();
    QVERIFY(helper.waitForFinished(10000));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
  }

  // quillory-gv itself: every file gives a picture or none, the helper
  // stays in the conversation (any failure of it would ask a question).
  void helperReadsPictures() {
    ViewerLink::setTimeoutMs(5000);
    auto restore = qScopeGuard([] { ViewerLink::setTimeoutMs(1000); });
    QTemporaryDir made;
    QVERIFY(made.isValid());
    const auto write = [&](const QString& name, const QByteArray& bytes) {
      QFile file(made.filePath(name));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(bytes);
    };
    const QByteArray png = test::pngOf(QSize(300, 200), qRgb(0, 0, 255));
    // name → whether a picture comes back
    QList<QPair<QString, bool>> files;
    write(QStringLiteral("good.png"), png);
    write(QStringLiteral("empty.tif"), QByteArray());
    write(QStringLiteral("truncated.png"), png.left(png.size() / 3));
    write(QStringLiteral("huge.png"), pngHeader(30000, 30000));
    write(QStringLiteral("wide.png"), pngHeader(20001, 1));
    write(QStringLiteral("huge.ras"), sunRasterHeader(30000, 30000));
    write(QStringLiteral("huge.xbm"), "#define a_width 30000\n#define a_height 30000\nstatic char a_bits[] = {0x00};\n");
    write(QStringLiteral("huge.xpm"), "/* XPM */\nstatic char *a[] = {\n\"30000 30000 1 1\",\n\"  c #000000\",\n};\n");
    write(QStringLiteral("noise.pcd"), QByteArray(5000, '\xa5'));
    write(QStringLiteral("noise.pct"), QByteArray(700, '\x11'));
    // ImageMagick's own format under a name of the list: read by the coder
    // the name says (and refused), never by the one the bytes suggest.
    write(QStringLiteral("other.ras"), QByteArray("id=ImageMagick\ncolumns=2  rows=2\n\f\n:\x1a") + QByteArray(12, '\0'));
    for (const char* name : {"good.png"}) files.append({made.filePath(QString::fromLatin1(name)), true});
    for (const char* name : {"empty.tif", "truncated.png", "huge.png", "wide.png", "huge.ras", "huge.xbm", "huge.xpm",
                             "noise.pcd", "noise.pct", "other.ras", "missing.tif"})
      files.append({made.filePath(QString::fromLatin1(name)), false});
    const QString images = test::testData(QStringLiteral("images"));
    if (QFileInfo(images).isDir()) {
      // Kinds the program leaves to the helper, each of which it must read.
      for (const char* name : {"pillow_hopper.xpm", "pillow_hopper.xbm", "pillow_hopper.ras", "pillow_hopper.pcd",
                               "pillow_sunraster.im1", "pillow_hopper_g4.tif", "pillow_hopper_lzw.tif",
                               "pillow_hopper_jpg.tif", "pillow_multipage.tiff", "pngsuite_basn6a08.png"})
        files.append({QDir(images).filePath(QString::fromLatin1(name)), true});
    } else {
      qWarning("the corpus of real pictures is missing: only the pictures made here are read");
    }

    ViewerLink link;
    QVERIFY(link.ViewerStart(QStringLiteral(QUILLORY_GV_FOLDER)));
    for (const auto& [path, readable] : files) {
      link.ViewerSend(QStringLiteral("FileOpen(\"%1\")").arg(path));
      link.ViewerSend(kCopy);
      const QImage image = link.takeViewImage();
      QVERIFY2(image.isNull() != readable, qPrintable(path));
      if (readable) QVERIFY(image.width() <= 1024 && image.height() <= 1024);
      QVERIFY2(MessageSeam::shownNumbers().isEmpty(), qPrintable(path));
      QVERIFY(!cancelFlag());
    }
    link.ViewerClose();
    QVERIFY(!progressWindow());
  }
};

QY_UI_TEST(ViewerLinkTest)

}  // namespace qy

#include "ViewerLinkTest.moc"
