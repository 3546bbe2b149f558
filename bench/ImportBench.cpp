// Importing foreign files against the sqlite3 shell, side by side: a
// 1,000,000-row CSV of eight columns in Shift-JIS into a new document, and
// the same rows from .dbf and .xlsx (and .xls, 65,535 rows where LibreOffice
// can make one, against a CSV of those rows), with the peak memory of the
// CSV and .xlsx imports (the .xlsx sheet is streamed, never held: its XML
// alone is larger than the limit).
//   build/bin/ImportBench [folder for the data]
#include "document/DatabaseOpen.h"
#include "engine/Recordset.h"
#include "model/DocumentModel.h"
#include "model/ShiftJis.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qy;

namespace {

struct QuietUi : DocumentUi {
  int ShowMessage(int number, const Value& a) override {
    std::fprintf(stderr, "message %d: %s\n", number, qPrintable(a.toText()));
    return 1;
  }
  void ShowStatus(int, const Value&) override {}
  void setProgress(int, const QString&) override {}
  bool progressCancelled() override { return false; }
  std::optional<QString> chooseTable(const QStringList& t) override { return t.value(0); }
};

const char* const kHeader = "番号,氏名,フリガナ,住所,電話,生年月日,金額,メモ\r\n";

void writeCsv(const QString& path, int rows, bool shiftJis) {
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  const auto put = [&](const QString& s) { f.write(shiftJis ? encodeShiftJisLossy(s) : s.toUtf8()); };
  put(QString::fromUtf8(kHeader));
  static const char16_t* names[] = {u"山田太郎", u"佐藤花子", u"鈴木一郎", u"髙橋美咲", u"田中健"};
  static const char16_t* kana[] = {u"ﾔﾏﾀﾞﾀﾛｳ", u"ｻﾄｳﾊﾅｺ", u"ｽｽﾞｷｲﾁﾛｳ", u"ﾀｶﾊｼﾐｻｷ", u"ﾀﾅｶｹﾝ"};
  QString line;
  for (int i = 1; i <= rows; ++i) {
    line = QStringLiteral("%1,%2,%3,東京都千代田区%4丁目,03-%5-%6,%7/%8/%9,%10.5,\"メモ, %1\"\r\n")
               .arg(i)
               .arg(QString::fromUtf16(names[i % 5]))
               .arg(QString::fromUtf16(kana[i % 5]))
               .arg(i % 9 + 1)
               .arg(1000 + i % 9000)
               .arg(i % 10000, 4, 10, QLatin1Char('0'))
               .arg(1950 + i % 60)
               .arg(i % 12 + 1)
               .arg(i % 28 + 1)
               .arg(i % 100000);
    put(line);
  }
}

// Imports a source into a new working copy as the program does; returns
// milliseconds and the number of records.
std::pair<double, qint64> importOnce(const QString& source) {
  PropertyStore store;
  QuietUi ui;
  OpenContext ctx{store, ui, nullptr, {}};
  store.letInit(prop::kSourcePath, kDocumentId, Value(source));
  store.letInit(prop::kSourceFormat, kDocumentId, Value::int16(qint16(formatCodeOf(source))));
  std::shared_ptr<Database> db;
  QString main;
  QElapsedTimer t;
  t.start();
  if (!ImportForeign(ctx, db, main)) return {-1, 0};
  const double ms = double(t.nsecsElapsed()) / 1e6;
  auto rs = db->openRecordset(main);
  rs->moveLast();
  const qint64 n = rs->recordCount();
  const QString copy = db->path();
  db->close();
  QFile::remove(copy);
  return {ms, n};
}

// The same in a child process, for its peak resident memory in MB.
double importPeakMb(const QString& source) {
  const pid_t child = fork();
  if (child == 0) {
    importOnce(source);
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

double shellImportMs(const QString& csvUtf8, const QString& db) {
  QFile::remove(db);
  QElapsedTimer t;
  t.start();
  QProcess p;
  p.start(QStringLiteral("sqlite3"),
          {QStringLiteral("-batch"), db,
           QStringLiteral("CREATE TABLE t(番号 INTEGER, 氏名 TEXT, フリガナ TEXT, 住所 TEXT, 電話 TEXT, 生年月日 TEXT, "
                          "金額 REAL, メモ TEXT)"),
           QStringLiteral(".import --csv --skip 1 ") + csvUtf8 + QStringLiteral(" t")});
  p.waitForFinished(-1);
  return double(t.nsecsElapsed()) / 1e6;
}

void exportTo(const QString& dbPath, const QString& target, const ConnectString& c, const QString& table) {
  QFile::remove(target);
  auto db = Database::open(dbPath, true);
  db->exportTable(QStringLiteral("Main"), c, table);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir tmp;
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
  QDir().mkpath(folder);
  const QString csv = folder + QStringLiteral("/million.csv");
  const QString csvUtf8 = folder + QStringLiteral("/million-utf8.csv");
  if (!QFile::exists(csv)) writeCsv(csv, 1000000, true);
  if (!QFile::exists(csvUtf8)) writeCsv(csvUtf8, 1000000, false);

  std::printf("%-58s %10s %10s %7s %6s\n", "measure", "ours ms", "anchor ms", "ratio", "limit");
  bool ok = true;
  const auto row = [&](const char* what, double ours, double anchor, double limit) {
    const double ratio = ours / anchor;
    ok = ok && ratio <= limit;
    std::printf("%-58s %10.0f %10.0f %7.2f %6.1f%s\n", what, ours, anchor, ratio, limit, ratio <= limit ? "" : "  over");
  };

  // The peak memory first, in a child, before anything else grows this process.
  const double peak = importPeakMb(csv);

  // Warm the file cache, then medians of three runs taken in turns, so that
  // both sides meet the machine in the same mood.
  importOnce(csv);
  std::vector<double> ours, shell;
  qint64 csvRows = 0;
  for (int run = 0; run < 3; ++run) {
    const auto [ms, n] = importOnce(csv);
    ours.push_back(ms);
    csvRows = n;
    shell.push_back(shellImportMs(csvUtf8, folder + QStringLiteral("/shell.sqlite")));
  }
  std::sort(ours.begin(), ours.end());
  std::sort(shell.begin(), shell.end());
  const double csvMs = ours[1];
  row("CSV import, 1,000,000 rows (Shift-JIS) vs sqlite3 .import", csvMs, shell[1], 1.0);

  // A database with the rows, to write the other formats from.
  const QString dbPath = folder + QStringLiteral("/rows.sqlite");
  if (!QFile::exists(dbPath)) {
    auto db = Database::create(dbPath);
    db->importTable(ConnectString::parse(QStringLiteral("Text;HDR=Yes;DATABASE=") + folder + QStringLiteral("/;")),
                    QStringLiteral("million#csv"), QStringLiteral("Main"));
  }
  const QString dbf = folder + QStringLiteral("/million.dbf");
  if (!QFile::exists(dbf))
    exportTo(dbPath, dbf, ConnectString::parse(QStringLiteral("dBASE 5.0;DATABASE=") + folder + QStringLiteral("/;")),
             QStringLiteral("million.dbf"));
  // Each format in turns with the CSV import, medians of both, so that a
  // moment of the machine's weather falls on one sample, not on the figure.
  const auto againstCsv = [&](const QString& source, const QString& anchor) {
    importOnce(source);
    importOnce(anchor);
    std::vector<double> theirs, csvTurns;
    for (int run = 0; run < 3; ++run) {
      theirs.push_back(importOnce(source).first);
      csvTurns.push_back(importOnce(anchor).first);
    }
    std::sort(theirs.begin(), theirs.end());
    std::sort(csvTurns.begin(), csvTurns.end());
    return std::pair{theirs[1], csvTurns[1]};
  };
  const auto [dbfMs, dbfCsvMs] = againstCsv(dbf, csv);
  row(".dbf import, the same rows, vs the CSV import", dbfMs, dbfCsvMs, 1.5);

  const QString xlsx = folder + QStringLiteral("/million.xlsx");
  if (!QFile::exists(xlsx))
    exportTo(dbPath, xlsx, ConnectString::parse(QStringLiteral("Excel 12.0;DATABASE=") + xlsx + QStringLiteral(";")),
             QStringLiteral("Main"));
  const auto [xlsxMs, xlsxCsvMs] = againstCsv(xlsx, csv);
  row(".xlsx import, the same rows, vs the CSV import", xlsxMs, xlsxCsvMs, 1.5);
  const double xlsxPeak = importPeakMb(xlsx);

  // .xls holds at most 65,536 rows: its time per row against the CSV's.
  const QString xls = folder + QStringLiteral("/small.xls");
  if (!QFile::exists(xls) && !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) {
    const QString small = folder + QStringLiteral("/small.csv");
    writeCsv(small, 65535, false);
    QProcess p;
    p.start(QStringLiteral("soffice"), {QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("xls"),
                                        QStringLiteral("--outdir"), folder, small});
    p.waitForFinished(300000);
  }
  if (QFile::exists(xls)) {
    // Against the CSV import of the same 65,535 rows in Shift-JIS, so that
    // both sides carry the same fixed costs of making a document.
    const QString smallSjis = folder + QStringLiteral("/small-sjis.csv");
    if (!QFile::exists(smallSjis)) writeCsv(smallSjis, 65535, true);
    const auto [xlsMs, xlsCsvMs] = againstCsv(xls, smallSjis);
    row(".xls import, 65,535 rows, vs the CSV import of the same rows", xlsMs, xlsCsvMs, 1.5);
  } else {
    std::printf(".xls: skipped (LibreOffice is not installed to make one)\n");
  }

  ok = ok && peak < 256 && xlsxPeak < 256;
  std::printf("peak memory of the CSV import: %.0f MB (limit 256)%s\n", peak, peak < 256 ? "" : "  over");
  std::printf("peak memory of the .xlsx import: %.0f MB (limit 256)%s\n", xlsxPeak, xlsxPeak < 256 ? "" : "  over");
  std::printf("records imported from the CSV: %lld\n", static_cast<long long>(csvRows));
  return ok ? 0 : 1;
}
