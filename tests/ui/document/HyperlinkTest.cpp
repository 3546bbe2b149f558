// Hyperlink fields: the link dialog and what it stores, opening a link on
// the desktop (completed, or refused with message 6), the pop-up menu's
// states and drops onto the field.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"
#include "ui/document/RecordEditingSupport.h"

#include "ui/document/FieldControls.h"
#include "ui/document/dlgInsLink.h"
#include "ui/shell/BinClipboard.h"
#include "ui/shell/DesktopOpen.h"
#include "ui/shell/MessageBoxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTimer>

using namespace qy;
using namespace qy::uitest;

namespace {

// 名簿 with field 2 (住所) shown as a hyperlink.
frmMain* openLinks(UiFixture& f) {
  frmMain* doc = openNameAddressNumber(f, 2);
  if (!doc) return nullptr;
  doc->document().model().fields().setXField(fieldcol::kDisplayForm, 2, Value::int16(displayform::kHyperlink));
  doc->FieldControlBuild(2, BuildMode::Recreate);
  doc->FormDraw();
  doc->xTableNavi(NaviMode::Stay);
  doc->runPendingTasks();
  return doc;
}

PictureFieldControl* link(frmMain& doc) { return dynamic_cast<PictureFieldControl*>(doc.fieldControl(2)); }

// Answers the link dialog.
void answerLink(const QString& address, std::optional<QString> title) {
  ModalSeam::push([=](QDialog& d) {
    auto& l = dynamic_cast<dlgInsLink&>(d);
    l.addressBox()->setEditText(address);
    l.titleCheck()->setChecked(title.has_value());
    if (title) {
      l.titleBox()->setText(*title);
    }
    l.accept();
  });
}

}  // namespace

class HyperlinkTest : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() { setDesktopOpener({}); }

  void theBoxStandsInItsPlaceOnTheForm() {
    UiFixture f;
    frmMain* doc = openLinks(f);
    QVERIFY(doc && link(*doc));
    // Beside its title, under the field before it, as a text box would be.
    QCOMPARE(link(*doc)->widget()->x(), doc->fieldControl(1)->widget()->x());
    QVERIFY(link(*doc)->widget()->y() > doc->fieldControl(1)->widget()->y());
  }

  void theDialogShowsAndTakesTheTextAndTheAddress() {
    dlgInsLink d;
    d.TitleText = QStringLiteral("地図");
    d.LinkText = QStringLiteral("https://example.jp/");
    d.load();
    QVERIFY(d.titleCheck()->isChecked());
    QCOMPARE(d.titleBox()->text(), QStringLiteral("地図"));
    QCOMPARE(d.addressBox()->currentText(), QStringLiteral("https://example.jp/"));
    // Cleared: the text becomes the address, and the box is locked.
    d.titleCheck()->setChecked(false);
    QVERIFY(d.titleBox()->isReadOnly());
    d.accept();
    QCOMPARE(d.xCmd, qint16(1));
    QCOMPARE(d.TitleText, QStringLiteral("https://example.jp/"));

    dlgInsLink same;
    same.TitleText = same.LinkText = QStringLiteral("a@example.jp");
    same.load();
    QVERIFY(!same.titleCheck()->isChecked());
    QVERIFY(same.titleBox()->text().isEmpty());
    same.reject();
    QCOMPARE(same.xCmd, qint16(2));
  }

  void theCommandStoresTheLinkWithTheRecord() {
    UiFixture f;
    frmMain* doc = openLinks(f);
    QVERIFY(doc && link(*doc));
    enter(f, *doc, 2);
    QVERIFY(doc->menuAction(QStringLiteral("mnuInsLink")));
    doc->updateMenuStates();
    QVERIFY(doc->menuAction(QStringLiteral("mnuInsLink"))->isEnabled());
    // (住所 holds 20 characters.)
    answerLink(QStringLiteral("http://a.jp/"), QStringLiteral("地図"));
    doc->xMnuInsLink();
    QCOMPARE(link(*doc)->labels(), (QStringList{"地図", "http://a.jp/", ""}));
    QVERIFY(doc->CommitEdit(false));
    QCOMPARE(storedText(*doc, 1, QStringLiteral("住所")), QStringLiteral("地図#http://a.jp/#"));
    // The same text as the address: stored alone.
    enter(f, *doc, 2);
    answerLink(QStringLiteral("taro@example.jp"), std::nullopt);
    doc->xMnuInsLink();
    QVERIFY(doc->CommitEdit(false));
    QCOMPARE(storedText(*doc, 1, QStringLiteral("住所")), QStringLiteral("taro@example.jp"));
    // Cancel changes nothing.
    enter(f, *doc, 2);
    ModalSeam::push([](QDialog& d) { d.reject(); });
    doc->xMnuInsLink();
    QCOMPARE(link(*doc)->labels().value(1), QStringLiteral("taro@example.jp"));
    // Not on a hyperlink field: the entry is greyed and does nothing.
    enter(f, *doc, 1);
    doc->updateMenuStates();
    QVERIFY(!doc->menuAction(QStringLiteral("mnuInsLink"))->isEnabled());
    QCOMPARE(ModalSeam::pending(), 0);
  }

  void aLinkTooLongForItsFieldEnlargesIt() {
    UiFixture f;
    frmMain* doc = openLinks(f);
    QVERIFY(doc && link(*doc));
    // 住所 holds 20: the link takes 24 ("地図#https://a.example/#", in
    // Shift_JIS bytes 26).
    enter(f, *doc, 2);
    answerLink(QStringLiteral("https://a.example/"), QStringLiteral("地図"));
    doc->xMnuInsLink();
    MessageSeam::answerNext(0);  // Yes: the field is enlarged
    MessageSeam::answerNext(0);
    QVERIFY(doc->CommitEdit(false));
    QCOMPARE(MessageSeam::shownNumbers(), (QList<int>{10, 12}));
    QCOMPARE(storedText(*doc, 1, QStringLiteral("住所")), QStringLiteral("地図#https://a.example/#"));
    QCOMPARE(link(*doc)->labels().value(0), QStringLiteral("地図"));
  }

  void opensCompletedAddressesAndRefusesTheRest() {
    UiFixture f;
    frmMain* doc = openLinks(f);
    QVERIFY(doc && link(*doc));
    const QString existing = f.path(QStringLiteral("メモ.txt"));
    f.writeFile(QStringLiteral("メモ.txt"), "memo");
    QList<QUrl> opened;
    setDesktopOpener([&](const QUrl& url) {
      opened << url;
      return true;
    });
    const struct {
      QString address;
      QString opens;  // empty: refused with message 6
    } cases[] = {
        {QStringLiteral("taro@example.jp"), QStringLiteral("mailto:taro@example.jp")},
        {QStringLiteral("www.example.jp"), QStringLiteral("http://www.example.jp")},
        {existing, QUrl::fromLocalFile(existing).toString()},
        {f.path(QStringLiteral("ない.txt")), QString()},
        {QStringLiteral("javascript:alert(1)"), QString()},
    };
    for (const auto& c : cases) {
      opened.clear();
      MessageSeam::clear();
      doc->setFieldLink(2, c.address, c.address, QString());
      const bool ok = doc->openFieldLink(2);
      QCOMPARE(ok, !c.opens.isEmpty());
      if (c.opens.isEmpty()) {
        QCOMPARE(opened, QList<QUrl>());
        QCOMPARE(MessageSeam::shownNumbers(), QList<int>{6});
      } else {
        QCOMPARE(opened.value(0).toString(), c.opens);
        QCOMPARE(MessageSeam::shownNumbers(), QList<int>());
      }
    }
    // The desktop refusing is message 6 too; an empty address does nothing.
    setDesktopOpener([](const QUrl&) { return false; });
    MessageSeam::clear();
    doc->setFieldLink(2, QStringLiteral("www.example.jp"), QStringLiteral("www.example.jp"), QString());
    QVERIFY(!doc->openFieldLink(2));
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{6});
    MessageSeam::clear();
    doc->setFieldLink(2, QString(), QString(), QString());
    QVERIFY(!doc->openFieldLink(2));
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>());
  }

  void aDoubleClickOpensTheLink() {
    UiFixture f;
    frmMain* doc = openLinks(f);
    QVERIFY(doc && link(*doc));
    QList<QUrl> opened;
    setDesktopOpener([&](const QUrl& url) {
      opened << url;
      return true;
    });
    doc->setFieldLink(2, QStringLiteral("例"), QStringLiteral("https://example.jp/"), QString());
    QTest::mouseDClick(link(*doc)->widget(), Qt::LeftButton);
    QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.jp/"))});
  }

  void dropsSetTheLinkTextFirst() {
    UiFixture f;
    frmMain* doc = openLinks(f);
    QVERIFY(doc && link(*doc));
    QMimeData both;
    both.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))});
    both.setText(QStringLiteral("https://example.jp/"));
    QVERIFY(doc->dropOnLink(2, &both));
    QCOMPARE(link(*doc)->labels(), (QStringList{"https://example.jp/", "https://example.jp/", ""}));
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/写真.jpg")), QUrl::fromLocalFile(QStringLiteral("/tmp/b"))});
    QVERIFY(doc->dropOnLink(2, &files));
    QCOMPARE(link(*doc)->labels(), (QStringList{"/tmp/写真.jpg", "/tmp/写真.jpg", ""}));
    QVERIFY(doc->CommitEdit(false));
    QCOMPARE(storedText(*doc, 1, QStringLiteral("住所")), QStringLiteral("/tmp/写真.jpg"));
    // Nothing to link: nothing changes.
    QMimeData nothing;
    QVERIFY(!doc->dropOnLink(2, &nothing));
  }

  void theMenuFollowsTheLinkAndTheClipboard() {
    UiFixture f;
    frmMain* doc = openLinks(f);
    QVERIFY(doc && link(*doc));
    doc->setFieldLink(2, QString(), QString(), QString());
    BinClipboard::clear();
    QStringList enabled;
    QTimer::singleShot(0, [&] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        for (QAction* a : menu->actions())
          if (!a->isSeparator() && a->isEnabled()) enabled << a->text();
        menu->close();
      }
    });
    doc->linkPopup(2, QPoint(10, 10));
    QCOMPARE(enabled, (QStringList{"削除(&D)", "ﾊｲﾊﾟｰﾘﾝｸの編集(&H),,,", "開く(&O)"}));
  }
};

QY_UI_TEST(HyperlinkTest)
#include "HyperlinkTest.moc"
