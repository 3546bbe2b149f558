/*
 * Tests the engine's record sets on the fixture's database, most of them on makeMain(n), which the
 * tests read as 名前 "名k" at field 0 and 番号 k at field 1 for k from 1 to n. The tests cover movement
 * and bookmarks, and values checked when set and when saved. They also cover defaults and
 * counters, read-only query results, and the key list fetched on demand. valueAt, findRecord and
 * findAllRecords read that list without moving the current record. Errors are compared by number
 * through engineErrorOf, which gives 0 when nothing is raised.
 */
#include "EngineFixture.h"
#include "engine/JetSql.h"

#include <random>

using namespace qy;
using namespace qy::test;

namespace {
// Adds nothing to EngineTest; the tests use its db directly.
class RecordsetTest : public EngineTest {};
}  // namespace

TEST_F(RecordsetTest, EmptyTableHasNoCurrentRecord) {
  makeMain(0);
  auto rs = db->openRecordset(QStringLiteral("Main"));
  EXPECT_TRUE(rs->isBOF());
  EXPECT_TRUE(rs->isEOF());
  EXPECT_EQ(rs->recordCount(), 0);
  // With no records the position is -1, and every move, read or edit raises 3021.
  EXPECT_EQ(rs->absolutePosition(), -1);
  EXPECT_EQ(engineErrorOf([&] { rs->moveFirst(); }), 3021);
  EXPECT_EQ(engineErrorOf([&] { rs->moveNext(); }), 3021);
  EXPECT_EQ(engineErrorOf([&] { rs->value(0); }), 3021);
  EXPECT_EQ(engineErrorOf([&] { rs->edit(); }), 3021);
}

TEST_F(RecordsetTest, MovesPositionsAndBookmarks) {
  makeMain(1000);
  // The set is in descending order, so position p holds 番号 1000 - p: position 500 holds 500, and
  // position 999 holds 1.
  auto rs = db->openRecordset(QStringLiteral("SELECT * FROM [Main] ORDER BY [番号] DESC"));
  EXPECT_FALSE(rs->isBOF());
  EXPECT_EQ(rs->value(QStringLiteral("番号")).toInt(), 1000);
  // A set in stored order reads no key before it is needed.
  EXPECT_LT(db->openRecordset(QStringLiteral("SELECT * FROM [Main] WHERE [番号] > 0"))->recordCount(), 1000);
  rs->moveLast();
  // moveLast reads every key, so after it the count is complete.
  EXPECT_EQ(rs->recordCount(), 1000);
  EXPECT_EQ(rs->value(1).toInt(), 1);
  EXPECT_EQ(rs->absolutePosition(), 999);
  rs->moveNext();
  EXPECT_TRUE(rs->isEOF());
  EXPECT_EQ(engineErrorOf([&] { rs->moveNext(); }), 3021);
  rs->movePrevious();
  EXPECT_EQ(rs->value(1).toInt(), 1);
  rs->setAbsolutePosition(500);
  EXPECT_EQ(rs->value(1).toInt(), 500);
  const QByteArray mark = rs->bookmark();
  // Moving -10 from position 500 goes to 490, which holds 510.
  rs->move(-10);
  EXPECT_EQ(rs->value(1).toInt(), 510);
  // A move past the end leaves the set at EOF without raising.
  rs->move(2000);
  EXPECT_TRUE(rs->isEOF());
  rs->setBookmark(mark);
  EXPECT_EQ(rs->value(1).toInt(), 500);
  // The move counts from the bookmark, not from the current record: 500 + 3 = 503, which holds
  // 497.
  rs->move(3, mark);
  EXPECT_EQ(rs->value(1).toInt(), 497);
  rs->moveFirst();
  rs->movePrevious();
  EXPECT_TRUE(rs->isBOF());
  // Positions run from 0 to 999, so 1000 raises 3001; a bookmark the set did not make raises 3159.
  EXPECT_EQ(engineErrorOf([&] { rs->setAbsolutePosition(1000); }), 3001);
  EXPECT_EQ(engineErrorOf([&] { rs->setBookmark(QByteArray("nonsense")); }), 3159);

  // A clone shares the records, not the position.
  auto other = rs->clone();
  other->setBookmark(mark);
  EXPECT_EQ(other->value(1).toInt(), 500);
}

TEST_F(RecordsetTest, EveryTypeIsWrittenAndReadBack) {
  TableDef t;
  t.name = QStringLiteral("Types");
  // One field per type, named F followed by the type number; values[i] goes into field i.
  const int types[] = {fieldtype::kBoolean, fieldtype::kByte,   fieldtype::kInteger, fieldtype::kLong,
                       fieldtype::kCurrency, fieldtype::kSingle, fieldtype::kDouble, fieldtype::kDate,
                       fieldtype::kText,    fieldtype::kLongBinary, fieldtype::kMemo};
  for (int type : types) t.fields.push_back(field(QStringLiteral("F%1").arg(type), type));
  db->createTable(t);
  // Edge values for each type: extreme integers, a negative currency, text with half-width and
  // circled characters, bytes including a zero, and a memo of 10000 characters.
  const std::vector<Value> values = {
      Value::boolean(true),
      Value::int16(255),
      Value::int16(-32768),
      Value::int32(2147483647),
      Value::currency(Currency{-12345678}),
      Value::single(1.5f),
      Value::dbl(0.1),
      Value::date(Date::fromDateTime(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)))),
      Value(QStringLiteral("髙橋①ｶﾅ")),
      Value::bytes(QByteArray("\0\x01\xff", 3)),
      Value(QString(10000, QChar(u'長'))),
  };
  {
    auto rs = db->openRecordset(QStringLiteral("Types"));
    rs->addNew();
    for (size_t i = 0; i < values.size(); ++i) rs->setValue(int(i), values[i]);
    rs->update();
    // The second record is saved with nothing set, so every one of its fields must come back Null.
    rs->addNew();  // a record of nothing but Nulls
    rs->update();
  }
  // Closing and reopening makes the reads come from the file instead of from the open set.
  db->close();
  db = Database::open(path(QStringLiteral("test.sqlite")));
  auto rs = db->openRecordset(QStringLiteral("Types"));
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(rs->value(int(i)), values[i]) << "field " << i;
  rs->moveNext();
  for (size_t i = 0; i < values.size(); ++i) EXPECT_TRUE(rs->value(int(i)).isNull());
  rs->moveFirst();
  // From offset 9998 of the 10000-character memo only 2 characters remain, so asking for 5 gives
  // two. In the binary field, offset 1 and length 1 give the byte 0x01.
  EXPECT_EQ(rs->getChunk(10, 9998, 5), Value(QString(2, QChar(u'長'))));
  EXPECT_EQ(rs->getChunk(9, 1, 1), Value::bytes(QByteArray("\x01", 1)));
}

TEST_F(RecordsetTest, EditingAddingAndDeleting) {
  makeMain(5);
  // The filter keeps 3, 4 and 5, so the current record starts on 3.
  auto rs = db->openRecordset(QStringLiteral("SELECT * FROM [Main] WHERE [番号] > 2"));
  // setValue before edit or addNew raises 3020.
  EXPECT_EQ(engineErrorOf([&] { rs->setValue(0, Value(u"x")); }), 3020);
  rs->edit();
  rs->setValue(0, Value(QStringLiteral("変更")));
  // Before update, the set already shows the pending value.
  EXPECT_EQ(rs->value(0).toText(), QStringLiteral("変更"));  // the edited value
  rs->update();
  EXPECT_EQ(rs->value(0).toText(), QStringLiteral("変更"));

  // An added record shows at the end even though it does not match, until a
  // requery; the current record stays.
  rs->addNew();
  // 番号 1 does not match the filter. After update the current record is still 3, and lastModified
  // points at the added record.
  rs->setValue(1, Value::int32(1));
  rs->update();
  EXPECT_EQ(rs->value(1).toInt(), 3);
  rs->setBookmark(rs->lastModified());
  EXPECT_EQ(rs->value(1).toInt(), 1);
  rs->moveLast();
  // There are four records until requery applies the filter again and drops 1.
  EXPECT_EQ(rs->recordCount(), 4);
  rs->requery();
  rs->moveLast();
  EXPECT_EQ(rs->recordCount(), 3);

  // A deleted record: reading it raises 3167; moves step over it.
  rs->moveFirst();
  // After deleteRecord the position stays on the deleted record: reading it raises 3167, and moves
  // step past it in both directions.
  rs->moveNext();  // 番号 4
  const QByteArray gone = rs->bookmark();
  rs->deleteRecord();
  EXPECT_EQ(engineErrorOf([&] { rs->value(0); }), 3167);
  rs->moveNext();
  EXPECT_EQ(rs->value(1).toInt(), 5);
  rs->movePrevious();
  EXPECT_EQ(rs->value(1).toInt(), 3);
  // The deleted record's bookmark also raises 3167, and the count falls to 2.
  EXPECT_EQ(engineErrorOf([&] { rs->setBookmark(gone); }), 3167);
  EXPECT_EQ(rs->recordCount(), 2);
}

TEST_F(RecordsetTest, ValuesAreCheckedAsTheyAreSet) {
  TableDef t;
  t.name = QStringLiteral("T");
  FieldDef name = field(QStringLiteral("名前"), fieldtype::kText, 50);
  name.required = true;
  FieldDef code = field(QStringLiteral("コード"), fieldtype::kText, 10);
  code.allowZeroLength = false;
  FieldDef age = field(QStringLiteral("年齢"), fieldtype::kInteger);
  age.validationRule = QStringLiteral(">= 0 And < 150");
  age.validationText = QStringLiteral("年齢は 0 から 149 です。");
  FieldDef rank = field(QStringLiteral("ランク"), fieldtype::kText, 1);
  rank.validationRule = QStringLiteral("In (\"A\",\"B\") Or Is Null");
  t.fields = {name, code, age, rank};
  // An index on コード; the 3022 raised below shows that it refuses a repeated value.
  t.indexes.push_back(IndexDef{QStringLiteral("コード順"), {QStringLiteral("コード")}, {}, false, true});
  db->createTable(t);
  auto rs = db->openRecordset(QStringLiteral("T"));
  rs->addNew();
  // 300 characters into a 50-byte field; 26 double-byte characters (52 bytes).
  EXPECT_EQ(engineErrorOf([&] { rs->setValue(0, Value(QString(300, QChar(u'a')))); }), 3163);
  EXPECT_EQ(engineErrorOf([&] { rs->setValue(0, Value(QString(26, QChar(u'あ')))); }), 3163);
  EXPECT_EQ(engineErrorOf([&] { rs->setValue(0, Value(QString(25, QChar(u'あ')))); }), 0);
  // Text that is not a number, set into an Integer field, fails at once with 3421.
  EXPECT_EQ(engineErrorOf([&] { rs->setValue(2, Value(u"たくさん")); }), 3421);
  rs->setValue(0, Value::null());
  // These rules are checked at update and not at setValue. A Null 名前 gives 3314, an empty コード
  // gives 3315, and age 200 gives 3317 with the field's validationText as the description.
  EXPECT_EQ(engineErrorOf([&] { rs->update(); }), 3314);
  rs->setValue(0, Value(u"山田"));
  rs->setValue(1, Value(QString()));
  EXPECT_EQ(engineErrorOf([&] { rs->update(); }), 3315);
  rs->setValue(1, Value(u"A1"));
  rs->setValue(2, Value::int16(200));
  try {
    rs->update();
    ADD_FAILURE() << "a rule was broken without an error";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.number(), 3317);
    EXPECT_EQ(e.description(), QStringLiteral("年齢は 0 から 149 です。"));
  }
  rs->setValue(2, Value::int16(30));
  rs->setValue(3, Value(u"C"));
  // "C" is not in ランク's In list; "B" is, so the record is saved.
  EXPECT_EQ(engineErrorOf([&] { rs->update(); }), 3317);
  rs->setValue(3, Value(u"B"));
  EXPECT_EQ(engineErrorOf([&] { rs->update(); }), 0);
  // A unique index.
  rs->addNew();
  rs->setValue(0, Value(u"田中"));
  rs->setValue(1, Value(u"A1"));
  EXPECT_EQ(engineErrorOf([&] { rs->update(); }), 3022);
  rs->cancelUpdate();
  // An unknown field name raises 3265.
  EXPECT_EQ(engineErrorOf([&] { rs->value(QStringLiteral("無い")); }), 3265);
}

TEST_F(RecordsetTest, DefaultsAndCounters) {
  TableDef t;
  t.name = QStringLiteral("T");
  FieldDef id = field(QStringLiteral("ID"), fieldtype::kLong);
  id.attributes |= fieldattr::kCounter;
  FieldDef today = field(QStringLiteral("登録日"), fieldtype::kDate);
  today.defaultValue = QStringLiteral("=Date()");
  FieldDef year = field(QStringLiteral("年"), fieldtype::kInteger);
  year.defaultValue = QStringLiteral("=Year(Now)");
  FieldDef unique = field(QStringLiteral("番号"), fieldtype::kLong);
  unique.defaultValue = QStringLiteral("=GenUniqueId()");
  FieldDef city = field(QStringLiteral("市"), fieldtype::kText, 10);
  city.defaultValue = QStringLiteral("\"東京\"");
  FieldDef sum = field(QStringLiteral("計"), fieldtype::kLong);
  sum.defaultValue = QStringLiteral("=2*3+1");
  t.fields = {id, today, year, unique, city, sum};
  db->createTable(t);
  auto rs = db->openRecordset(QStringLiteral("T"));
  // Three records are added with nothing set, so every field takes its default.
  for (int i = 0; i < 3; ++i) {
    rs->addNew();
    rs->update();
  }
  rs->moveFirst();
  EXPECT_EQ(rs->value(0).toInt(), 1);
  EXPECT_EQ(rs->value(1), Value::date(Date::fromDate(QDate::currentDate())));
  EXPECT_EQ(rs->value(2).toInt(), QDate::currentDate().year());
  EXPECT_GT(rs->value(3).toInt(), 0);
  EXPECT_EQ(rs->value(4).toText(), QStringLiteral("東京"));
  // The expression default is evaluated: 2 * 3 + 1 = 7. The counter starts at 1, so the third
  // record gets 3.
  EXPECT_EQ(rs->value(5).toInt(), 7);
  rs->moveLast();
  EXPECT_EQ(rs->value(0).toInt(), 3);
  // Setting a counter during an edit raises 3164; cancelUpdate then ends the edit.
  EXPECT_EQ(engineErrorOf([&] {
              rs->edit();
              rs->setValue(0, Value::int32(9));
            }),
            3164);
  rs->cancelUpdate();

  // A counter appended later numbers the records in stored order.
  FieldDef seq = field(QStringLiteral("連番"), fieldtype::kLong);
  seq.attributes |= fieldattr::kCounter;
  // A counter appended to a table that already has records numbers them 1, 2, 3 in stored order.
  db->appendField(QStringLiteral("T"), seq);
  auto again = db->openRecordset(QStringLiteral("SELECT [連番] FROM [T]"));
  for (int n = 1; n <= 3; ++n, again->moveNext()) EXPECT_EQ(again->value(0).toInt(), n);
}

TEST_F(RecordsetTest, QueriesThatAreNotOneTableAreReadOnly) {
  makeMain(6);
  // 番号 1 to 3 share one name, so GROUP BY gives four rows: 同じ, 名4, 名5 and 名6.
  db->execute(QStringLiteral("UPDATE [Main] SET [名前] = \"同じ\" WHERE [番号] <= 3"));
  auto rs = db->openRecordset(QStringLiteral("SELECT [名前], Count(*) AS 件数 FROM [Main] GROUP BY [名前]"));
  // A grouped set is not updatable, and edit raises 3027.
  EXPECT_FALSE(rs->updatable());
  EXPECT_EQ(engineErrorOf([&] { rs->edit(); }), 3027);
  rs->moveLast();
  EXPECT_EQ(rs->recordCount(), 4);
  // Expressions of a one-table query are there but cannot be written.
  auto q = db->openRecordset(QStringLiteral("SELECT [名前], [番号] * 2 AS 倍 FROM [Main] WHERE [番号] = 5"));
  // A one-table set with an expression is updatable. The expression reads 5 * 2 = 10, but writing
  // it raises 3164, while 名前 writes through to Main.
  EXPECT_TRUE(q->updatable());
  EXPECT_EQ(q->value(1).toInt(), 10);
  q->edit();
  EXPECT_EQ(engineErrorOf([&] { q->setValue(1, Value::int32(1)); }), 3164);
  q->setValue(0, Value(u"五"));
  q->update();
  auto check = db->openRecordset(QStringLiteral("SELECT [名前] FROM [Main] WHERE [番号] = 5"));
  EXPECT_EQ(check->value(0).toText(), QStringLiteral("五"));
}

TEST_F(RecordsetTest, JapaneseOrderAndCaseInsensitiveConditions) {
  TableDef t;
  t.name = QStringLiteral("W");
  t.fields = {field(QStringLiteral("語"), fieldtype::kText, 20)};
  db->createTable(t);
  for (const char16_t* w : {u"かき", u"アイ", u"abc", u"ABD", u"さ", u"あい"})
    db->execute(QStringLiteral("INSERT INTO [W] ([語]) VALUES (\"%1\")").arg(QString::fromUtf16(w)));
  auto rs = db->openRecordset(QStringLiteral("SELECT * FROM [W] ORDER BY [語]"));
  QStringList order;
  for (; !rs->isEOF(); rs->moveNext()) order << rs->value(0).toText();
  // Order ignores case, so abc comes before ABD; さ sorts after every other word.
  EXPECT_EQ(order.mid(0, 2), (QStringList{QStringLiteral("abc"), QStringLiteral("ABD")}));
  EXPECT_EQ(order.last(), QStringLiteral("さ"));
  // = also ignores case, so "ABC" finds abc.
  auto found = db->openRecordset(QStringLiteral("SELECT * FROM [W] WHERE [語] = \"ABC\""));
  EXPECT_EQ(found->value(0).toText(), QStringLiteral("abc"));
}

// Random operations on a record set and on a plain list, compared step by step.
TEST_F(RecordsetTest, RandomOperationsAgreeWithAPlainList) {
  makeMain(0);
  // The fixed seed makes the 400 steps the same in every run.
  std::mt19937 rng(11);
  std::vector<int> model;  // the 番号 of each record in the set, -1 when deleted
  auto rs = db->openRecordset(QStringLiteral("Main"));
  int next = 1;
  qint64 pos = -1;  // index into model of the current record
  for (int step = 0; step < 400; ++step) {
    // Six operations: add (always chosen while the model is empty), delete, edit, move first, move
    // next and requery.
    const int op = int(rng() % 6);
    if (op == 0 || model.empty()) {
      rs->addNew();
      rs->setValue(1, Value::int32(next));
      rs->update();
      model.push_back(next++);
      // With no current record yet, moveFirst lands on the first live record, and the model index
      // skips deleted entries to match.
      if (pos < 0) {
        rs->moveFirst();
        pos = 0;
        while (model[size_t(pos)] < 0) ++pos;
      }
    } else if (op == 1 && pos >= 0 && model[size_t(pos)] >= 0) {
      // Only a live current record is deleted; its entry stays in the model as -1, just as the
      // record keeps its place in the set.
      rs->deleteRecord();
      model[size_t(pos)] = -1;
    } else if (op == 2 && pos >= 0 && model[size_t(pos)] >= 0) {
      // Each edit writes a fresh number, so every value in the model is distinct.
      rs->edit();
      rs->setValue(1, Value::int32(next));
      rs->update();
      model[size_t(pos)] = next++;
    } else if (op == 3) {
      const bool any = std::any_of(model.begin(), model.end(), [](int v) { return v >= 0; });
      // With nothing live, moveFirst would have no record to land on, so the step is skipped.
      if (!any) continue;
      rs->moveFirst();
      pos = 0;
      while (model[size_t(pos)] < 0) ++pos;
    } else if (op == 4 && pos >= 0) {
      // moveNext skips deleted records. Past the last live record the set must be at EOF, and both
      // the set and the model go back to that last live record.
      rs->moveNext();
      do ++pos;
      while (size_t(pos) < model.size() && model[size_t(pos)] < 0);
      if (size_t(pos) >= model.size()) {
        ASSERT_TRUE(rs->isEOF()) << "step " << step;
        pos = qint64(model.size()) - 1;
        while (pos >= 0 && model[size_t(pos)] < 0) --pos;
        if (pos >= 0) rs->moveLast();
      }
    } else if (op == 5) {
      // requery drops deleted records, so the model drops its -1 entries and the position returns
      // to the first record.
      rs->requery();
      std::erase(model, -1);
      pos = model.empty() ? -1 : 0;
    }
    // Whenever the model's current entry is live, the set must show the same number.
    if (pos >= 0 && size_t(pos) < model.size() && model[size_t(pos)] >= 0) {
      ASSERT_EQ(rs->value(1).toInt(), model[size_t(pos)]) << "step " << step;
    }
    // recordCount may count only the keys read so far, so it is checked only as an upper bound.
    ASSERT_EQ(rs->recordCount() <= qint64(model.size()), true);
  }
  // moveLast reads every key, so the final count must equal the number of live entries.
  if (std::any_of(model.begin(), model.end(), [](int v) { return v >= 0; })) rs->moveLast();
  EXPECT_EQ(rs->recordCount(), std::count_if(model.begin(), model.end(), [](int v) { return v >= 0; }));
}

TEST_F(RecordsetTest, SortedKeysFollowTheJapaneseSortKeyOrder) {
  TableDef t;
  t.name = QStringLiteral("S");
  t.fields = {field(QStringLiteral("a"), fieldtype::kText, 20), field(QStringLiteral("b"), fieldtype::kDouble)};
  // The field allows zero length, so "" rows are stored and sorted too.
  t.fields[0].allowZeroLength = true;  // "" sorts too
  db->createTable(t);
  const char16_t* words[] = {u"あ", u"ア", u"ｱ", u"A", u"a", u"漢字", u"かな", u"カナ", u"", u"Z", u"ゃ", u"や"};
  int n = 0;
  // 36 rows. Every seventh n gives a Null text and every fifth a Null number, and b is (37n) mod
  // 11. So n = 0 is Null in both fields, and n = 1 is あ with 4.
  for (const char16_t* w : words)
    for (int k = 0; k < 3; ++k, ++n)
      db->execute(QStringLiteral("INSERT INTO [S] VALUES (%1, %2)")
                      .arg(n % 7 == 0 ? QStringLiteral("Null") : QLatin1Char('"') + QString::fromUtf16(w) + QLatin1Char('"'))
                      .arg(n % 5 == 0 ? QStringLiteral("Null") : QString::number((n * 37) % 11)));
  for (const char* order : {"[a], [b] DESC", "[a] DESC, [b]", "[b], [a]", "[a] & [b]"}) {
    auto rs = db->openRecordset(QStringLiteral("SELECT * FROM [S] ORDER BY ") + QString::fromLatin1(order));
    std::vector<QByteArray> ours;
    // The first 8 bytes of each bookmark are compared with rowid bytes below, so the two orders
    // are matched record by record.
    for (; !rs->isEOF(); rs->moveNext()) ours.push_back(rs->bookmark().left(8));
    // The same order from SQLite's own sorter with the sort key function.
    const JetTranslation tr = translateJetSql(QStringLiteral("SELECT * FROM [S] ORDER BY ") + QString::fromLatin1(order));
    Statement s = db->connection().prepare(QStringLiteral("SELECT rowid FROM ") + tr.fromSql + QStringLiteral(" ORDER BY ") +
                                           tr.orderBySql + QStringLiteral(", rowid"));
    std::vector<QByteArray> theirs;
    while (s.step()) {
      const qint64 key = s.integer(0);
      // The rowid is copied in host byte order, the form the bookmark prefix is compared in.
      theirs.push_back(QByteArray(reinterpret_cast<const char*>(&key), 8));
    }
    EXPECT_EQ(ours, theirs) << order;
  }
}

TEST_F(RecordsetTest, RecordsAddedThroughAQueryGetTheDefaultsOfFieldsItDoesNotShow) {
  TableDef t;
  t.name = QStringLiteral("T");
  FieldDef id = field(QStringLiteral("ID"), fieldtype::kLong);
  id.attributes |= fieldattr::kCounter;
  FieldDef city = field(QStringLiteral("市"), fieldtype::kText, 10);
  city.defaultValue = QStringLiteral("\"東京\"");
  FieldDef code = field(QStringLiteral("コード"), fieldtype::kText, 10);
  t.fields = {id, field(QStringLiteral("名前"), fieldtype::kText, 20), city, code};
  db->createTable(t);
  // The query shows only 名前. The records it adds must still get the counter and the 市 default,
  // while コード, which has no default, stays Null.
  auto q = db->openRecordset(QStringLiteral("SELECT [名前] FROM [T]"));
  for (const char16_t* name : {u"山田", u"佐藤"}) {
    q->addNew();
    q->setValue(0, Value(QString::fromUtf16(name)));
    q->update();
  }
  auto all = db->openRecordset(QStringLiteral("T"));
  all->moveLast();
  EXPECT_EQ(all->value(QStringLiteral("ID")).toInt(), 2);
  EXPECT_EQ(all->value(QStringLiteral("市")).toText(), QStringLiteral("東京"));
  EXPECT_TRUE(all->value(QStringLiteral("コード")).isNull());

  // A required field the query does not show still refuses a record without it.
  FieldDef must = code;
  must.required = true;
  // The required rule also applies through a query that does not show コード, so update raises 3314.
  db->updateField(QStringLiteral("T"), QStringLiteral("コード"), must);
  auto again = db->openRecordset(QStringLiteral("SELECT [名前] FROM [T]"));
  again->addNew();
  again->setValue(0, Value(u"田中"));
  EXPECT_EQ(engineErrorOf([&] { again->update(); }), 3314);
}

TEST_F(RecordsetTest, KeysAsAListAreFetchedOnDemandAndKeepAddedRecordsLast) {
  makeMain(100);
  auto rs = db->openRecordset(QStringLiteral("SELECT * FROM [Main] WHERE [番号] > 0"));
  // Opening fetches fewer than the 100 keys; fetchKeys(n) fetches until n keys are held.
  EXPECT_LT(rs->keyCount(), 100);
  EXPECT_FALSE(rs->keysComplete());
  rs->fetchKeys(10);
  EXPECT_EQ(rs->keyCount(), 10);

  // A record added before the rest is fetched stays behind every fetched key.
  rs->addNew();
  rs->setValue(1, Value::int32(1000));
  rs->update();
  // The added record takes index 10, behind the ten fetched keys, and keyAt gives its key, 101.
  EXPECT_EQ(rs->keyCount(), 11);
  EXPECT_EQ(rs->addedKeyCount(), 1);
  const QByteArray added = rs->bookmarkAt(10);
  EXPECT_EQ(rs->keyAt(10), 101);
  // Going to 50 keys adds 39 fetched keys, and these go before the added record. It moves to index
  // 49, and index 10 now holds key 11.
  rs->fetchKeys(50);
  EXPECT_EQ(rs->keyCount(), 50);
  EXPECT_EQ(rs->keyAt(49), 101);
  EXPECT_EQ(rs->keyAt(10), 11);
  // indexOfBookmark and lastModified both follow the added record to its new index, and valueAt
  // reads it there.
  EXPECT_EQ(rs->indexOfBookmark(added), 49);
  EXPECT_EQ(rs->lastModified(), rs->bookmarkAt(49));
  EXPECT_EQ(rs->valueAt(49, 1).toInt(), 1000);
  EXPECT_EQ(rs->valueAt(10, 1).toInt(), 11);
  // Once all 100 keys are fetched, the added record is last, at index 100.
  rs->fetchKeys(1000);
  EXPECT_TRUE(rs->keysComplete());
  EXPECT_EQ(rs->keyCount(), 101);
  EXPECT_EQ(rs->indexOfBookmark(added), 100);

  // Indexes run from 0 to keyCount - 1, and anything outside raises 3021. An unknown field raises
  // 3265, and a bookmark of the wrong form raises 3159.
  EXPECT_EQ(engineErrorOf([&] { rs->bookmarkAt(101); }), 3021);
  EXPECT_EQ(engineErrorOf([&] { rs->bookmarkAt(-1); }), 3021);
  EXPECT_EQ(engineErrorOf([&] { rs->valueAt(101, 0); }), 3021);
  EXPECT_EQ(engineErrorOf([&] { rs->valueAt(0, 9); }), 3265);
  EXPECT_EQ(engineErrorOf([&] { rs->indexOfBookmark(QByteArray("short")); }), 3159);
  rs->setAbsolutePosition(20);
  EXPECT_EQ(rs->indexOfBookmark(rs->bookmark()), 20);
}

TEST_F(RecordsetTest, ValueAtReadsOneFieldOfAnyRecordOfEveryKindOfSet) {
  makeMain(30);
  struct Case {
    const char* source;
    qint64 index;
    int field;
    Value expected;
  };
  // The sources are a table, a sorted query, a query with an expression and a grouped query. 番号
  // Mod 3 makes three groups of ten, so whichever group is at index 2 counts 10.
  const Case cases[] = {
      {"Main", 0, 0, Value(u"名1")},
      {"Main", 29, 1, Value::int32(30)},
      {"SELECT [番号], [名前] FROM [Main] ORDER BY [番号] DESC", 0, 1, Value(u"名30")},
      {"SELECT [番号], [名前] FROM [Main] ORDER BY [番号] DESC", 29, 0, Value::int32(1)},
      // An expression: read through the whole select list.
      {"SELECT [名前] & \"!\" AS 印, [番号] FROM [Main] WHERE [番号] > 10", 0, 0, Value(u"名11!")},
      // A set that is not one table's rows: a read-only copy.
      {"SELECT [番号] Mod 3 AS 余り, Count(*) AS 件数 FROM [Main] GROUP BY [番号] Mod 3", 2, 1, Value::int32(10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto rs = db->openRecordset(QString::fromUtf8(c.source));
    // The key at the index is fetched before valueAt reads it.
    rs->fetchKeys(c.index + 1);
    EXPECT_EQ(rs->valueAt(c.index, c.field).toText(), c.expected.toText());
    // The current record is where it was.
    EXPECT_EQ(rs->absolutePosition(), 0);
  }

  // Reading another record leaves an edit in progress alone.
  auto rs = db->openRecordset(QStringLiteral("Main"));
  // valueAt reads the stored record: during the edit, index 0 still reads 名1 while value(0) shows
  // the pending text, and after update both show it.
  rs->edit();
  rs->setValue(0, Value(u"編集中"));
  rs->fetchKeys(5);
  EXPECT_EQ(rs->valueAt(4, 0).toText(), QStringLiteral("名5"));
  EXPECT_EQ(rs->valueAt(0, 0).toText(), QStringLiteral("名1"));  // the stored value
  EXPECT_EQ(rs->value(0).toText(), QStringLiteral("編集中"));
  rs->update();
  EXPECT_EQ(rs->valueAt(0, 0).toText(), QStringLiteral("編集中"));
}

TEST_F(RecordsetTest, DeletedRecordsKeepTheirPlaceInTheKeys) {
  makeMain(10);
  auto rs = db->openRecordset(QStringLiteral("Main"));
  rs->fetchKeys(10);
  EXPECT_TRUE(rs->deletedIndexes().empty());
  // Index 7 is deleted before index 3, so index 7 still points at the same record, since deleted
  // records keep their slots.
  for (qint64 at : {7, 3}) {
    rs->setAbsolutePosition(at);
    rs->deleteRecord();
  }
  // The list comes back sorted whatever the order of deletion, and an index beyond the keys
  // reports not deleted.
  EXPECT_EQ(rs->deletedIndexes(), (std::vector<qint64>{3, 7}));
  EXPECT_TRUE(rs->isDeletedAt(3));
  EXPECT_FALSE(rs->isDeletedAt(4));
  EXPECT_FALSE(rs->isDeletedAt(99));
  EXPECT_EQ(engineErrorOf([&] { rs->valueAt(3, 0); }), 3167);
  EXPECT_EQ(rs->valueAt(4, 0).toText(), QStringLiteral("名5"));
  // Deleted by a statement, not through the set: known only when read.
  db->execute(QStringLiteral("DELETE FROM [Main] WHERE [番号] = 9"));
  EXPECT_FALSE(rs->isDeletedAt(8));
  EXPECT_EQ(engineErrorOf([&] { rs->valueAt(8, 0); }), 3167);
  EXPECT_EQ(rs->valueAt(9, 1).toInt(), 10);
}

TEST_F(RecordsetTest, FindAllRecordsGivesEveryMatchInTheSetsOrder) {
  makeMain(30);
  // Numbers ending in 3: 3, 13, 23.
  const auto endsIn3 = [](const ScanValue* v) { return !v[0].isNull() && v[0].value().toInt() % 10 == 3; };
  struct Case {
    const char* source;
    std::vector<int> numbers;
  };
  const Case cases[] = {
      {"Main", {3, 13, 23}},
      {"SELECT * FROM [Main] ORDER BY [番号] DESC", {23, 13, 3}},
      {"SELECT * FROM [Main] WHERE [番号] > 10", {13, 23}},
      // Read record by record: an expression is not a column of the table.
      {"SELECT [番号] * 1 AS 番号 FROM [Main]", {3, 13, 23}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto rs = db->openRecordset(QString::fromUtf8(c.source));
    const int number = rs->fieldIndex(QStringLiteral("番号"));
    std::vector<int> found;
    // The result is set indexes in the set's order, and every key is fetched along the way.
    for (qint64 at : rs->findAllRecords({number}, endsIn3)) found.push_back(rs->valueAt(at, number).toInt());
    EXPECT_EQ(found, c.numbers);
    EXPECT_TRUE(rs->keysComplete());
  }
  // A deleted record is left out.
  auto rs = db->openRecordset(QStringLiteral("Main"));
  // Position 12 holds 13, so only indexes 2 and 22 are left.
  rs->setAbsolutePosition(12);
  rs->deleteRecord();
  const std::vector<qint64> left = rs->findAllRecords({1}, endsIn3);
  EXPECT_EQ(left, (std::vector<qint64>{2, 22}));
}

TEST_F(RecordsetTest, FindRecordWalksACopiedQueryInItsOrder) {
  makeMain(29);
  // Groups of the tens: 0 has 9 records (1-9), 1 and 2 have 10. Counts sort
  // as numbers, so 9 comes last, and ties go by the group.
  auto rs = db->openRecordset(
      QStringLiteral("SELECT [番号] \\ 10 AS [組], Count([番号]) AS [数] FROM [Main] GROUP BY [番号] \\ 10 "
                     "ORDER BY Count([番号]) DESC, [番号] \\ 10 ASC"),
      Database::kSnapshot);
  // The fields are found by their aliases, and the callback's values come in the order of the list
  // passed to findRecord.
  const int group = rs->fieldIndex(QStringLiteral("組")), count = rs->fieldIndex(QStringLiteral("数"));
  std::vector<std::pair<int, int>> rows;
  // Every row once, in order, as a caller reading batches does.
  qint64 next = 0;
  while (true) {
    // The callback returns true once two rows are collected, so the first call stops at index 1.
    // The second call starts at 2, collects the last row with a third entry, reaches the end and
    // returns -1, which ends the loop.
    const qint64 at = rs->findRecord(next, false, {group, count}, [&](const ScanValue* v) {
      rows.emplace_back(v[0].value().toInt(), v[1].value().toInt());
      return rows.size() == 2;
    });
    if (at < 0) break;
    next = at + 1;
  }
  EXPECT_EQ(rows, (std::vector<std::pair<int, int>>{{1, 10}, {2, 10}, {0, 9}}));
  // From the middle, and a search that finds nothing.
  const auto nine = [](const ScanValue* v) { return v[0].value().toInt() == 9; };
  // From index 1, the first count of 9 is at index 2, and no group is 9. With true, the search
  // runs backward from 2 and finds a count of 10 at index 1.
  EXPECT_EQ(rs->findRecord(1, false, {count}, nine), 2);
  EXPECT_EQ(rs->findRecord(0, false, {group}, nine), -1);
  EXPECT_EQ(rs->findRecord(2, true, {count}, [](const ScanValue* v) { return v[0].value().toInt() == 10; }), 1);
}
