// Adding, changing and deleting a field of an address book of 1,000,000
// records against the same change made by hand in the sqlite3 shell, side
// by side. Each side works on its own fresh copy of the same file: ours
// through the calls the field commands make, on an open database; the
// shell as the program /usr/bin/sqlite3 given a script on its standard
// input, timed from its start to its exit. A change of a field is done by
// hand in either of two ways, in place (ALTER TABLE ADD, UPDATE, DROP
// COLUMN, RENAME COLUMN) or through a new table (CREATE, INSERT ... SELECT,
// DROP, RENAME, the indexes made again); the quicker of the two is the
// anchor. Every script runs in one transaction, as ours does. Medians of
// three turns, the sides taking turns, so that a moment of the machine's
// weather falls on one sample, not on a figure.
//   build/bin/FieldBench [--records=N] [--only=TEXT] [--trace] [folder for the data, kept between runs]
// --records=100000 for a quick run; --only= measures the operations whose
// names hold the text; --trace prints our slow statements.
#include "BenchShell.h"
#include "document/FieldDefinitions.h"
#include "engine/ColumnVault.h"
#include "engine/Database.h"
#include "engine/JetSql.h"
#include "engine/JetTypes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

using namespace qy;
using namespace qy::bench;

namespace {

const QString kTable = QStringLiteral("Main");

// The address book: its fields, in order, and the SQL of each value of record i.
struct Column {
  const char16_t* name;
  int type;
  int size;
  const char* value;
};
const Column kColumns[] = {
    {u"氏名", fieldtype::kText, 40, "(SELECT v FROM w WHERE k = i % 8) || (i * 7919 % 100003)"},
    {u"フリガナ", fieldtype::kText, 40, "(SELECT r FROM w WHERE k = i % 8) || (i % 1000)"},
    {u"郵便番号", fieldtype::kText, 8, "printf('%07d', i * 7919 % 10000000)"},
    {u"住所", fieldtype::kText, 100, "'東京都千代田区' || (i % 9 + 1) || '丁目' || (i % 50) || '番地'"},
    {u"電話", fieldtype::kText, 20, "'03-' || (1000 + i % 9000) || '-' || printf('%04d', i % 10000)"},
    {u"メール", fieldtype::kText, 50, "'user' || i || '@example.jp'"},
    {u"会員番号", fieldtype::kLong, 4, "i"},
    {u"生年月日", fieldtype::kDate, 8, "date('1950-01-01', '+' || (i % 20000) || ' days') || ' 00:00:00'"},
    {u"メモ", fieldtype::kMemo, 0, "CASE WHEN i % 10 = 0 THEN '年賀状 ' || i END"},
};
// The fields an address book is looked up by.
const char16_t* const kIndexed[] = {u"フリガナ", u"郵便番号"};

QString q(const QString& name) {
  return sqliteName(name);
}

void makeAddressBook(const QString& path, int records) {
  auto db = Database::create(path);
  TableDef t;
  t.name = kTable;
  QStringList values;
  for (const Column& c : kColumns) {
    FieldDef f;
    f.name = QString::fromUtf16(c.name);
    f.type = c.type;
    f.size = c.type == fieldtype::kText ? c.size : fixedTypeSize(c.type);
    f.attributes = fieldattr::forType(c.type);
    t.fields.push_back(f);
    values << QString::fromUtf8(c.value);
  }
  for (const char16_t* name : kIndexed)
    t.indexes.push_back(indexOver(QString::fromUtf16(name), {QString::fromUtf16(name)}));
  db->createTable(t);
  db->connection().exec(
      QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1), "
                     "w(k, v, r) AS (VALUES (0,'山田','ﾔﾏﾀﾞ'),(1,'佐藤','ｻﾄｳ'),(2,'鈴木','ｽｽﾞｷ'),(3,'髙橋','ﾀｶﾊｼ'),"
                     "(4,'田中','ﾀﾅｶ'),(5,'伊藤','ｲﾄｳ'),(6,'渡辺','ﾜﾀﾅﾍﾞ'),(7,'山本','ﾔﾏﾓﾄ')) "
                     "INSERT INTO %2 SELECT %3 FROM n")
          .arg(records)
          .arg(q(kTable), values.join(QStringLiteral(", "))));
  db->close();
}

// The SQLite names of the table's indexes, by the field each is over.
QMap<QString, QString> sqliteIndexes(const QString& path) {
  Connection c(path, true, false);
  Statement s =
      c.prepare(QStringLiteral("SELECT m.name, i.name FROM sqlite_master AS m, pragma_index_info(m.name) AS i "
                               "WHERE m.type = 'index' AND m.tbl_name = ?"));
  s.bind(1, kTable);
  QMap<QString, QString> byField;
  while (s.step()) byField.insert(s.text(1), s.text(0));
  return byField;
}

// What a careful hand types to change or drop one field.
struct ByHand {
  QMap<QString, QString> indexes;  // field -> SQLite index name

  QString dropIndexes(const QString& field) const {
    return indexes.contains(field) ? QStringLiteral("DROP INDEX %1;\n").arg(q(indexes[field])) : QString();
  }
  QString makeIndexes(const QString& field) const {
    return indexes.contains(field)
               ? QStringLiteral("CREATE INDEX %1 ON %2(%3);\n").arg(q(indexes[field]), q(kTable), q(field))
               : QString();
  }

  // In place: a new column filled from the old, which then goes.
  QString inPlace(const QString& field, const QString& declared, const QString& cast) const {
    const QString temp = QStringLiteral("新") + field;
    return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3;\nUPDATE %1 SET %2 = %4;\n")
               .arg(q(kTable), q(temp), declared, cast.arg(q(field))) +
           dropIndexes(field) + QStringLiteral("ALTER TABLE %1 DROP COLUMN %2;\n").arg(q(kTable), q(field)) +
           QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3;\n").arg(q(kTable), q(temp), q(field)) +
           makeIndexes(field);
  }

  // Through a new table of the fields, the one changed (declared anew and
  // its values cast) or left out; the records keep their row ids.
  QString throughNewTable(const QString& field, const std::optional<QString>& declared, const QString& cast) const {
    QStringList defs, cols, values;
    for (const Column& c : kColumns) {
      const QString name = QString::fromUtf16(c.name);
      if (name == field && !declared) continue;
      defs << q(name) + u' ' + (name == field ? *declared : declaredType(c.type, c.size));
      cols << q(name);
      values << (name == field ? cast.arg(q(name)) : q(name));
    }
    const QString fresh = q(kTable + QStringLiteral("_new"));
    QString sql = QStringLiteral(
                      "CREATE TABLE %1(%2);\nINSERT INTO %1(rowid, %3) SELECT rowid, %4 FROM %5;\n"
                      "DROP TABLE %5;\nALTER TABLE %1 RENAME TO %5;\n")
                      .arg(fresh, defs.join(QStringLiteral(", ")), cols.join(QStringLiteral(", ")),
                           values.join(QStringLiteral(", ")), q(kTable));
    for (auto it = indexes.begin(); it != indexes.end(); ++it)
      if (it.key() != field || declared) sql += makeIndexes(it.key());
    return sql;
  }
};

// One SQL value of a file, read through the engine's connection: each
// side's result is checked once, so that neither measures a change that did
// not happen.
void check(const QString& path, const QString& sql, const char* side, const char* what) {
  Connection c(path, true, false);
  Statement s = c.prepare(sql);
  if (!s.step() || s.integer(0) != 1)
    fail(QStringLiteral("%1: %2 did not make the change").arg(QString::fromUtf8(what), QString::fromUtf8(side)));
}

struct Operation {
  const char* what;
  std::function<void(Database&)> ours;
  QString inPlace;   // by hand, with ALTER TABLE
  QString newTable;  // by hand, through a new table; empty when no hand would
  QString check;     // SQL that gives 1 once the change is made
};

struct Figures {
  double ours = 0, inPlace = 0, newTable = -1;
  double anchor() const { return newTable >= 0 ? std::min(inPlace, newTable) : inPlace; }
};

// Our statements that take more than 2 ms, with their times, on the standard
// error: where our side's time goes.
void traceSlowStatements(Database& db) {
  sqlite3_trace_v2(
      db.connection().handle(), SQLITE_TRACE_PROFILE,
      [](unsigned, void*, void* statement, void* nanoseconds) -> int {
        const double ms = double(*static_cast<qint64*>(nanoseconds)) / 1e6;
        if (ms > 2) std::fprintf(stderr, "%8.1f ms  %s\n", ms, sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
        return 0;
      },
      nullptr);
}

Figures measure(const Operation& op, const QString& base, const QString& folder, int turns, bool trace) {
  const QString work = QDir(folder).filePath(QStringLiteral("field-work.sqlite"));
  const auto fresh = [&] {
    QFile::remove(work);
    Database::copyFile(base, work);
  };
  std::vector<double> ours, inPlace, newTable;
  for (int turn = 0; turn < turns; ++turn) {
    fresh();
    {
      auto db = Database::open(work);
      if (trace) traceSlowStatements(*db);
      QElapsedTimer t;
      t.start();
      op.ours(*db);
      ours.push_back(msSince(t));
      db->close();
    }
    if (turn == 0) check(work, op.check, "ours", op.what);
    fresh();
    inPlace.push_back(shellMs(work, op.inPlace));
    if (turn == 0) check(work, op.check, "the shell (in place)", op.what);
    if (!op.newTable.isEmpty()) {
      fresh();
      newTable.push_back(shellMs(work, op.newTable));
      if (turn == 0) check(work, op.check, "the shell (new table)", op.what);
    }
  }
  QFile::remove(work);
  return {median(ours), median(inPlace), newTable.empty() ? -1 : median(newTable)};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int records = 1000000;
  QString folder, only;
  bool trace = false;
  for (const QString& a : app.arguments().mid(1)) {
    if (a.startsWith(QStringLiteral("--records=")))
      records = a.mid(10).toInt();
    else if (a.startsWith(QStringLiteral("--only=")))
      only = a.mid(7);
    else if (a == QStringLiteral("--trace"))
      trace = true;
    else
      folder = a;
  }
  if (records < 1) fail(QStringLiteral("--records needs a positive number"));
  QTemporaryDir tmp;
  if (folder.isEmpty()) folder = tmp.path();
  QDir().mkpath(folder);
  const QString base = QDir(folder).filePath(QStringLiteral("fields-%1.sqlite").arg(records));
  if (!QFile::exists(base)) makeAddressBook(base, records);
  const ByHand hand{sqliteIndexes(base)};
  const QString n = QString::number(records);
  const auto has = [&](const QString& field, bool present) {
    return QStringLiteral(
               "(SELECT count(*) FROM pragma_table_info('%1') WHERE name = '%2') = %3 AND "
               "(SELECT count(*) FROM %1) = %4")
        .arg(kTable, field)
        .arg(present ? 1 : 0)
        .arg(n);
  };

  const QString zip = QStringLiteral("郵便番号"), address = QStringLiteral("住所"), mail = QStringLiteral("メール"),
                kana = QStringLiteral("フリガナ");
  const auto alter = [](const QString& field, std::optional<int> type, std::optional<int> size) {
    return [=](Database& db) {
      FieldPropertyVector v;
      v.type = type;
      v.size = size;
      if (alterDataField(db, kTable, field, v) != AlterResult::Done) fail(QStringLiteral("a value did not convert"));
    };
  };
  const auto remove = [](const QString& field) {
    return
        [=](Database& db) { deleteDataFields(db, kTable, indexesOver(db.tableDef(kTable), {field}, false), {field}); };
  };
  // What the window's commands add so that the change can be undone: the
  // values of the field kept before it, and for a new type the values as
  // they stand after it.
  const auto withHistory = [&](const QString& field, std::function<void(Database&)> change, bool newType) {
    return [=](Database& db) {
      ColumnVault vault(QDir(folder).filePath(QStringLiteral("history-bench.db")));
      vault.keep(db, kTable, {field});
      change(db);
      if (newType) vault.keep(db, kTable, {field});
    };
  };
  const QString plain = QStringLiteral("%1");
  std::vector<Operation> ops = {
      {"add a text field",
       [](Database& db) {
         FieldPropertyVector v;
         v.name = QStringLiteral("備考");
         v.type = fieldtype::kText;
         v.size = 20;
         appendDataFields(db, kTable, v, displayform::kWideText, 20);
       },
       QStringLiteral("ALTER TABLE %1 ADD COLUMN \"備考\" VARCHAR(20);\n").arg(q(kTable)), QString(),
       QStringLiteral("SELECT ") + has(QStringLiteral("備考"), true)},
      {"add a counter field (every record numbered)",
       [](Database& db) {
         FieldPropertyVector v;
         v.name = QStringLiteral("連番");
         v.type = fieldtype::kLong;
         v.attributes = fieldattr::kCounter;
         appendDataFields(db, kTable, v, displayform::kWideText, 20);
       },
       QStringLiteral("ALTER TABLE %1 ADD COLUMN \"連番\" INTEGER;\n"
                      "UPDATE %1 SET \"連番\" = o.n FROM (SELECT rowid AS r, row_number() OVER (ORDER BY rowid) AS n "
                      "FROM %1) AS o WHERE o.r = %1.rowid;\n")
           .arg(q(kTable)),
       QString(),
       QStringLiteral("SELECT min(\"連番\") = 1 AND max(\"連番\") = %2 AND count(\"連番\") = %2 FROM %1")
           .arg(q(kTable), n)},
      {"change an indexed text field to a long", alter(zip, fieldtype::kLong, std::nullopt),
       hand.inPlace(zip, QStringLiteral("INTEGER"), QStringLiteral("CAST(%1 AS INTEGER)")),
       hand.throughNewTable(zip, QStringLiteral("INTEGER"), QStringLiteral("CAST(%1 AS INTEGER)")),
       QStringLiteral("SELECT count(*) = %2 AND (SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql LIKE "
                      "'%郵便番号%') = 1 FROM %1 WHERE typeof(\"郵便番号\") = 'integer'")
           .arg(q(kTable), n)},
      {"change a text field's size, 100 to 60 bytes", alter(address, std::nullopt, 60),
       hand.inPlace(address, declaredType(fieldtype::kText, 60), plain),
       hand.throughNewTable(address, declaredType(fieldtype::kText, 60), plain),
       QStringLiteral("SELECT ") + has(address, true)},
      {"change a text field's size, 100 to 200 bytes", alter(address, std::nullopt, 200),
       hand.inPlace(address, declaredType(fieldtype::kText, 200), plain),
       hand.throughNewTable(address, declaredType(fieldtype::kText, 200), plain),
       QStringLiteral("SELECT ") + has(address, true)},
      {"delete a text field", remove(mail), QStringLiteral("ALTER TABLE %1 DROP COLUMN %2;\n").arg(q(kTable), q(mail)),
       hand.throughNewTable(mail, std::nullopt, plain), QStringLiteral("SELECT ") + has(mail, false)},
      {"delete a text field, kept for undo", withHistory(mail, remove(mail), false),
       QStringLiteral("ALTER TABLE %1 DROP COLUMN %2;\n").arg(q(kTable), q(mail)),
       hand.throughNewTable(mail, std::nullopt, plain), QStringLiteral("SELECT ") + has(mail, false)},
      {"change to a long, kept for undo", withHistory(zip, alter(zip, fieldtype::kLong, std::nullopt), true),
       hand.inPlace(zip, QStringLiteral("INTEGER"), QStringLiteral("CAST(%1 AS INTEGER)")),
       hand.throughNewTable(zip, QStringLiteral("INTEGER"), QStringLiteral("CAST(%1 AS INTEGER)")),
       QStringLiteral("SELECT count(*) = %2 FROM %1 WHERE typeof(\"郵便番号\") = 'integer'").arg(q(kTable), n)},
      {"delete an indexed text field", remove(kana),
       hand.dropIndexes(kana) + QStringLiteral("ALTER TABLE %1 DROP COLUMN %2;\n").arg(q(kTable), q(kana)),
       hand.throughNewTable(kana, std::nullopt, plain), QStringLiteral("SELECT ") + has(kana, false)},
  };

  std::printf("%d records; by hand: the sqlite3 shell, ALTER TABLE in place or through a new table\n", records);
  std::printf("%-46s %10s %10s %10s %7s %6s\n", "measure", "ours ms", "ALTER ms", "new tbl ms", "ratio", "limit");
  bool ok = true;
  for (const Operation& op : ops) {
    if (!QString::fromUtf8(op.what).contains(only)) continue;
    const Figures f = measure(op, base, folder, 3, trace);
    const double ratio = f.ours / f.anchor();
    ok = ok && ratio <= 1.5;
    const QByteArray newTable = f.newTable >= 0 ? QByteArray::number(f.newTable, 'f', 0) : QByteArray("-");
    std::printf("%-46s %10.0f %10.0f %10s %7.2f %6.1f%s\n", op.what, f.ours, f.inPlace, newTable.constData(), ratio,
                1.5, ratio <= 1.5 ? "" : "  over");
    std::fflush(stdout);
  }
  return ok ? 0 : 1;
}
