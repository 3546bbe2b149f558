// Finding text in the records of a set and replacing it in every record:
// the order records and fields are searched in, the texts fields show, the
// values a replace-all stores, skips and refuses.
#include "document/RecordSearch.h"
#include "engine/Recordset.h"
#include "support/PrintValue.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qy;

namespace {

class RecordSearchTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  std::shared_ptr<Database> db;

  // 名簿: 氏名 and 住所 (text 10), 番号 (long), 写真 (long binary); one
  // record per row given (氏名, 住所), 番号 its number.
  void make(const std::vector<std::pair<QString, QString>>& rows) {
    db = Database::create(dir.filePath(QStringLiteral("t.sqlite")));
    TableDef t;
    t.name = QStringLiteral("名簿");
    const auto add = [&](const char16_t* name, int type, int size) {
      FieldDef f;
      f.name = QString::fromUtf16(name);
      f.type = type;
      f.size = size;
      f.attributes = fieldattr::forType(type);
      f.allowZeroLength = true;
      t.fields.push_back(f);
    };
    add(u"氏名", fieldtype::kText, 10);
    add(u"住所", fieldtype::kText, 10);
    add(u"番号", fieldtype::kLong, 4);
    add(u"写真", fieldtype::kLongBinary, 0);
    db->createTable(t);
    auto rs = db->openRecordset(t.name);
    int n = 0;
    for (const auto& [name, address] : rows) {
      rs->addNew();
      rs->setValue(0, name.isEmpty() ? Value::null() : Value(name));
      rs->setValue(1, address.isEmpty() ? Value::null() : Value(address));
      rs->setValue(2, Value::int32(++n));
      rs->update();
    }
  }
  std::shared_ptr<Recordset> open(const QString& source = QStringLiteral("名簿")) { return db->openRecordset(source); }
  QStringList column(const QString& field) {
    QStringList out;
    auto rs = db->openRecordset(QStringLiteral("名簿"), Database::kSnapshot);
    for (; !rs->isEOF(); rs->moveNext()) {
      const Value v = rs->value(field);
      out << (v.isNull() ? QStringLiteral("(Null)") : v.toText());
    }
    return out;
  }
  static SearchField text(int fid, const QStringList& names, const QString& separator = QString()) {
    return {fid, names, separator, displayform::kTextLine};
  }
};

}  // namespace

TEST_F(RecordSearchTest, FieldsAreSearchedInOrderFromTheCursorOnThenRecordByRecord) {
  make({{QStringLiteral("山田"), QStringLiteral("東京都")}, {QStringLiteral("田中"), QStringLiteral("京都")},
        {QStringLiteral("上田"), QStringLiteral("田川")}});
  auto rs = open();
  const std::vector<SearchField> fields = {text(1, {QStringLiteral("氏名")}), text(2, {QStringLiteral("住所")})};
  const TextMatch ta(QStringLiteral("田"), TextMatch::Text, false);
  struct {
    qint64 index;
    bool backward;
    size_t field;
    qsizetype from;
    qint64 foundIndex;
    size_t foundField;
    qsizetype start;
  } cases[] = {
      {0, false, 0, 0, 0, 0, 1},  // 山田
      {0, false, 0, 2, 1, 0, 0},  // past the match: the next record, from its first field
      {1, false, 0, 1, 2, 0, 1},  // 田中 past: 上田
      {2, false, 0, 2, 2, 1, 0},  // then the second field of the same record: 田川
      {2, true, 1, 1, 1, 0, 0},   // backward, the record's fields still forward: nothing after 田 of 田川
      {1, true, 0, 1, 0, 0, 1},   // 田中 past its 田: 山田 before it
  };
  for (const auto& c : cases) {
    const SearchHit h = findText(*rs, fields, ta, c.index, c.backward, c.field, c.from);
    EXPECT_EQ(h.index, c.foundIndex) << c.index << ' ' << c.field << ' ' << c.from;
    EXPECT_EQ(h.field, c.foundField);
    EXPECT_EQ(h.start, c.start);
    EXPECT_EQ(h.length, 1);
  }
  EXPECT_FALSE(findText(*rs, fields, TextMatch(QStringLiteral("大阪"), TextMatch::Text, false), 0, false).found());
}

TEST_F(RecordSearchTest, AFieldIsSearchedInTheTextItShows) {
  make({{QStringLiteral("山田"), QStringLiteral("太郎,")}, {QStringLiteral("山田"), QString()}});
  auto rs = open();
  // One field showing two data fields, joined by ",": "山田,太郎," shows as
  // "山田,太郎" (trailing separators go), "山田," as "山田".
  const std::vector<SearchField> joined = {text(1, {QStringLiteral("氏名"), QStringLiteral("住所")}, QStringLiteral(","))};
  const auto whole = [&](const char16_t* t, qint64 from) {
    return findText(*rs, joined, TextMatch(QString::fromUtf16(t), TextMatch::Text, true), from, false).index;
  };
  EXPECT_EQ(whole(u"山田,太郎", 0), 0);
  EXPECT_EQ(whole(u"山田", 0), 1);
  EXPECT_EQ(whole(u"山田,太郎,", 0), -1);
  // A data field the set does not have shows as "(接続できません)"; fields
  // that show no text (a picture) are not searched.
  const std::vector<SearchField> odd = {{1, {QStringLiteral("写真")}, QString(), displayform::kPicture},
                                        text(2, {QStringLiteral("旧住所")})};
  const SearchHit h = findText(*rs, odd, TextMatch(QStringLiteral("接続"), TextMatch::Text, false), 0, false);
  EXPECT_EQ(h.field, 1u);
  EXPECT_EQ(h.start, 1);
  EXPECT_FALSE(findText(*rs, {{1, {QStringLiteral("氏名")}, QString(), displayform::kCheck}},
                        TextMatch(QStringLiteral("山"), TextMatch::Text, false), 0, false)
                   .found());
}

TEST_F(RecordSearchTest, ASortedSetIsSearchedInItsOwnOrder) {
  // Far more records than are looked at one by one before the whole table
  // is read at once.
  std::vector<std::pair<QString, QString>> rows;
  for (int i = 1; i <= 300; ++i) rows.push_back({QStringLiteral("名%1").arg(i, 3, 10, QLatin1Char('0')), QString()});
  rows[9].second = QStringLiteral("印");    // record 10
  rows[199].second = QStringLiteral("印");  // record 200
  rows[299].second = QStringLiteral("端");  // record 300, the sorted set's first
  make(rows);
  auto sorted = open(QStringLiteral("SELECT * FROM [名簿] ORDER BY [番号] DESC"));
  const std::vector<SearchField> fields = {text(2, {QStringLiteral("住所")})};
  const TextMatch mark(QStringLiteral("印"), TextMatch::Text, false);
  const SearchHit first = findText(*sorted, fields, mark, 0, false);
  ASSERT_TRUE(first.found());
  EXPECT_EQ(sorted->valueAt(first.index, 2).toInt(), 200);
  const SearchHit next = findText(*sorted, fields, mark, first.index + 1, false);
  ASSERT_TRUE(next.found());
  EXPECT_EQ(sorted->valueAt(next.index, 2).toInt(), 10);
  EXPECT_EQ(findText(*sorted, fields, mark, next.index - 1, true).index, first.index);
  // Backward to the first record, whose key is the greatest.
  EXPECT_EQ(findText(*sorted, fields, TextMatch(QStringLiteral("端"), TextMatch::Text, false), 1, true).index, 0);
  // A set in the table's order read before its keys are fetched: the match
  // is found, and a search that finds nothing leaves every key known.
  auto plain = open();
  EXPECT_EQ(plain->valueAt(findText(*plain, fields, mark, 0, false).index, 2).toInt(), 10);
  auto fresh = open();
  EXPECT_FALSE(findText(*fresh, fields, TextMatch(QStringLiteral("無"), TextMatch::Text, false), 0, false).found());
  EXPECT_TRUE(fresh->keysComplete());
  EXPECT_EQ(fresh->recordCount(), 300);
}

TEST_F(RecordSearchTest, ReplacingEveryMatchCountsThemAndStoresTheValues) {
  make({{QStringLiteral("Tanaka"), QStringLiteral("tanaka")}, {QStringLiteral("ﾀﾅｶ"), QString()},
        {QStringLiteral("xx"), QStringLiteral("ta")}});
  const std::vector<SearchField> fields = {text(1, {QStringLiteral("氏名")}), text(2, {QStringLiteral("住所")})};
  auto rs = open();
  ReplaceCount n =
      replaceText(*rs, fields, TextMatch(QStringLiteral("ta"), TextMatch::Binary, false), QStringLiteral("TA"), 0, false);
  EXPECT_EQ(n.replaced, 2);
  EXPECT_EQ(column(QStringLiteral("氏名")), QStringList({"Tanaka", "ﾀﾅｶ", "xx"}));
  EXPECT_EQ(column(QStringLiteral("住所")), QStringList({"TAnaka", "(Null)", "TA"}));
  // As text, from the second record on; a value emptied becomes Null.
  n = replaceText(*rs, fields, TextMatch(QStringLiteral("たなか"), TextMatch::Text, false), QStringLiteral("田中"), 1, false);
  EXPECT_EQ(n.replaced, 1);
  n = replaceText(*rs, fields, TextMatch(QStringLiteral("TA"), TextMatch::Text, true), QString(), 0, false);
  EXPECT_EQ(n.replaced, 1);
  EXPECT_EQ(column(QStringLiteral("氏名")), QStringList({"Tanaka", "田中", "xx"}));
  EXPECT_EQ(column(QStringLiteral("住所")), QStringList({"TAnaka", "(Null)", "(Null)"}));
  // Backward from the first record: that record alone.
  n = replaceText(*rs, fields, TextMatch(QStringLiteral("x"), TextMatch::Text, false), QStringLiteral("y"), 0, true);
  EXPECT_EQ(n.replaced, 0);
  EXPECT_EQ(replaceableDataFields(fields), QStringList({"氏名", "住所"}));
}

TEST_F(RecordSearchTest, AValueTooLongIsSkippedAndAnyOtherRefusalChangesNothing) {
  make({{QStringLiteral("ab"), QStringLiteral("abcdefgh")}, {QStringLiteral("1ab"), QString()}});
  auto rs = open();
  const std::vector<SearchField> names = {text(1, {QStringLiteral("氏名")}), text(2, {QStringLiteral("住所")})};
  // "abcdefgh" grows to 11 characters in a field of 10: it stays.
  const ReplaceCount n = replaceText(*rs, names, TextMatch(QStringLiteral("AB"), TextMatch::Text, false),
                                     QStringLiteral("ab2cd"), 0, false);
  EXPECT_EQ(n.replaced, 2);
  EXPECT_EQ(n.skipped, 1);
  EXPECT_EQ(column(QStringLiteral("氏名")), QStringList({"ab2cd", "1ab2cd"}));
  EXPECT_EQ(column(QStringLiteral("住所")), QStringList({"abcdefgh", "(Null)"}));

  // The number field is searched as its text; its "2" made "x" is no
  // number: 3421, and the name replaced in the record before is back as it
  // was.
  const std::vector<SearchField> withNumber = {text(1, {QStringLiteral("氏名")}), text(3, {QStringLiteral("番号")})};
  int error = 0;
  try {
    replaceText(*rs, withNumber, TextMatch(QStringLiteral("2"), TextMatch::Text, false), QStringLiteral("x"), 0, false);
  } catch (const EngineError& e) {
    error = e.number();
  }
  EXPECT_EQ(error, 3421);
  EXPECT_EQ(column(QStringLiteral("氏名")), QStringList({"ab2cd", "1ab2cd"}));
  EXPECT_EQ(column(QStringLiteral("番号")), QStringList({"1", "2"}));
  // Made a number again, it is stored.
  EXPECT_EQ(replaceText(*rs, {text(3, {QStringLiteral("番号")})}, TextMatch(QStringLiteral("2"), TextMatch::Text, false),
                        QStringLiteral("42"), 0, false)
                .replaced,
            1);
  EXPECT_EQ(column(QStringLiteral("番号")), QStringList({"1", "42"}));
}

TEST_F(RecordSearchTest, PicturesAndFilesAreNeverTakenForText) {
  make({{QStringLiteral("a"), QString()}});
  auto edit = open();
  edit->edit();
  const QByteArray picture("\x89PNG abc", 8);
  edit->setValue(3, Value::bytes(picture));
  edit->update();
  auto rs = open();
  const TextMatch abc(QStringLiteral("abc"), TextMatch::Binary, false);
  // Shown in a picture box or as a data field that cannot be shown: left.
  for (int form : {displayform::kPicture, displayform::kNone})
    EXPECT_EQ(replaceText(*rs, {{1, {QStringLiteral("写真")}, QString(), form}}, abc, QStringLiteral("x"), 0, false).replaced,
              0);
  // A Unicode text field keeps its text as bytes: replaced as text.
  edit->edit();
  edit->setValue(3, Value::bytes(unicodeTextBytes(QStringLiteral("abcあ"))));
  edit->update();
  EXPECT_EQ(replaceText(*rs, {{1, {QStringLiteral("写真")}, QString(), displayform::kWideText}}, abc,
                        QStringLiteral("x"), 0, false)
                .replaced,
            1);
  auto check = open();
  EXPECT_EQ(unicodeTextOf(check->value(3).byteArray()), QStringLiteral("xあ"));
}

TEST_F(RecordSearchTest, OneFieldIsChangedInChosenRecordsOrInEveryRecordOfASet) {
  make({{QStringLiteral("a"), QStringLiteral("x")}, {QStringLiteral("b"), QStringLiteral("x")},
        {QStringLiteral("c"), QStringLiteral("x")}, {QStringLiteral("d"), QStringLiteral("x")}});
  const auto errorOf = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const EngineError& e) {
      return e.number();
    }
    return 0;
  };
  // A sorted set: its indexes 0 and 2 are the records d and b.
  auto sorted = open(QStringLiteral("SELECT * FROM [名簿] ORDER BY [氏名] DESC"));
  const std::vector<qint64> chosen = {0, 2};
  EXPECT_EQ(setFieldText(*db, *sorted, QStringLiteral("住所"), QStringLiteral("東京"), &chosen), 2);
  EXPECT_EQ(column(QStringLiteral("住所")), QStringList({"x", "東京", "x", "東京"}));
  // Numbers from typed text; an empty text is Null; a query's whole set.
  auto some = open(QStringLiteral("SELECT * FROM [名簿] WHERE [番号] > 2"));
  EXPECT_EQ(setFieldText(*db, *some, QStringLiteral("番号"), QStringLiteral("99"), nullptr), 2);
  EXPECT_EQ(column(QStringLiteral("番号")), QStringList({"1", "2", "99", "99"}));
  EXPECT_EQ(setFieldText(*db, *some, QStringLiteral("住所"), QString(), nullptr), 2);
  EXPECT_EQ(column(QStringLiteral("住所")), QStringList({"x", "東京", "(Null)", "(Null)"}));
  // Refusals change nothing: not a number, longer than the field.
  auto all = open();
  EXPECT_EQ(errorOf([&] { setFieldText(*db, *all, QStringLiteral("番号"), QStringLiteral("x"), nullptr); }), 3421);
  EXPECT_EQ(errorOf([&] { setFieldText(*db, *all, QStringLiteral("住所"), QStringLiteral("12345678901"), nullptr); }),
            3163);
  EXPECT_EQ(column(QStringLiteral("番号")), QStringList({"1", "2", "99", "99"}));
  EXPECT_EQ(column(QStringLiteral("住所")), QStringList({"x", "東京", "(Null)", "(Null)"}));

  // A replacement in the chosen records only.
  const ReplaceCount n = replaceText(*sorted, {text(1, {QStringLiteral("氏名")})},
                                     TextMatch(QStringLiteral("B"), TextMatch::Text, false), QStringLiteral("Z"), 0,
                                     false, &chosen);
  EXPECT_EQ(n.replaced, 1);
  EXPECT_EQ(column(QStringLiteral("氏名")), QStringList({"a", "Z", "c", "d"}));
}
