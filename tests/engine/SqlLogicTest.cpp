// Runs the SQL logic test files tests/engine/sql/*.test: Jet SQL statements
// translated by translateJetSql and run on a fresh in-memory SQLite database
// that has the Jet functions registered. Records of a file:
//
//   statement ok            a Jet statement that must succeed
//   statement error 3075    a Jet statement that must fail with that number
//   statement error 3421 データ型変換エラーです。
//                           ... and with that description
//   statement sqlite        SQLite text run as it is (CREATE TABLE ...)
//   query [rowsort]         a Jet query, then "----" and the expected rows,
//                           tab-separated, NULL for Null, (empty) for ""
//   table Name              a table made by the engine, one field a line:
//                           name, declared type (VARCHAR(6), INTEGER, ...)
//                           and any of required, zerolength (allowed),
//                           counter, default=..., rule=..., text=...,
//                           separated by tabs
//
// A file with a table record runs on a database of the engine instead:
// action statements go through Database::execute, so the fields' types and
// rules hold, and queries show the values as the file stores them.
//
// A record ends at a blank line; "#" starts a comment line. Reals are shown
// in Jet's general number format (2.0 as 2).
#include "engine/Database.h"
#include "engine/EngineError.h"
#include "engine/JetFunctions.h"
#include "engine/JetSql.h"
#include "engine/JetSqlValues.h"
#include "support/TestData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

// Names the test files in gtest's messages.
void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace {

using Rows = std::vector<QString>;

QString sqlDir() { return qy::test::testSource(QStringLiteral("engine/sql")); }

QString cellText(sqlite3_stmt* st, int col) {
  switch (sqlite3_column_type(st, col)) {
    case SQLITE_NULL: return QStringLiteral("NULL");
    case SQLITE_INTEGER: return QString::number(sqlite3_column_int64(st, col));
    case SQLITE_FLOAT: return qy::jetsql::numberText(sqlite3_column_double(st, col));
    default: {
      const QString s = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, col)));
      return s.isEmpty() ? QStringLiteral("(empty)") : s;
    }
  }
}

class Database {
 public:
  // An in-memory database, or one of the engine.
  explicit Database(bool engine) {
    if (engine) {
      m_engine = qy::Database::create(m_dir.filePath(QStringLiteral("logic.sqlite")));
      m_db = m_engine->connection().handle();
    } else {
      sqlite3_open(":memory:", &m_own);
      qy::registerJetFunctions(m_own);
      m_db = m_own;
    }
  }
  ~Database() {
    m_engine.reset();
    if (m_own) sqlite3_close(m_own);
  }

  void createTable(const qy::TableDef& def) { m_engine->createTable(def); }

  // Runs SQLite text, collecting result rows; throws EngineError.
  Rows runSqlite(const QString& sql) {
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &st, &tail) != SQLITE_OK)
      throw qy::engineErrorFromSqlite(m_db);
    if (tail && QByteArray(tail).trimmed().size() > 0) {
      sqlite3_finalize(st);
      throw qy::EngineError(-1, QStringLiteral("translated text holds more than one statement: ") + sql);
    }
    Rows rows;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      QStringList cells;
      for (int i = 0; i < sqlite3_column_count(st); ++i) cells << cellText(st, i);
      rows.push_back(cells.join(u'\t'));
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) throw qy::engineErrorFromSqlite(m_db);
    return rows;
  }

  // Translates and runs Jet SQL as the engine will: connect strings wait
  // for drivers (3170) and SELECT ... INTO makes its target table.
  Rows runJet(const QString& jet) {
    const qy::JetTranslation t = qy::translateJetSql(jet);
    if (m_engine && t.kind != qy::JetStatementKind::Select && t.kind != qy::JetStatementKind::UnionSelect) {
      m_engine->execute(jet);
      return {};
    }
    if (!t.foreignSources.isEmpty() || !t.foreignTarget.connect.isEmpty())
      throw qy::EngineError(3170, QStringLiteral("インストール可能な ISAM が見つかりません。"));
    if (t.kind == qy::JetStatementKind::SelectInto)
      return runSqlite(QStringLiteral("CREATE TABLE ") + qy::sqliteName(t.target) + QStringLiteral(" AS ") + t.sql);
    return runSqlite(t.sql);
  }

 private:
  QTemporaryDir m_dir;
  std::shared_ptr<qy::Database> m_engine;
  sqlite3* m_own = nullptr;
  sqlite3* m_db = nullptr;
};

struct Record {
  int line = 0;
  QString kind;  // "ok", "error", "sqlite", "query", "table"
  int errorNumber = 0;
  QString errorText;  // empty: any description
  bool rowsort = false;
  QString sql;        // for a table, its name
  Rows expected;      // for a table, its field lines
};

// A table record's fields.
qy::TableDef tableOf(const Record& r) {
  qy::TableDef t;
  t.name = r.sql;
  for (const QString& line : r.expected) {
    const QStringList parts = line.split(u'\t');
    const qy::InferredType type = qy::inferJetType(parts.value(1));
    qy::FieldDef f;
    f.name = parts[0];
    f.type = type.type;
    f.size = type.size ? type.size : qy::fixedTypeSize(type.type);
    f.attributes = qy::fieldattr::forType(f.type);
    for (const QString& option : parts.mid(2)) {
      const QString value = option.section(u'=', 1);
      if (option == u"required") f.required = true;
      else if (option == u"zerolength") f.allowZeroLength = true;
      else if (option == u"counter") f.attributes |= qy::fieldattr::kCounter;
      else if (option.startsWith(u"default=")) f.defaultValue = value;
      else if (option.startsWith(u"rule=")) f.validationRule = value;
      else if (option.startsWith(u"text=")) f.validationText = value;
      else ADD_FAILURE() << "unknown field option: " << option.toStdString();
    }
    t.fields.push_back(f);
  }
  return t;
}

std::vector<Record> readRecords(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) ADD_FAILURE() << "cannot open " << path.toStdString();
  const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
  std::vector<Record> out;
  for (int i = 0; i < lines.size(); ++i) {
    const QString head = lines[i].trimmed();
    if (head.isEmpty() || head.startsWith(u'#')) continue;
    Record r;
    r.line = i + 1;
    const QStringList words = head.split(u' ', Qt::SkipEmptyParts);
    if (words[0] == u"statement" && words.size() >= 2) {
      r.kind = words[1];
      if (r.kind == u"error") {
        r.errorNumber = words.value(2).toInt();
        r.errorText = head.section(u' ', 3, -1, QString::SectionSkipEmpty);
      }
    } else if (words[0] == u"table" && words.size() == 2) {
      r.kind = QStringLiteral("table");
      for (++i; i < lines.size() && !lines[i].trimmed().isEmpty(); ++i) r.expected.push_back(lines[i]);
      r.sql = words[1];
      out.push_back(r);
      continue;
    } else if (words[0] == u"query") {
      r.kind = QStringLiteral("query");
      r.rowsort = words.contains(QStringLiteral("rowsort"));
    } else {
      ADD_FAILURE_AT(path.toStdString().c_str(), i + 1) << "unknown record: " << head.toStdString();
      continue;
    }
    QStringList sql;
    for (++i; i < lines.size() && !lines[i].trimmed().isEmpty() && lines[i].trimmed() != u"----"; ++i) sql << lines[i];
    r.sql = sql.join(u'\n');
    if (r.kind == u"query" && i < lines.size() && lines[i].trimmed() == u"----") {
      for (++i; i < lines.size() && !lines[i].isEmpty(); ++i) r.expected.push_back(lines[i]);
    }
    out.push_back(r);
  }
  return out;
}

class SqlLogicTest : public ::testing::TestWithParam<QString> {};

TEST_P(SqlLogicTest, Runs) {
  const QString path = sqlDir() + u'/' + GetParam();
  const std::string file = path.toStdString();
  const std::vector<Record> records = readRecords(path);
  Database db(std::any_of(records.begin(), records.end(), [](const Record& r) { return r.kind == u"table"; }));
  EXPECT_GE(records.size(), 3u) << file;
  for (const Record& r : records) {
    const auto where = [&] { return file + ":" + std::to_string(r.line); };
    try {
      if (r.kind == u"sqlite") {
        db.runSqlite(r.sql);
      } else if (r.kind == u"table") {
        db.createTable(tableOf(r));
      } else if (r.kind == u"ok") {
        db.runJet(r.sql);
      } else if (r.kind == u"error") {
        db.runJet(r.sql);
        ADD_FAILURE_AT(file.c_str(), r.line) << "expected error " << r.errorNumber << ", statement succeeded:\n"
                                             << r.sql.toStdString();
      } else {
        Rows rows = db.runJet(r.sql);
        Rows expected = r.expected;
        if (r.rowsort) {
          std::sort(rows.begin(), rows.end());
          std::sort(expected.begin(), expected.end());
        }
        if (rows != expected) {
          std::string got, want;
          for (const auto& row : rows) got += "  " + row.toStdString() + "\n";
          for (const auto& row : expected) want += "  " + row.toStdString() + "\n";
          ADD_FAILURE_AT(file.c_str(), r.line) << r.sql.toStdString() << "\nSQLite: "
                                               << qy::translateJetSql(r.sql).sql.toStdString() << "\nexpected:\n"
                                               << want << "got:\n" << got;
        }
      }
    } catch (const qy::EngineError& e) {
      if (r.kind == u"error" && e.number() == r.errorNumber) {
        if (!r.errorText.isEmpty() && e.description() != r.errorText)
          ADD_FAILURE_AT(file.c_str(), r.line) << "error " << e.number() << " described as\n  "
                                               << e.description().toStdString() << "\nnot\n  "
                                               << r.errorText.toStdString();
        continue;
      }
      ADD_FAILURE_AT(file.c_str(), r.line) << "error " << e.number() << " " << e.description().toStdString() << "\n"
                                           << r.sql.toStdString() << " (" << where() << ")";
    }
  }
}

std::vector<QString> testFiles() {
  const QStringList names = QDir(sqlDir()).entryList({QStringLiteral("*.test")}, QDir::Files, QDir::Name);
  return std::vector<QString>(names.begin(), names.end());
}

INSTANTIATE_TEST_SUITE_P(Files, SqlLogicTest, ::testing::ValuesIn(testFiles()),
                         [](const ::testing::TestParamInfo<QString>& info) {
                           QString name = info.param;
                           name.chop(5);
                           name.replace(u'-', u'_');
                           return name.toStdString();
                         });

TEST(SqlLogicFiles, AreFound) { EXPECT_GE(testFiles().size(), 10u) << sqlDir().toStdString(); }

}  // namespace
