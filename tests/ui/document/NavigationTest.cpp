// Records on the card: moving, adding, deleting, jumping, and what happens
// to edits that do not fit.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"
#include "support/TestData.h"

#include "ui/document/FieldControls.h"
#include "ui/document/FormSurface.h"
#include "ui/document/HeadingListModel.h"
#include "ui/shell/Native.h"
#include "model/Clock.h"

#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QListView>
#include <QToolButton>

using namespace qy;
using namespace qy::uitest;

namespace {

// A document over a table of `count` records with one text field of
// `size` bytes ("名前") and, when asked, three more ("a", "b", "c").
frmMain* openTable(UiFixture& f, int count, int size = 50) {
  const QString path = f.path(QStringLiteral("t%1.sqlite").arg(count));
  {
    auto db = Database::create(path);
    TableDef t;
    t.name = QStringLiteral("名簿");
    FieldDef name;
    name.name = QStringLiteral("名前");
    name.size = size;
    t.fields.push_back(name);
    for (const char* extra : {"a", "b", "c"}) {
      FieldDef e;
      e.name = QString::fromLatin1(extra);
      e.size = 20;
      t.fields.push_back(e);
    }
    db->createTable(t);
    auto rs = db->openRecordset(t.name);
    for (int i = 1; i <= count; ++i) {
      rs->addNew();
      rs->setValue(QStringLiteral("名前"), Value(QStringLiteral("人%1").arg(i)));
      rs->update();
    }
    db->close();
  }
  frmMain* doc = MenuFileOpen(path);
  if (doc) doc->runPendingTasks();
  return doc;
}

TextFieldControl* textOf(frmMain& doc, int fid) { return dynamic_cast<TextFieldControl*>(doc.fieldControl(fid)); }

QString shown(frmMain& doc) {
  doc.runPendingTasks();
  return textOf(doc, 1)->text();
}

// Types into a field as a person would: focus, text, focus away.
void type(UiFixture& f, frmMain& doc, int fid, const QString& text) {
  // The record is on the card before anyone types into it.
  doc.runPendingTasks();
  TextFieldControl* c = textOf(doc, fid);
  f.focus(c->widget());
  c->setText(text);
  if (auto* line = qobject_cast<QLineEdit*>(c->widget())) line->setModified(true);
  f.focus(doc.headingList());
}

}  // namespace

class NavigationTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    ModalSeam::clear();
    MessageSeam::clear();
  }

  void movesAndTheRecordNumber() {
    UiFixture f;
    frmMain* doc = openTable(f, 5);
    QVERIFY(doc);
    QCOMPARE(doc->recordNumberText(), QStringLiteral("1"));
    QCOMPARE(shown(*doc), QStringLiteral("人1"));
    QVERIFY(doc->xTableNavi(NaviMode::Next));
    QCOMPARE(doc->recordNumberText(), QStringLiteral("2"));
    QCOMPARE(shown(*doc), QStringLiteral("人2"));
    QVERIFY(doc->xTableNavi(NaviMode::Last));
    QCOMPARE(doc->recordNumberText(), QStringLiteral("5"));
    // Next on the last record starts a new one.
    QVERIFY(doc->xTableNavi(NaviMode::Next));
    QCOMPARE(doc->recordNumberText(), QStringLiteral("6"));
    QCOMPARE(doc->records()->editMode(), EditMode::Add);
    QCOMPARE(shown(*doc), QString());
    // On an untouched new record: last, new and delete do nothing, next stays.
    for (NaviMode mode : {NaviMode::Last, NaviMode::New, NaviMode::Delete, NaviMode::Next}) {
      QVERIFY(doc->xTableNavi(mode));
      QCOMPARE(doc->recordNumberText(), QStringLiteral("6"));
      QCOMPARE(doc->records()->editMode(), EditMode::Add);
    }
    // Previous goes to the last record; nothing was added.
    QVERIFY(doc->xTableNavi(NaviMode::Previous));
    QCOMPARE(doc->recordNumberText(), QStringLiteral("5"));
    QCOMPARE(shown(*doc), QStringLiteral("人5"));
    QCOMPARE(doc->records()->recordCount(), 5);
    QCOMPARE(doc->headingList()->currentIndex().row(), 4);
  }

  void jumpsAreClamped() {
    UiFixture f;
    frmMain* doc = openTable(f, 100);
    QVERIFY(doc);
    struct Case {
      NaviMode mode;
      qint64 rec;
      const char* expected;
    };
    const Case cases[] = {{NaviMode::Absolute, 0, "1"},    {NaviMode::Absolute, -5, "1"},
                          {NaviMode::Absolute, 500, "100"}, {NaviMode::Absolute, 95, "95"},
                          {NaviMode::Relative, 10, "100"},  {NaviMode::Relative, -30, "70"}};
    for (const Case& c : cases) {
      QVERIFY(doc->xTableNavi(c.mode, QByteArray(), c.rec));
      QCOMPARE(doc->recordNumberText(), QString::fromLatin1(c.expected));
    }
    QCOMPARE(shown(*doc), QStringLiteral("人70"));
  }

  void emptyTableAndDeletingTheOnlyRecord() {
    UiFixture f;
    frmMain* doc = openTable(f, 0);
    QVERIFY(doc);
    QCOMPARE(doc->recordNumberText(), QStringLiteral("1"));
    QCOMPARE(doc->records()->editMode(), EditMode::Add);

    frmMain* one = openTable(f, 1);
    QVERIFY(one);
    MessageSeam::answerNext(0);
    one->deleteRecordAsked();
    QCOMPARE(MessageSeam::shown().last().text, QStringLiteral("' 人1 ' を削除します。"));
    QCOMPARE(one->records()->recordCount(), 0);
    QCOMPARE(one->recordNumberText(), QStringLiteral("1"));
    QCOMPARE(one->headingModel()->rowCount(), 0);
  }

  void editsAreWrittenWhenMoving() {
    UiFixture f;
    frmMain* doc = openTable(f, 3);
    QVERIFY(doc);
    type(f, *doc, 1, QStringLiteral("山田太郎"));
    QVERIFY(doc->xTableNavi(NaviMode::Next));
    QVERIFY(doc->xTableNavi(NaviMode::First));
    QCOMPARE(shown(*doc), QStringLiteral("山田太郎"));
    QCOMPARE(doc->headingModel()->index(0, 0).data().toString(), QStringLiteral("山田太郎"));
    // A new record typed into is added when leaving it.
    QVERIFY(doc->xTableNavi(NaviMode::New));
    type(f, *doc, 1, QStringLiteral("新人"));
    QVERIFY(doc->xTableNavi(NaviMode::First));
    QCOMPARE(doc->records()->recordCount(), 4);
    QCOMPARE(doc->headingModel()->rowCount(), 4);
    // Esc in a field puts the record's value back.
    TextFieldControl* c = textOf(*doc, 1);
    f.focus(c->widget());
    c->setText(QStringLiteral("間違い"));
    QTest::keyClick(c->focusWidgets().first(), Qt::Key_Escape);
    QCOMPARE(shown(*doc), QStringLiteral("山田太郎"));
  }

  void textTooLongForItsField() {
    UiFixture f;
    frmMain* doc = openTable(f, 2, 50);
    QVERIFY(doc);
    const QString longText(300, QChar(u'あ'));
    // Cancel: the user stays on the record and the text is kept.
    type(f, *doc, 1, longText);
    MessageSeam::answerNext(2);
    doc->xTableNavi(NaviMode::Next);
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{11});
    QCOMPARE(doc->recordNumberText(), QStringLiteral("1"));
    QCOMPARE(textOf(*doc, 1)->text(), longText);
    // No: cut to 50 bytes, 25 double-byte characters, and saved.
    MessageSeam::answerNext(1);
    QVERIFY(doc->xTableNavi(NaviMode::Next));
    QCOMPARE(doc->recordNumberText(), QStringLiteral("2"));
    QVERIFY(doc->xTableNavi(NaviMode::First));
    QCOMPARE(shown(*doc), QString(25, QChar(u'あ')));
  }

  void textTooLongIsKeptByEnlargingTheField() {
    UiFixture f;
    frmMain* doc = openTable(f, 2, 10);
    QVERIFY(doc);
    type(f, *doc, 1, QStringLiteral("あいうえおかきくけこ"));  // 20 bytes into 10
    MessageSeam::answerNext(0);  // Yes: the field grows
    MessageSeam::answerNext(0);  // the completion message
    QVERIFY(doc->xTableNavi(NaviMode::Next));
    QCOMPARE(MessageSeam::shownNumbers(), (QList<int>{10, 12}));
    QCOMPARE(doc->document().database()->tableDef(QStringLiteral("名簿")).field(QStringLiteral("名前"))->size, 20);
    QVERIFY(doc->xTableNavi(NaviMode::First));
    QCOMPARE(shown(*doc), QStringLiteral("あいうえおかきくけこ"));
  }

  void morePartsThanDataFieldsOffersANewOne() {
    UiFixture f;
    frmMain* doc = openTable(f, 1);
    QVERIFY(doc);
    // Field 2 shows the data fields a, b and c, separated by commas.
    FieldTable& t = doc->document().model().fields();
    t.setXField(fieldcol::kDataNames, 2, Value::list({Value(QStringLiteral("a")), Value(QStringLiteral("b")),
                                                      Value(QStringLiteral("c"))}));
    t.setXField(fieldcol::kSeparator, 2, Value(QStringLiteral(",")));
    type(f, *doc, 2, QStringLiteral("1,2,3,4"));
    MessageSeam::answerNext(0);  // Yes: one new data field
    MessageSeam::answerNext(0);
    QVERIFY(doc->xTableNavi(NaviMode::New));
    QCOMPARE(MessageSeam::shownNumbers(), (QList<int>{14, 15}));
    const TableDef def = doc->document().database()->tableDef(QStringLiteral("名簿"));
    QCOMPARE(int(def.fields.size()), 5);
    QCOMPARE(t.xField(fieldcol::kDataNames, 2).upperBound() - t.xField(fieldcol::kDataNames, 2).lowerBound() + 1, 4);
    QVERIFY(doc->xTableNavi(NaviMode::First));
    QCOMPARE(shown(*doc).isEmpty(), false);
    QCOMPARE(textOf(*doc, 2)->text(), QStringLiteral("1,2,3,4"));
  }

  void editsOfARealFileSurviveSaving() {
    UiFixture f;
    const QString source = test::testData(QStringLiteral("csv/japanpost_13TOKYO.CSV"));
    frmMain* doc = MenuFileOpen(source);
    QVERIFY(doc);
    doc->runPendingTasks();
    // The ninth column holds the town's name; record 2 is 一番町's.
    QVERIFY(doc->xTableNavi(NaviMode::Absolute, QByteArray(), 2));
    const int town = 9;
    QCOMPARE(shown(*doc).isEmpty(), false);
    QCOMPARE(textOf(*doc, town)->text(), QStringLiteral("一番町"));
    type(f, *doc, town, QStringLiteral("一番町（改）"));
    QVERIFY(doc->xTableNavi(NaviMode::Last));
    type(f, *doc, town, QStringLiteral("最後の町"));
    QVERIFY(doc->menuFileSaveAs(f.path(QStringLiteral("郵便.qyp"))));
    auto db = Database::open(f.path(QStringLiteral("郵便.sqlite")), true);
    const QString column = doc->document().model().fields().xField(fieldcol::kDataNames, town).at(0).toText();
    auto rs = db->openRecordset(QStringLiteral("Main"), Database::kSnapshot);
    rs->setAbsolutePosition(1);
    QCOMPARE(rs->value(column).toText(), QStringLiteral("一番町（改）"));
    rs->moveLast();
    QCOMPARE(rs->value(column).toText(), QStringLiteral("最後の町"));
  }

  void aShortPressOfNextMovesOneRecord() {
    UiFixture f;
    frmMain* doc = openTable(f, 5);
    QVERIFY(doc);
    // The clock stands still: the button is let go within the delay.
    clock::setSource([] { return qint64(0); });
    QToolButton* next = doc->navigationBar()->button(3);
    QCoreApplication::postEvent(next, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(2, 2), next->mapToGlobal(QPointF(2, 2)),
                                                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    QTest::mousePress(next, Qt::LeftButton);
    clock::setSource({});
    QCOMPARE(doc->recordNumberText(), QStringLiteral("2"));
  }

  void aHeldButtonRepeatsAfterTheDelay() {
    UiFixture f;
    frmMain* doc = openTable(f, 5);
    QVERIFY(doc);
    // Every reading of the clock is 100 ms later: the delay (200 ms) runs
    // out while the button is down.
    qint64 now = 0;
    clock::setSource([&now] { return now += 100; });
    QToolButton* next = doc->navigationBar()->button(3);
    QTest::mousePress(next, Qt::LeftButton);
    clock::setSource({});
    QCOMPARE(doc->recordNumberText(), QStringLiteral("2"));  // moved once on its own
    QTest::mouseRelease(next, Qt::LeftButton);
    // Letting go of a repeating button moves no further.
    QCOMPARE(doc->recordNumberText(), QStringLiteral("2"));
  }
};

QY_UI_TEST(NavigationTest)
#include "NavigationTest.moc"
