// Runs the SQL logic test files tests/engine/sql/*.test through the engine:
// each file on a database of its own (Database::create on a file in a
// temporary folder), its records in order. Records of a file:
//
//   statement ok            a Jet statement that must succeed: an action
//                           statement through Database::execute, a query
//                           opened as a record set and read to the end
//   statement error 3075    a Jet statement that must fail with that number
//   statement error 3421 データ型変換エラーです。
//                           ... and with that description
//   statement sqlite        SQLite text run as it is on the engine's
//                           connection (a table made by another program)
//   query [rowsort]         a Jet query opened as a record set, then "----"
//                           and the expected rows as the record set gives
//                           them, tab-separated (see cellText)
//   table Name              a table made by the engine, one field a line:
//                           name, declared type (VARCHAR(6), INTEGER, ...)
//                           and any of required, zerolength (allowed),
//                           counter, default=..., rule=..., text=...,
//                           separated by tabs
//   reopen                  closes the database and opens its file again
//
// "__TEST_DIR__" in a statement or an error's description stands for the
// database's folder, where the foreign files that connect strings reach are
// read and written.
//
// A record ends at a blank line; "#" starts a comment line.
#include "engine/Database.h"
#include "engine/EngineError.h"
#include "engine/JetSql.h"
#include "engine/JetSqlValues.h"
#include "engine/JetTypes.h"
#include "engine/Recordset.h"
#include "support/TestData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

// Names the test files in gtest's messages.
void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace {

using Rows = std::vector<QString>;

QString sqlDir() { return qy::test::testSource(QStringLiteral("engine/sql")); }

// A value of a record set as the files write it: NULL for Null, (empty) for
// "", yes/no as -1/0 (Jet's True), numbers in Jet's general number format
// (2.0 as 2), dates as the engine stores them ("1990-04-01 00:00:00").
QString cellText(const qy::Value& v) {
  switch (v.type()) {
    case qy::VarType::Empty:
    case qy::VarType::Null: return QStringLiteral("NULL");
    case qy::VarType::Boolean: return v.asBool() ? QStringLiteral("-1") : QStringLiteral("0");
    case qy::VarType::Int16:
    case qy::VarType::Int32: return QString::number(v.toInt());
    case qy::VarType::Single:
    case qy::VarType::Double:
    case qy::VarType::Currency: return qy::jetsql::numberText(v.toDouble());
    case qy::VarType::Date: return qy::toStorage(v, qy::fieldtype::kDate).text;
    case qy::VarType::Text: return v.asText().isEmpty() ? QStringLiteral("(empty)") : v.asText();
    default:
      if (v.isArray() && v.type() == qy::VarType::Byte) return QString::fromLatin1(v.byteArray().toHex());
      return QStringLiteral("?");
  }
}

// The database of one file.
class LogicDatabase {
 public:
  LogicDatabase() : m_path(m_dir.filePath(QStringLiteral("logic.sqlite"))), m_db(qy::Database::create(m_path)) {}

  QString folder() const { return m_dir.path(); }
  qy::Database& db() { return *m_db; }

  void reopen() {
    m_db->close();
    m_db.reset();
    m_db = qy::Database::open(m_path);
  }

  // A query is opened as a record set and read to the end; any other
  // statement runs through Database::execute.
  Rows run(const QString& sql) {
    if (!isQuery(sql)) {
      m_db->execute(sql);
      return {};
    }
    auto rs = m_db->openRecordset(sql);
    Rows rows;
    for (; !rs->isEOF(); rs->moveNext()) {
      QStringList cells;
      for (int i = 0; i < rs->fieldCount(); ++i) cells << cellText(rs->value(i));
      rows.push_back(cells.join(u'\t'));
    }
    rs->close();
    return rows;
  }

 private:
  // Whether the engine reads the text as a query; text it cannot read goes
  // to Database::execute, which refuses it as the engine does.
  static bool isQuery(const QString& sql) {
    try {
      const qy::JetStatementKind kind = qy::translateJetSql(sql).kind;
      return kind == qy::JetStatementKind::Select || kind == qy::JetStatementKind::UnionSelect;
    } catch (const qy::EngineError&) {
      return false;
    }
  }

  QTemporaryDir m_dir;
  QString m_path;
  std::shared_ptr<qy::Database> m_db;
};

struct Record {
  int line = 0;
  QString kind;  // "ok", "error", "sqlite", "query", "table", "reopen"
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
    } else if (words[0] == u"reopen" && words.size() == 1) {
      r.kind = QStringLiteral("reopen");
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
  LogicDatabase db;
  EXPECT_GE(records.size(), 3u) << file;
  for (const Record& r : records) {
    const QString sql = QString(r.sql).replace(QLatin1String("__TEST_DIR__"), db.folder());
    try {
      if (r.kind == u"sqlite") {
        db.db().connection().exec(sql);
      } else if (r.kind == u"table") {
        db.db().createTable(tableOf(r));
      } else if (r.kind == u"reopen") {
        db.reopen();
      } else if (r.kind == u"ok") {
        db.run(sql);
      } else if (r.kind == u"error") {
        db.run(sql);
        ADD_FAILURE_AT(file.c_str(), r.line) << "expected error " << r.errorNumber << ", statement succeeded:\n"
                                             << sql.toStdString();
      } else if (r.kind == u"query") {
        Rows rows = db.run(sql);
        Rows expected = r.expected;
        if (r.rowsort) {
          std::sort(rows.begin(), rows.end());
          std::sort(expected.begin(), expected.end());
        }
        if (rows != expected) {
          std::string got, want;
          for (const auto& row : rows) got += "  " + row.toStdString() + "\n";
          for (const auto& row : expected) want += "  " + row.toStdString() + "\n";
          ADD_FAILURE_AT(file.c_str(), r.line) << sql.toStdString() << "\nexpected:\n" << want << "got:\n" << got;
        }
      } else {
        ADD_FAILURE_AT(file.c_str(), r.line) << "unknown statement record: " << r.kind.toStdString();
      }
    } catch (const qy::EngineError& e) {
      if (r.kind == u"error" && e.number() == r.errorNumber) {
        const QString text = QString(r.errorText).replace(QLatin1String("__TEST_DIR__"), db.folder());
        if (!text.isEmpty() && e.description() != text)
          ADD_FAILURE_AT(file.c_str(), r.line) << "error " << e.number() << " described as\n  "
                                               << e.description().toStdString() << "\nnot\n  "
                                               << text.toStdString();
        continue;
      }
      ADD_FAILURE_AT(file.c_str(), r.line) << "error " << e.number() << " " << e.description().toStdString() << "\n"
                                           << sql.toStdString();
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
