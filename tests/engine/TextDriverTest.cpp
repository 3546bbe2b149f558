// The Text driver: the shared CSV files, the parser's corner cases, type
// inference, encodings, damaged files and the export round trip.
#include "DriverTestSupport.h"

#include "model/FieldTypes.h"
#include "engine/Database.h"
#include "engine/JetTypes.h"
#include "engine/Recordset.h"
#include "engine/drivers/TextInference.h"
#include "model/ShiftJis.h"

#include <QFileInfo>
#include <QTemporaryDir>

namespace qy::test {
namespace {

// Builds the Text connect string, with the folder followed by a slash: for a folder "/tmp/d" and
// the default header flag it gives "Text;HDR=Yes;DATABASE=/tmp/d/;", and with header false it
// gives "HDR=No".
QString textConnect(const QString& folder, bool header = true) {
  return QStringLiteral("Text;HDR=%1;DATABASE=%2/;").arg(header ? "Yes" : "No", folder);
}

// Takes the file name without its folder and turns each dot into '#', which is how the driver
// names tables: "csv/a.b.csv" becomes "a#b#csv".
QString tableOf(const QString& path) { return QFileInfo(path).fileName().replace(QLatin1Char('.'), QLatin1Char('#')); }

QString csvDir() { return testData("csv"); }

// Reads a file made from the bytes in a scratch folder.
Table readBytes(const QByteArray& bytes, bool header = true, const char* name = "t.csv") {
  // The scratch folder is deleted when this function returns, but the table has already been read
  // into the returned value by then.
  QTemporaryDir dir;
  writeFile(dir.filePath(QString::fromLatin1(name)), bytes);
  return readTable(textConnect(dir.path(), header), tableOf(QString::fromLatin1(name)));
}

TEST(TextDriver, ListsTheTextFilesOfTheFolderWithHashForDot) {
  const ConnectString c = ConnectString::parse(textConnect(csvDir()));
  const QStringList names = driverFor(c).tableNames(c);
  EXPECT_TRUE(names.contains(QStringLiteral("japanpost_13TOKYO#CSV")));
  EXPECT_TRUE(names.contains(QStringLiteral("frictionless_table#tsv")));
  // The count must equal the number of test files, so every file in the folder is listed and
  // nothing else is.
  EXPECT_EQ(names.size(), testDataFiles("csv").size());
}

TEST(TextDriver, EveryTestFileReadsToTheEndOrFailsCleanly) {
  for (const QString& f : testDataFiles("csv")) {
    SCOPED_TRACE(f.toStdString());
    // Each file is read both with and without a header row, because either reading must reach the
    // end of the file.
    for (bool header : {true, false}) {
      try {
        const Table t = readTable(textConnect(csvDir(), header), tableOf(f));
        EXPECT_FALSE(t.columns.empty());
      } catch (const EngineError& e) {
        // Any engine error counts as a failure here, since every shared test file is meant to be
        // readable.
        ADD_FAILURE() << "a readable test file failed: " << e.what();
      }
    }
  }
}

TEST(TextDriver, KnownContentsOfTheTestFiles) {
  struct Case {
    const char* file;
    bool header;
    size_t rows, row, column;
    QString expected;
  };
  // Row and column are zero-based data positions; with header false the first line of the file is
  // row 0. In all three newline files the expected value of the quoted cell holds CR LF.
  const Case cases[] = {
      {"japanpost_13TOKYO.CSV", false, 4087, 0, 6, QStringLiteral("東京都")},
      {"japanpost_13TOKYO.CSV", false, 4087, 0, 8, QStringLiteral("以下に掲載がない場合")},
      {"japanpost_13TOKYO.CSV", false, 4087, 0, 3, QStringLiteral("ﾄｳｷｮｳﾄ")},
      {"csvparser_utf16.csv", true, 2, 1, 2, QStringLiteral("ʤ")},
      {"csvparser_utf16-big.csv", true, 2, 1, 2, QStringLiteral("ʤ")},
      {"frictionless_bom.csv", true, 2, 1, 1, QStringLiteral("中国人")},
      {"frictionless_delimiter.csv", true, 2, 1, 1, QStringLiteral("中国人")},
      {"frictionless_table.tsv", true, 3, 1, 1, QStringLiteral("中国人")},
      {"spectrum_newlines.csv", true, 3, 1, 0, QStringLiteral("Once upon \r\na time")},
      {"spectrum_newlines_crlf.csv", true, 3, 1, 0, QStringLiteral("Once upon \r\na time")},
      {"csvparser_mac-newlines.csv", true, 2, 1, 0, QStringLiteral("Once upon\r\na time")},
      {"spectrum_escaped_quotes.csv", true, 2, 0, 1, QStringLiteral("ha \"ha\" ha")},
      {"spectrum_quotes_and_newlines.csv", true, 2, 0, 1, QStringLiteral("ha \r\n\"ha\" \r\nha")},
      {"spectrum_comma_in_quotes.csv", true, 1, 0, 3, QStringLiteral("Anytown, WW")},
      {"spectrum_comma_in_quotes.csv", true, 1, 0, 4, QStringLiteral("08123")},
      {"spectrum_utf8.csv", true, 2, 1, 2, QStringLiteral("ʤ")},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    const Table t = readTable(textConnect(csvDir(), k.header), tableOf(QString::fromLatin1(k.file)));
    // An assert rather than an expect, so the indexing on the next line never goes past the rows
    // that were read.
    ASSERT_EQ(t.rows.size(), k.rows);
    EXPECT_EQ(t.rows[k.row][k.column].toText(), k.expected);
  }
}

TEST(TextDriver, ShortRowsArePaddedAndLongRowsAddColumns) {
  const Table less = readTable(textConnect(csvDir()), QStringLiteral("csvparser_strict-false-less-columns#csv"));
  ASSERT_EQ(less.rows.size(), 3u);
  // The short row is padded with nulls up to the header's width.
  EXPECT_TRUE(less.rows[1][2].isNull());
  EXPECT_EQ(less.rows[2][2], Value::int32(8));

  const Table more = readTable(textConnect(csvDir()), QStringLiteral("csvparser_strict-false-more-columns#csv"));
  ASSERT_EQ(more.columns.size(), 4u);
  // The extra column gets the name F plus its 1-based position, and rows without a value there
  // read as null.
  EXPECT_EQ(more.columns[3].name, QStringLiteral("F4"));
  EXPECT_TRUE(more.rows[0][3].isNull());
  EXPECT_EQ(more.rows[1][3], Value::int32(7));
}

TEST(TextDriver, ColumnTypesFollowTheCells) {
  struct Case {
    const char* name;
    QString cells;  // one cell per line after the header
    int type;
    int size;
  };
  const Case cases[] = {
      {"whole numbers", QStringLiteral("1\n-20\n\n2147483647"), fieldtype::kLong, 4},
      {"beyond long", QStringLiteral("1\n2147483648"), fieldtype::kDouble, 8},
      {"decimals", QStringLiteral("1\n2.5\n-3e2"), fieldtype::kDouble, 8},
      {"grouped and full width", QStringLiteral("\"1,234\"\n５６"), fieldtype::kLong, 4},
      {"yen", QStringLiteral("\"¥1,200\"\n300円"), fieldtype::kCurrency, 8},
      {"leading zero is a code", QStringLiteral("0123\n45"), fieldtype::kText, 4},
      {"sixteen digits", QStringLiteral("1234567890123456"), fieldtype::kText, 16},
      {"dates", QStringLiteral("2024/1/2\n2024-12-31 13:05\n令和6年1月2日\nR6.1.3"), fieldtype::kDate, 8},
      {"times", QStringLiteral("13:05\n9:00:30"), fieldtype::kDate, 8},
      {"date and time mixed", QStringLiteral("2024/1/2\n13:05"), fieldtype::kText, 8},
      {"not a date", QStringLiteral("2024/2/30"), fieldtype::kText, 9},
      {"yes/no", QStringLiteral("TRUE\nfalse"), fieldtype::kBoolean, 1},
      {"0 and 1 stay numbers", QStringLiteral("0\n1"), fieldtype::kLong, 4},
      {"text sized in code page 932 bytes", QStringLiteral("あいう\nｱｲｳｴ\nab"), fieldtype::kText, 6},
      {"empty column", QStringLiteral("\n\n"), fieldtype::kText, 255},
      {"long text is memo", QString(128, QChar(u'字')), fieldtype::kMemo, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case becomes a one-column file: a header "h", then the cells one per line. Text sizes
    // are counted in code page 932 bytes, so "あいう" is 6 bytes, "ｱｲｳｴ" is 4 and "ab" is 2, giving
    // 6. An empty column is text of size 255, and 128 '字' make 256 bytes, which is past 255, so
    // that column is memo.
    const Table t = readBytes("h\n" + k.cells.toUtf8() + "\n");
    ASSERT_EQ(t.columns.size(), 1u);
    EXPECT_EQ(t.columns[0].type, k.type);
    EXPECT_EQ(t.columns[0].size, k.size);
    // Null cells are skipped. For every other cell, converting it to the column's type must leave
    // its type unchanged.
    for (const auto& row : t.rows) {
      if (row[0].isNull()) continue;
      // Each value is already of the column's type.
      EXPECT_EQ(int(convertForField(row[0], k.type, 255).type()), int(row[0].type()));
    }
  }
}

TEST(TextDriver, CellsQuotedByChoiceStayTextWhenOthersAreBare) {
  // Quoted codes beside bare counts: the codes are text.
  const Table mixed = readBytes("13101,\"1000000\",0\n13102,\"0600000\",1\n", false);
  EXPECT_EQ(mixed.columns[0].type, fieldtype::kLong);
  EXPECT_EQ(mixed.columns[1].type, fieldtype::kText);
  EXPECT_EQ(mixed.rows[0][1], Value(QStringLiteral("1000000")));
  EXPECT_EQ(mixed.columns[2].type, fieldtype::kLong);
  // Everything quoted tells nothing: types go by content.
  const Table all = readBytes("\"a\",\"b\"\n\"1\",\"2024/01/02\"\n");
  EXPECT_EQ(all.columns[0].type, fieldtype::kLong);
  EXPECT_EQ(all.columns[1].type, fieldtype::kDate);
  // Quotes needed for a comma are no hint.
  const Table needed = readBytes("a,b\n\"1,234\",x\n5,y\n");
  EXPECT_EQ(needed.columns[0].type, fieldtype::kLong);
  EXPECT_EQ(needed.rows[0][0], Value::int32(1234));
}

TEST(TextDriver, HeaderNamesAreMadeUsable) {
  // Duplicate names are told apart without regard to case, each by a number: "name" becomes
  // "name1" and the second "Name" becomes "Name2". An empty name becomes F plus its position, and
  // '.', '[' and ']' are dropped.
  const Table t = readBytes("Name,name,,a.b[c],Name\n1,2,3,4,5\n");
  const QStringList expected{"Name", "name1", "F3", "abc", "Name2"};
  ASSERT_EQ(t.columns.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t.columns[i].name, expected[i]);
  // Without a header both lines are data, and the columns are named F1, F2.
  const Table noHeader = readBytes("x,y\n1,2\n", false);
  EXPECT_EQ(noHeader.columns[1].name, QStringLiteral("F2"));
  EXPECT_EQ(noHeader.rows.size(), 2u);
}

TEST(TextDriver, EncodingsAreDetected) {
  // The sample holds characters from the NEC and IBM extensions and half-width kana, so a decoder
  // that has only the plain table would fail the cp932 case.
  const QString text = QStringLiteral("①髙橋ｶﾅ");  // NEC and IBM extensions, half-width kana
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  // The UTF-16 files are built by hand, each starting with its byte order mark. Each QChar is
  // written as two bytes, low byte first for LE and high byte first for BE.
  QByteArray utf16le("\xFF\xFE", 2), utf16be("\xFE\xFF", 2);
  const QString body = QStringLiteral("n\r\n") + text + QStringLiteral("\r\n");
  for (QChar c : body) {
    utf16le += char(c.unicode() & 0xFF), utf16le += char(c.unicode() >> 8);
    utf16be += char(c.unicode() >> 8), utf16be += char(c.unicode() & 0xFF);
  }
  const Case cases[] = {
      {"cp932", "n\r\n" + *encodeShiftJis(text) + "\r\n"},
      {"utf-8", body.toUtf8()},
      {"utf-8 with bom", "\xEF\xBB\xBF" + body.toUtf8()},
      {"utf-16le", utf16le},
      {"utf-16be", utf16be},
  };
  // No encoding is named in the connect string, so each form must be detected from the bytes
  // alone, and every form must decode to the same header and cell.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Table t = readBytes(k.bytes);
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.columns[0].name, QStringLiteral("n"));
    EXPECT_EQ(t.rows[0][0], Value(text));
  }
}

TEST(TextDriver, TabsSeparateTextFiles) {
  // In a .txt file the tab separates fields, so the comma stays inside the cell "x,y".
  const Table t = readBytes("a\tb\n1\tx,y\n", true, "t.txt");
  ASSERT_EQ(t.columns.size(), 2u);
  EXPECT_EQ(t.rows[0][1], Value(QStringLiteral("x,y")));
  // A .csv file separated by semicolons still yields two columns.
  const Table semi = readBytes("a;b\n1;2\n", true, "t.csv");
  EXPECT_EQ(semi.columns.size(), 2u);
}

TEST(TextDriver, ANameWithDotsIsReachedWithHashes) {
  QTemporaryDir dir;
  writeFile(dir.filePath(QStringLiteral("a.b.csv")), "x\n1\n");
  const ConnectString c = ConnectString::parse(textConnect(dir.path()));
  EXPECT_EQ(driverFor(c).tableNames(c), QStringList{QStringLiteral("a#b#csv")});
  // Lookup by table name ignores case, so both "a#b#csv" and "A#B#CSV" reach the file "a.b.csv".
  EXPECT_EQ(readTable(textConnect(dir.path()), QStringLiteral("a#b#csv")).rows.size(), 1u);
  EXPECT_EQ(readTable(textConnect(dir.path()), QStringLiteral("A#B#CSV")).rows.size(), 1u);
}

TEST(TextDriver, MissingFolderOrFileAndForeignFilesGiveEngineErrors) {
  QTemporaryDir dir;
  // The length is given explicitly because the PNG header holds NUL bytes, which would otherwise
  // end the literal early.
  QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01", 20);
  writeFile(dir.filePath(QStringLiteral("picture.csv")), png);
  // Returns the engine error number that was thrown, or 0 when the read succeeds.
  auto failure = [](const QString& connect, const QString& table) {
    try {
      readTable(connect, table);
    } catch (const EngineError& e) {
      return e.number();
    }
    return 0;
  };
  // The expected numbers are: 3044 for a missing folder, 3011 for a missing file and 3274 for a
  // file that is not text.
  EXPECT_EQ(failure(textConnect(dir.path() + QStringLiteral("/nothing")), QStringLiteral("a#csv")), 3044);
  EXPECT_EQ(failure(textConnect(dir.path()), QStringLiteral("absent#csv")), 3011);
  EXPECT_EQ(failure(textConnect(dir.path()), QStringLiteral("picture#csv")), 3274);
}

TEST(TextDriver, TruncatedAndDamagedCopiesReadOrFailCleanly) {
  QTemporaryDir dir;
  QStringList sources{testData("csv/japanpost_13TOKYO.CSV"), testData("csv/csvparser_utf16.csv"),
                      testData("csv/spectrum_quotes_and_newlines.csv"), testData("csv/frictionless_bom.csv")};
  int made = 0;
  for (const QString& src : sources) {
    const QByteArray bytes = fileBytes(src);
    // Every cut point of every source file gets its own file, numbered in order, so a single
    // folder holds all the truncated copies.
    for (qsizetype cut : cutPoints(bytes.size()))
      writeFile(dir.filePath(QStringLiteral("cut%1.csv").arg(made++)), bytes.left(cut));
  }
  // A quote never closed runs to the end of the file.
  writeFile(dir.filePath(QStringLiteral("open.csv")), "a,b\n1,\"never closed\n2,3\n");
  int rows = 0;
  // All cut copies are read in one pass, which is expected to give 0 and to deliver at least one
  // row.
  EXPECT_EQ(readEverything(textConnect(dir.path()), &rows), 0);
  EXPECT_GT(rows, 0);
  const Table open = readTable(textConnect(dir.path()), QStringLiteral("open#csv"));
  ASSERT_EQ(open.rows.size(), 1u);
  // The open quote takes in the rest of the file as one cell, including the next line. The file's
  // LF breaks come back as CR LF.
  EXPECT_EQ(open.rows[0][1], Value(QStringLiteral("never closed\r\n2,3\r\n")));
}

TEST(TextDriver, RecordsAcrossReadChunksParseWhole) {
  // The file is read a megabyte at a time; shifting the records by one byte
  // per file puts the chunk boundary at every position of a record: inside a
  // doubled quote, a quoted line break, a CR LF and a UTF-8 character.
  const QByteArray record = "7,\"引用 \"\"q\"\"\r\n次\",末\r\n";
  // The record is 27 bytes, so count is 1048576 / 27 + 2 = 38838. That makes the records longer
  // than one megabyte, so at least one chunk boundary falls among them.
  const qsizetype count = (1 << 20) / record.size() + 2;
  QTemporaryDir dir;
  for (int shift = 0; shift < record.size(); ++shift) {
    // The padding row has shift 'x' bytes and two empty fields. For a shift of 0 it is just ",,".
    QByteArray bytes = "a,b,c\r\n" + QByteArray(shift, 'x') + ",,\r\n";
    bytes.reserve(bytes.size() + count * record.size());
    for (qsizetype i = 0; i < count; ++i) bytes += record;
    writeFile(dir.filePath(QStringLiteral("s%1.csv").arg(shift)), bytes);
  }
  for (int shift = 0; shift < record.size(); ++shift) {
    SCOPED_TRACE(shift);
    const ConnectString c = ConnectString::parse(textConnect(dir.path()));
    auto reader = driverFor(c).openTable(c, QStringLiteral("s%1#csv").arg(shift));
    ASSERT_EQ(reader->columns()[1].type, fieldtype::kText);
    std::vector<Value> row;
    // The first row is the padding row and is not checked. After it, each record must decode
    // whole.
    ASSERT_TRUE(reader->next(row));  // the padding row
    qsizetype n = 0;
    while (reader->next(row)) {
      ++n;
      if (row[1] != Value(QStringLiteral("引用 \"q\"\r\n次")) || row[2] != Value(QStringLiteral("末"))) {
        ADD_FAILURE() << "record " << n << ": " << row[1].debugText().toStdString();
        // Stops at the first bad record so that one broken boundary does not produce thousands of
        // failures.
        break;
      }
    }
    EXPECT_EQ(n, count);
  }
}

TEST(TextDriver, ExportReadsBackWithEveryType) {
  QTemporaryDir dir;
  const QString connect = textConnect(dir.path());
  const ConnectString c = ConnectString::parse(connect);
  const std::vector<ForeignColumn> columns{
      {QStringLiteral("yes/no"), fieldtype::kBoolean, 1}, {QStringLiteral("byte"), fieldtype::kByte, 1},
      {QStringLiteral("integer"), fieldtype::kInteger, 2}, {QStringLiteral("long"), fieldtype::kLong, 4},
      {QStringLiteral("currency"), fieldtype::kCurrency, 8}, {QStringLiteral("single"), fieldtype::kSingle, 4},
      {QStringLiteral("double"), fieldtype::kDouble, 8}, {QStringLiteral("date"), fieldtype::kDate, 8},
      {QStringLiteral("text"), fieldtype::kText, 50}, {QStringLiteral("binary"), fieldtype::kLongBinary, 0},
      {QStringLiteral("memo"), fieldtype::kMemo, 0}};
  // The memo value holds quotes, a comma, a line break and extended characters, all of which the
  // export has to quote or encode.
  const QString tricky = QStringLiteral("\"引用\", 改行\r\n①髙");
  const std::vector<std::vector<Value>> rows{
      {Value::boolean(true), Value::int16(255), Value::int16(-32768), Value::int32(2147483647),
       Value::currency(Currency{-12345678}), Value::single(1.5f), Value::dbl(0.1), Value::date(Date{45293.5}),
       Value(QStringLiteral("123")), Value::bytes("\x01\x02"), Value(tricky)},
      {Value::boolean(false), Value::null(), Value::int16(7), Value::int32(-1), Value::currency(Currency{10000}),
       Value::null(), Value::dbl(-2.5e-10), Value::date(Date{45293}), Value(QStringLiteral("0123")), Value::null(),
       Value::null()},
  };
  {
    auto w = driverFor(c).createTable(c, QStringLiteral("out#csv"), columns);
    for (const auto& r : rows) w->writeRow(r);
    // The target file does not exist before finish is called.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("out.csv"))));
    w->finish();
  }
  const Table back = readTable(connect, QStringLiteral("out#csv"));
  // Long binary has no text form and is left out; the other types come back
  // as the reader's types with the same values (a short memo as text).
  const std::vector<int> types{fieldtype::kBoolean, fieldtype::kLong, fieldtype::kLong,   fieldtype::kLong,
                               fieldtype::kDouble,  fieldtype::kDouble, fieldtype::kDouble, fieldtype::kDate,
                               fieldtype::kText,    fieldtype::kText};
  expectTableReadBack(back, columns, rows, types);
  // The file is UTF-8 with a byte order mark and an unquoted header.
  EXPECT_TRUE(fileBytes(dir.filePath(QStringLiteral("out.csv"))).startsWith("\xEF\xBB\xBFyes/no,byte,"));
}

TEST(TextDriver, AnUnfinishedExportLeavesNoFileAndAnExistingOneIsKept) {
  QTemporaryDir dir;
  const ConnectString c = ConnectString::parse(textConnect(dir.path()));
  const std::vector<ForeignColumn> columns{{QStringLiteral("a"), fieldtype::kText, 10}};
  {
    // The writer goes out of scope without finish being called. Afterwards the folder must hold no
    // file at all, hidden files included.
    auto w = driverFor(c).createTable(c, QStringLiteral("gone#csv"), columns);
    w->writeRow({Value(QStringLiteral("x"))});
  }
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
  writeFile(dir.filePath(QStringLiteral("kept.csv")), "a\n1\n");
  try {
    // Creating over an existing file throws error 3010 at creation time, before any row is
    // written.
    driverFor(c).createTable(c, QStringLiteral("kept#csv"), columns);
    ADD_FAILURE() << "an existing file was overwritten";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.number(), 3010);
  }
}

}  // namespace
}  // namespace qy::test

namespace qy::test {
namespace {

// An import takes its types from the first rows and reads again when the
// later rows settle other ones: the table is always the one a reader that
// counts the whole file first would make.
TEST(TextDriver, ImportsSettleTypesFromEveryRow) {
  struct Case {
    const char* what;
    // Each file has 5,000 data rows, the last one varying. "a wider row at the end" adds a third
    // column on the last line.
    QByteArray lastRow;  // after 4,999 rows of "1,ab"
  };
  const Case cases[] = {{"the first rows tell it all", "2,cd"},
                        {"a longer text at the end", "3,ながいながい文字列"},
                        {"a text among the numbers at the end", "x,ef"},
                        {"a wider row at the end", "4,gh,9"}};
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile f(dir.filePath("late.csv"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("n,t\r\n");
    for (int i = 0; i < 4999; ++i) f.write("1,ab\r\n");
    f.write(c.lastRow + "\r\n");
    f.close();
    const QString connect = textConnect(dir.path());
    // A plain read of the whole file gives the reference table that the import must match.
    const Table expected = readTable(connect, "late#csv");
    // Every case reuses the same database path, so the previous case's file is removed before
    // create is called.
    QFile::remove(dir.filePath("late.sqlite"));
    auto db = Database::create(dir.filePath("late.sqlite"));
    EXPECT_EQ(db->importTable(ConnectString::parse(connect), "late#csv", "Main"), 5000);
    const TableDef def = db->tableDef("Main");
    ASSERT_EQ(def.fields.size(), expected.columns.size());
    for (size_t i = 0; i < def.fields.size(); ++i) {
      EXPECT_EQ(def.fields[i].type, expected.columns[i].type) << i;
      if (def.fields[i].type == fieldtype::kText) {
        // Text fields are created with the size that roomyTextSize derives from the size the
        // reader settled.
        EXPECT_EQ(def.fields[i].size, ForeignTableReader::roomyTextSize(expected.columns[i].size)) << i;
      }
    }
    auto rs = db->openRecordset("Main");
    rs->moveLast();
    // The last row is the one that can change the types, so all of its values are compared with
    // the reference table.
    for (int i = 0; i < rs->fieldCount(); ++i) EXPECT_EQ(rs->value(i), expected.rows.back()[size_t(i)]) << i;
    rs->moveFirst();
    EXPECT_EQ(rs->value(0), expected.rows.front()[0]);
    db->close();
  }
}

// A file found damaged after the rows its types were taken from: the import
// fails and leaves no table, also inside the user's transaction, whose own
// changes stay for the user to commit.
TEST(TextDriver, AnImportFailingPartWayLeavesNoTable) {
  QTemporaryDir dir;
  {
    QFile f(dir.filePath("broken.csv"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("n,t\r\n");
    for (int i = 0; i < 2500; ++i) f.write("1,ab\r\n");
    // A quote never closed: the rest of the file is one record, too long to be one.
    f.write("2,\"");
    f.write(QByteArray(17 * 1024 * 1024, 'x'));
  }
  const QString connect = textConnect(dir.path());
  // Runs the import either as a SELECT INTO statement, with the connect string as the bracketed
  // source, or through importTable. Returns the error number thrown, or 0.
  const auto importBroken = [&](Database& db, bool statement) {
    try {
      if (statement)
        db.execute(QStringLiteral("SELECT * INTO [Main] FROM [%1].[broken#csv]").arg(connect));
      else
        db.importTable(ConnectString::parse(connect), "broken#csv", "Main");
    } catch (const EngineError& e) {
      return e.number();
    }
    return 0;
  };
  // All four combinations are run: each import form, with and without an open transaction.
  for (const bool inTransaction : {false, true}) {
    for (const bool statement : {false, true}) {
      SCOPED_TRACE(std::string(inTransaction ? "in a transaction, " : "") + (statement ? "SELECT INTO" : "importTable"));
      QFile::remove(dir.filePath("db.sqlite"));
      auto db = Database::create(dir.filePath("db.sqlite"));
      TableDef kept;
      kept.name = "Kept";
      FieldDef n;
      n.name = "n";
      n.type = fieldtype::kLong;
      n.size = 4;
      kept.fields.push_back(n);
      db->createTable(kept);
      if (inTransaction) db->beginTrans();
      // This insert is made before the import fails. Inside a transaction it must survive the
      // failure and be committed by the user, so Kept ends with one record and no Main table
      // exists.
      db->execute("INSERT INTO [Kept] ([n]) VALUES (1)");
      EXPECT_EQ(importBroken(*db, statement), 3274);
      if (inTransaction) db->commitTrans();
      EXPECT_FALSE(db->hasTable("Main"));
      auto rs = db->openRecordset("Kept");
      rs->moveLast();
      EXPECT_EQ(rs->recordCount(), 1);
      db->close();
    }
  }
}

}  // namespace
}  // namespace qy::test
