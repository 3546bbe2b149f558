/*
 * Tests for PrintHistory, which records print jobs in the document's database: addJob stores a
 * job's records from a set and its bookmarks, jobs() reads jobs back newest first, and
 * records(job) lists the job's records in printed order with their titles. The fixture builds a
 * five-record table and gives 1-based helpers that fetch keys before turning record numbers into
 * bookmarks or row keys. The tests also cover title shortening, records deleted after printing,
 * clearing and reopening the file, and jobs that fail part way, which must leave earlier jobs and
 * the connection's transaction state as they were.
 */
#include "document/PrintHistory.h"
#include "engine/Recordset.h"
#include "support/PrintValue.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace qy {
// Lets gtest print a PrintedRecord as key:title when a vector comparison fails.
inline void PrintTo(const PrintedRecord& r, std::ostream* os) { *os << r.key << ':' << r.title.toStdString(); }
}  // namespace qy

using namespace qy;

namespace {

// Shared by the fixture and the checks: jobs record it as their table, and it must stay the only
// name tableNames reports.
const QString kTable = QStringLiteral("名簿");

// 番号 (long), 氏名 (text), 備考 (memo); records 氏名1..氏名n.
std::shared_ptr<Database> makeTable(const QString& path, int rows) {
  auto db = Database::create(path);
  TableDef t;
  t.name = kTable;
  FieldDef number;
  number.name = QStringLiteral("番号");
  number.type = fieldtype::kLong;
  number.attributes = fieldattr::forType(fieldtype::kLong);
  FieldDef name;
  name.name = QStringLiteral("氏名");
  FieldDef note;
  note.name = QStringLiteral("備考");
  note.type = fieldtype::kMemo;
  note.attributes = fieldattr::forType(fieldtype::kMemo);
  t.fields = {number, name, note};
  db->createTable(t);
  auto rs = db->openRecordset(kTable);
  for (int i = 1; i <= rows; ++i) {
    rs->addNew();
    rs->setValue(QStringLiteral("番号"), Value::int32(i));
    rs->setValue(QStringLiteral("氏名"), Value(QStringLiteral("氏名%1").arg(i)));
    // The memo holds a line break, which the titles test expects to come back as a space.
    rs->setValue(QStringLiteral("備考"), Value(QStringLiteral("一行目\n二行目 %1").arg(i)));
    rs->update();
  }
  return db;
}

// A fixed UTC time at 10:minute; at(2) is the same instant as 19:02 at nine hours east of UTC,
// which the first test relies on.
QDateTime at(int minute) { return QDateTime(QDate(2026, 12, 13), QTime(10, minute), QTimeZone::utc()); }

class PrintHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Five records, so 1 to 5 are the valid numbers for marks and keyOf.
    db = makeTable(dir.filePath(QStringLiteral("t.sqlite")), 5);
    rs = db->openRecordset(kTable);
  }
  // The bookmarks of records 1-based `numbers` of the set.
  std::vector<QByteArray> marks(std::initializer_list<int> numbers) {
    // Fetching up to 100 keys, more than the five rows, lets bookmarkAt reach every record; it is
    // called before each lookup because the set may not have fetched them yet.
    rs->fetchKeys(100);
    std::vector<QByteArray> out;
    for (int n : numbers) out.push_back(rs->bookmarkAt(n - 1));
    return out;
  }
  // The row key that PrintedRecord::key and the stored row_key column are compared against.
  qint64 keyOf(int number) {
    rs->fetchKeys(100);
    return rs->keyAt(number - 1);
  }
  QTemporaryDir dir;
  std::shared_ptr<Database> db;
  std::shared_ptr<Recordset> rs;
};

TEST_F(PrintHistoryTest, JobsAreReadBackNewestFirstWithTheirRecordsInPrintedOrder) {
  PrintHistory h(*db);
  EXPECT_TRUE(h.isEmpty());
  EXPECT_TRUE(h.jobs().empty());
  rs->fetchKeys(5);
  // Moved to record 3 so the later check can show that addJob leaves the caller's position alone.
  rs->setAbsolutePosition(3);
  const qint64 first = h.addJob(QStringLiteral("宛名ラベル1"), *rs, marks({2, 1}), QStringLiteral("氏名"), at(1));
  // Any time zone is kept as UTC.
  const qint64 second = h.addJob(QStringLiteral("フォーム"), *rs, marks({5}), QString(),
                                 QDateTime(QDate(2026, 12, 13), QTime(19, 2), QTimeZone(9 * 3600)));
  EXPECT_EQ(rs->absolutePosition(), 3);  // the caller's set did not move
  EXPECT_LT(first, second);
  EXPECT_FALSE(h.isEmpty());

  const auto jobs = h.jobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].job, second);
  EXPECT_EQ(jobs[0].sheet, QStringLiteral("フォーム"));
  EXPECT_EQ(jobs[0].printedAt, at(2));
  EXPECT_EQ(jobs[0].printedAt.timeSpec(), Qt::UTC);
  EXPECT_EQ(jobs[0].records, 1);
  EXPECT_EQ(jobs[1].job, first);
  EXPECT_EQ(jobs[1].sheet, QStringLiteral("宛名ラベル1"));
  EXPECT_EQ(jobs[1].table, kTable);
  EXPECT_EQ(jobs[1].records, 2);

  // Records come back in the order their bookmarks were given (2 then 1), not in table order.
  EXPECT_EQ(h.records(first), (std::vector<PrintedRecord>{{keyOf(2), QStringLiteral("氏名2")}, {keyOf(1), QStringLiteral("氏名1")}}));
  // Without a title field asked for, the first text field titles the record.
  EXPECT_EQ(h.records(second), (std::vector<PrintedRecord>{{keyOf(5), QStringLiteral("氏名5")}}));
  // A job id that was never written yields an empty list rather than an error.
  EXPECT_TRUE(h.records(second + 1).empty());

  // Stored as other tools read it: ISO text in UTC, the row ids as integers.
  Statement raw = db->connection().prepare(QStringLiteral("SELECT printed_at, row_key FROM QySysPrintHistory WHERE job = ?"));
  raw.bind(1, second);
  ASSERT_TRUE(raw.step());
  EXPECT_EQ(raw.text(0), QStringLiteral("2026-12-13T10:02:00Z"));
  EXPECT_EQ(raw.integer(1), keyOf(5));
  // A hidden system table: not one of the document's tables.
  EXPECT_EQ(db->tableNames(), QStringList{kTable});
}

// The window opens its records again when the document moves onto its
// working copy: the new set has fetched only the keys it needed so far.
TEST_F(PrintHistoryTest, BookmarksOfTheJobAreFoundInASetOpenedAgain) {
  PrintHistory h(*db);
  const std::vector<QByteArray> printed = marks({5, 4});
  // A set opened afresh that has fetched no keys yet, while the bookmarks came from rs.
  auto again = db->openRecordset(kTable);
  const qint64 job = h.addJob(QStringLiteral("s"), *again, printed, QStringLiteral("氏名"), at(1));
  EXPECT_EQ(h.records(job), (std::vector<PrintedRecord>{{keyOf(5), QStringLiteral("氏名5")}, {keyOf(4), QStringLiteral("氏名4")}}));
}

TEST_F(PrintHistoryTest, TitlesAreOneShortLine) {
  PrintHistory h(*db);
  rs->moveFirst();
  rs->edit();
  // 200 characters, more than kTitleLength, so the stored title is cut to that length.
  rs->setValue(QStringLiteral("備考"), Value(QString(200, u'あ')));
  rs->update();
  const qint64 memo = h.addJob(QStringLiteral("s"), *rs, marks({1, 2}), QStringLiteral("備考"), at(1));
  const auto records = h.records(memo);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].title.size(), PrintHistory::kTitleLength);
  EXPECT_TRUE(records[0].title.startsWith(QStringLiteral("あああ")));
  EXPECT_EQ(records[1].title, QStringLiteral("一行目 二行目 2"));
  // A number field asked for titles by its text.
  const qint64 number = h.addJob(QStringLiteral("s"), *rs, marks({3}), QStringLiteral("番号"), at(2));
  EXPECT_EQ(h.records(number).at(0).title, QStringLiteral("3"));
}

TEST_F(PrintHistoryTest, ADeletedRecordStaysListedWithItsTitle) {
  PrintHistory h(*db);
  const qint64 job = h.addJob(QStringLiteral("s"), *rs, marks({3, 4}), QStringLiteral("氏名"), at(1));
  const qint64 gone = keyOf(3);
  EXPECT_TRUE(h.recordExists(kTable, gone));
  EXPECT_FALSE(PrintHistory::bookmarkOf(*rs, gone).isEmpty());
  // Index 2 is record 3, the key saved in gone.
  rs->setBookmark(rs->bookmarkAt(2));
  rs->deleteRecord();

  EXPECT_EQ(h.records(job), (std::vector<PrintedRecord>{{gone, QStringLiteral("氏名3")}, {keyOf(4), QStringLiteral("氏名4")}}));
  EXPECT_FALSE(h.recordExists(kTable, gone));
  // Once the record is deleted, its key no longer maps to a bookmark in the set.
  EXPECT_TRUE(PrintHistory::bookmarkOf(*rs, gone).isEmpty());
  EXPECT_TRUE(h.recordExists(kTable, keyOf(4)));
  EXPECT_EQ(PrintHistory::bookmarkOf(*rs, keyOf(4)), rs->bookmarkAt(3));
  EXPECT_FALSE(h.recordExists(QStringLiteral("無い表"), keyOf(4)));
  EXPECT_FALSE(h.recordExists(QString(), keyOf(4)));
}

TEST_F(PrintHistoryTest, ClearingForgetsEveryJobAndTheHistoryIsKeptInTheFile) {
  {
    PrintHistory h(*db);
    // Clearing an empty history must not throw.
    h.clear();  // nothing to clear yet
    h.addJob(QStringLiteral("s"), *rs, marks({1}), QString(), at(1));
    h.addJob(QStringLiteral("s"), *rs, marks({2}), QString(), at(2));
    h.clear();
    EXPECT_TRUE(h.isEmpty());
    EXPECT_TRUE(h.jobs().empty());
    h.addJob(QStringLiteral("後"), *rs, marks({4}), QString(), at(3));
  }
  // The recordset is released before closing, then the file is opened again to show the history
  // was kept on disk.
  rs.reset();
  db->close();
  db = Database::open(dir.filePath(QStringLiteral("t.sqlite")));
  PrintHistory h(*db);
  const auto jobs = h.jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].sheet, QStringLiteral("後"));
  EXPECT_EQ(h.records(jobs[0].job).at(0).title, QStringLiteral("氏名4"));
}

// A job that fails part way keeps nothing of itself and leaves the jobs
// before it alone: a record the set no longer knows, a record deleted since,
// a write refused half way through.
TEST_F(PrintHistoryTest, AJobThatFailsPartWayWritesNothing) {
  enum Fault { UnknownBookmark, DeletedRecord, WriteRefused };
  for (Fault fault : {UnknownBookmark, DeletedRecord, WriteRefused}) {
    // Labels any failure with the fault's number, since all three share one body.
    SCOPED_TRACE(int(fault));
    PrintHistory h(*db);
    h.clear();
    const qint64 before = h.addJob(QStringLiteral("前"), *rs, marks({1}), QString(), at(1));
    std::vector<QByteArray> bookmarks = marks({2, 3, 4});
    if (fault == UnknownBookmark) {
      QByteArray bad = bookmarks[1];
      // Overwriting bytes of the middle bookmark leaves one the set cannot resolve, after the
      // first record of the job is already resolvable.
      bad[0] = char(0x7f);
      bad[7] = char(0x7f);
      bookmarks[1] = bad;
    } else if (fault == DeletedRecord) {
      rs->setBookmark(bookmarks[1]);
      rs->deleteRecord();
    } else {
      // A temporary trigger refuses only the insert whose seq is 1, so earlier rows of the job may
      // already be written when the error comes.
      db->connection().exec(QStringLiteral(
          "CREATE TEMP TRIGGER refuse BEFORE INSERT ON QySysPrintHistory WHEN NEW.seq = 1 "
          "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    // Each fault must surface as an EngineError.
    EXPECT_THROW(h.addJob(QStringLiteral("失敗"), *rs, bookmarks, QString(), at(2)), EngineError);
    const auto jobs = h.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].job, before);
    EXPECT_EQ(h.records(before).size(), 1u);
    // The failed job must not leave a transaction open on the shared connection.
    EXPECT_FALSE(db->connection().inTransaction());
    if (fault == WriteRefused) db->connection().exec(QStringLiteral("DROP TRIGGER refuse"));
    // Requerying lets the next pass start from the table's current records, including any deletion
    // made by this one.
    rs->requery();
  }
}

}  // namespace
