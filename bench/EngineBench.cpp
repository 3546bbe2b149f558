// The engine against the sqlite3 shell on the same data, side by side:
// a table of 1,000,000 records (five text fields, a long, a date) and the
// same table at 1,000 records; and an UPDATE statement that holds the
// fields' rules against the same SQL run unchecked. Prints each figure and
// its ratio to its anchor.   build/bin/EngineBench [folder for the data]
#include "BenchShell.h"
#include "engine/Database.h"
#include "engine/JetSql.h"
#include "engine/Recordset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace qy;

namespace {

// Runs f the given number of times, timing each call in milliseconds from the timer's nanoseconds,
// and returns the middle of the sorted times. For an even count it takes the upper of the two
// middle values: with 4 runs of 1, 2, 3 and 4 ms, index 2 gives 3 ms.
double medianMs(int runs, const std::function<void()>& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer timer;
    timer.start();
    f();
    t.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// The figure is the wall time of the whole shellQueryMs call, measured here. The value that call
// returns is dropped.
double shellMs(const QString& db, const QString& sql, int runs = 3) {
  return medianMs(runs, [&] { bench::shellQueryMs(db, sql); });
}

// Builds Main with five 40-byte text fields, then a long and a date, and fills all the records
// with one recursive INSERT ... SELECT run on the engine's connection.
void makeTable(const QString& path, int rows) {
  auto db = Database::create(path);
  TableDef t;
  t.name = QStringLiteral("Main");
  for (int i = 1; i <= 5; ++i) {
    FieldDef f;
    f.name = QStringLiteral("文字%1").arg(i);
    f.size = 40;
    t.fields.push_back(f);
  }
  FieldDef n;
  n.name = QStringLiteral("番号");
  n.type = fieldtype::kLong;
  n.size = 4;
  FieldDef d;
  d.name = QStringLiteral("日付");
  d.type = fieldtype::kDate;
  d.size = 8;
  // The long and the date must follow the five text fields, because the INSERT below gives its
  // values by position, not by name.
  t.fields.push_back(n);
  t.fields.push_back(d);
  db->createTable(t);
  // Japanese words from a small stock, so that sorting has work to do.
  db->connection().exec(QStringLiteral(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1), "
      "w(k, v) AS (VALUES (0,'さくら'),(1,'アサガオ'),(2,'ｶﾞｰﾍﾞﾗ'),(3,'菊'),(4,'ばら'),(5,'Tulip'),(6,'ゆり'),(7,'梅')) "
      "INSERT INTO Main SELECT (SELECT v FROM w WHERE k = i % 8) || (i * 7919 % 100003), "
      "'東京都' || (i % 23) || '区', 'text' || i, '電話' || (i % 1000), 'メモ', i % 5000, "
      "date('2000-01-01', '+' || (i % 9000) || ' days') || ' 00:00:00' FROM n").arg(rows));
  // The database is closed here, so main opens the finished file afresh.
  db->close();
}

// Our work and the shell's, taken in turns; the medians of each.
std::pair<double, double> sideBySide(int runs, const std::function<void()>& ours, const QString& db, const QString& sql) {
  // Each turn runs one sample of ours and then one of the shell, so a passing slowdown of the
  // machine lands on a single sample. With 5 runs, the median is index 2 of each sorted list.
  std::vector<double> a, b;
  for (int i = 0; i < runs; ++i) {
    a.push_back(medianMs(1, ours));
    b.push_back(shellMs(db, sql, 1));
  }
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return {a[a.size() / 2], b[b.size() / 2]};
}

// A row passes when ours divided by anchor is no more than limit.
struct Row {
  const char* what;
  double ours, anchor, limit;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir tmp;
  // A folder given on the command line keeps its files, and they are built only when missing, so
  // later runs reuse the data. Without one, the temporary folder and its files go away at exit.
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
  const QString big = folder + QStringLiteral("/bench-1m.sqlite");
  const QString small = folder + QStringLiteral("/bench-1k.sqlite");
  if (!QFile::exists(big)) makeTable(big, 1000000);
  if (!QFile::exists(small)) makeTable(small, 1000);
  auto dbBig = Database::open(big, true);
  auto dbSmall = Database::open(small, true);
  // Warm the page cache.
  shellMs(big, QStringLiteral("SELECT count(*) FROM Main"), 1);

  std::vector<Row> rows;
  // Each of the 21 samples opens Main and reads the first value. A limit of 1.2 means opening
  // 1,000,000 records may cost at most 1.2 times what 1,000 cost.
  const auto openFirst = [](std::shared_ptr<Database>& db) {
    return medianMs(21, [&] {
      auto rs = db->openRecordset(QStringLiteral("Main"));
      (void)rs->value(0);
    });
  };
  rows.push_back({"open a dynaset and read its first record: 1,000,000 vs 1,000 records", openFirst(dbBig),
                   openFirst(dbSmall), 1.2});

  {
    const auto [ours, shell] = sideBySide(
        5,
        [&] {
          auto rs = dbBig->openRecordset(QStringLiteral("Main"));
          rs->moveLast();
        },
        big, QStringLiteral("SELECT rowid FROM Main"));
    rows.push_back({"record count (moveLast) vs shell SELECT rowid", ours, shell, 1.5});
  }

  {
    // Every sample returns to position 0, so each move starts from the same place. The far move
    // may then cost at most 1.2 times the near one.
    auto rs = dbBig->openRecordset(QStringLiteral("Main"));
    rs->moveLast();
    const double far = medianMs(101, [&] {
      rs->setAbsolutePosition(999999);
      (void)rs->value(0);
      rs->setAbsolutePosition(0);
    });
    const double near = medianMs(101, [&] {
      rs->setAbsolutePosition(2);
      (void)rs->value(0);
      rs->setAbsolutePosition(0);
    });
    rows.push_back({"move to record 999,999 vs to record 2", far, near, 1.2});
    // Bookmarks are taken at the same two positions, so the bookmark figures compare like with
    // like.
    rs->setAbsolutePosition(999999);
    const QByteArray mark = rs->bookmark();
    rs->setAbsolutePosition(2);
    const QByteArray nearMark = rs->bookmark();
    const double farBm = medianMs(101, [&] {
      rs->setBookmark(mark);
      (void)rs->value(0);
    });
    const double nearBm = medianMs(101, [&] {
      rs->setBookmark(nearMark);
      (void)rs->value(0);
    });
    rows.push_back({"bookmark to record 999,999 vs to record 2", farBm, nearBm, 1.2});
  }

  {
    const auto [ours, shell] = sideBySide(
        5,
        [&] {
          auto rs = dbBig->openRecordset(QStringLiteral("SELECT * FROM [Main] ORDER BY [文字1]"));
          rs->moveLast();
        },
        big, QStringLiteral("SELECT rowid FROM Main ORDER BY 文字1"));
    rows.push_back({"sorted dynaset (ORDER BY a text field, Japanese) vs shell ORDER BY", ours, shell, 1.5});
  }
  {
    const auto [ours, shell] = sideBySide(
        7,
        [&] {
          // 文字2 takes 23 distinct values ('東京都' with i % 23 and '区'), so both sides produce 23
          // groups over the 1,000,000 records.
          auto rs = dbBig->openRecordset(QStringLiteral("SELECT [文字2], Count(*) AS 件数 FROM [Main] GROUP BY [文字2]"));
          rs->moveLast();
        },
        big, QStringLiteral("SELECT 文字2, count(*) FROM Main GROUP BY 文字2"));
    rows.push_back({"GROUP BY counting vs the same SQL in the shell", ours, shell, 1.3});
  }
  {
    const auto [ours, shell] = sideBySide(
        5,
        [&] {
          // 番号 holds i % 5000, so Min should be 0 and Max 4999.
          auto rs = dbBig->openRecordset(
              QStringLiteral("SELECT Count([番号]), Sum([番号]), Avg([番号]), Min([番号]), Max([番号]) FROM [Main]"));
          (void)rs->value(0);
        },
        big, QStringLiteral("SELECT count(番号), sum(番号), avg(番号), min(番号), max(番号) FROM Main"));
    rows.push_back({"statistics aggregates vs the same SQL in the shell", ours, shell, 1.3});
  }

  {
    // Statements hold the fields' rules, each value made ready as a record
    // set makes it: an UPDATE of every record against the same SQL unchecked.
    const QString work = folder + QStringLiteral("/bench-update.sqlite");
    // The copy is made fresh for every run of the benchmark. Within a run, both sides update the
    // same file, so each statement sees the values the one before it left: after the six UPDATEs,
    // 番号 is 6 higher.
    QFile::remove(work);
    Database::copyFile(big, work);
    auto db = Database::open(work);
    const QString jet = QStringLiteral("UPDATE [Main] SET [文字1] = UCase([文字1]), [番号] = [番号] + 1");
    // The anchor is the same statement translated to SQL and run straight on the connection,
    // without going through execute.
    const QString unchecked = translateJetSql(jet).sql;
    std::vector<double> a, b;
    for (int i = 0; i < 3; ++i) {
      a.push_back(medianMs(1, [&] { db->execute(jet); }));
      b.push_back(medianMs(1, [&] { db->connection().exec(unchecked); }));
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    // a[1] and b[1] are the medians of the three sorted samples.
    rows.push_back({"UPDATE of two fields of 1,000,000 records: rules held vs unchecked", a[1], b[1], 2.0});
    db->close();
    QFile::remove(work);
  }

  std::printf("%-72s %10s %10s %7s %6s\n", "measure", "ours ms", "anchor ms", "ratio", "limit");
  bool ok = true;
  for (const Row& r : rows) {
    const double ratio = r.ours / r.anchor;
    // Once any row is over its limit, ok stays false and the program exits with 1.
    ok = ok && ratio <= r.limit;
    std::printf("%-72s %10.3f %10.3f %7.2f %6.1f%s\n", r.what, r.ours, r.anchor, ratio, r.limit,
                ratio <= r.limit ? "" : "  over");
  }
  {
    auto rs = dbBig->openRecordset(QStringLiteral("Main"));
    rs->moveLast();
    (void)rs->value(0);
    // The record set is moved to its last record before this, so recordCount covers all 1,000,000.
    // The limit of 16 bytes per record then allows 16,000,000 bytes in all.
    const double perRecord = double(rs->memoryBytes()) / double(rs->recordCount());
    ok = ok && perRecord <= 16;
    std::printf("memory of an open record set over 1,000,000 records: %.1f bytes per record (limit 16)%s\n",
                perRecord, perRecord <= 16 ? "" : "  over");
  }
  return ok ? 0 : 1;
}
