// The extraction wizard's SQL: every page and choice as text, and each text
// run by the engine on a small address book, with the records it finds.
#include "EngineFixture.h"

#include "model/QueryConditions.h"
#include "model/SqlClauses.h"

using namespace qy;
using namespace qy::test;

namespace {

// The fixture builds one table, 住所録, with six people, and the expected ID lists depend on its
// details. Records 1 and 3 are both named 青木, and record 3's reading is in katakana with no 区分.
// Record 5 has no date or age, and its reading holds both kinds of quote. Record 6 was born at
// noon on 1997/12/15.
class QueryConditions : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    TableDef t;
    t.name = QStringLiteral("住所録");
    t.fields = {field(QStringLiteral("ID"), fieldtype::kLong), field(QStringLiteral("氏名"), fieldtype::kText, 20),
                field(QStringLiteral("ふりがな"), fieldtype::kText, 20), field(QStringLiteral("生年月日"), fieldtype::kDate),
                field(QStringLiteral("年齢"), fieldtype::kLong), field(QStringLiteral("区分"), fieldtype::kText, 10)};
    db->createTable(t);
    db->execute(QStringLiteral(
        "INSERT INTO [住所録] VALUES (1, \"青木\", \"あおき\", #1997/12/01#, 25, \"友人\")"));
    db->execute(QStringLiteral(
        "INSERT INTO [住所録] VALUES (2, \"井上\", \"いのうえ\", #1997/12/31#, 32, \"仕事\")"));
    db->execute(QStringLiteral("INSERT INTO [住所録] VALUES (3, \"青木\", \"アオキ\", #1980/05/05#, 44, Null)"));
    db->execute(QStringLiteral(
        "INSERT INTO [住所録] VALUES (4, \"上田\", \"うえだ\", #2001/07/07#, 20, \"友人\")"));
    db->execute(QStringLiteral("INSERT INTO [住所録] VALUES (5, \"江藤\", \"O'Neil \"\"Ed\"\"\", Null, Null, \"家族\")"));
    db->execute(QStringLiteral(
        "INSERT INTO [住所録] VALUES (6, \"Abe\", \"abe\", #1997/12/15 12:00:00#, 50, \"仕事\")"));
  }

  // The IDs of the records the statement finds, in its order.
  QList<int> ids(const QString& sql) {
    QList<int> out;
    // Opened as a snapshot and walked to EOF, so the list keeps the statement's own order, which
    // the ORDER BY and TOP cases depend on.
    auto rs = db->openRecordset(sql, Database::kSnapshot);
    for (; !rs->isEOF(); rs->moveNext()) out << int(rs->value(QStringLiteral("ID")).toInt());
    return out;
  }
};

// Builds choices for the Normal page: one condition and one typed value, with every other member
// left at its default.
QueryChoices normal(QueryCondition c, const QString& v) {
  QueryChoices q;
  q.method = QueryMethod::Normal;
  q.condition = c;
  q.value = v;
  return q;
}

}  // namespace

TEST_F(QueryConditions, EveryPageGivesItsTextAndItsRecords) {
  const QString table = QStringLiteral("住所録");
  // A Range with a sort; numbers copies it and changes only the limits and the sort.
  QueryChoices range;
  range.method = QueryMethod::Range;
  range.from = QStringLiteral("1997/12/1");
  range.to = QStringLiteral("1997/12/31");
  range.sort = QStringLiteral("[生年月日] DESC");
  QueryChoices numbers = range;
  numbers.from = QStringLiteral("20");
  numbers.to = QStringLiteral("30");
  numbers.sort.clear();
  QueryChoices candidates;
  candidates.method = QueryMethod::Candidates;
  candidates.candidates = {QStringLiteral("友人"), QStringLiteral("家族")};
  QueryChoices blank;
  blank.method = QueryMethod::Blank;
  QueryChoices notBlank = blank;
  notBlank.notBlank = true;
  QueryChoices duplicates;
  duplicates.method = QueryMethod::Duplicates;
  QueryChoices unique = duplicates;
  unique.unique = true;
  // A default Ranking gives TOP 10 PERCENT in ascending order, as the first ranking case shows.
  // bottom turns it into TOP 2 in descending order.
  QueryChoices top;
  top.method = QueryMethod::Ranking;
  QueryChoices bottom = top;
  bottom.top = false;
  bottom.percent = false;
  bottom.count = QStringLiteral("2");

  // The expected IDs follow from the fixture. AtMost 1997/12/15 keeps 1 and 3 but not 6, who was
  // born at noon, later than DateValue's midnight. Between 20 And 30 keeps 1 (25) and 4 (20).
  // Unique leaves out both 青木. TOP 10 PERCENT of six rows is one row: record 5, whose Null age
  // sorts first. TOP 2 in descending order is 6 (50), then 3 (44).
  const struct {
    QueryChoices choices;
    QStringList fields;
    int type;
    QString sql;
    QList<int> found;
  } cases[] = {
      {normal(QueryCondition::Match, QStringLiteral("青木")), {QStringLiteral("氏名")}, fieldtype::kText,
       QStringLiteral("SELECT * FROM [住所録]\nWHERE [氏名] = \"青木\"\n"), {1, 3}},
      // Two text columns: one Like each, joined without a blank before the
      // second column.
      {normal(QueryCondition::Partial, QStringLiteral("上")), {QStringLiteral("氏名"), QStringLiteral("ふりがな")},
       fieldtype::kText,
       QStringLiteral("SELECT * FROM [住所録]\nWHERE [氏名] Like \"*上*\" Or[ふりがな] Like \"*上*\"\n"), {2, 4}},
      {normal(QueryCondition::AtLeast, QStringLiteral("32")), {QStringLiteral("年齢")}, fieldtype::kLong,
       QStringLiteral("SELECT * FROM [住所録]\nWHERE [年齢] >= 32\n"), {2, 3, 6}},
      {normal(QueryCondition::AtMost, QStringLiteral("1997/12/15")), {QStringLiteral("生年月日")}, fieldtype::kDate,
       QStringLiteral("SELECT * FROM [住所録]\nWHERE [生年月日] <= DateValue('1997/12/15')\n"), {1, 3}},
      {normal(QueryCondition::Match, QStringLiteral("1997/12/1")), {QStringLiteral("生年月日")}, fieldtype::kDate,
       QStringLiteral("SELECT * FROM [住所録]\nWHERE [生年月日] = DateValue('1997/12/1')\n"), {1}},
      // A range of dates: both limits in DateValue, the sort chosen after.
      {range, {QStringLiteral("生年月日")}, fieldtype::kDate,
       QStringLiteral("SELECT * FROM [住所録]\nWHERE [生年月日] Between DateValue('1997/12/1') And "
                      "DateValue('1997/12/31')\nORDER BY [生年月日] DESC\n"),
       {2, 6, 1}},
      {numbers, {QStringLiteral("年齢")}, fieldtype::kLong,
       QStringLiteral("SELECT * FROM [住所録]\nWHERE [年齢] Between 20 And 30\n"), {1, 4}},
      {candidates, {QStringLiteral("区分")}, fieldtype::kText,
       QStringLiteral("SELECT * FROM [住所録]\nWHERE [区分] In (\"友人\",\"家族\")\n"), {1, 4, 5}},
      {blank, {QStringLiteral("区分")}, fieldtype::kText, QStringLiteral("SELECT * FROM [住所録]\nWHERE [区分] Is Null\n"),
       {3}},
      {notBlank, {QStringLiteral("区分")}, fieldtype::kText,
       QStringLiteral("SELECT * FROM [住所録]\nWHERE Not ([区分] Is Null)\n"), {1, 2, 4, 5, 6}},
      {duplicates, {QStringLiteral("氏名")}, fieldtype::kText,
       QStringLiteral("SELECT * FROM [住所録]\nWHERE [氏名] In (SELECT [氏名] FROM [住所録] As Tmp GROUP BY [氏名] "
                      "HAVING Count(*)>1)\n"),
       {1, 3}},
      // Unique values: the subquery inside Not ( ), sorted by the field.
      {unique, {QStringLiteral("氏名")}, fieldtype::kText,
       QStringLiteral("SELECT * FROM [住所録]\nWHERE Not ([氏名] In (SELECT [氏名] FROM [住所録] As Tmp GROUP BY [氏名] "
                      "HAVING Count(*)>1))\nORDER BY [氏名]\n"),
       {6, 2, 5, 4}},
      // Ranking: TOP 10 PERCENT and two blanks; the smallest first.
      {top, {QStringLiteral("年齢")}, fieldtype::kLong,
       QStringLiteral("SELECT TOP 10 PERCENT  * FROM [住所録]\n ORDER BY [年齢] ASC\n"), {5}},
      {bottom, {QStringLiteral("年齢")}, fieldtype::kLong,
       QStringLiteral("SELECT TOP 2 * FROM [住所録]\n ORDER BY [年齢] DESC\n"), {6, 3}},
      // Keywords: plain words framed by "*" and joined by AND; patterns as
      // typed; operators and parentheses kept.
      {normal(QueryCondition::Keyword, QStringLiteral("あ き")), {QStringLiteral("ふりがな")}, fieldtype::kText,
       QStringLiteral("SELECT * FROM [住所録]\nWHERE ([ふりがな] Like \"*あ*\"  AND [ふりがな] Like \"*き*\")\n"), {1, 3}},
      {normal(QueryCondition::Keyword, QStringLiteral("う or ([A-Z]*)")), {QStringLiteral("ふりがな")}, fieldtype::kText,
       QStringLiteral("SELECT * FROM [住所録]\nWHERE ([ふりがな] Like \"*う*\" or ([ふりがな] Like \"[A-Z]*\"))\n"),
       {2, 4, 5, 6}},
      {normal(QueryCondition::Keyword, QStringLiteral("[!あ]*")), {QStringLiteral("ふりがな")}, fieldtype::kText,
       QStringLiteral("SELECT * FROM [住所録]\nWHERE ([ふりがな] Like \"[!あ]*\")\n"), {2, 4, 5, 6}},
      // A word and a parenthesis: AND goes before the parenthesis.
      {normal(QueryCondition::Keyword, QStringLiteral("い (え OR う)")), {QStringLiteral("ふりがな")}, fieldtype::kText,
       QStringLiteral("SELECT * FROM [住所録]\nWHERE ([ふりがな] Like \"*い*\"  AND ([ふりがな] Like \"*え*\" OR [ふりがな] "
                      "Like \"*う*\"))\n"),
       {2}},
      // A quoted phrase is one word, its quotes gone.
      {normal(QueryCondition::Keyword, QStringLiteral("\"O'Neil \"\"Ed\"\"\"")), {QStringLiteral("ふりがな")},
       fieldtype::kText,
       QStringLiteral("SELECT * FROM [住所録]\nWHERE ([ふりがな] Like \"*O'Neil \"\"Ed\"\"*\")\n"), {5}},
  };
  // Each built text must equal the expected one exactly and is then run. The keyword cases show
  // that Like ignores case and the kind of kana: "*あ*" and "*き*" match アオキ in record 3, "[A-Z]*"
  // matches abe and O'Neil, and "[!あ]*" leaves out record 3 as well as record 1.
  for (const auto& c : cases) {
    const QString sql = buildQuerySql(table, c.fields, c.type, c.choices);
    EXPECT_EQ(sql, c.sql);
    EXPECT_EQ(ids(sql), c.found) << qPrintable(sql);
  }
}

TEST_F(QueryConditions, JoinsWithTheCurrentSheetsCondition) {
  const QString current = QStringLiteral("SELECT * FROM [住所録]\nWHERE [区分] = \"仕事\"\nORDER BY [ID]\n");
  // splitSqlClauses returns only the body of the sheet's WHERE, without the keyword or the ORDER
  // BY.
  const QString w = splitSqlClauses(current).where;
  ASSERT_EQ(w, QStringLiteral("[区分] = \"仕事\""));
  QueryChoices c = normal(QueryCondition::AtLeast, QStringLiteral("30"));
  c.currentWhere = w;
  // Narrow joins the new condition and the sheet's condition with And, each in parentheses; age 30
  // or more among 仕事 gives 2 (32) and 6 (50).
  c.join = QueryJoin::Narrow;
  QString sql = buildQuerySql(QStringLiteral("住所録"), {QStringLiteral("年齢")}, fieldtype::kLong, c);
  EXPECT_EQ(sql, QStringLiteral("SELECT * FROM [住所録]\nWHERE ([年齢] >= 30) And ([区分] = \"仕事\")\n"));
  EXPECT_EQ(ids(sql), (QList<int>{2, 6}));
  c.value = QStringLiteral("45");
  // Widen joins them with Or: age 45 or more gives 6, and 仕事 gives 2 and 6; record 3, aged 44,
  // stays out.
  c.join = QueryJoin::Widen;
  sql = buildQuerySql(QStringLiteral("住所録"), {QStringLiteral("年齢")}, fieldtype::kLong, c);
  EXPECT_EQ(sql, QStringLiteral("SELECT * FROM [住所録]\nWHERE ([年齢] >= 45) Or ([区分] = \"仕事\")\n"));
  EXPECT_EQ(ids(sql), (QList<int>{2, 6}));

  // Ranking within the sheet: "WHERE W" then the blank of " ORDER BY".
  QueryChoices r;
  r.method = QueryMethod::Ranking;
  r.percent = false;
  r.count = QStringLiteral("1");
  r.join = QueryJoin::Narrow;
  r.currentWhere = w;
  // A Ranking adds no condition of its own, so the sheet's WHERE stands alone, and TOP 1 in
  // ascending order among 仕事 is record 2.
  sql = buildQuerySql(QStringLiteral("住所録"), {QStringLiteral("年齢")}, fieldtype::kLong, r);
  EXPECT_EQ(sql, QStringLiteral("SELECT TOP 1 * FROM [住所録]\nWHERE [区分] = \"仕事\" ORDER BY [年齢] ASC\n"));
  EXPECT_EQ(ids(sql), (QList<int>{2}));

  // A sheet without a condition holds every record.
  c.currentWhere.clear();
  // With no sheet condition, Narrow leaves only age 45 or more (record 6), and Widen gives all six
  // records.
  c.join = QueryJoin::Narrow;
  EXPECT_EQ(ids(buildQuerySql(QStringLiteral("住所録"), {QStringLiteral("年齢")}, fieldtype::kLong, c)), (QList<int>{6}));
  c.join = QueryJoin::Widen;
  EXPECT_EQ(ids(buildQuerySql(QStringLiteral("住所録"), {QStringLiteral("年齢")}, fieldtype::kLong, c)).size(), 6);
}

TEST_F(QueryConditions, TypedQuotesNeverLeaveTheirLiteral) {
  // Whatever is typed is one literal: a value that is one quoted literal
  // already is kept, anything else is quoted whole.
  const struct {
    QString value;
    int type;
    QString literal;
  } cases[] = {
      {QStringLiteral("abc"), fieldtype::kText, QStringLiteral("\"abc\"")},
      {QStringLiteral("a\"b"), fieldtype::kText, QStringLiteral("\"a\"\"b\"")},
      {QStringLiteral("\"abc\""), fieldtype::kText, QStringLiteral("\"abc\"")},
      {QStringLiteral("'abc'"), fieldtype::kText, QStringLiteral("'abc'")},
      {QStringLiteral("\"a\"\"b\""), fieldtype::kText, QStringLiteral("\"a\"\"b\"")},
      {QStringLiteral("\"x\" Or \"1\"=\"1\""), fieldtype::kText, QStringLiteral("\"\"\"x\"\" Or \"\"1\"\"=\"\"1\"\"\"")},
      {QStringLiteral("\"abc"), fieldtype::kText, QStringLiteral("\"\"\"abc\"")},
      {QStringLiteral("'it's'"), fieldtype::kMemo, QStringLiteral("\"'it's'\"")},
      {QStringLiteral("1997/12/1"), fieldtype::kDate, QStringLiteral("DateValue('1997/12/1')")},
      {QStringLiteral("'1997/12/1'"), fieldtype::kDate, QStringLiteral("DateValue('1997/12/1')")},
      {QStringLiteral("1') Or (1=1"), fieldtype::kDate, QStringLiteral("DateValue('1'') Or (1=1')")},
      {QStringLiteral("-1.5e3"), fieldtype::kDouble, QStringLiteral("-1.5e3")},
      {QStringLiteral(" 42 "), fieldtype::kLong, QStringLiteral("42")},
      {QStringLiteral("True"), fieldtype::kBoolean, QStringLiteral("True")},
      {QStringLiteral("1 Or 1=1"), fieldtype::kLong, QStringLiteral("CDbl(\"1 Or 1=1\")")},
      {QStringLiteral("'3'"), fieldtype::kLong, QStringLiteral("CDbl('3')")},
  };
  // quoteValue works by type. Text stays as typed only when it is already one whole quoted
  // literal; otherwise it is wrapped in double quotes with any inner ones doubled. Dates go into
  // DateValue('…') with single quotes doubled. Numbers and booleans pass through trimmed when they
  // read as such, and anything else becomes CDbl of a literal.
  for (const auto& c : cases) EXPECT_EQ(quoteValue(c.value, c.type), c.literal) << qPrintable(c.value);

  // Run: a typed condition finds no record it should not.
  for (const QString& v : {QStringLiteral("\" Or \"1\"=\"1"), QStringLiteral("\"\" Or 1=1 Or \"\""), QStringLiteral("'")}) {
    // Each value holds quotes that would end the literal early; taken as one literal it equals no
    // name, so the set is empty.
    const QString sql = buildQuerySql(QStringLiteral("住所録"), {QStringLiteral("氏名")}, fieldtype::kText,
                                      normal(QueryCondition::Match, v));
    EXPECT_TRUE(ids(sql).isEmpty()) << qPrintable(sql);
  }
  // A value holding both kinds of quote, once quoted, still matches record 5 exactly.
  const QString quoted = buildQuerySql(QStringLiteral("住所録"), {QStringLiteral("ふりがな")}, fieldtype::kText,
                                       normal(QueryCondition::Match, QStringLiteral("O'Neil \"Ed\"")));
  EXPECT_EQ(ids(quoted), QList<int>{5});
}

TEST_F(QueryConditions, BadInputIsRefusedByTheEngine) {
  // Missing fields, malformed dates and numbers and broken expressions: the
  // engine refuses the query when it is made or when its records are
  // counted (the window shows that error); it never finds records by them.
  const struct {
    QueryChoices choices;
    QString field;
    int type;
    int error;
  } cases[] = {
      {normal(QueryCondition::Match, QStringLiteral("x")), QStringLiteral("無い"), fieldtype::kText, 3061},
      {normal(QueryCondition::Match, QStringLiteral("1997/13/45")), QStringLiteral("生年月日"), fieldtype::kDate, 3464},
      {normal(QueryCondition::Match, QStringLiteral("abc")), QStringLiteral("生年月日"), fieldtype::kDate, 3464},
      {normal(QueryCondition::AtLeast, QStringLiteral("3x")), QStringLiteral("年齢"), fieldtype::kLong, 3464},
      {normal(QueryCondition::Keyword, QStringLiteral("(あ")), QStringLiteral("ふりがな"), fieldtype::kText, 3075},
      {normal(QueryCondition::Keyword, QString()), QStringLiteral("ふりがな"), fieldtype::kText, 3075},
  };
  // Each case is saved as Sheet1 and then counted, and engineErrorOf gives the number raised by
  // either step. Sheet1 is deleted after each case, so the next case can create it again.
  for (const auto& c : cases) {
    const QString sql = buildQuerySql(QStringLiteral("住所録"), {c.field}, c.type, c.choices);
    EXPECT_EQ(engineErrorOf([&] {
                db->createQuery(QStringLiteral("Sheet1"), sql);
                auto rs = db->openRecordset(QStringLiteral("SELECT Count(*) FROM [Sheet1]"), Database::kSnapshot);
                rs->close();
              }),
              c.error)
        << qPrintable(sql);
    if (db->hasQuery(QStringLiteral("Sheet1"))) db->deleteQuery(QStringLiteral("Sheet1"));
  }
  // A number the engine can read is taken.
  EXPECT_EQ(ids(buildQuerySql(QStringLiteral("住所録"), {QStringLiteral("年齢")}, fieldtype::kLong,
                              normal(QueryCondition::Match, QStringLiteral("'44'")))),
            QList<int>{3});
}

TEST_F(QueryConditions, ChoiceListsOfOneOrSeveralFields) {
  // For one field and false, the result is a DISTINCT list of the field's non-Null values, sorted.
  const QString one = choiceListSql(QStringLiteral("住所録"), {QStringLiteral("区分")}, false);
  EXPECT_EQ(one, QStringLiteral("SELECT DISTINCT [区分] AS [選択肢] FROM [住所録] WHERE Not [区分] Is Null ORDER BY [区分]"));
  // For two fields and true, each field gets its own SELECT, the SELECTs are joined by UNION, and
  // no ORDER BY follows.
  const QString two = choiceListSql(QStringLiteral("住所録"), {QStringLiteral("氏名"), QStringLiteral("区分")}, true);
  EXPECT_EQ(two, QStringLiteral("SELECT [氏名] AS [選択肢] FROM [住所録] WHERE Not [氏名] Is Null \n UNION SELECT [区分] AS "
                                "[選択肢] FROM [住所録] WHERE Not [区分] Is Null \n"));
  QStringList values;
  for (auto rs = db->openRecordset(one, Database::kSnapshot); !rs->isEOF(); rs->moveNext())
    values << rs->value(QStringLiteral("選択肢")).toText();
  // 区分 holds 友人, 仕事, 家族 and one Null; the Null is dropped, and the rest come back in the engine's
  // Japanese order.
  EXPECT_EQ(values, (QStringList{"家族", "仕事", "友人"}));
  auto rs = db->openRecordset(two, Database::kSnapshot);
  // Moving to the end first makes recordCount cover every record. UNION drops the second 青木, which
  // leaves five names and three kinds.
  rs->moveLast();
  EXPECT_EQ(rs->recordCount(), 8);  // 5 names (青木 once) and 3 kinds
}

TEST_F(QueryConditions, SavedQueriesAreReadLikeTables) {
  // A new query sheet counts its records through its saved query.
  const auto count = [this](const QString& name) {
    // The set is released before the number is returned, so no set from a count stays open across
    // the query changes below.
    auto rs = db->openRecordset(QStringLiteral("SELECT Count(*) AS [レコード数] FROM [") + name + u']', Database::kSnapshot);
    const qint64 n = rs->value(QStringLiteral("レコード数")).toInt();
    rs.reset();
    return n;
  };
  db->createQuery(QStringLiteral("Sheet1"), QStringLiteral("SELECT * FROM [住所録] WHERE [区分] = \"友人\""));
  // First read inside a transaction that is rolled back.
  db->beginTrans();
  EXPECT_EQ(count(QStringLiteral("Sheet1")), 2);
  db->rollback();
  EXPECT_EQ(count(QStringLiteral("Sheet1")), 2);
  EXPECT_EQ(count(QStringLiteral("sheet1")), 2);
  // A query over the query, and the query changed under it.
  db->createQuery(QStringLiteral("Sheet2"), QStringLiteral("SELECT TOP 1 * FROM [Sheet1] ORDER BY [年齢] DESC"));
  // Sheet2 opens by its name alone; the oldest 友人 is record 1, aged 25 against 20.
  auto rs = db->openRecordset(QStringLiteral("Sheet2"), Database::kSnapshot);
  EXPECT_EQ(rs->value(QStringLiteral("ID")).toInt(), 1);
  rs.reset();
  // Changing Sheet1 changes what Sheet2 reads: only record 3 has no 区分.
  db->setQuerySql(QStringLiteral("Sheet1"), QStringLiteral("SELECT * FROM [住所録] WHERE [区分] Is Null"));
  EXPECT_EQ(count(QStringLiteral("Sheet1")), 1);
  rs = db->openRecordset(QStringLiteral("Sheet2"), Database::kSnapshot);
  EXPECT_EQ(rs->value(QStringLiteral("ID")).toInt(), 3);
  rs.reset();
  // Gone or renamed: its old name is no source any more.
  db->renameQuery(QStringLiteral("Sheet1"), QStringLiteral("空欄"));
  EXPECT_EQ(engineErrorOf([&] { count(QStringLiteral("Sheet1")); }), 3078);
  EXPECT_EQ(count(QStringLiteral("空欄")), 1);
  db->deleteQuery(QStringLiteral("空欄"));
  EXPECT_EQ(engineErrorOf([&] { count(QStringLiteral("空欄")); }), 3078);
  // A query that reads itself is refused, not followed for ever.
  db->createQuery(QStringLiteral("Loop"), QStringLiteral("SELECT * FROM [Loop]"));
  // A query that names itself must raise 3103 instead of being read again and again.
  EXPECT_EQ(engineErrorOf([&] { count(QStringLiteral("Loop")); }), 3103);
}
