// The album table: one cell a record for the chosen field, pictures read
// only as their cells come into view and then kept, a click that moves the
// document, a double click that opens the linked file, and its place kept
// between uses.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"
#include "ui/document/RecordEditingSupport.h"

#include "model/FieldTable.h"
#include "ui/album/AlbumCommands.h"
#include "ui/album/dlgTolAlbumTable.h"
#include "ui/controls/ListBoxEx.h"
#include "ui/controls/ToolTip.h"
#include "ui/shell/DesktopOpen.h"
#include "support/PictureBytes.h"

#include <QComboBox>
#include <QPainter>
#include <QScrollBar>

using namespace qy;
using namespace qy::uitest;

namespace {

// 名簿 of `rows` records with an album field whose thumbnails and links are
// filled in; record 2 has no link.
frmMain* openAlbum(UiFixture& f, int rows, int* album) {
  frmMain* doc = openNameAddressNumber(f, rows);
  if (!doc) return nullptr;
  doc->mnuInsFdQuick(6);
  const FieldTable& t = doc->document().model().fields();
  for (int fid : t.chain())
    if (t.xField(fieldcol::kDisplayForm, fid).toInt() == displayform::kAlbum) *album = fid;
  const QStringList names = t.dataNames(*album);
  auto rs = doc->records()->clone();
  int n = 0;
  if (rows > 0) rs->moveFirst();
  for (; rows > 0 && !rs->isEOF(); rs->moveNext(), ++n) {
    rs->edit();
    rs->setValue(names[0], Value::bytes(test::pngOf(QSize(300, 200), QColor::fromHsv(n * 37 % 360, 200, 200).rgb())));
    rs->setValue(names[1], n == 1 ? Value::null() : Value(f.path(QStringLiteral("写真%1.jpg").arg(n + 1))));
    rs->update();
  }
  doc->xTableNavi(NaviMode::Stay);
  return doc;
}

dlgTolAlbumTable* openTable(frmMain& doc) {
  // A table closed before is gone first.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  mnuToolAlbumTable(doc);
  return frameWindow()->findChild<dlgTolAlbumTable*>();
}

}  // namespace

class AlbumTableTest : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() { setDesktopOpener({}); }

  void onlyTheCellsInViewAreReadAndReadOnce() {
    UiFixture f;
    int album = 0;
    frmMain* doc = openAlbum(f, 60, &album);
    QVERIFY(doc && album);
    doc->xTableNavi(NaviMode::Absolute, QByteArray(), 5);
    dlgTolAlbumTable* table = openTable(*doc);
    QVERIFY(table);
    QCOMPARE(table->shownField(), album);
    QCOMPARE(table->fieldBox()->count(), 1);
    ListBoxEx* list = table->list();
    QCOMPARE(list->ListCount(), 60);
    QCOMPARE(list->ListIndex(), 4);
    QVERIFY(QTest::qWaitForWindowExposed(table));
    list->repaint();
    const int firstScreen = table->picturesRead();
    QVERIFY(firstScreen > 0 && firstScreen <= list->VisibleCount());
    // A page down reads the new cells only; back up reads nothing.
    const int top = list->TopIndex();
    list->setTopIndex(top + list->VisibleCount());
    list->repaint();
    const int afterScroll = table->picturesRead();
    QVERIFY(afterScroll > firstScreen && afterScroll <= 2 * list->VisibleCount());
    list->setTopIndex(top);
    list->repaint();
    QCOMPARE(table->picturesRead(), afterScroll);
    table->close();
  }

  void aClickMovesTheDocumentAndADoubleClickOpensTheFile() {
    UiFixture f;
    int album = 0;
    frmMain* doc = openAlbum(f, 6, &album);
    QVERIFY(doc && album);
    dlgTolAlbumTable* table = openTable(*doc);
    QVERIFY(table && QTest::qWaitForWindowExposed(table));
    ListBoxEx* list = table->list();
    QList<QUrl> opened;
    bool opens = true;
    setDesktopOpener([&](const QUrl& url) {
      opened << url;
      return opens;
    });
    const QPoint third = list->itemRect(2).center();
    // Each cell's tool tip names its file; the cell without a link has none.
    list->repaint();
    auto* tip = table->findChild<ToolTip*>();
    QVERIFY(tip);
    QCOMPARE(tip->toolCount(), 5);
    QCOMPARE(tip->toolText(tip->toolAt(third)), f.path(QStringLiteral("写真3.jpg")));
    QCOMPARE(tip->toolAt(list->itemRect(1).center()), 0);
    QTest::mouseClick(list, Qt::LeftButton, {}, third);
    QCOMPARE(doc->recordNumberText(), QStringLiteral("3"));
    QTest::mouseDClick(list, Qt::LeftButton, {}, third);
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(f.path(QStringLiteral("写真3.jpg")))});
    // No link: nothing opens. A link the desktop cannot open: message 6.
    QTest::mouseClick(list, Qt::LeftButton, {}, list->itemRect(1).center());
    QTest::mouseDClick(list, Qt::LeftButton, {}, list->itemRect(1).center());
    QCOMPARE(opened.size(), 1);
    opens = false;
    QTest::mouseClick(list, Qt::LeftButton, {}, list->itemRect(0).center());
    QTest::mouseDClick(list, Qt::LeftButton, {}, list->itemRect(0).center());
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{6});
    table->close();
  }

  void itsPlaceIsKeptAndHeldOnTheScreen() {
    UiFixture f;
    int album = 0;
    frmMain* doc = openAlbum(f, 3, &album);
    QVERIFY(doc && album);
    dlgTolAlbumTable* table = openTable(*doc);
    QVERIFY(table);
    table->setGeometry(40, 50, 700, 500);
    const QStringList stored = f.frame->setting(setting::kWinPosAlbum).toText().split(u',');
    QCOMPARE(stored.size(), 4);
    QCOMPARE(twipsToPixels(stored[2].toDouble(), table), table->width());
    QCOMPARE(twipsToPixels(stored[0].toDouble(), table), table->geometry().x());
    table->close();
    // Stored beyond the screen's right edge: moved back onto it.
    f.frame->setSetting(setting::kWinPosAlbum, Value(QStringLiteral("9000000,0,6000,4500")));
    table = openTable(*doc);
    QVERIFY(table);
    const QRect screen = table->screen()->availableGeometry();
    QVERIFY(table->geometry().right() <= screen.right());
    QVERIFY(table->geometry().left() >= screen.left());
    table->close();
  }

  void nothingOpensWithoutACurrentRecord() {
    UiFixture f;
    int album = 0;
    frmMain* doc = openAlbum(f, 0, &album);
    QVERIFY(doc && album);
    QVERIFY(!openTable(*doc));
  }
};

QY_UI_TEST(AlbumTableTest)
#include "AlbumTableTest.moc"
