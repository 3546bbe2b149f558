// Finding and replacing text in two fields of 1,000,000 records against the
// same work done by hand in the sqlite3 shell, side by side: a search (what
// "次を検索" runs, from the first record) against a SELECT with LIKE on both
// columns, and a replace-all (what "すべて置換" runs) against an UPDATE with
// replace() on both columns of the records that hold the text. Our side
// opens the database and its record set as the program does; the shell is
// the program /usr/bin/sqlite3 given a script, timed from its start to its
// exit. Each replace works on its own fresh copy of the same file. Medians
// of three turns, the sides taking turns.
//   build/bin/SearchBench [--records=N] [--only=TEXT] [folder for the data, kept between runs]
// --only= measures the operations whose names hold the text.
#include "BenchShell.h"
#include "BenchTables.h"
#include "document/RecordSearch.h"
#include "engine/Database.h"
#include "engine/JetSql.h"
#include "engine/Recordset.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace qy;
using namespace qy::bench;

namespace {

// Two pairs of fields: "text" and the record's number, "note " and the
// number modulo 31; "東京都", a number and "番", "東京都", a number and "区".
const QStringList kLatin = {QStringLiteral("文字3"), QStringLiteral("文字7")};
const QStringList kJapanese = {QStringLiteral("文字1"), QStringLiteral("文字2")};

std::vector<SearchField> searched(const QStringList& fields) {
  return {{1, {fields[0]}, QString(), displayform::kWideText}, {2, {fields[1]}, QString(), displayform::kWideText}};
}

QString sqlText(const QString& s) { return u'\'' + QString(s).replace(u'\'', QStringLiteral("''")) + u'\''; }

struct Search {
  const char* what;
  QStringList fields;
  QString text;
  int mode;
  qint64 expected;  // the record found (a place in the keys), -1 for none
};

struct Replace {
  const char* what;
  QStringList fields;
  QString text, replacement;
  int mode;
  qint64 expected;  // matches replaced
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int records = 1000000;
  QString folder, only;
  for (const QString& a : app.arguments().mid(1)) {
    if (a.startsWith(QStringLiteral("--records=")))
      records = a.mid(10).toInt();
    else if (a.startsWith(QStringLiteral("--only=")))
      only = a.mid(7);
    else
      folder = a;
  }
  if (records < 32) fail(QStringLiteral("--records needs 32 or more"));
  QTemporaryDir tmp;
  if (folder.isEmpty()) folder = tmp.path();
  QDir().mkpath(folder);
  const QString base = QDir(folder).filePath(QStringLiteral("search-%1.sqlite").arg(records));
  if (!QFile::exists(base)) makeEightTextFieldTable(base, records, QStringLiteral("'東京都' || (i % 47) || '番'"));
  const QString work = QDir(folder).filePath(QStringLiteral("search-work.sqlite"));
  const QString n = QString::number(records);
  const qint64 withFive = (records + 31 - 5) / 31;  // records whose number modulo 31 is 5

  const std::vector<Search> searches = {
      {"a text no record holds, as text", kLatin, QStringLiteral("zq"), TextMatch::Text, -1},
      {"a text no record holds, by codes", kLatin, QStringLiteral("zq"), TextMatch::Binary, -1},
      {"a text of the last record, as text", kLatin, QStringLiteral("TEXT") + n, TextMatch::Text, records - 1},
      {"a text of the last record, by codes", kLatin, QStringLiteral("text") + n, TextMatch::Binary, records - 1},
      {"a Japanese text no record holds, as text", kJapanese, QStringLiteral("大阪"), TextMatch::Text, -1},
  };
  const std::vector<Replace> replaces = {
      {"in every record, both fields, as text", kLatin, QStringLiteral("te"), QStringLiteral("TE"), TextMatch::Text,
       2 * qint64(records)},
      {"in every record, both fields, by codes", kLatin, QStringLiteral("te"), QStringLiteral("TE"), TextMatch::Binary,
       2 * qint64(records)},
      {"in one record of 31, as text", kLatin, QStringLiteral("note 5"), QStringLiteral("NOTE 5"), TextMatch::Text,
       withFive},
      {"Japanese in every record, both fields, as text", kJapanese, QStringLiteral("東京都"), QStringLiteral("東京"),
       TextMatch::Text, 2 * qint64(records)},
  };

  std::printf("%d records, two text fields; by hand: the sqlite3 shell\n", records);
  std::printf("%-52s %9s %9s %7s %6s\n", "measure", "ours ms", "shell ms", "ratio", "limit");
  bool ok = true;
  const auto report = [&](const QString& what, double ours, double shell) {
    const double ratio = ours / shell;
    ok = ok && ratio <= 1.5;
    std::printf("%-52s %9.0f %9.0f %7.2f %6.1f%s\n", qPrintable(what), ours, shell, ratio, 1.5,
                ratio <= 1.5 ? "" : "  over");
    std::fflush(stdout);
  };

  const auto skip = [&](const char* kind, const char* what) {
    return !QString(QString::fromUtf8(kind) + QString::fromUtf8(what)).contains(only);
  };
  for (const Search& s : searches) {
    if (skip("search: ", s.what)) continue;
    const QString like = sqlText(QStringLiteral("%") + s.text + QStringLiteral("%"));
    const QString script = QStringLiteral("SELECT count(*) FROM Main WHERE %1 LIKE %3 OR %2 LIKE %3;\n")
                               .arg(sqliteName(s.fields[0]), sqliteName(s.fields[1]), like);
    std::vector<double> ours, shell;
    for (int turn = 0; turn < 3; ++turn) {
      QElapsedTimer t;
      t.start();
      auto db = Database::open(base);
      auto rs = db->openRecordset(QStringLiteral("Main"));
      const SearchHit hit = findText(*rs, searched(s.fields), TextMatch(s.text, s.mode, false), 0, false);
      ours.push_back(msSince(t));
      if (hit.index != s.expected)
        fail(QStringLiteral("%1: found record %2").arg(QString::fromUtf8(s.what)).arg(hit.index));
      rs->close();
      db->close();
      QByteArray out;
      shell.push_back(shellMs(base, script, &out));
      if (out.trimmed() != (s.expected < 0 ? "0" : "1"))
        fail(QStringLiteral("%1: the shell found %2").arg(QString::fromUtf8(s.what), QString::fromUtf8(out)));
    }
    report(QStringLiteral("search: ") + QString::fromUtf8(s.what), median(ours), median(shell));
  }

  for (const Replace& r : replaces) {
    if (skip("replace all: ", r.what)) continue;
    const QString script =
        QStringLiteral("UPDATE Main SET %1 = replace(%1, %3, %4), %2 = replace(%2, %3, %4) "
                       "WHERE instr(%1, %3) > 0 OR instr(%2, %3) > 0;\n")
            .arg(sqliteName(r.fields[0]), sqliteName(r.fields[1]), sqlText(r.text), sqlText(r.replacement));
    const auto fresh = [&] {
      QFile::remove(work);
      Database::copyFile(base, work);
    };
    std::vector<double> ours, shell;
    for (int turn = 0; turn < 3; ++turn) {
      fresh();
      {
        QElapsedTimer t;
        t.start();
        auto db = Database::open(work);
        auto rs = db->openRecordset(QStringLiteral("Main"));
        const ReplaceCount count =
            replaceText(*rs, searched(r.fields), TextMatch(r.text, r.mode, false), r.replacement, 0, false);
        rs->close();
        db->close();
        ours.push_back(msSince(t));
        if (count.replaced != r.expected || count.skipped != 0)
          fail(QStringLiteral("%1: replaced %2").arg(QString::fromUtf8(r.what)).arg(count.replaced));
      }
      fresh();
      shell.push_back(shellMs(work, script));
    }
    report(QStringLiteral("replace all: ") + QString::fromUtf8(r.what), median(ours), median(shell));
  }
  QFile::remove(work);
  return ok ? 0 : 1;
}
