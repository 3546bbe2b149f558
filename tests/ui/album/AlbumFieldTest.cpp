// Album fields: thumbnails taken from linked files (by the program, by the
// viewer helper or as the file's icon), fitted and reduced to 8 bits, stored
// with the record and read back; the update and reload passes over the
// records; the field's menu, commands, drops and its link dialog.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"
#include "ui/album/AlbumSupport.h"
#include "ui/document/RecordEditingSupport.h"

#include "model/DocumentModel.h"
#include "model/Settings.h"
#include "render/PictureImage.h"
#include "support/TestData.h"
#include "ui/album/AlbumThumb.h"
#include "ui/album/ViewerConversation.h"
#include "ui/album/dlgEditLink.h"
#include "ui/shell/BinClipboard.h"
#include "ui/shell/DesktopOpen.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/ProgressWindows.h"
#include "ui/shell/frmMDI.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QtEndian>

using namespace qy;
using namespace qy::uitest;

namespace {

// The viewer helper as a test wants it: it records the commands, answers
// with `image`, and can press Cancel in the progress window on a command.
class FakeViewer : public ViewerConversation {
 public:
  // Counts every start. When `startFails` is set, it shows message 27 and returns false, the way
  // the document's own helper reports a missing program. aViewerThatCannotStartStopsThePass relies
  // on this to end its pass.
  bool ViewerStart(const QString&) override {
    ++starts;
    if (!startFails) return true;
    ShowMessage(27, Value(QStringLiteral("quillory-gv (2)")));
    return false;
  }
  // Records each command in order. When `cancelOn` is set and the command contains it, Cancel is
  // pressed in the progress window at that moment. The pass sees Cancel only after the current
  // record's picture is made, so that record still gets its picture.
  void ViewerSend(const QString& command) override {
    sent << command;
    if (cancelOn.has_value() && command.contains(*cancelOn))
      if (dlgSubMsgEnhance* w = progressWindow()) w->xfCancel = true;
  }
  // Closing also closes any progress windows. That is why several tests can expect
  // `progressWindow()` to be null once a pass has made its closing call.
  void ViewerClose() override {
    ++closes;
    closeProgressWindows();
  }
  // The helper's answer to ClipCopyViewImage is whatever the test put in `image`. After `init` it
  // is a null image, which acts as a helper that returns no picture.
  QImage takeViewImage() override { return image; }
  int starts = 0, closes = 0;
  bool startFails = false;  // as when the helper is not there
  QStringList sent;
  QImage image;
  // An empty optional means Cancel is never pressed.
  std::optional<QString> cancelOn;
};

// The source a case expects: the picture read by the program, the file's icon, or the viewer
// helper's answer.
enum Way { Picture, Icon, Viewer };

// Turns an image into the bytes of a file in `format`, held in memory, so that `f.writeFile` can
// put them on disk under any name. The name's extension need not match the format.
QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// The top half is a gradient and the bottom half is a single colour. In the top half, red follows
// x and green follows y. For w = 400 and x = 200, red is 200*255/400 = 127 by integer division. A
// 400 by 200 image therefore holds far more colours than an 8-bit palette can, so reducing it has
// real work to do.
QImage colours(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
  return image;
}

// A 4-bit Windows bitmap of 4 x 2 pixels with a palette of 16 colours.
QByteArray fourBitBmp() {
  // Sizes, following the bitmap format: 14 bytes of file header, 40 bytes of info header, and 64
  // bytes of palette (16 entries of 4 bytes). Then come 8 bytes of pixels: two rows of four 4-bit
  // pixels take 2 bytes each, and each row is padded to 4 bytes. That gives 126 bytes in all.
  QByteArray b(14 + 40 + 64 + 8, '\0');
  char* d = b.data();
  d[0] = 'B';
  d[1] = 'M';
  // The whole file's size goes at offset 2. The pixel offset, 14 + 40 + 64 = 118, goes at offset
  // 10, where the `memcpy` below writes the rows.
  qToLittleEndian(quint32(b.size()), d + 2);
  qToLittleEndian(quint32(14 + 40 + 64), d + 10);
  // The info header gives its own size, then the width (4) and height (2), one plane, and 4 bits
  // per pixel. Compression and colour count stay zero from the zero-filled buffer. In this format
  // that means uncompressed rows and a full palette of 2^4 = 16 entries.
  qToLittleEndian(quint32(40), d + 14);
  qToLittleEndian(qint32(4), d + 18);
  qToLittleEndian(qint32(2), d + 22);
  qToLittleEndian(quint16(1), d + 26);
  qToLittleEndian(quint16(4), d + 28);
  // The palette starts right after the two headers, at offset 54. Each entry is blue, green, red,
  // then a zero byte.
  for (int i = 0; i < 16; ++i) {
    d[54 + i * 4] = char(i * 16);      // blue
    d[54 + i * 4 + 1] = char(255 - i * 16);  // green
    d[54 + i * 4 + 2] = char(i * 8);   // red
  }
  // Two padded rows of 4-bit palette indices, placed at the pixel offset named in the header.
  const quint8 rows[] = {0x01, 0x23, 0, 0, 0x45, 0x67, 0, 0};
  memcpy(d + 118, rows, sizeof rows);
  return b;
}

// Reads the thumbnail column of a stored record. A null value becomes a null image, so tests can
// check "no picture" with `isNull()`.
QImage storedPicture(frmMain& doc, int row) {
  const Value v = stored(doc, row, kAlbum + QString::fromUtf16(u"のサムネイル"));
  return v.isNull() ? QImage() : imageFromPictureBytes(v.byteArray());
}

Value storedLink(frmMain& doc, int row) { return stored(doc, row, kAlbum + QString::fromUtf16(u"のリンク")); }
Value storedDate(frmMain& doc, int row) { return stored(doc, row, kAlbum + QString::fromUtf16(u"の更新日")); }

// QVERIFY in a void helper returns only from the helper on failure. The calling test goes on, but
// the failure is still recorded. Running pending tasks lets the field controls show the new record
// before the test reads them.
void goTo(frmMain& doc, int row) {
  QVERIFY(doc.xTableNavi(NaviMode::Absolute, QByteArray(), row));
  doc.runPendingTasks();
}

// The file must be open before its modification time can be set. The update pass compares this
// time with the date stored with the record.
void setModified(const QString& path, const QDateTime& when) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadWrite));
  QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// Any picture of at most 32 by 32 counts as an icon. The test pictures are at least 40 by 20, so a
// fitted picture is never taken for an icon here.
bool isIcon(const QImage& image) { return !image.isNull() && image.width() <= 32 && image.height() <= 32; }

}  // namespace

class AlbumFieldTest : public QObject {
  Q_OBJECT
 private slots:
  // The fake is registered first and then overwritten in place. The registered pointer still
  // points at the same member, while counters, commands, `image`, `cancelOn` and `startFails`
  // start afresh for each test.
  void init() {
    ModalSeam::clear();
    MessageSeam::clear();
    BinClipboard::clear();
    setViewerConversation(&m_viewer);
    m_viewer = FakeViewer();
    setDesktopOpener({});
  }
  // Unregisters the member, so nothing outside a test can reach the fake.
  void cleanup() {
    setViewerConversation(nullptr);
    setDesktopOpener({});
  }

  // Every case writes the same JPEG under a different name. Only the extension, in any letter
  // case, and the use-viewer property decide between the picture, the icon and the helper.
  void theExtensionAndTheSettingsChooseThePicture() {
    UiFixture f;
    Album a = openAlbum(f, 1);
    QVERIFY(a.doc);
    const QByteArray jpeg = encoded(colours(400, 200), "JPG");
    m_viewer.image = colours(300, 300);
    const struct {
      const char* file;
      bool useViewer;  // document property 19
      Way expected;
    } cases[] = {
        {"photo.JPG", true, Picture},  {"photo.jpg", true, Picture},
        {"PHOTO.Jpg", true, Picture},  {"README", true, Icon},
        {"notes.txt", true, Icon},     {"scan.TIF", false, Icon},
        {"scan.tif", true, Viewer},    {"film.pcd", true, Viewer},
    };
    for (const auto& c : cases) {
      const QString name = QString::fromLatin1(c.file);
      // The file is rewritten under each name, and earlier files stay in the folder. Each case
      // reads only its own name.
      f.writeFile(name, jpeg);  // the same bytes: only the name and settings decide
      a.doc->store().letInit(prop::kUseViewer, kDocumentId, Value::boolean(c.useViewer));
      m_viewer.sent.clear();
      a.box()->setPicture(QImage());
      // The call with field 0 and no path is the closing call that ends the run. The helper is
      // closed there, which is why `closes` equals the number of cases below.
      QVERIFY(a.doc->xAlbumThumb(a.fid, f.path(name), true));
      QVERIFY(!a.doc->xAlbumThumb(0, QString(), true));
      const QImage shown = a.box()->picture();
      switch (c.expected) {
        case Picture:
          // 400 by 200 is fitted with a factor of min(100/400, 80/200) = 0.25, giving 100 by 50.
          QCOMPARE(shown.size(), QSize(100, 50));
          break;
        case Icon:
          QVERIFY2(isIcon(shown), c.file);
          break;
        case Viewer:
          // The helper's 300 by 300 answer is fitted with min(100/300, 80/300), which gives 80 by
          // 80.
          QCOMPARE(shown.size(), QSize(80, 80));
          QCOMPARE(m_viewer.sent, (QStringList{QStringLiteral("FileOpen(\"") + f.path(name) + QStringLiteral("\")"),
                                               QStringLiteral("ClipCopyViewImage()")}));
          break;
      }
      // The first label holds the full path of the linked file. The box is marked changed, so the
      // record will be stored.
      QCOMPARE(a.box()->labels().value(0), f.path(name));
      QVERIFY(a.box()->dataChanged());
    }
    // Started once for the run that needed it, closed by its closing call.
    QCOMPARE(m_viewer.starts, 2);
    QCOMPARE(m_viewer.closes, int(std::size(cases)));
    // Without thumbnails wanted every file shows its icon.
    QVERIFY(a.doc->xAlbumThumb(a.fid, f.path(QStringLiteral("photo.jpg")), false));
    a.doc->xAlbumThumb(0, QString(), false);
    QVERIFY(isIcon(a.box()->picture()));
  }

  // Each case replaces the link of record 1 and commits, so the stored thumbnail is always the
  // latest case's.
  void thumbnailsAreFittedNeverEnlargedAndReducedTo8Bits() {
    UiFixture f;
    Album a = openAlbum(f, 1);
    QVERIFY(a.doc);
    f.writeFile(QStringLiteral("four.bmp"), fourBitBmp());
    const QImage four = QImage::fromData(fourBitBmp());
    QVERIFY(four.depth() <= 8);
    const struct {
      const char* file;
      QByteArray bytes;
      bool reduce;  // AlbumColor8bpp
      QSize size;
      int depth;
    } cases[] = {
        {"small.bmp", encoded(colours(50, 50), "BMP"), true, {50, 50}, 8},
        {"wide.bmp", encoded(colours(400, 200), "BMP"), true, {100, 50}, 8},
        {"wide24.bmp", encoded(colours(400, 200).convertToFormat(QImage::Format_RGB888), "BMP"), false, {100, 50}, 32},
        {"four.bmp", fourBitBmp(), true, {4, 2}, 8},
    };
    for (const auto& c : cases) {
      f.writeFile(QString::fromLatin1(c.file), c.bytes);
      // The setting is a string: "-1" turns reduction to 8 bits on and "0" turns it off.
      f.frame->setSetting(setting::kAlbumColor8bpp, Value(QString::fromLatin1(c.reduce ? "-1" : "0")));
      a.doc->setAlbumFile(a.fid, f.path(QString::fromLatin1(c.file)));
      QVERIFY(a.doc->CommitEdit(false));
      const QImage back = storedPicture(*a.doc, 1);
      QCOMPARE(back.size(), c.size);
      // Any depth up to 8 counts as 8, and anything deeper counts as 32. So the 4-bit bitmap
      // passes as 8, and the unreduced 24-bit source passes as 32. The 50 by 50 case shows that a
      // picture inside the bounds is not enlarged.
      QCOMPARE(back.depth() <= 8 ? 8 : 32, c.depth);
    }
    // The 4-bit picture comes back as it was.
    const QImage back = storedPicture(*a.doc, 1);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) QCOMPARE(back.pixel(x, y), four.pixel(x, y));
  }

  // The document's heading field is the name column. When that field is empty, linking a file
  // fills it with the file's name, without its folder. A heading already typed is kept.
  void anEmptyHeadingTakesTheFileName() {
    const struct {
      const char* heading;
      QString expected;
    } cases[] = {{"", QStringLiteral("photo.jpg")}, {"名前1", QStringLiteral("名前1")}};
    // A fresh fixture for each case, so each starts from an unedited record 1.
    for (const auto& c : cases) {
      UiFixture f;
      Album a = openAlbum(f, 1);
      QVERIFY(a.doc);
      QCOMPARE(a.doc->store().Init(prop::kHeadingField, kDocumentId).toText(), QStringLiteral("名前"));
      if (!*c.heading) {
        typeInto(f, *a.doc, a.name, QString());
        // Focus moves to the album field, as it would when the user leaves the emptied heading.
        a.doc->fieldControl(a.fid)->widget()->setFocus();
      }
      f.writeFile(QStringLiteral("photo.jpg"), encoded(colours(40, 20), "JPG"));
      a.doc->setAlbumFile(a.fid, f.path(QStringLiteral("photo.jpg")));
      QCOMPARE(shownText(*a.doc, a.name), c.expected);
      QVERIFY(a.doc->CommitEdit(false));
      QCOMPARE(storedText(*a.doc, 1, QStringLiteral("名前")), c.expected);
    }
  }

  void whatIsTypedElsewhereAndEscBehaveAsForObjects() {
    UiFixture f;
    Album a = openAlbum(f, 2);
    QVERIFY(a.doc);
    f.writeFile(QStringLiteral("a.jpg"), encoded(colours(40, 20), "JPG"));
    // Typed, then a file dropped: both are stored.
    typeInto(f, *a.doc, a.name, QStringLiteral("abc"));
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(f.path(QStringLiteral("a.jpg")))});
    // Dragged onto the box and dropped, as the desktop does it.
    QDragEnterEvent enterEvent(QPoint(5, 5), Qt::CopyAction, &drop, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(a.box()->widget(), &enterEvent);
    QVERIFY(enterEvent.isAccepted());
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &drop, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(a.box()->widget(), &event);
    QCOMPARE(a.box()->labels().value(0), f.path(QStringLiteral("a.jpg")));
    // Moving to the next record stores record 1: the typed text, the link and a thumbnail
    // together.
    QVERIFY(a.doc->xTableNavi(NaviMode::Next));
    QCOMPARE(storedText(*a.doc, 1, QStringLiteral("名前")), QStringLiteral("abc"));
    QCOMPARE(storedLink(*a.doc, 1).toText(), f.path(QStringLiteral("a.jpg")));
    QVERIFY(!storedPicture(*a.doc, 1).isNull());
    // On the second record a drop given up with Esc leaves it as it was.
    a.doc->runPendingTasks();
    // On record 2 the drop marks the record changed. Esc inside the album field then undoes it, so
    // no link is stored and the box is empty again.
    QVERIFY(a.doc->dropOnAlbum(a.fid, &drop));
    QVERIFY(a.doc->RecordIfChanged());
    enter(f, *a.doc, a.fid);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    a.doc->runPendingTasks();
    QVERIFY(!a.doc->RecordIfChanged());
    QVERIFY(a.box()->picture().isNull());
    QVERIFY(a.box()->labels().value(0).isEmpty());
    QVERIFY(a.doc->CommitEdit(false));
    QVERIFY(storedLink(*a.doc, 2).isNull());
    // Going back shows the stored picture and labels, unchanged.
    goTo(*a.doc, 1);
    QCOMPARE(a.box()->labels().value(0), f.path(QStringLiteral("a.jpg")));
    QVERIFY(!a.box()->picture().isNull());
    // A record just shown from storage is not marked changed.
    QVERIFY(!a.box()->dataChanged());
    // Del empties all three.
    a.doc->clearAlbum(a.fid);
    QVERIFY(a.doc->CommitEdit(false));
    QVERIFY(storedPicture(*a.doc, 1).isNull());
    QVERIFY(storedLink(*a.doc, 1).isNull());
    QVERIFY(storedDate(*a.doc, 1).isNull());
  }

  // The link is longer than the link column can hold as it stands. Storing the record asks to
  // widen the column (message 11) and then shows message 13. Both are answered with 0 in that
  // order, and the record is then stored in full.
  void aPathTooLongForTheLinkColumnMakesItLarger() {
    UiFixture f;
    Album a = openAlbum(f, 1);
    QVERIFY(a.doc);
    // Two folders of 60 characters: more than 255 bytes as the table counts them.
    const QString folder = QString(60, u'長') + u'/' + QString(60, u'長');
    QVERIFY(QDir(f.path(QString())).mkpath(folder));
    const QString name = folder + QStringLiteral("/photo.jpg");
    f.writeFile(name, encoded(colours(40, 20), "JPG"));
    a.doc->setAlbumFile(a.fid, f.path(name));
    MessageSeam::answerNext(0);  // yes: the column becomes a memo
    MessageSeam::answerNext(0);  // the memo's notice
    QVERIFY(a.doc->CommitEdit(false));
    QCOMPARE(MessageSeam::shownNumbers(), (QList<int>{11, 13}));
    QCOMPARE(storedLink(*a.doc, 1).toText(), f.path(name));
    QCOMPARE(storedPicture(*a.doc, 1).size(), QSize(40, 20));
    QVERIFY(!storedDate(*a.doc, 1).isNull());
  }

  void thumbnailLinkAndDateSurviveSavingAndOpening() {
    UiFixture f;
    Album a = openAlbum(f, 1);
    QVERIFY(a.doc);
    f.writeFile(QStringLiteral("photo.png"), encoded(colours(400, 200), "PNG"));
    // A leap-day time, so that every part of the date has to survive storage.
    const QDateTime when(QDate(2020, 2, 29), QTime(23, 59, 58));
    setModified(f.path(QStringLiteral("photo.png")), when);
    // The normal extension list is replaced with PNG alone, so photo.png is read as a picture. The
    // second label shows the file's time as "yyyy/MM/dd hh:mm:ss".
    f.frame->setSetting(setting::kAlbumExtensionNorm, makeItemList({QStringLiteral("PNG")}));
    a.doc->setAlbumFile(a.fid, f.path(QStringLiteral("photo.png")));
    QCOMPARE(a.box()->labels().value(1), QStringLiteral("2020/02/29 23:59:58"));
    const QString layout = f.path(QStringLiteral("album.qyp"));
    QVERIFY(a.doc->menuFileSaveAs(layout));
    // All windows are closed before the layout is opened again in a second fixture. The file
    // itself is still reached through the first fixture's paths.
    f.closeAll();
    UiFixture g;
    frmMain* again = MenuFileOpen(layout);
    QVERIFY(again);
    again->runPendingTasks();
    QCOMPARE(storedPicture(*again, 1).size(), QSize(100, 50));
    QCOMPARE(storedLink(*again, 1).toText(), f.path(QStringLiteral("photo.png")));
    // The reopened document gives back the same clock reading as the one set on the file.
    QCOMPARE(storedDate(*again, 1).asDate().toDateTime().toString(Qt::ISODate), QStringLiteral("2020-02-29T23:59:58Z"));
    auto* box = static_cast<PictureFieldControl*>(again->fieldControl(a.fid));
    QCOMPARE(box->picture().size(), QSize(100, 50));
    QCOMPARE(box->labels(), (QStringList{f.path(QStringLiteral("photo.png")), QStringLiteral("2020/02/29 23:59:58")}));
    // A record shown right after opening is not marked changed, and moving away would store
    // nothing.
    QVERIFY(!box->dataChanged());
    QVERIFY(!again->RecordIfChanged());
  }

  // Six records, one per case. Each linked record is first stored with the file's icon, so a new
  // picture is easy to tell from the old state. After the files change, the pass should take
  // exactly gone.jpg, touched.jpg and undated.jpg: three records, as message 39 reports.
  void theUpdatePassTakesTheRecordsWhoseFilesChanged() {
    UiFixture f;
    Album a = openAlbum(f, 6);
    QVERIFY(a.doc);
    const QDateTime old(QDate(2001, 1, 1), QTime(10, 0));
    const QDateTime dos(QDate(1980, 1, 1), QTime(0, 0));
    const struct {
      const char* file;  // "" for no link
      bool nullDate;     // the date column emptied after the first thumbnail
      QDateTime fileTime;
      bool vanishes;
      bool changed;
    } cases[] = {
        {"", false, {}, false, false},         {"same.jpg", false, old, false, false},
        {"dos.jpg", true, dos, false, false},  {"gone.jpg", false, old, true, true},
        {"touched.jpg", false, old, false, true}, {"undated.jpg", true, old, false, true},
    };
    // goTo comes before the `continue`, so the record without a link is visited too and left
    // empty.
    for (int i = 0; i < 6; ++i) {
      const auto& c = cases[i];
      goTo(*a.doc, i + 1);
      if (!*c.file) continue;
      const QString path = f.path(QString::fromLatin1(c.file));
      f.writeFile(QString::fromLatin1(c.file), encoded(colours(40, 20), "JPG"));
      setModified(path, c.fileTime);
      a.doc->xAlbumThumb(a.fid, path, false);  // the icon for now
      a.doc->xAlbumThumb(0, QString(), false);
      // Emptying the date label before the commit stores a null date for that record.
      if (c.nullDate) a.box()->setLabel(1, QString());
      QVERIFY(a.doc->CommitEdit(false));
    }
    for (const auto& c : cases) {
      if (c.vanishes) QVERIFY(QFile::remove(f.path(QString::fromLatin1(c.file))));
      // touched.jpg moves one minute past the stored time. same.jpg and dos.jpg keep theirs.
      if (QByteArray(c.file) == "touched.jpg") setModified(f.path(QStringLiteral("touched.jpg")), old.addSecs(60));
    }
    MessageSeam::answerNext(0);  // OK to message 39
    a.doc->AlbumUpdateChanged();
    QVERIFY(a.doc->CommitEdit(false));
    QCOMPARE(MessageSeam::shownNumbers(), (QList<int>{39}));
    QVERIFY(MessageSeam::shown().first().text.startsWith(QStringLiteral("3件のﾚｺｰﾄﾞを更新")));
    // No progress window is left once the pass has finished.
    QVERIFY(!progressWindow());
    for (int i = 0; i < 6; ++i) {
      const auto& c = cases[i];
      const QImage picture = storedPicture(*a.doc, i + 1);
      // A vanished file empties the thumbnail but keeps the link. A changed file gets a fitted 40
      // by 20 picture. An unchanged file keeps the icon it was stored with.
      if (c.vanishes)
        QVERIFY(picture.isNull());  // emptied; the link stays
      else if (c.changed)
        QCOMPARE(picture.size(), QSize(40, 20));  // the picture now, thumbnails wanted
      else if (*c.file)
        QVERIFY2(isIcon(picture), c.file);
      if (*c.file) QCOMPARE(storedLink(*a.doc, i + 1).toText(), f.path(QString::fromLatin1(c.file)));
    }
    // Nothing changed now (the vanished file's record keeps its old date):
    // no question, no progress window.
    QVERIFY(QFile::copy(f.path(QStringLiteral("same.jpg")), f.path(QStringLiteral("gone.jpg"))));
    setModified(f.path(QStringLiteral("gone.jpg")), old);
    MessageSeam::clear();
    a.doc->AlbumUpdateChanged();
    QVERIFY(MessageSeam::shownNumbers().isEmpty());
    QVERIFY(!progressWindow());
    // An album field the settings name that is not there: message 18.
    a.doc->store().letInit(prop::kAlbumSettings, kDocumentId,
                           Value::list({Value(QString()), Value(QString()), Value(QString()), Value::boolean(true),
                                        Value(QString()), Value(QStringLiteral("ない"))}));
    a.doc->AlbumUpdateChanged();
    a.doc->AlbumReloadAll();
    QCOMPARE(MessageSeam::shownNumbers(), (QList<int>{18, 18}));
  }

  // Three records stored with icons. The reload takes every record again, with thumbnails, until
  // Cancel is seen.
  void cancelStopsTheReloadAfterTheCurrentRecord() {
    UiFixture f;
    Album a = openAlbum(f, 3);
    QVERIFY(a.doc);
    const char* files[] = {"one.jpg", "two.pcd", "three.jpg"};
    for (int i = 0; i < 3; ++i) {
      goTo(*a.doc, i + 1);
      f.writeFile(QString::fromLatin1(files[i]), encoded(colours(40, 20), "JPG"));
      a.doc->xAlbumThumb(a.fid, f.path(QString::fromLatin1(files[i])), false);
      a.doc->xAlbumThumb(0, QString(), false);
    }
    QVERIFY(a.doc->CommitEdit(false));
    // Cancel is pressed while the viewer makes the second record's picture.
    m_viewer.image = colours(30, 30);
    // Cancel is pressed during the FileOpen command for record 2. Record 2 still gets the helper's
    // 30 by 30 picture, which is already inside the bounds and so is not changed. Record 3 keeps
    // its icon, and the helper is closed exactly once.
    m_viewer.cancelOn = QStringLiteral("two.pcd");
    a.doc->AlbumReloadAll();
    QVERIFY(a.doc->CommitEdit(false));
    QVERIFY(!progressWindow());
    QCOMPARE(storedPicture(*a.doc, 1).size(), QSize(40, 20));
    QCOMPARE(storedPicture(*a.doc, 2).size(), QSize(30, 30));
    QVERIFY(isIcon(storedPicture(*a.doc, 3)));
    QCOMPARE(m_viewer.closes, 1);  // the closing call, thumbnails wanted by the settings
  }

  void aViewerThatCannotStartStopsThePass() {
    UiFixture f;
    Album a = openAlbum(f, 2);
    QVERIFY(a.doc);
    for (int i = 1; i <= 2; ++i) {
      goTo(*a.doc, i);
      // The file contains no picture, and the fake's `image` is null, so the helper gives nothing
      // back.
      f.writeFile(QStringLiteral("p%1.pcd").arg(i), "no picture");
      a.doc->xAlbumThumb(a.fid, f.path(QStringLiteral("p%1.pcd").arg(i)), false);
      a.doc->xAlbumThumb(0, QString(), false);
    }
    QVERIFY(a.doc->CommitEdit(false));
    // None comes back: the thumbnail stays, the link and date are taken.
    goTo(*a.doc, 1);
    const QImage before = a.box()->picture();
    QVERIFY(a.doc->xAlbumThumb(a.fid, f.path(QStringLiteral("p1.pcd")), true));
    a.doc->xAlbumThumb(0, QString(), true);
    // With nothing back the old thumbnail stays. The new link and date still mark the box changed.
    QCOMPARE(a.box()->picture(), before);
    QVERIFY(a.box()->dataChanged());
    a.doc->xTableNavi(NaviMode::Stay);
    // The helper cannot be started: message 27, false, the pass stops.
    m_viewer.startFails = true;
    a.doc->AlbumReloadAll();
    QCOMPARE(MessageSeam::shownNumbers(), (QList<int>{27}));
    QCOMPARE(a.doc->records()->absolutePosition(), 0);  // stopped at the first record
    QVERIFY(!progressWindow());
  }

  void theRealHelperMakesTheThumbnailOfAPictureItReads() {
    UiFixture f;
    Album a = openAlbum(f, 1);
    QVERIFY(a.doc);
    // Without the fake, the document talks to the real helper found in the folder given by the
    // setting. The 400 by 200 picture comes back fitted to 100 by 50, at 8 bits or less, with no
    // message.
    setViewerConversation(nullptr);
    f.frame->setSetting(setting::kGVPath, Value(QStringLiteral(QUILLORY_GV_FOLDER)));
    f.writeFile(QStringLiteral("pic.xpm"), encoded(colours(400, 200), "XPM"));
    a.doc->setAlbumFile(a.fid, f.path(QStringLiteral("pic.xpm")));
    QVERIFY(MessageSeam::shownNumbers().isEmpty());
    QVERIFY(!progressWindow());
    QCOMPARE(a.box()->picture().size(), QSize(100, 50));
    QVERIFY(a.box()->picture().depth() <= 8);
  }

  void everyFileOfTheCorpusGivesAPictureOrAnIcon() {
    const QDir folder(test::testData(QStringLiteral("images")));
    // The test is skipped, not failed, when the corpus folder is missing.
    if (!folder.exists()) QSKIP("no corpus");
    UiFixture f;
    Album a = openAlbum(f, 1);
    QVERIFY(a.doc);
    m_viewer.image = colours(50, 50);
    // The extra extensions are added to the normal list, so more of the corpus goes through the
    // program's own loader.
    f.frame->setSetting(setting::kAlbumExtensionNorm,
                        makeItemList(itemsOf(f.frame->setting(setting::kAlbumExtensionNorm)) + albumExtraExtensions()));
    for (const QFileInfo& file : folder.entryInfoList(QDir::Files)) {
      a.box()->setPicture(QImage());
      // The box is emptied before each file, and a file that yields nothing leaves it empty. Only
      // a file on the list that the loader cannot read is allowed to stay empty. Every other file
      // must give a picture or an icon.
      QVERIFY(a.doc->xAlbumThumb(a.fid, file.filePath(), true));
      // A file the loader cannot read keeps the thumbnail there was.
      if (!loadAlbumPicture(file.filePath()).isNull() || !itemsOf(f.frame->setting(setting::kAlbumExtensionNorm))
                                                              .contains(file.suffix(), Qt::CaseInsensitive))
        QVERIFY2(!a.box()->picture().isNull(), qPrintable(file.fileName()));
      QVERIFY(a.box()->picture().width() <= 100 && a.box()->picture().height() <= 80);
    }
    // One closing call after the whole folder, so the helper can stay open across files.
    a.doc->xAlbumThumb(0, QString(), true);
  }

  void theMenuOpensTheFileAndItsFolder() {
    UiFixture f;
    Album a = openAlbum(f, 1);
    QVERIFY(a.doc);
    f.writeFile(QStringLiteral("a.jpg"), encoded(colours(40, 20), "JPG"));
    a.doc->setAlbumFile(a.fid, f.path(QStringLiteral("a.jpg")));
    QList<QUrl> opened;
    bool answer = true;
    setDesktopOpener([&](const QUrl& url) {
      opened << url;
      return answer;
    });
    QStringList items;
    QList<bool> enabled;
    // The zero-delay timer runs once the popup's own event loop is running. It records each item,
    // writing separators as "-", and closes the menu so that `albumPopup` returns.
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      for (QAction* act : menu->actions()) {
        items << (act->isSeparator() ? QStringLiteral("-") : act->text());
        enabled << act->isEnabled();
      }
      menu->close();
    });
    a.doc->albumPopup(a.fid, a.box()->widget()->mapToGlobal(QPoint(5, 5)));
    QCOMPARE(items, (QStringList{QStringLiteral("切り取り(&T)"), QStringLiteral("ｺﾋﾟｰ(&C)"), QStringLiteral("貼り付け(&P)"),
                                 QStringLiteral("削除(&D)"), QStringLiteral("-"), QStringLiteral("図の挿入(&I)..."),
                                 QStringLiteral("ﾘﾝｸの設定(&K)..."), QStringLiteral("開く(&O)"), QStringLiteral("-"),
                                 QStringLiteral("ﾘﾝｸ先を探す(&F)..."), QStringLiteral("ｱﾙﾊﾞﾑ一覧表示(&T)...")}));
    // Index 6 is the link settings, counting the separator at index 4.
    QVERIFY(enabled.value(6));  // the link settings, the field holding a picture
    // false opens the file; true opens its folder, given with a trailing slash.
    QVERIFY(a.doc->openAlbumFile(a.fid, false));
    QVERIFY(a.doc->openAlbumFile(a.fid, true));
    const QString file = f.path(QStringLiteral("a.jpg"));
    QCOMPARE(opened, (QList<QUrl>{QUrl::fromLocalFile(file), QUrl::fromLocalFile(file.left(file.lastIndexOf(u'/') + 1))}));
    answer = false;
    // The opener records the URL before answering false. The failed open still counts, so opened
    // holds four URLs after the double click: file, folder, the failed file and the double-clicked
    // file.
    QVERIFY(!a.doc->openAlbumFile(a.fid, false));
    QCOMPARE(MessageSeam::shownNumbers(), (QList<int>{6}));
    // A double click on the box opens the file.
    answer = true;
    QTest::mouseDClick(a.box()->widget(), Qt::LeftButton);
    QCOMPARE(opened.size(), 4);
    QCOMPARE(opened.last(), QUrl::fromLocalFile(file));
  }

  void insertingAPictureUsesBothListsAndRemembersTheFolder() {
    UiFixture f;
    Album a = openAlbum(f, 1);
    QVERIFY(a.doc);
    // Qt writes no GIF: the contents decide, a PNG does as well.
    f.writeFile(QStringLiteral("pic.gif"), encoded(colours(40, 20), "PNG"));
    QStringList filters;
    // Answers the next modal dialog: it notes the filters, selects pic.gif and accepts.
    ModalSeam::push([&](QDialog& d) {
      auto& dialog = dynamic_cast<QFileDialog&>(d);
      filters = dialog.nameFilters();
      dialog.selectFile(f.path(QStringLiteral("pic.gif")));
      d.accept();
    });
    enter(f, *a.doc, a.fid);
    a.doc->xMnuInsAlbumPicture();
    // The filters come in order: the standard picture list, then every picture extension, then all
    // files.
    QCOMPARE(filters.value(0), QStringLiteral("標準のﾋﾟｸﾁｬ ﾌｧｲﾙ (*.BMP *.DIB *.EMF *.ICO *.RLE *.WMF *.JPG *.JPEG *.GIF)"));
    QVERIFY(filters.value(1).startsWith(QStringLiteral("すべてのﾋﾟｸﾁｬ ﾌｧｲﾙ (*.BMP ")));
    QVERIFY(filters.value(1).contains(QStringLiteral("*.GIF *.CAM *.J61")));
    QCOMPARE(filters.value(2), QStringLiteral("すべてのﾌｧｲﾙ (*)"));
    // The chosen file's folder is remembered in the setting for the next dialog.
    QCOMPARE(f.frame->setting(setting::kDirGrph).toText(), QFileInfo(f.path(QStringLiteral("pic.gif"))).absolutePath());
    QCOMPARE(a.box()->picture().size(), QSize(40, 20));
  }

  void theEditMenuCutsCopiesAndPastesTheLinkedFile() {
    UiFixture f;
    Album a = openAlbum(f, 2);
    QVERIFY(a.doc);
    f.writeFile(QStringLiteral("a.jpg"), encoded(colours(40, 20), "JPG"));
    // Refreshes the menu states first, and triggers the action only when it exists and is enabled.
    // A false result therefore means the command was not offered.
    const auto run = [&](const char* name) {
      a.doc->updateMenuStates();
      QAction* act = a.doc->menuAction(QString::fromLatin1(name));
      if (!act || !act->isEnabled()) return false;
      act->trigger();
      return true;
    };
    enter(f, *a.doc, a.fid);
    QVERIFY(!run("mnuEditCopy"));  // nothing to copy
    QVERIFY(!run("mnuEditLink"));
    a.doc->setAlbumFile(a.fid, f.path(QStringLiteral("a.jpg")));
    QVERIFY(run("mnuEditCopy"));
    // Copy puts the linked file's path on the clipboard, not the picture.
    QCOMPARE(BinClipboard::files(), QStringList{f.path(QStringLiteral("a.jpg"))});
    QVERIFY(a.doc->menuAction(QStringLiteral("mnuEditLink"))->isEnabled());
    // Cut copies as well as clearing the box. That is why the paste on record 2 finds the file and
    // stores both its link and a 40 by 20 thumbnail.
    QVERIFY(run("mnuEditCut"));
    QVERIFY(a.box()->picture().isNull());
    QVERIFY(a.doc->CommitEdit(false));
    QVERIFY(storedLink(*a.doc, 1).isNull());
    goTo(*a.doc, 2);
    enter(f, *a.doc, a.fid);
    QVERIFY(run("mnuEditPaste"));
    QVERIFY(a.doc->CommitEdit(false));
    QCOMPARE(storedLink(*a.doc, 2).toText(), f.path(QStringLiteral("a.jpg")));
    QCOMPARE(storedPicture(*a.doc, 2).size(), QSize(40, 20));
  }

  void theLinkDialogTellsAndTakesTheThumbnail() {
    UiFixture f;
    Album a = openAlbum(f, 1);
    QVERIFY(a.doc);
    f.writeFile(QStringLiteral("a.txt"), "text");
    f.writeFile(QStringLiteral("b.jpg"), encoded(colours(40, 20), "JPG"));
    a.doc->setAlbumFile(a.fid, f.path(QStringLiteral("a.txt")));
    QVERIFY(a.doc->CommitEdit(false));
    // The dialog needs its document and field before `load` reads the current link and date.
    dlgEditLink dialog;
    dialog.xForm = a.doc;
    dialog.xFID = a.fid;
    dialog.load();
    QCOMPARE(dialog.infoLabel()->text(), QStringLiteral("このﾌｧｲﾙからｻﾑﾈｲﾙを取り出すことはできません。"));
    QCOMPARE(dialog.dateLabel()->text(), a.box()->labels().value(1));
    ModalSeam::push([&](QDialog& d) {
      dynamic_cast<QFileDialog&>(d).selectFile(f.path(QStringLiteral("b.jpg")));
      d.accept();
    });
    // The file chosen in the dialog only changes what the dialog shows. The box keeps a.txt until
    // `updateNow` or OK.
    dialog.changeFile();
    QVERIFY(dialog.changed());
    QCOMPARE(dialog.infoLabel()->text(), QStringLiteral("このﾌｧｲﾙは画像です。更新時にｻﾑﾈｲﾙを取り出すことができます。"));
    // Nothing is taken until "今すぐ更新" or OK.
    QCOMPARE(a.box()->labels().value(0), f.path(QStringLiteral("a.txt")));
    dialog.updateNow();
    // Once the update has been done, Cancel is no longer offered.
    QVERIFY(!dialog.cancelButton()->isEnabled());
    QCOMPARE(a.box()->labels().value(0), f.path(QStringLiteral("b.jpg")));
    QCOMPARE(a.box()->picture().size(), QSize(40, 20));
    QVERIFY(a.doc->CommitEdit(false));
    QCOMPARE(storedLink(*a.doc, 1).toText(), f.path(QStringLiteral("b.jpg")));
  }

  void theBoxShowsSmallPicturesAtTheirSizeAndTheEndOfALongPath() {
    UiFixture f;
    Album a = openAlbum(f, 1);
    QVERIFY(a.doc);
    // A picture smaller than the box is shown at its own size, not enlarged.
    QImage small(20, 16, QImage::Format_RGB32);
    small.fill(Qt::red);
    a.box()->setPicture(small);
    auto* shown = qobject_cast<QLabel*>(a.box()->widget());
    QVERIFY(shown);
    QCOMPARE(shown->pixmap().size(), QSize(20, 16));
    const QString path = QStringLiteral("/とても/長い/フォルダの/名前が/続く/ところの/写真/hopper.jpg");
    // The stored label keeps the whole path. The visible label lblFD shows its end, ending in the
    // file name, and stays within the box's width.
    a.box()->setLabel(0, path);
    QCOMPARE(a.box()->labels().value(0), path);  // what the record stores
    const QLabel* label = a.box()->widget()->findChild<QLabel*>(QStringLiteral("lblFD"));
    QVERIFY(label->text().endsWith(QStringLiteral("hopper.jpg")));
    QVERIFY(label->width() <= a.box()->widget()->width());
  }

 private:
  // Registered in `init` by address and reset in place there, so the same object serves every
  // test.
  FakeViewer m_viewer;
};

QY_UI_TEST(AlbumFieldTest)
#include "AlbumFieldTest.moc"
