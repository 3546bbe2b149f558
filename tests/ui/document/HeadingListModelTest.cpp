/*
 * Checks HeadingListModel, which lists one field of a recordset per row, reading the set's keys in
 * slices, first a few and then a fixed number each time. Before every test, init rebuilds a
 * database of 300 records, and Shown pairs a fresh set with a model under
 * QAbstractItemModelTester, so every change the model reports is checked as it happens.
 * textsByMoving gives the reference order by stepping a second set from start to end, and
 * modelTexts reads the model's rows for comparison. The tests cover set order, bookmarks, fetching
 * up to a row, edits followed by refresh or requery, filtering and a view over 100000 records.
 */
#include "ui/UiTest.h"

#include "engine/Database.h"
#include "engine/Recordset.h"
#include "ui/document/HeadingListModel.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using namespace qy;

namespace {

// A database with a table "Main" of n records: 名前 "名" followed by a number
// that does not follow the row ids, 番号 1..n, 備考 Null for every third record.
std::shared_ptr<Database> makeDatabase(const QTemporaryDir& dir, int n) {
  auto db = Database::create(dir.filePath(QStringLiteral("list.sqlite")));
  TableDef t;
  t.name = QStringLiteral("Main");
  FieldDef name;
  name.name = QStringLiteral("名前");
  name.size = 40;
  FieldDef number;
  number.name = QStringLiteral("番号");
  number.type = fieldtype::kLong;
  number.size = 4;
  FieldDef note;
  note.name = QStringLiteral("備考");
  note.type = fieldtype::kMemo;
  note.size = 0;
  note.allowZeroLength = true;
  t.fields = {name, number, note};
  db->createTable(t);
  // The recursive CTE inserts rows 1 to n; name 名 followed by i × 7919 mod 1009 breaks any link to
  // row order, so i 1 gives 名856 and i 2 gives 名703. Every third record, i 3 first, has a Null
  // note, and the others have a two-line note.
  db->connection().exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                       "INSERT INTO Main SELECT '名' || (i * 7919 % 1009), i, "
                                       "CASE WHEN i % 3 = 0 THEN NULL ELSE 'メモ' || i || char(10) || '二行目' END FROM n")
                            .arg(n));
  return db;
}

// The texts of a field in the set's order, read by moving a fresh set.
QStringList textsByMoving(const std::shared_ptr<Database>& db, const QString& source, const QString& field) {
  QStringList out;
  auto rs = db->openRecordset(source);
  for (; !rs->isEOF(); rs->moveNext()) {
    const Value v = rs->value(field);
    // Only the first line of a text is kept and Null becomes an empty string, which is what the
    // model rows are compared against.
    out << (v.isNull() ? QString() : v.toText().section(u'\n', 0, 0));
  }
  return out;
}

QStringList modelTexts(const HeadingListModel& model) {
  QStringList out;
  for (int r = 0; r < model.rowCount(); ++r) out << model.index(r).data().toString();
  return out;
}

// A model under the model tester, with a fresh set of the database.
struct Shown {
  HeadingListModel model;
  // The tester is declared after the model, so it is built after the model and destroyed before
  // it; failures are reported as QtTest failures.
  QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
  std::shared_ptr<Recordset> rs;
  Shown(const std::shared_ptr<Database>& db, const QString& source, qint64 firstKeys, qint64 keysPerSlice)
      : rs(db->openRecordset(source)) {
    // The two sizes set how many keys the first slice reads and how many each later slice reads.
    model.setSliceSizes(firstKeys, keysPerSlice);
  }
};

void fetchAll(HeadingListModel& model) {
  // Slices are fetched until fetchSlice returns false; the 100000 cap turns a model that never
  // finishes into an isComplete failure instead of a hang.
  for (int i = 0; i < 100000 && model.fetchSlice(); ++i) {
  }
  QVERIFY(model.isComplete());
}

}  // namespace

class HeadingListModelTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  std::shared_ptr<Database> db;

 private slots:
  void init() {
    QVERIFY(dir.isValid());
    // The file is removed first because makeDatabase creates it again at the same path.
    QFile::remove(dir.filePath(QStringLiteral("list.sqlite")));
    db = makeDatabase(dir, 300);
  }
  void cleanup() { db.reset(); }

  void rowsFollowTheSetsOrder_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("field");
    QTest::newRow("table in stored order") << "Main" << "名前";
    QTest::newRow("sorted by a text field") << "SELECT * FROM [Main] ORDER BY [名前], [番号] DESC" << "番号";
    QTest::newRow("sorted descending") << "SELECT [番号], [名前] FROM [Main] ORDER BY [番号] DESC" << "名前";
    QTest::newRow("condition, read lazily") << "SELECT * FROM [Main] WHERE [番号] Mod 7 <> 0" << "名前";
    QTest::newRow("memo with Nulls and second lines") << "Main" << "備考";
    QTest::newRow("read-only grouped query")
        << "SELECT [番号] Mod 10 AS 余り, Count(*) AS 件数 FROM [Main] GROUP BY [番号] Mod 10" << "件数";
  }
  void rowsFollowTheSetsOrder() {
    QFETCH(QString, source);
    QFETCH(QString, field);
    // With 7 first keys and 50 per slice, 300 records take the first slice and six more, since 7 +
    // 6 × 50 = 307.
    Shown s(db, source, 7, 50);  // many slices over a small table
    QVERIFY(s.model.setSource(s.rs, field));
    fetchAll(s.model);
    QCOMPARE(modelTexts(s.model), textsByMoving(db, source, field));
  }

  void bookmarksRoundTrip() {
    Shown s(db, QStringLiteral("SELECT * FROM [Main] WHERE [番号] > 0"), 10, 40);
    auto& [model, tester, rs] = s;
    QVERIFY(model.setSource(rs, QStringLiteral("名前")));
    QCOMPARE(model.currentRow(), 0);
    // The set moved further than the list has shown: the list follows.
    rs->moveLast();
    QCOMPARE(model.currentRow(), 299);
    QCOMPARE(model.rowCount(), 300);
    for (int row : {0, 1, 150, 299}) {
      const QByteArray mark = model.bookmarkAt(row);
      QCOMPARE(model.index(row).data(HeadingListModel::kBookmarkRole).toByteArray(), mark);
      QCOMPARE(model.rowOf(mark), row);
      rs->setBookmark(mark);
      QCOMPARE(rs->value(QStringLiteral("名前")).toText(), model.index(row).data().toString());
      QCOMPARE(model.currentRow(), row);
    }
    // Rows outside 0 to 299 give an empty bookmark, and an unknown bookmark maps to row −1.
    QVERIFY(model.bookmarkAt(300).isEmpty());
    QVERIFY(model.bookmarkAt(-1).isEmpty());
    QCOMPARE(model.rowOf(QByteArray("no bookmark")), -1);
  }

  void jumpingToARowNotYetFetchedFetchesUpToIt() {
    Shown s(db, QStringLiteral("Main"), 10, 40);
    auto& [model, tester, rs] = s;
    QVERIFY(model.setSource(rs, QStringLiteral("番号")));
    QCOMPARE(model.rowCount(), 10);
    // fetchTo reads slices until row 200 exists, here 10 + 5 × 40 = 210 rows, without reading all
    // 300 keys.
    model.fetchTo(200);
    QVERIFY(model.rowCount() > 200);
    QVERIFY(rs->keyCount() < 300);
    // Main is in stored order, so row 200 holds 番号 201.
    QCOMPARE(model.index(200).data().toString(), QStringLiteral("201"));
    model.fetchTo(100000);
    QCOMPARE(model.rowCount(), 300);
    QVERIFY(model.isComplete());
  }

  void aMissingFieldIsReported() {
    Shown s(db, QStringLiteral("SELECT [番号] FROM [Main]"), 10, 40);
    auto& [model, tester, rs] = s;
    // A field missing from the select list and an empty field name both fail and leave no rows; a
    // field in the list then succeeds on the same set.
    QVERIFY(!model.setSource(rs, QStringLiteral("名前")));  // not in the select list
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.setHeadingField(QString()));
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(model.setHeadingField(QStringLiteral("番号")));
    QVERIFY(model.rowCount() > 0);
    QCOMPARE(model.headingField(), QStringLiteral("番号"));
    // clear leaves no rows and no current row.
    model.clear();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.currentRow(), -1);
  }

  void editsShowAfterRefresh() {
    Shown s(db, QStringLiteral("SELECT * FROM [Main] WHERE [番号] <= 200"), 20, 50);
    auto& [model, tester, rs] = s;
    QVERIFY(model.setSource(rs, QStringLiteral("名前")));

    // A value changed: one row read again.
    rs->setAbsolutePosition(5);
    (void)model.index(5).data();  // cached
    rs->edit();
    rs->setValue(QStringLiteral("名前"), Value(u"変更後"));
    rs->update();
    model.recordChanged(rs->bookmark());
    QCOMPARE(model.index(5).data().toString(), QStringLiteral("変更後"));

    // A record added before the rest is fetched: last, and still last once
    // the rest has come.
    rs->addNew();
    rs->setValue(QStringLiteral("名前"), Value(u"新しい"));
    rs->update();
    // A record added before all keys are read appears last and stays last once fetching ends: 200
    // + 1 = 201 rows.
    model.refresh();
    QCOMPARE(model.index(model.rowCount() - 1).data().toString(), QStringLiteral("新しい"));
    fetchAll(model);
    QCOMPARE(model.rowCount(), 201);
    QCOMPARE(model.index(200).data().toString(), QStringLiteral("新しい"));
    QCOMPARE(model.rowOf(rs->lastModified()), 200);

    // Deleted records disappear; the rows after them move up.
    const QString after = model.index(11).data().toString();
    // Rows 10 and 0 are deleted, so old row 11 moves up to row 9.
    for (int row : {10, 0}) {
      rs->setBookmark(model.bookmarkAt(row));
      rs->deleteRecord();
    }
    model.refresh();
    QCOMPARE(model.rowCount(), 199);
    QCOMPARE(model.index(9).data().toString(), after);
    for (int row = 0; row < model.rowCount(); ++row) QCOMPARE(model.rowOf(model.bookmarkAt(row)), row);

    // Queried again: the added record leaves (it does not match), the rest stay.
    db->execute(QStringLiteral("UPDATE [Main] SET [名前] = 'ゼロ' WHERE [番号] = 2"));
    rs->requery();
    model.reset();
    fetchAll(model);
    QCOMPARE(modelTexts(model), textsByMoving(db, QStringLiteral("SELECT * FROM [Main] WHERE [番号] <= 200"), QStringLiteral("名前")));
    QCOMPARE(model.index(0).data().toString(), QStringLiteral("ゼロ"));
  }

  void aFilterShowsTheRecordsWhoseHeadingHoldsTheText_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("held");  // what the shown texts contain
    QTest::newRow("numbers, sorted set") << "SELECT * FROM [Main] ORDER BY [番号] DESC" << "番号" << "12" << "12";
    // Hiragana and half-width katakana find full-width katakana.
    QTest::newRow("kana type ignored") << "Main" << "備考" << "めも1" << "メモ1";
    QTest::newRow("width ignored, set with a condition")
        << "SELECT * FROM [Main] WHERE [番号] > 100" << "備考" << "ﾒﾓ2" << "メモ2";
    QTest::newRow("nothing matches") << "Main" << "名前" << "ない" << "ない";
  }
  void aFilterShowsTheRecordsWhoseHeadingHoldsTheText() {
    QFETCH(QString, source);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, held);
    Shown s(db, source, 7, 50);
    auto& [model, tester, rs] = s;
    QVERIFY(model.setSource(rs, field));
    model.setFilter(typed);
    // setFilter reads the whole set before returning, so the list is complete at once.
    QVERIFY(model.isComplete());
    QStringList expected;
    for (const QString& t : textsByMoving(db, source, field))
      if (t.contains(held)) expected << t;
    QCOMPARE(modelTexts(model), expected);
    for (int row = 0; row < model.rowCount(); ++row) QCOMPARE(model.rowOf(model.bookmarkAt(row)), row);
    // Every record again without the filter.
    model.setFilter(QString());
    fetchAll(model);
    QCOMPARE(modelTexts(model), textsByMoving(db, source, field));
  }

  void aFilteredListFollowsEdits() {
    Shown s(db, QStringLiteral("Main"), 20, 50);
    auto& [model, tester, rs] = s;
    QVERIFY(model.setSource(rs, QStringLiteral("番号")));
    // Among 1 to 300, 29, 129 and 229 and the ten from 290 to 299 hold 29, giving 13 rows; the set
    // is on record 1, which is not shown, so there is no current row.
    model.setFilter(QStringLiteral("29"));  // 29, 129, 229, 290..299
    QCOMPARE(model.rowCount(), 13);
    QCOMPARE(model.currentRow(), -1);  // record 1 is not shown
    rs->setBookmark(model.bookmarkAt(2));
    QCOMPARE(model.currentRow(), 2);

    // Added records: one that matches joins at the end, one that does not stays out.
    for (int number : {1290, 1000}) {
      rs->addNew();
      rs->setValue(QStringLiteral("番号"), Value::int32(number));
      rs->update();
    }
    model.refresh();
    QCOMPARE(model.rowCount(), 14);
    QCOMPARE(model.index(13).data().toString(), QStringLiteral("1290"));
    QCOMPARE(model.rowOf(rs->lastModified()), -1);  // 1000

    // A deleted record leaves; the rows after it move up.
    rs->setBookmark(model.bookmarkAt(0));
    rs->deleteRecord();
    model.refresh();
    QCOMPARE(model.rowCount(), 13);
    QCOMPARE(model.index(0).data().toString(), QStringLiteral("129"));
    for (int row = 0; row < model.rowCount(); ++row) QCOMPARE(model.rowOf(model.bookmarkAt(row)), row);

    // Queried again: the filter is tested afresh.
    db->execute(QStringLiteral("UPDATE [Main] SET [番号] = 2900 WHERE [番号] = 5"));
    rs->requery();
    model.refresh();
    QCOMPARE(modelTexts(model).first(), QStringLiteral("2900"));
    QCOMPARE(model.rowCount(), 14);
  }

  void aRefreshAfterARequeryStartsOver() {
    // A sorted set: all keys at once, and as many after the requery.
    const QString source = QStringLiteral("SELECT * FROM [Main] ORDER BY [番号] DESC");
    Shown s(db, source, 20, 50);
    auto& [model, tester, rs] = s;
    QVERIFY(model.setSource(rs, QStringLiteral("番号")));
    // The sorted set reads all its keys at once; it stands on 300, the first record in descending
    // order, so deleting it leaves 299 first.
    rs->deleteRecord();
    model.refresh();
    QCOMPARE(model.rowCount(), 299);
    QCOMPARE(model.index(0).data().toString(), QStringLiteral("299"));
    // After the requery the new 1000 sorts first, and refresh reads the set again from the start.
    db->execute(QStringLiteral("INSERT INTO [Main] ([名前], [番号]) VALUES ('追加', 1000)"));
    rs->requery();
    model.refresh();
    fetchAll(model);
    QCOMPARE(modelTexts(model), textsByMoving(db, source, QStringLiteral("番号")));
    QCOMPARE(model.index(0).data().toString(), QStringLiteral("1000"));
  }

  void aListViewScrollsToTheEndOfManyRecords() {
    db.reset();
    QFile::remove(dir.filePath(QStringLiteral("list.sqlite")));
    // A database of 100000 records replaces the default one, to check that a view does not read
    // every key up front.
    db = makeDatabase(dir, 100000);
    HeadingListModel model;
    auto rs = db->openRecordset(QStringLiteral("Main"));
    QListView view;
    // Uniform item sizes let the view compute row positions without asking for every row's size.
    view.setUniformItemSizes(true);
    view.resize(200, 300);
    view.setModel(&model);
    QVERIFY(model.setSource(rs, QStringLiteral("番号")));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The first screen needs only the first keys.
    QVERIFY(rs->keyCount() < 100000);
    QCOMPARE(view.indexAt(QPoint(5, 2)).data().toString(), QStringLiteral("1"));

    // Scrolling to the bottom fetches more until there is no more.
    for (int i = 0; i < 1000 && model.canFetchMore(QModelIndex()); ++i) {
      view.scrollToBottom();
      QCoreApplication::processEvents();
    }
    QVERIFY(model.isComplete());
    view.scrollToBottom();
    QCoreApplication::processEvents();
    QCOMPARE(model.rowCount(), 100000);
    QCOMPARE(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    const QModelIndex last = model.index(99999);
    // The last row must lie wholly in the viewport and be found at its own centre, and its
    // bookmark must take the set to 番号 100000.
    QVERIFY(view.viewport()->rect().contains(view.visualRect(last)));
    QCOMPARE(view.indexAt(view.visualRect(last).center()), last);
    QCOMPARE(last.data().toString(), QStringLiteral("100000"));
    rs->setBookmark(model.bookmarkAt(last.row()));
    QCOMPARE(rs->value(QStringLiteral("番号")).toInt(), 100000);
  }
};

QY_UI_TEST(HeadingListModelTest)
#include "HeadingListModelTest.moc"
