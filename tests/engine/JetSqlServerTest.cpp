// Jet SQL translated for PostgreSQL (translateJetSql with JetDialect::Server):
// the forms the translation writes and what it refuses, then, against the
// test program's own server (support/PgCluster.h), the translated statements
// run on the same records as a local database and give what the local
// engine gives for the same Jet statement: comparisons that ignore case,
// width and kana type, Like, Japanese order, dates, the functions, Null.
#include "engine/Database.h"
#include "engine/EngineError.h"
#include "engine/JetSql.h"
#include "engine/JetSqlFunctionTable.h"
#include "engine/JetSqlServer.h"
#include "engine/JetSqlValues.h"
#include "engine/JetTypes.h"
#include "engine/Recordset.h"
#include "engine/server/ServerConnection.h"
#include "engine/server/ServerError.h"
#include "EngineFixture.h"
#include "support/PgCluster.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace qy {
namespace {

using test::PgCluster;

// Shorthand for the server dialect's SQL of one Jet statement.
QString server(const char* jet) { return translateJetSql(QString::fromUtf8(jet), JetDialect::Server).sql; }

// ---- the translation alone ----

TEST(JetSqlServerTranslation, WritesTheServersForms) {
  struct Case {
    const char* jet;
    const char* sql;
  };
  // Each case pins the exact text. Text comparisons go through pg_temp.jet_eq, while Null, Is
  // Null, Between and numeric In stay plain SQL. Not In of texts becomes an OR of jet_eq calls.
  // Unnamed output columns are named from Expr1000 up. A comparison's result becomes -1 or 0
  // through a negated integer cast. A backslash in a text is written as an E'' string with the
  // backslash doubled.
  const Case cases[] = {
      {"SELECT [a] FROM [t] WHERE [d] >= #2024/1/2#", "SELECT \"a\" FROM \"t\" WHERE (\"d\" >= TIMESTAMP '2024-01-02 00:00:00')"},
      {"SELECT [a] FROM [t] WHERE [a] = 'x'", "SELECT \"a\" FROM \"t\" WHERE pg_temp.jet_eq(\"a\", 'x')"},
      {"SELECT [a] FROM [t] WHERE [a] = 5", "SELECT \"a\" FROM \"t\" WHERE pg_temp.jet_eq(\"a\", 5)"},
      {"SELECT [a] FROM [t] WHERE [a] <> Null", "SELECT \"a\" FROM \"t\" WHERE (\"a\" <> NULL)"},
      {"SELECT [a] FROM [t] WHERE [a] In (1, 2)", "SELECT \"a\" FROM \"t\" WHERE (\"a\" IN (1, 2))"},
      {"SELECT [a] FROM [t] WHERE [a] Not In ('x', 'y')",
       "SELECT \"a\" FROM \"t\" WHERE (NOT (pg_temp.jet_eq(\"a\", 'x') OR pg_temp.jet_eq(\"a\", 'y')))"},
      {"SELECT [a] FROM [t] WHERE [a] Is Null", "SELECT \"a\" FROM \"t\" WHERE (\"a\" IS NULL)"},
      {"SELECT [a] FROM [t] WHERE [a] Between 1 And 2", "SELECT \"a\" FROM \"t\" WHERE (\"a\" BETWEEN 1 AND 2)"},
      {"SELECT TOP 2 [a] FROM [t]", "SELECT \"a\" FROM \"t\" LIMIT 2"},
      {"SELECT DISTINCTROW [a] FROM [t]", "SELECT \"a\" FROM \"t\""},
      {"SELECT [a] FROM [t] ORDER BY [a] DESC",
       "SELECT \"a\" FROM \"t\" ORDER BY pg_temp.jet_sorttext(\"a\") COLLATE \"ja-x-icu\" DESC NULLS LAST, pg_temp.jet_value(\"a\") DESC NULLS LAST"},
      {"SELECT [a] \\ 2, [a] Mod 3, [a] / 2, 1 + 2 FROM [t]",
       "SELECT pg_temp.jet_idiv(\"a\", 2) AS \"Expr1000\", pg_temp.jet_mod(\"a\", 3) AS \"Expr1001\", "
       "(CAST(\"a\" AS double precision) / 2) AS \"Expr1002\", (1 + 2) AS \"Expr1003\" FROM \"t\""},
      {"SELECT [a] & 'x', [a] > 1, True FROM [t]",
       "SELECT pg_temp.jet_concat(pg_temp.jet_cstr(\"a\"), 'x') AS \"Expr1000\", (-pg_temp.jet_gt(\"a\", 1)::integer) AS \"Expr1001\", "
       "-1 AS \"Expr1002\" FROM \"t\""},
      // Literal characters and * as a regular expression over the stored
      // text; other patterns matched by the session's function.
      {"SELECT [a] FROM [t] WHERE [a] Like '*x'", "SELECT \"a\" FROM \"t\" WHERE ((pg_temp.jet_cstr(\"a\") ~ '^.*[XxＸｘ]$'))"},
      {"SELECT [a] FROM [t] WHERE [a] Like 'ｶﾞ*'",
       "SELECT \"a\" FROM \"t\" WHERE ((pg_temp.jet_cstr(\"a\") ~ '^(?:[がガ]|[かカｶ][゛ﾞ゙]).*$'))"},
      {"SELECT [a] FROM [t] WHERE [a] Like '?x'", "SELECT \"a\" FROM \"t\" WHERE (pg_temp.jet_like(pg_temp.jet_cstr(\"a\"), '?x'))"},
      // Kanji have no other form that folds to them: a plain LIKE may narrow.
      {"SELECT [a] FROM [t] WHERE [a] Like '山田*'",
       "SELECT \"a\" FROM \"t\" WHERE ((\"a\" LIKE '山田%' AND (pg_temp.jet_cstr(\"a\") ~ '^[山][田].*$')))"},
      {"SELECT [a] FROM [t] WHERE [a] = 'back\\slash'", "SELECT \"a\" FROM \"t\" WHERE pg_temp.jet_eq(\"a\", E'back\\\\slash')"},
      {"SELECT * FROM (SELECT [a] FROM [t])", "SELECT * FROM (SELECT \"a\" FROM \"t\") AS \"qy_subquery1\""},
      {"SELECT Left([a], 2), Year([d]) FROM [t]",
       "SELECT pg_temp.jet_left(pg_temp.jet_cstr(\"a\"), 2) AS \"Expr1000\", pg_temp.jet_year(pg_temp.jet_cdate(\"d\")) AS "
       "\"Expr1001\" FROM \"t\""},
      {"SELECT [a] FROM [t] WHERE [flag]", "SELECT \"a\" FROM \"t\" WHERE pg_temp.jet_true(\"flag\")"},
  };
  // The translation must match character for character.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jet);
    EXPECT_EQ(server(c.jet), QString::fromUtf8(c.sql));
  }
}

TEST(JetSqlServerTranslation, RefusesWhatTheServerWouldNotTakeAsMeant) {
  struct Case {
    QString jet;
    int number;
  };
  // A NUL inside a text is refused with 3075, and a connect-string source, read or written, with
  // 3078.
  const Case cases[] = {
      // Longer than the server keeps a name: it would be cut and could name another.
      {QStringLiteral("SELECT [%1] FROM [t]").arg(QString(22, QChar(0x540D))), 3125},
      {QStringLiteral("SELECT [a] FROM [t] WHERE [a] = 'x") + QChar(0) + QStringLiteral("y'"), 3075},
      // Connect strings name files the engine reads into its own database.
      {QStringLiteral("SELECT * FROM [Text;DATABASE=/d;].[a#csv]"), 3078},
      {QStringLiteral("SELECT * INTO [Excel 8.0;DATABASE=/o.xls;].[s] FROM [t]"), 3078},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jet.toStdString());
    try {
      translateJetSql(c.jet, JetDialect::Server);
      ADD_FAILURE() << "no error";
    } catch (const EngineError& e) {
      EXPECT_EQ(e.number(), c.number) << e.description().toStdString();
    }
  }
  // The same statements stay the local engine's to run.
  EXPECT_NO_THROW(translateJetSql(cases[0].jet));
  EXPECT_NO_THROW(translateJetSql(cases[2].jet));
}

TEST(JetSqlServerTranslation, EveryFunctionOfTheTableHasItsServerForm) {
  // Only plain, aggregate and Count functions are checked, and each must have a server form for
  // every argument count from its minimum to its maximum.
  for (const QString& name : jetFunctionNames()) {
    const JetFunctionInfo* f = findJetFunction(name);
    if (f->kind != JetFunctionKind::Plain && f->kind != JetFunctionKind::Aggregate && f->kind != JetFunctionKind::Count)
      continue;
    for (int n = f->minArgs; n <= f->maxArgs; ++n)
      EXPECT_NE(jetsql::serverFunction(f->sqlite, n), nullptr) << name.toStdString() << " with " << n;
  }
}

// ---- against the server ----

// A value as the comparison sees it: numbers in Jet's general format
// whatever their type (the server's bigint is a Double here), yes/no as -1
// and 0, dates as the stored ISO text.
QString cellText(const Value& v) {
  // Both engines' cells pass through here, so they compare as text. Empty and Null both give NULL;
  // every numeric type goes through numberText of its double, so an int32 5 and a double 5.0 read
  // alike; a date gives its storage text; any other text is quoted.
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Null: return QStringLiteral("NULL");
    case VarType::Boolean: return v.asBool() ? QStringLiteral("-1") : QStringLiteral("0");
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency: return jetsql::numberText(v.toDouble());
    case VarType::Date: return toStorage(v, fieldtype::kDate).text;
    case VarType::Text: {
      // The local engine gives a date computed by a function as its text.
      static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
      return iso.match(v.asText()).hasMatch() ? v.asText() : QStringLiteral("'%1'").arg(v.asText());
    }
    // Any other type shows as "?" on either side.
    default: return QStringLiteral("?");
  }
}

// One record of the test table: a null pointer for a text and nullopt for a number mean Null, date
// is ISO text or null, and member is never Null, as the server's NOT NULL column requires.
struct Person {
  int id;
  const char* name;
  const char* kana;
  std::optional<int> number;
  std::optional<double> amount;
  const char* date;  // ISO
  bool member;
  const char* memo;
};

// Names and readings that differ only in case, width and kana type, Nulls in
// every field that may have one, and memos full of the server's own
// wildcard and escape characters.
const Person kPeople[] = {
    {1, "山田太郎", "ヤマダ", 5, 1.5, "2024-01-02 10:20:30", true, "abc"},
    {2, "ﾔﾏﾀﾞ", "やまだ", 12, -2.25, "2023-12-31 00:00:00", false, "ABC"},
    {3, "Smith", "すみす", std::nullopt, 100, "2020-02-29 00:00:00", true, "ａｂｃ"},
    {4, "smith", "スミス", -3, std::nullopt, nullptr, false, nullptr},
    {5, "ＳＭＩＴＨ", nullptr, 7, 0.5, "1999-07-04 23:59:59", true, "100% _x\\y"},
    {6, "鈴木一郎", "スズキ", 0, 3, "2024-02-29 12:00:00", true, "O'Brien \"q\" $$;"},
    {7, nullptr, "ｽｽﾞｷ", 42, 2.5, "2000-01-01 00:00:00", false, "a*b?c#1[x]"},
    {8, "ｽｽﾞｷ", "すずき", 8, 7.75, "2010-10-10 10:10:10", true, ""},
    {9, "田中", "たなか", 100, -0.5, "1985-05-05 05:05:05", false, "改行\nあり"},
    {10, "たなか", "タナカ", 3, 9, "2024-12-31 23:59:59", false, "  空白　"},
};

// Each test gets a new local database in its own temporary directory and a new server connection
// with a prepared session, both filled with the same records by makePeople.
class JetSqlServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test of the fixture is skipped when the test cluster is not running.
    if (!PgCluster::shared().ok()) GTEST_SKIP() << "no PostgreSQL server: " << PgCluster::shared().problem().toStdString();
    ASSERT_TRUE(m_dir.isValid());
    m_server = std::make_unique<ServerConnection>(PgCluster::shared().socketAddress(), QString::fromLatin1(PgCluster::kPassword));
    prepareJetServerSession(*m_server);
    // The local database is created with the LANGID, CP and COUNTRY options given in the string.
    m_local = Database::create(m_dir.filePath(QStringLiteral("local.sqlite")), QStringLiteral(";LANGID=0x0411;CP=932;COUNTRY=0"));
    makePeople();
  }

  // A size of 0 takes the type's fixed size, and zero-length texts are allowed so that the empty
  // memo of record 8 can be stored as it is.
  static FieldDef field(const char* name, int type, int size = 0) {
    FieldDef f;
    f.name = QString::fromUtf8(name);
    f.type = type;
    f.size = size ? size : fixedTypeSize(type);
    f.allowZeroLength = true;
    return f;
  }

  // A null pointer becomes Null and any other string its text.
  static Value text(const char* s) { return s ? Value(QString::fromUtf8(s)) : Value::null(); }

  // The same records in a local table and in a temporary table of the
  // session (of the server types a published table has).
  void makePeople() {
    TableDef t;
    t.name = QStringLiteral("名簿");
    t.fields = {field("ID", fieldtype::kLong),          field("氏名", fieldtype::kText, 20),
                field("かな", fieldtype::kText, 20),    field("番号", fieldtype::kLong),
                field("金額", fieldtype::kDouble),      field("日付", fieldtype::kDate),
                field("会員", fieldtype::kBoolean),     field("メモ", fieldtype::kMemo)};
    m_local->createTable(t);
    // The server columns are the types that the local field types publish as: long to integer,
    // text to varchar(20), double to double precision, date to timestamp, yes/no to boolean and
    // memo to text.
    m_server->execute(QStringLiteral(
        "CREATE TEMPORARY TABLE \"名簿\" (\"ID\" integer PRIMARY KEY, \"氏名\" varchar(20), \"かな\" varchar(20), "
        "\"番号\" integer, \"金額\" double precision, \"日付\" timestamp, \"会員\" boolean NOT NULL, \"メモ\" text)"));
    auto rs = m_local->openRecordset(QStringLiteral("名簿"));
    for (const Person& p : kPeople) {
      const std::vector<Value> values = {
          Value::int32(p.id),
          text(p.name),
          text(p.kana),
          p.number ? Value::int32(*p.number) : Value::null(),
          p.amount ? Value::dbl(*p.amount) : Value::null(),
          p.date ? Value::date(Date::fromDateTime(QDateTime::fromString(QString::fromLatin1(p.date), Qt::ISODate)))
                 : Value::null(),
          Value::boolean(p.member),
          text(p.memo)};
      // addNew, the values, then update: the record is stored only by update.
      rs->addNew();
      for (int i = 0; i < int(values.size()); ++i) rs->setValue(i, values[size_t(i)]);
      rs->update();
      // The same values go to the server as parameters $1 to $8, so neither side quotes them.
      m_server->execute(QStringLiteral("INSERT INTO \"名簿\" VALUES ($1, $2, $3, $4, $5, $6, $7, $8)"), values);
    }
  }

  // The column names, then the rows, of the statement run by the local
  // engine.
  QStringList local(const QString& jet) {
    // The first line holds the column names joined by "|", and each later line one row of cells
    // formed by cellText.
    auto rs = m_local->openRecordset(jet);
    QStringList names;
    for (int i = 0; i < rs->fieldCount(); ++i) names << rs->field(i).name;
    QStringList rows{names.join(u'|')};
    for (; !rs->isEOF(); rs->moveNext()) {
      QStringList cells;
      for (int i = 0; i < rs->fieldCount(); ++i) cells << cellText(rs->value(i));
      rows << cells.join(u'|');
    }
    return rows;
  }

  // The same of the translated statement run by the server.
  QStringList onServer(const QString& jet) {
    // The names come from the server result, so the names the translation gives to expressions
    // must equal the local engine's.
    const ServerResult r = m_server->execute(translateJetSql(jet, JetDialect::Server).sql);
    QStringList names;
    for (int c = 0; c < r.columnCount(); ++c) names << r.columnName(c);
    QStringList rows{names.join(u'|')};
    for (int i = 0; i < r.rowCount(); ++i) {
      QStringList cells;
      for (int c = 0; c < r.columnCount(); ++c) cells << cellText(r.value(i, c));
      rows << cells.join(u'|');
    }
    return rows;
  }

  // Runs each statement both ways; rows compared in order when the
  // statement sorts them, as a set otherwise.
  void expectSameAsLocal(const std::vector<const char*>& statements) {
    for (const char* s : statements) {
      const QString jet = QString::fromUtf8(s);
      SCOPED_TRACE(s);
      QStringList want, got;
      // A failure on either side is reported and that statement is skipped; the other statements
      // still run.
      try {
        want = local(jet);
      } catch (const EngineError& e) {
        ADD_FAILURE() << "local: " << e.description().toStdString();
        continue;
      }
      try {
        got = onServer(jet);
      } catch (const EngineError& e) {
        ADD_FAILURE() << "server: " << e.description().toStdString() << "\n"
                      << translateJetSql(jet, JetDialect::Server).sql.toStdString();
        continue;
      }
      // Without ORDER BY, the rows are sorted as texts from index 1, so the header line stays
      // first and only the row order is ignored.
      if (!jet.contains(QLatin1String("ORDER BY"), Qt::CaseInsensitive)) {
        std::sort(want.begin() + 1, want.end());
        std::sort(got.begin() + 1, got.end());
      }
      // On a mismatch the translated SQL is printed after the two tables.
      EXPECT_EQ(got.join(u'\n').toStdString(), want.join(u'\n').toStdString())
          << translateJetSql(jet, JetDialect::Server).sql.toStdString();
    }
  }

  QTemporaryDir m_dir;
  std::shared_ptr<Database> m_local;
  std::unique_ptr<ServerConnection> m_server;
};

// The data makes these statements meet: for example, 'smith' is compared with records 3, 4 and 5,
// whose names differ only in case and width, and the kana column holds the same readings in
// hiragana, full-width and half-width katakana.
TEST_F(JetSqlServerTest, ComparesTextsIgnoringCaseWidthAndKanaType) {
  expectSameAsLocal({
      "SELECT [ID] FROM [名簿] WHERE [氏名] = 'smith'",
      "SELECT [ID] FROM [名簿] WHERE [かな] = 'やまだ'",
      "SELECT [ID] FROM [名簿] WHERE [かな] = 'ｽｽﾞｷ'",
      "SELECT [ID] FROM [名簿] WHERE [氏名] <> 'SMITH'",
      "SELECT [ID] FROM [名簿] WHERE [かな] In ('すずき', 'タナカ')",
      "SELECT [ID] FROM [名簿] WHERE [かな] Not In ('すずき', 'タナカ')",
      "SELECT [ID] FROM [名簿] WHERE [かな] Between 'さ' And 'そ'",
      "SELECT [ID] FROM [名簿] WHERE [かな] > 'す'",
      "SELECT [ID] FROM [名簿] WHERE [氏名] = [かな]",
      "SELECT [ID] FROM [名簿] WHERE [氏名] In (SELECT [かな] FROM [名簿])",
      "SELECT [ID] FROM [名簿] WHERE [かな] Not In (SELECT [氏名] FROM [名簿] WHERE [ID] > 7)",
      "SELECT [ID] FROM [名簿] WHERE [番号] In (SELECT [番号] FROM [名簿] WHERE [ID] < 4)",
      "SELECT [ID] FROM [名簿] WHERE Exists (SELECT * FROM [名簿] AS [b] WHERE [b].[かな] = [名簿].[氏名])",
      "SELECT [ID], [氏名] = 'SMITH' FROM [名簿]",
      "SELECT [a].[ID], [b].[ID] FROM [名簿] AS [a] INNER JOIN [名簿] AS [b] ON [a].[氏名] = [b].[かな]",
      "SELECT [a].[ID], [b].[ID] FROM [名簿] AS [a] LEFT JOIN [名簿] AS [b] ON [a].[かな] = [b].[氏名] WHERE [a].[ID] > 5",
      "SELECT [x] FROM (SELECT [かな] AS [x] FROM [名簿] WHERE [かな] Like 'す*') WHERE [x] <> 'スミス'",
  });
}

// The patterns cover ranges, negated and reversed ranges, bracketed Jet wildcards, the server's
// own %, _ and backslash inside memos, Like on number and date columns, a pattern taken from
// another column, and voiced half-width kana.
TEST_F(JetSqlServerTest, LikeMatchesJetPatterns) {
  expectSameAsLocal({
      "SELECT [ID] FROM [名簿] WHERE [氏名] Like 'smi*'",
      "SELECT [ID] FROM [名簿] WHERE [かな] Like 'す*'",
      "SELECT [ID] FROM [名簿] WHERE [かな] Like '?ず?'",
      "SELECT [ID] FROM [名簿] WHERE [氏名] Like '*田*'",
      "SELECT [ID] FROM [名簿] WHERE [氏名] Like '鈴木*'",
      "SELECT [ID] FROM [名簿] WHERE [氏名] Like '[r-t]*'",
      "SELECT [ID] FROM [名簿] WHERE [氏名] Like '[!s]*'",
      "SELECT [ID] FROM [名簿] WHERE [氏名] Like '[z-a]*'",
      "SELECT [ID] FROM [名簿] WHERE [メモ] Like '100%*'",
      "SELECT [ID] FROM [名簿] WHERE [メモ] Like '*[%]*'",
      "SELECT [ID] FROM [名簿] WHERE [メモ] Like '*_x*'",
      "SELECT [ID] FROM [名簿] WHERE [メモ] Like '*\\y'",
      "SELECT [ID] FROM [名簿] WHERE [メモ] Like 'a[*]b[?]c[#]#[[]x]'",
      "SELECT [ID] FROM [名簿] WHERE [メモ] Like '*$$;'",
      "SELECT [ID] FROM [名簿] WHERE [メモ] Like '改行*'",
      "SELECT [ID] FROM [名簿] WHERE [メモ] Like 'ABC'",
      "SELECT [ID] FROM [名簿] WHERE [メモ] Not Like '*b*'",
      "SELECT [ID] FROM [名簿] WHERE [番号] Like '1*'",
      "SELECT [ID] FROM [名簿] WHERE [日付] Like '2024*'",
      "SELECT [ID] FROM [名簿] WHERE [氏名] Like [かな]",
      "SELECT [ID], [氏名] Like '*a*' FROM [名簿]",
      "SELECT [ID] FROM [名簿] WHERE [かな] Like '*ｽﾞ*'",
      "SELECT [ID] FROM [名簿] WHERE [かな] Like 'すす*'",
      "SELECT [ID] FROM [名簿] WHERE [かな] Like 'すず*'",
      "SELECT [ID] FROM [名簿] WHERE [氏名] Like '*た*'",
      "SELECT [ID] FROM [名簿] WHERE [氏名] Like '*ﾀﾞ'",
      "SELECT [ID] FROM [名簿] WHERE [氏名] Like 'ｽｽ*'",
      "SELECT [ID] FROM [名簿] WHERE [氏名] Like '*IT*'",
      "SELECT [ID] FROM [名簿] WHERE [メモ] Like '*\n*'",
      "SELECT [ID] FROM [名簿] WHERE [メモ] Like '*ｏ''Ｂ*'",
      "SELECT [ID] FROM [名簿] WHERE [氏名] Like '*ダ'",
      "SELECT [ID] FROM [名簿] WHERE [かな] Like '[さ-そ]*'",
      "SELECT [ID] FROM [名簿] WHERE [かな] Like '[!ア-オ]?\?'",
      "SELECT [ID] FROM [名簿] WHERE [メモ] Like '*　'",
      "SELECT [ID] FROM [名簿] WHERE [メモ] Like '[ａ]*'",
  });
}

// The statements include sort by output position, by alias, by an expression, TOP with PERCENT,
// DISTINCT, UNION and GROUP BY, each sorted on both sides and compared in order.
TEST_F(JetSqlServerTest, SortsInJapaneseOrderWithNullFirst) {
  expectSameAsLocal({
      "SELECT [かな], [ID] FROM [名簿] ORDER BY [かな], [ID]",
      "SELECT [氏名], [ID] FROM [名簿] ORDER BY [氏名] DESC, [ID]",
      "SELECT [ID], [番号] FROM [名簿] ORDER BY [番号], [ID]",
      "SELECT [ID], [日付] FROM [名簿] ORDER BY [日付] DESC",
      "SELECT [ID] AS [n], [氏名] AS [x] FROM [名簿] ORDER BY [x], [n]",
      "SELECT [ID] FROM [名簿] ORDER BY [金額] * 2, [ID]",
      "SELECT [ID], [かな] FROM [名簿] ORDER BY 2, [ID] DESC",
      "SELECT TOP 3 [ID], [番号] FROM [名簿] ORDER BY [番号] DESC",
      "SELECT TOP 30 PERCENT [ID] FROM [名簿] ORDER BY [ID]",
      "SELECT DISTINCT [会員] FROM [名簿] ORDER BY [会員]",
      "SELECT DISTINCT [かな] FROM [名簿] WHERE [ID] > 5 ORDER BY [かな]",
      "SELECT [氏名] FROM [名簿] WHERE [ID] < 4 UNION SELECT [かな] FROM [名簿] WHERE [ID] > 8 ORDER BY [氏名]",
      "SELECT [会員], Count(*) FROM [名簿] GROUP BY [会員] ORDER BY [会員]",
      "SELECT DISTINCT TOP 3 [かな] FROM [名簿] WHERE [かな] Is Not Null ORDER BY [かな] DESC",
      "SELECT TOP 50 PERCENT [氏名] FROM [名簿] WHERE [ID] < 4 UNION SELECT [かな] FROM [名簿] WHERE [ID] > 8 ORDER BY [氏名]",
  });
}

// DateSerial out of range rolls over (month 14, day 0), two-digit years and era names are read by
// CDate, and date arithmetic must give what the local engine gives.
TEST_F(JetSqlServerTest, DatesAndTheirFunctions) {
  expectSameAsLocal({
      "SELECT [ID] FROM [名簿] WHERE [日付] >= #2020/01/01# And [日付] < #1/1/2024#",
      "SELECT [ID] FROM [名簿] WHERE [日付] = #2024-02-29 12:00:00#",
      "SELECT [ID], Year([日付]), Month([日付]), Day([日付]), Hour([日付]), Minute([日付]), Second([日付]) FROM [名簿]",
      "SELECT [ID], Weekday([日付]), Weekday([日付], 2) FROM [名簿]",
      "SELECT [ID], DateAdd('m', 1, [日付]), DateAdd('yyyy', -1, [日付]), DateAdd('d', 10, [日付]), DateAdd('h', 5, [日付]) "
      "FROM [名簿]",
      "SELECT [ID], DateDiff('d', #2000/01/01#, [日付]), DateDiff('m', #2000/01/31#, [日付]), "
      "DateDiff('ww', #2000/01/01#, [日付]), DateDiff('h', #2000/01/01 12:30#, [日付]), DateDiff('yyyy', [日付], #2030/1/1#) "
      "FROM [名簿]",
      "SELECT [ID], DateValue([日付]), TimeValue([日付]), [日付] + 1, 1 + [日付] FROM [名簿]",
      "SELECT [ID], [日付] - 1.5, #2024/01/03 12:00# - [日付], [日付] - [日付], [日付] + 0.25 FROM [名簿] "
      "WHERE [日付] - 1 > #2024/1/1#",
      "SELECT DateSerial(2024, 14, 0), DateSerial(99, 1, 1), DateSerial(5, 2, 30), CDate('2024/03/04') FROM [名簿] "
      "WHERE [ID] = 1",
      "SELECT [ID] FROM [名簿] WHERE Year([日付]) = 2024 And Month([日付]) In (1, 12)",
      "SELECT CDate('2024年3月4日'), CDate('令和6年3月4日 午後1時5分'), CDate('R6.3.4'), CDate('平成元年1月8日'), "
      "DateValue('2024/3/4 13:05:20'), Year('H31/4/30'), CDate('13:05'), CDate('1:05:09 PM'), CDate('2024-01-02T13:05:00'), "
      "CDate('２０２４／１／２'), CDate('99/12/31'), CDate('12/31/1999'), CDate('2024年3月') FROM [名簿] WHERE [ID] = 1",
      "SELECT Format('令和元年5月1日', 'yyyy/mm/dd'), Format(' 12 ', '0.0'), CDbl(' 1.5e1 '), CBool(' 2 ') FROM [名簿] "
      "WHERE [ID] = 1",
  });
}

// A date minus days is a date, a date minus a date the days between, as in
// Jet.
TEST_F(JetSqlServerTest, SubtractsDaysAndDates) {
  // Record 2's date is at midnight: minus 1.5 days it is noon two days earlier, which is still a
  // date, and the literal is noon three days later, so the difference of two dates is the plain
  // number 3.5.
  const ServerResult r = m_server->execute(translateJetSql(
      QStringLiteral("SELECT [日付] - 1.5, #2024/01/03 12:00# - [日付] FROM [名簿] WHERE [ID] = 2"), JetDialect::Server).sql);
  ASSERT_EQ(r.rowCount(), 1);
  EXPECT_EQ(cellText(r.value(0, 0)), QStringLiteral("2023-12-29 12:00:00"));
  EXPECT_EQ(cellText(r.value(0, 1)), QStringLiteral("3.5"));
}

// The cases include InStr with a start position, a compare mode and an empty search text, Replace
// with an empty search text, StrConv's case, width and kana conversions, & and + with Null, and
// Val on hex, octal and spaced text.
TEST_F(JetSqlServerTest, TextFunctionsAsTheLocalEngine) {
  expectSameAsLocal({
      "SELECT [ID], Left([氏名], 2), Right([氏名], 2), Mid([氏名], 2), Mid([氏名], 2, 1), Len([氏名]) FROM [名簿]",
      "SELECT [ID], InStr([氏名], 'I'), InStr(2, [かな], 'ず'), InStr(1, [氏名], 'S', 0), InStr([かな], '') FROM [名簿]",
      "SELECT [ID], UCase([氏名]), LCase([メモ]), Trim([メモ]), LTrim([メモ]), RTrim([メモ]) FROM [名簿]",
      "SELECT [ID], Replace([メモ], 'b', 'BB'), Space([ID] Mod 3) & '|', Replace([氏名], '', 'x') FROM [名簿]",
      "SELECT [ID], StrConv([かな], 16), StrConv([かな], 32), StrConv([氏名], 4), StrConv([氏名], 8) FROM [名簿]",
      "SELECT StrConv('abc def', 3), StrConv('ｶﾞｷﾞﾊﾟ abc', 4), StrConv('ガギパ ＡＢＣ', 8), StrConv('がぎ', 24) FROM [名簿] "
      "WHERE [ID] = 1",
      "SELECT [ID], [番号] & [氏名], [氏名] & Null, [氏名] + [かな], CStr([金額]), CStr([番号]) FROM [名簿]",
      "SELECT Val('  12abc'), Val('&H1F'), Val('1.5e2x'), Val('- 3 4'), Val('abc'), Val('&O17') FROM [名簿] WHERE [ID] = 1",
  });
}

// Format's named formats, era and weekday codes, escaped characters, rounding at .5 and Format of
// a text that reads as a date or a number are compared.
TEST_F(JetSqlServerTest, FormatAsTheLocalEngine) {
  expectSameAsLocal({
      "SELECT [ID], Format([日付], 'yyyy/mm/dd'), Format([日付], 'yy-m-d h:n:s'), Format([日付], 'aaaa \"曜\" aaa \\y'), "
      "Format([日付]), Format([日付], 'Long Date'), Format([日付], 'Short Time') FROM [名簿]",
      "SELECT [ID], Format([金額], '0.00'), Format([金額], '#,##0.0'), Format([番号] * 1234.5, '#,##0'), "
      "Format([金額], 'Percent'), Format([金額], 'Standard'), Format([番号], 'Yes/No'), Format([金額]) FROM [名簿]",
      "SELECT Format('2024/03/04', 'yyyy年m月d日'), Format('12.5', '0.0'), Format('abc', '0'), Format(2.5, '0'), "
      "Format(0.125, '0.00'), Format(45000.5, 'yyyy/mm/dd hh:nn'), Format(-0.001, '0.00'), Format(0.5, '#.##'), "
      "Format(1/3), Format(Null, '0') FROM [名簿] WHERE [ID] = 1",
  });
}

// The cases cover integer division, Mod, ^, Int versus Fix on negatives, rounding of .5 by CLng
// and CInt, Nz and IIf, yes/no columns compared with True and -1, bitwise And, Or, Xor, Eqv and
// Imp on numbers, and the aggregates with Nulls.
TEST_F(JetSqlServerTest, NumbersOperatorsAndNulls) {
  expectSameAsLocal({
      "SELECT [ID], [番号] \\ 3, [番号] Mod 3, [番号] / 4, [番号] * [金額], [番号] + 1, 2 ^ 10 FROM [名簿]",
      "SELECT [ID], Int([金額]), Fix([金額]), Abs([金額]), Sgn([金額]), Round([金額]), Round([金額] / 3, 2) FROM [名簿]",
      "SELECT Sqr(16), CLng(2.5), CInt(3.5), CDbl('1.5'), CBool(0), CBool('true'), Int(-2.5), Fix(-2.5) FROM [名簿] "
      "WHERE [ID] = 1",
      "SELECT [ID], IIf([番号] > 5, 'big', 'small'), Nz([氏名], '(なし)'), Nz([かな]), IsNull([番号]) FROM [名簿]",
      "SELECT [ID], [番号] > 5, Not ([番号] > 5), [番号] > 5 And [金額] > 1, [番号] > 5 Or [金額] > 1, True, False FROM [名簿]",
      "SELECT [ID] FROM [名簿] WHERE Not ([番号] > 5)",
      "SELECT [ID] FROM [名簿] WHERE [番号] Is Null Or [金額] Is Null",
      "SELECT [ID] FROM [名簿] WHERE [氏名] Is Not Null And [金額] > 1",
      "SELECT [ID] FROM [名簿] WHERE [番号] Between 0 And 10",
      "SELECT [ID] FROM [名簿] WHERE [会員]",
      "SELECT [ID] FROM [名簿] WHERE [会員] = True",
      "SELECT [ID] FROM [名簿] WHERE Not [会員]",
      "SELECT [ID] FROM [名簿] WHERE [会員] = False And [番号] > 0",
      "SELECT [ID] FROM [名簿] WHERE [会員] = -1 Or [番号] = 0",
      "SELECT [ID] FROM [名簿] WHERE [会員] <> 0 And [ID] In (1, 2, 3)",
      "SELECT [ID], [会員] = -1, [会員] = True FROM [名簿]",
      "SELECT [ID], [会員] FROM [名簿] WHERE [ID] < 3",
      "SELECT [ID], 5 And 3, 5 Or 3, 5 Xor 3, 5 Eqv 3, 0 Imp 3 FROM [名簿] WHERE [ID] = 1",
      "SELECT Count(*), Count([番号]), Sum([番号]), Avg([金額]), Min([番号]), Max([金額]) FROM [名簿]",
      "SELECT Round(Var([金額]), 6), Round(StDev([金額]), 6), Round(VarP([金額]), 6), Round(StDevP([金額]), 6) FROM [名簿]",
      "SELECT [会員], Sum([番号]), First([ID]), Last([ID]) FROM [名簿] WHERE [ID] In (1, 2) GROUP BY [会員]",
      "SELECT [会員], Count(*) AS [n] FROM [名簿] GROUP BY [会員] HAVING Count(*) > 4",
      "SELECT Sum([会員]), Min([会員]), Max([氏名]), Min([日付]), Avg([番号]) FROM [名簿]",
  });
}

// Each action runs locally and then, translated, on the server, in order; afterwards the whole
// table must match. The update matches names equal to 'SMITH' in any case or width, and the delete
// matches readings that start with た in any kana form.
TEST_F(JetSqlServerTest, ActionStatementsChangeTheSameRecords) {
  const char* actions[] = {
      "UPDATE [名簿] SET [番号] = [番号] + 1, [メモ] = [メモ] & '!' WHERE [氏名] = 'SMITH'",
      "DELETE * FROM [名簿] WHERE [かな] Like 'た*'",
      "INSERT INTO [名簿] ([ID], [氏名], [会員]) VALUES (11, 'ｺﾞﾄｳ', False)",
  };
  for (const char* a : actions) {
    SCOPED_TRACE(a);
    m_local->execute(QString::fromUtf8(a));
    m_server->execute(translateJetSql(QString::fromUtf8(a), JetDialect::Server).sql);
  }
  expectSameAsLocal({"SELECT * FROM [名簿] ORDER BY [ID]"});
}

// Names and texts with quotes, backslashes, dollar quotes and semicolons are
// names and texts on the server too, with standard_conforming_strings either
// way: the statement reads the odd table and column and gives the texts back
// as written, and the other table is still there.
TEST_F(JetSqlServerTest, HostileNamesAndTextsCannotChangeTheStatement) {
  // The table name carries a quote and a DROP statement, and the column name a single quote,
  // backslash, double quote, dollar quote and semicolon; both are quoted by serverName, and the
  // row's text is sent as a parameter.
  const QString table = QStringLiteral("t\"; DROP TABLE \"名簿\"; --");
  const QString column = QStringLiteral("a'b\\\" $$;");
  m_server->execute(QStringLiteral("CREATE TEMPORARY TABLE %1 (%2 text)").arg(serverName(table), serverName(column)));
  m_server->execute(QStringLiteral("INSERT INTO %1 VALUES ($1)").arg(serverName(table)),
                    {Value(QStringLiteral("it's \\'; DROP TABLE x; --"))});
  const QStringList texts = {QStringLiteral("it's \\'; DROP TABLE x; --"), QStringLiteral("\\"),
                             QStringLiteral("$$; DROP TABLE \"名簿\"; $$"), QStringLiteral("$qy$'; DROP TABLE \"名簿\"; $qy$"),
                             QStringLiteral("'); --"),
                             QStringLiteral("\\' OR 1=1 --")};
  // Every text is tried with standard_conforming_strings on and off.
  for (const char* conforming : {"on", "off"}) {
    SCOPED_TRACE(conforming);
    m_server->execute(QStringLiteral("SET standard_conforming_strings = %1").arg(QLatin1String(conforming)));
    for (const QString& t : texts) {
      QString jetText = t;
      // Double quotes are doubled so the text is one Jet string.
      jetText.replace(u'"', QStringLiteral("\"\""));
      // The text comes back both as a selected literal and as an equality test; Or Like "*" keeps
      // the one row whether or not they are equal, so the second cell shows whether the literal
      // arrived unchanged.
      const QString jet = QStringLiteral("SELECT [%1] AS [v], \"%2\" AS [w] FROM [%3] WHERE [%1] = \"%2\" Or [%1] Like \"*\"")
                              .arg(column, jetText, table);
      SCOPED_TRACE(jet.toStdString());
      const ServerResult r = m_server->execute(translateJetSql(jet, JetDialect::Server).sql);
      ASSERT_EQ(r.rowCount(), 1);
      EXPECT_EQ(r.text(0, 0), QStringLiteral("it's \\'; DROP TABLE x; --"));
      EXPECT_EQ(r.text(0, 1), t);
    }
  }
  // After all the statements, the fixture's table still holds its ten records.
  EXPECT_EQ(m_server->execute(QStringLiteral("SELECT count(*) FROM \"名簿\"")).text(0, 0), QStringLiteral("10"));
}

// A server whose texts still read backslashes as escapes
// (standard_conforming_strings off from the session's start) runs the
// session's functions and the translated statements as any other.
TEST_F(JetSqlServerTest, ServerReadingBackslashEscapesGivesTheSameRows) {
  // The setting is turned off before prepareJetServerSession, so the session's functions are
  // created and run while backslashes in texts are escapes.
  ServerConnection old(PgCluster::shared().socketAddress(), QString::fromLatin1(PgCluster::kPassword));
  old.execute(QStringLiteral("SET standard_conforming_strings = off"));
  old.execute(QStringLiteral("SET escape_string_warning = off"));
  prepareJetServerSession(old);
  old.execute(QStringLiteral("CREATE TEMPORARY TABLE \"名簿\" (\"ID\" integer, \"メモ\" text)"));
  // Each record's ID is one more than the current count, which gives 1, 2 and 3.
  for (const char* memo : {"a\\b", "a%b", "ab"})
    old.execute(QStringLiteral("INSERT INTO \"名簿\" VALUES ((SELECT count(*) FROM \"名簿\") + 1, $1)"), {text(memo)});
  struct Case {
    const char* jet;
    int rows;
  };
  // 'a\*' matches only the memo with a backslash, 'A?B' matches the two three-character memos
  // ignoring case, and the equality matches the backslash memo; Val('  1' & [ID]) is 12 only for
  // ID 2.
  const Case cases[] = {
      {"SELECT [ID] FROM [名簿] WHERE [メモ] Like 'a\\*'", 1},
      {"SELECT [ID] FROM [名簿] WHERE [メモ] Like 'A?B'", 2},
      {"SELECT [ID] FROM [名簿] WHERE [メモ] = 'A\\B'", 1},
      {"SELECT [ID] FROM [名簿] WHERE Format(#2024/01/02#, '\\y yyyy') = 'y 2024' And [ID] = 1", 1},
      {"SELECT [ID] FROM [名簿] WHERE Val('  1' & [ID]) = 12", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jet);
    EXPECT_EQ(old.execute(translateJetSql(QString::fromUtf8(c.jet), JetDialect::Server).sql).rowCount(), c.rows);
  }
}

// What the session is given lives in temporary schemas only: the user's
// database keeps no function of it, a second preparation changes nothing,
// and one inside the caller's transaction works.
TEST_F(JetSqlServerTest, TheSessionsFunctionsLeaveNothingBehind) {
  // Counts jet_ functions in schemas that are not temporary; the backslashes make _ literal in
  // LIKE.
  const QString outside = QStringLiteral(
      "SELECT count(*) FROM pg_proc JOIN pg_namespace n ON n.oid = pronamespace "
      "WHERE proname LIKE 'jet\\_%' AND n.nspname NOT LIKE 'pg\\_temp\\_%'");
  EXPECT_EQ(m_server->execute(outside).text(0, 0), QStringLiteral("0"));
  // Preparing the same session a second time must not throw.
  EXPECT_NO_THROW(prepareJetServerSession(*m_server));
  // Closing the connection ends the session and its temporary schema, and a new connection must
  // see no jet_ function at all.
  m_server.reset();

  ServerConnection next(PgCluster::shared().socketAddress(), QString::fromLatin1(PgCluster::kPassword));
  EXPECT_EQ(next.execute(outside).text(0, 0), QStringLiteral("0"));
  // Preparation inside an open transaction must work; a half-width katakana compared with hiragana
  // then gives -1, and the commit keeps the transaction usable to its end.
  next.begin();
  prepareJetServerSession(next);
  EXPECT_EQ(next.execute(translateJetSql(QStringLiteral("SELECT 'ｱ' = 'あ'"), JetDialect::Server).sql).text(0, 0),
            QStringLiteral("-1"));
  next.commit();
}

// A Like pattern starting with kanji narrows the rows with a plain LIKE,
// which an index for LIKE serves.
TEST_F(JetSqlServerTest, KanjiPrefixesOfLikeUseAnIndex) {
  // The 5000 filler rows make an index scan cheaper than a full scan, the text_pattern_ops index
  // serves LIKE prefixes, and ANALYZE gives the planner the statistics to choose it.
  m_server->execute(QStringLiteral("CREATE TEMPORARY TABLE \"大\" (\"氏名\" varchar(20))"));
  m_server->execute(QStringLiteral("INSERT INTO \"大\" SELECT '名' || g FROM generate_series(1, 5000) AS g"));
  m_server->execute(QStringLiteral("INSERT INTO \"大\" VALUES ('鈴木一郎'), ('鈴木ｲﾁﾛｳ'), ('鈴本')"));
  m_server->execute(QStringLiteral("CREATE INDEX ON \"大\" (\"氏名\" text_pattern_ops)"));
  m_server->execute(QStringLiteral("ANALYZE \"大\""));
  // The kanji start goes into a plain LIKE that narrows the rows through the index; the full match
  // then keeps only the record whose rest folds to the hiragana reading, so the one row comes
  // back.
  const QString sql = translateJetSql(QStringLiteral("SELECT [氏名] FROM [大] WHERE [氏名] Like '鈴木*いちろう'"), JetDialect::Server).sql;
  const ServerResult plan = m_server->execute(QStringLiteral("EXPLAIN ") + sql);
  QString planText;
  for (int i = 0; i < plan.rowCount(); ++i) planText += plan.text(i, 0) + u'\n';
  EXPECT_TRUE(planText.contains(QLatin1String("Index"))) << planText.toStdString();
  const ServerResult rows = m_server->execute(sql);
  ASSERT_EQ(rows.rowCount(), 1);
  EXPECT_EQ(rows.text(0, 0), QStringLiteral("鈴木ｲﾁﾛｳ"));
}

// The session's comparison, Like and sort functions are plain SQL that the
// server's planner writes into the statement (the pattern made into its
// regular expression once), so they cost what the same SQL written out
// would, and a key condition stays an index lookup.
TEST_F(JetSqlServerTest, ThePlannerWritesTheFunctionsIntoTheStatement) {
  // For each statement, EXPLAIN VERBOSE must show no jet_ call left and must show the given text
  // where the inlined function was.
  struct Case {
    const char* jet;
    const char* planned;  // what the plan shows instead
  };
  const Case cases[] = {
      {"SELECT [ID] FROM [名簿] WHERE [氏名] = 'smith'", "COLLATE pg_temp.jet_nocase"},
      {"SELECT [ID] FROM [名簿] WHERE [氏名] Like 'sm*'", "~ '^[SsſＳｓ][MmＭｍ].*$'"},
      {"SELECT [ID] FROM [名簿] WHERE [氏名] Like 's?m*'", "~ '^s.m.*$'"},
      {"SELECT [ID] FROM [名簿] ORDER BY [氏名]", "COLLATE \"ja-x-icu\""},
      {"SELECT [ID] FROM [名簿] WHERE [ID] = 3", "Index"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jet);
    const ServerResult plan = m_server->execute(QStringLiteral("EXPLAIN VERBOSE ") +
                                                translateJetSql(QString::fromUtf8(c.jet), JetDialect::Server).sql);
    QString planText;
    for (int i = 0; i < plan.rowCount(); ++i) planText += plan.text(i, 0) + u'\n';
    // Any jet_ name followed by "(" counts as a call still in the plan.
    static const QRegularExpression call(QStringLiteral("jet_\\w+\\("));
    EXPECT_FALSE(planText.contains(call)) << planText.toStdString();
    EXPECT_TRUE(planText.contains(QString::fromUtf8(c.planned))) << planText.toStdString();
  }
}

// Every function the translation calls for a Jet function is there in a
// prepared session: the session's own in pg_temp, the rest the server's.
TEST_F(JetSqlServerTest, EveryServerFunctionOfTheTableExists) {
  // For every function and argument count with a server form: a pg_temp. name, with its
  // 8-character prefix stripped, must be in this session's temporary schema, and any other name
  // must exist outside it.
  for (const QString& name : jetFunctionNames()) {
    const JetFunctionInfo* f = findJetFunction(name);
    for (int n = f->minArgs; n <= f->maxArgs; ++n) {
      const jetsql::ServerFunction* sf = jetsql::serverFunction(f->sqlite, n);
      if (!sf) continue;
      const QString called = QString::fromLatin1(sf->name);
      SCOPED_TRACE(called.toStdString());
      const bool own = called.startsWith(QLatin1String("pg_temp."));
      const ServerResult r = m_server->execute(
          QStringLiteral("SELECT count(*) FROM pg_proc WHERE proname = $1 AND (pronamespace = pg_my_temp_schema()) = $2"),
          {Value(own ? called.mid(8) : called), Value::boolean(own)});
      EXPECT_NE(r.text(0, 0), QStringLiteral("0"));
    }
  }
}

// A record set pages through a sorted table by its keys: ORDER BY of a
// text field is written so that an index on the same terms
// ((f::text) COLLATE "ja-x-icu", (f::text), key) serves it, and one of a
// number field an index on (f, key), either way round.
TEST_F(JetSqlServerTest, SortedPagesComeFromAnIndex) {
  // 20000 rows, with indexes built on exactly the terms the translated ORDER BY writes, NULLS
  // FIRST, and with ID last as the key that pages go by.
  m_server->execute(QStringLiteral("CREATE TEMPORARY TABLE \"大\" (\"ID\" integer PRIMARY KEY, \"氏名\" varchar(20), \"番号\" integer)"));
  m_server->execute(QStringLiteral("INSERT INTO \"大\" SELECT g, '名' || g, g % 100 FROM generate_series(1, 20000) AS g"));
  m_server->execute(QStringLiteral(
      "CREATE INDEX ON \"大\" ((\"氏名\"::text) COLLATE \"ja-x-icu\" NULLS FIRST, (\"氏名\"::text) NULLS FIRST, \"ID\")"));
  m_server->execute(QStringLiteral("CREATE INDEX ON \"大\" (\"番号\" NULLS FIRST, \"ID\")"));
  m_server->execute(QStringLiteral("ANALYZE \"大\""));
  for (const char* jet : {"SELECT * FROM [大] ORDER BY [氏名]", "SELECT * FROM [大] ORDER BY [氏名] DESC",
                          "SELECT * FROM [大] ORDER BY [番号]"}) {
    SCOPED_TRACE(jet);
    // Only a single-table statement gives fromSql and orderBySql; the key is appended in the
    // direction of the first sort term, so that one index serves both ascending and descending
    // order.
    const JetTranslation t = translateJetSql(QString::fromUtf8(jet), JetDialect::Server);
    ASSERT_TRUE(t.singleTable);
    const QString key = t.orderDescending.value(0) ? QStringLiteral("\"ID\" DESC") : QStringLiteral("\"ID\"");
    const ServerResult plan = m_server->execute(QStringLiteral("EXPLAIN SELECT \"ID\" FROM ") + t.fromSql +
                                                QStringLiteral(" ORDER BY ") + t.orderBySql + QStringLiteral(", ") + key +
                                                QStringLiteral(" LIMIT 10"));
    QString planText;
    for (int i = 0; i < plan.rowCount(); ++i) planText += plan.text(i, 0) + u'\n';
    EXPECT_TRUE(planText.contains(QLatin1String("Index"))) << planText.toStdString();
    // An index must deliver the order: a Sort node in the plan means it did not.
    EXPECT_FALSE(planText.contains(QLatin1String("Sort"))) << planText.toStdString();
  }
}

// Jet's functions fail as Jet's do instead of giving a wrong value, with the
// local engine's numbers.
TEST_F(JetSqlServerTest, InvalidArgumentsFailWithTheLocalNumbers) {
  // Each argument is outside what the function takes: negative lengths, a start of 0, overlong
  // Space, a negative square root, too many decimals, an unknown interval, a bad year or weekday
  // base, division by zero, overflow, and texts that are no date, number or yes/no.
  const char* statements[] = {
      "SELECT Left([氏名], -1) FROM [名簿]",
      "SELECT Mid([氏名], 0) FROM [名簿]",
      "SELECT Space(70000) FROM [名簿]",
      "SELECT Sqr(-1) FROM [名簿]",
      "SELECT Round([金額], 16) FROM [名簿]",
      "SELECT DateAdd('x', 1, [日付]) FROM [名簿]",
      "SELECT DateSerial(10000, 1, 1) FROM [名簿]",
      "SELECT Weekday([日付], 9) FROM [名簿]",
      "SELECT [番号] \\ 0 FROM [名簿]",
      "SELECT [番号] Mod 0 FROM [名簿]",
      "SELECT CLng(1e16) FROM [名簿]",
      "SELECT CDate('abc') FROM [名簿]",
      "SELECT CDate('2024/2/30') FROM [名簿]",
      "SELECT CDbl('1x') FROM [名簿]",
      "SELECT CBool('maybe') FROM [名簿]",
      "SELECT Year('ｘ') FROM [名簿]",
  };
  for (const char* s : statements) {
    SCOPED_TRACE(s);
    const QString jet = QString::fromUtf8(s);
    // The local engine must fail, and the server must fail with the same engine number.
    const int local = test::engineErrorOf([&] { this->local(jet); });
    EXPECT_NE(local, 0);
    EXPECT_EQ(test::engineErrorOf([&] { onServer(jet); }), local);
  }
}

}  // namespace
}  // namespace qy
