// The readers of the engine's drivers: each input is written as a file of the
// format and every table of it is read (readForeignSource).
//  text      CSV and other delimited text
//  dbase     a dBASE table and its memo file
//  xls       Excel 2 to 2003 workbooks
//  xlsx      the parts of an Office Open XML workbook, or a whole archive
//  lotus     Lotus 1-2-3 worksheets
//  paradox   Paradox tables
//  html      tables of a page
#include "FuzzTarget.h"

#include "model/ShiftJis.h"
#include "support/HostileFiles.h"
#include "support/TestData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace qy::fuzz {
namespace {

QString folderConnect(const char* kind) {
  return QStringLiteral("%1;HDR=Yes;DATABASE=%2/").arg(QLatin1String(kind), inputFolder());
}
QString fileConnect(const char* kind, const QString& path) {
  return QStringLiteral("%1;HDR=Yes;DATABASE=%2;").arg(QLatin1String(kind), path);
}

// ---- text

int text(const uint8_t* data, size_t size) {
  writeInput(QStringLiteral("t.csv"), inputView(data, size).toByteArray());
  readForeignSource(folderConnect("Text"));
  return 0;
}

std::vector<QByteArray> textSeeds() {
  return corpusFiles("csv", nullptr, 16 * 1024,
                     {"名前,年齢,登録日\r\n山田,30,2024/1/2\r\n\"佐藤, 花子\",41,令和6年2月3日\r\n", "a\tb\n\"x\ny\"\t1.5\n"});
}

// ---- dBASE: the first byte says which memo file goes with the table (none,
// .dbt or .fpt), the next two how long the table is; the rest is the memo.

QByteArray dbaseInput(int memo, const QByteArray& dbf, const QByteArray& memoBytes) {
  QByteArray out(3, '\0');
  out[0] = char(memo);
  qToLittleEndian<quint16>(quint16(std::min<qsizetype>(dbf.size(), 0xFFFF)), out.data() + 1);
  return out + dbf.left(0xFFFF) + memoBytes;
}

int dbase(const uint8_t* data, size_t size) {
  const QByteArrayView in = inputView(data, size);
  if (in.size() < 3) return 0;
  const int memo = quint8(in[0]) % 3;
  const qsizetype length = std::min<qsizetype>(qFromLittleEndian<quint16>(in.data() + 1), in.size() - 3);
  writeInput(QStringLiteral("t.dbf"), in.sliced(3, length).toByteArray());
  if (memo) {
    QFile f(QDir(inputFolder()).filePath(memo == 1 ? QStringLiteral("t.dbt") : QStringLiteral("t.fpt")));
    if (!f.open(QIODevice::WriteOnly)) fail("cannot write the memo");
    f.write(in.sliced(3 + length).toByteArray());
  }
  readForeignSource(folderConnect("dBASE 5.0"));
  return 0;
}

std::vector<QByteArray> dbaseSeeds() {
  std::vector<QByteArray> seeds;
  const QDir dir(test::testData(QStringLiteral("dbf")));
  for (const QString& name : dir.entryList({QStringLiteral("*.dbf")}, QDir::Files, QDir::Name)) {
    QFile table(dir.filePath(name));
    if (table.size() > 48 * 1024 || !table.open(QIODevice::ReadOnly)) continue;
    int memo = 0;
    QByteArray memoBytes;
    const QString base = QFileInfo(name).completeBaseName();
    for (const QString& m : dir.entryList({base + QStringLiteral(".*")}, QDir::Files)) {
      const QString ext = QFileInfo(m).suffix().toLower();
      if (ext != QLatin1String("dbt") && ext != QLatin1String("fpt")) continue;
      QFile f(dir.filePath(m));
      if (f.size() > 16 * 1024 || !f.open(QIODevice::ReadOnly)) continue;
      memo = ext == QLatin1String("dbt") ? 1 : 2;
      memoBytes = f.readAll();
    }
    seeds.push_back(dbaseInput(memo, table.readAll(), memoBytes));
  }
  seeds.push_back(dbaseInput(0, test::dbfFieldsOfOneName(3), {}));
  return seeds;
}

// ---- Excel

int xls(const uint8_t* data, size_t size) {
  readForeignSource(fileConnect("Excel 8.0", writeInput(QStringLiteral("t.xls"), inputView(data, size).toByteArray())));
  return 0;
}

std::vector<QByteArray> xlsSeeds() { return corpusFiles("xls", nullptr, 24 * 1024); }

// The parts of a workbook, apart by NUL bytes: the sheet, the shared
// strings, the styles, the workbook and its relationships (those not given
// are the plainest there are). An input that is a zip archive is the
// workbook as it is.
const char* const kXlsxParts[] = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml",
                                  "xl/workbook.xml", "xl/_rels/workbook.xml.rels"};

int xlsx(const uint8_t* data, size_t size) {
  QByteArray bytes = inputView(data, size).toByteArray();
  if (!bytes.startsWith("PK")) {
    const QList<QByteArray> given = bytes.split('\0');
    std::vector<test::ZipEntry> parts;
    for (qsizetype i = 0; i < qsizetype(std::size(kXlsxParts)); ++i) {
      if (i < given.size()) parts.push_back(test::storedEntry(kXlsxParts[i], given[i]));
      else if (i == 3) parts.push_back(test::storedEntry(kXlsxParts[i], "<workbook><sheets><sheet name=\"S\"/></sheets></workbook>"));
    }
    bytes = test::zipArchive(parts);
  }
  readForeignSource(fileConnect("Excel 12.0", writeInput(QStringLiteral("t.xlsx"), bytes)));
  return 0;
}

std::vector<QByteArray> xlsxSeeds() {
  const QByteArray sheet = test::sheetPart(
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>日付</t></is></c></row>"
      "<row r=\"2\"><c r=\"A2\"><v>12.5</v></c><c r=\"B2\" s=\"1\"><v>45000</v></c></row>"
      "<row r=\"4\"><c r=\"A4\" t=\"b\"><v>1</v></c><c r=\"C4\" t=\"str\"><v>x &amp; y</v></c></row>");
  const QByteArray shared = test::kSst + "<si><t/></si><si><r><t>名</t></r><rPh><t>な</t></rPh></si></sst>";
  const QByteArray styles = "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy/m/d\"/></numFmts>"
                            "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>";
  return corpusFiles("xlsx", nullptr, 16 * 1024, {sheet + '\0' + shared + '\0' + styles, sheet});
}

// ---- Lotus 1-2-3, Paradox, HTML

int lotus(const uint8_t* data, size_t size) {
  readForeignSource(fileConnect("LOTUS WK4", writeInput(QStringLiteral("t.wk4"), inputView(data, size).toByteArray())));
  return 0;
}

std::vector<QByteArray> lotusSeeds() { return corpusFiles("wk", nullptr, 16 * 1024); }

int paradox(const uint8_t* data, size_t size) {
  writeInput(QStringLiteral("t.db"), inputView(data, size).toByteArray());
  readForeignSource(folderConnect("Paradox 5.X"), false);
  return 0;
}

// A Paradox 7 table of an alpha, a long, a date and a memo field, with two
// records in one block.
std::vector<QByteArray> paradoxSeeds() {
  const int headerSize = 2048, blockSize = 1024;
  QByteArray h(headerSize, '\0');
  const auto put16 = [](QByteArray& b, int at, int v) { qToLittleEndian<quint16>(quint16(v), b.data() + at); };
  const int sizes[] = {10, 4, 4, 14};
  const quint8 types[] = {0x01, 0x04, 0x02, 0x0C};
  int recordSize = 0;
  for (int s : sizes) recordSize += s;
  put16(h, 0x00, recordSize);
  put16(h, 0x02, headerSize);
  h[0x04] = 2;
  h[0x05] = 1;
  put16(h, 0x06, 2);
  put16(h, 0x0C, 1);
  put16(h, 0x0E, 1);
  put16(h, 0x10, 1);
  put16(h, 0x21, 4);
  h[0x39] = 12;
  put16(h, 0x6A, 932);
  qsizetype pos = 0x78;
  for (int i = 0; i < 4; ++i) {
    h[pos++] = char(types[i]);
    h[pos++] = char(sizes[i]);
  }
  pos += 4 + 4 * 4 + 261;
  for (const char* name : {"名前", "番号", "日付", "メモ"}) {
    const QByteArray sjis = encodeShiftJis(QString::fromUtf8(name)).value_or(QByteArray());
    h.replace(pos, sjis.size(), sjis);
    pos += sjis.size() + 1;
  }
  QByteArray block(blockSize, '\0');
  put16(block, 4, recordSize);  // the last record's offset: two records
  const auto record = [&](const QByteArray& alpha, quint32 number) {
    QByteArray r(recordSize, '\0');
    r.replace(0, alpha.size(), alpha);
    qToBigEndian<quint32>(number ^ 0x80000000u, r.data() + 10);
    qToBigEndian<quint32>(739000u ^ 0x80000000u, r.data() + 14);
    r.replace(18, 3, "abc");
    qToLittleEndian<quint32>(3, r.data() + 18 + 4 + 4);
    return r;
  };
  block.replace(6, recordSize, record("yamada", 1));
  block.replace(6 + recordSize, recordSize, record("sato", 2));
  return {h + block};
}

int html(const uint8_t* data, size_t size) {
  readForeignSource(QStringLiteral("HTML Import;HDR=Yes;DATABASE=") +
                    writeInput(QStringLiteral("t.html"), inputView(data, size).toByteArray()));
  return 0;
}

std::vector<QByteArray> htmlSeeds() {
  return corpusFiles("html", nullptr, 16 * 1024,
                     {"<html><head><meta charset=\"shift_jis\"></head><body><table><caption>一覧</caption>"
                      "<tr><th colspan=2>名前</th><th rowspan=\"2\">x<br>y</th></tr><tr><td>1</td><td>2</td></tr>"
                      "<tr><td><table><tr><td>inner</td></tr></table></td></tr></table></body></html>",
                      test::htmlHeadingWithLineBreak()});
}

QY_FUZZ_REGISTER({"text", text, textSeeds});
QY_FUZZ_REGISTER({"dbase", dbase, dbaseSeeds});
QY_FUZZ_REGISTER({"xls", xls, xlsSeeds});
QY_FUZZ_REGISTER({"xlsx", xlsx, xlsxSeeds});
QY_FUZZ_REGISTER({"lotus", lotus, lotusSeeds});
QY_FUZZ_REGISTER({"paradox", paradox, paradoxSeeds});
QY_FUZZ_REGISTER({"html", html, htmlSeeds});

}  // namespace
}  // namespace qy::fuzz
