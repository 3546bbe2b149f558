#include "engine/EngineError.h"
#include "engine/drivers/WordTable.h"

#include "OfficeDriverTestSupport.h"
#include "support/PrintValue.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace qy {

void PrintTo(const WordTable& t, std::ostream* os) {
  *os << t.columns << " columns:";
  for (const QStringList& row : t.rows) {
    *os << " [";
    for (const QString& cell : row) *os << '"' << cell.toStdString() << "\" ";
    *os << "]";
  }
}

namespace {
using namespace qy::testing;

using Rows = std::vector<QStringList>;

// The table a reader gives, or the number of the error it throws (as the one
// cell of a one-row table), so cases can compare both in one expectation.
Rows rowsOf(const std::optional<WordTable>& t) {
  if (!t) return {};
  for (const QStringList& row : t->rows) EXPECT_EQ(row.size(), t->columns);
  return t->rows;
}

int errorOf(const std::function<void()>& f, QString* description = nullptr) {
  try {
    f();
  } catch (const EngineError& e) {
    if (description) *description = e.description();
    EXPECT_FALSE(e.description().isEmpty());
    return e.number();
  }
  return 0;
}

bool sofficeInstalled() { return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty(); }

// ---------------------------------------------------------------------------
// Cell text

TEST(WordCellText, LineBreaksAndBlanks) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"abc", u"abc"},
      {u"  abc  ", u"abc"},
      {u"\u3000abc\u3000 ", u"abc"},
      {u"a\rb", u"a\r\nb"},
      {u"a\nb", u"a\r\nb"},
      {u"a\r\nb", u"a\r\nb"},
      {u"a\u000Bb", u"a\r\nb"},
      {u"a\r\rb", u"a\r\n\r\nb"},
      {u"\ta b\t", u"\ta b\t"},  // tabs are not blanks
      {u"abc\r", u"abc\r\n"},    // a last empty paragraph stays
      {u" ", u""},
      {u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.in).toStdString());
    EXPECT_EQ(normalizeWordCellText(QString::fromUtf16(c.in)), QString::fromUtf16(c.out));
  }
}

// ---------------------------------------------------------------------------
// WordprocessingML

QByteArray wordXml(const char* body) {
  return QByteArray(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
             "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>") +
         body + "</w:body></w:document>";
}

TEST(WordDocxXml, Cases) {
  struct Case {
    const char* name;
    const char* body;
    Rows rows;
  } cases[] = {
      {"no table", "<w:p><w:r><w:t>text</w:t></w:r></w:p>", {}},
      {"runs, tab, breaks, paragraphs",
       "<w:tbl><w:tr><w:tc><w:p><w:r><w:t xml:space=\"preserve\">Pole </w:t></w:r><w:r><w:t>1</w:t><w:tab/>"
       "<w:t>x</w:t><w:br/><w:t>y</w:t></w:r></w:p><w:p><w:r><w:t>z</w:t><w:cr/><w:t>w</w:t></w:r></w:p></w:tc>"
       "<w:tc><w:p><w:r><w:t xml:space=\"preserve\">  \xE3\x80\x80padded\xE3\x80\x80 </w:t></w:r></w:p></w:tc></w:tr></w:tbl>",
       {{"Pole 1\tx\r\ny\r\nz\r\nw", "padded"}}},
      {"the first table only, after paragraphs",
       "<w:p><w:r><w:t>before</w:t></w:r></w:p><w:tbl><w:tr><w:tc><w:p><w:r><w:t>A</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
       "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>B</w:t></w:r></w:p></w:tc></w:tr></w:tbl>",
       {{"A"}}},
      {"table inside a content control",
       "<w:sdt><w:sdtPr><w:alias w:val=\"x\"/></w:sdtPr><w:sdtContent><w:tbl><w:tr><w:tc><w:p><w:r><w:t>A</w:t>"
       "</w:r></w:p></w:tc></w:tr></w:tbl></w:sdtContent></w:sdt>",
       {{"A"}}},
      {"spans fill the first column, vertical merges are empty",
       "<w:tbl><w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr><w:p><w:r><w:t>AB</w:t></w:r></w:p></w:tc>"
       "<w:tc><w:tcPr><w:vMerge w:val=\"restart\"/></w:tcPr><w:p><w:r><w:t>C</w:t></w:r></w:p></w:tc></w:tr>"
       "<w:tr><w:tc><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>b</w:t></w:r></w:p></w:tc>"
       "<w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p><w:r><w:t>hidden</w:t></w:r></w:p></w:tc></w:tr></w:tbl>",
       {{"AB", "", "C"}, {"a", "b", ""}}},
      {"rows padded to the widest, gridBefore keeps columns",
       "<w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr><w:tr><w:trPr><w:gridBefore w:val=\"1\"/></w:trPr>"
       "<w:tc><w:p><w:r><w:t>x</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>y</w:t></w:r></w:p></w:tc></w:tr></w:tbl>",
       {{"", "", ""}, {"", "x", "y"}}},
      {"nested table: its cells become paragraphs of the cell",
       "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>out</w:t></w:r></w:p><w:tbl><w:tr><w:tc><w:p><w:r><w:t>n1</w:t></w:r></w:p>"
       "</w:tc><w:tc><w:p><w:r><w:t>n2</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p/></w:tc><w:tc><w:p><w:r><w:t>B</w:t>"
       "</w:r></w:p></w:tc></w:tr></w:tbl>",
       {{"out\r\nn1\r\nn2\r\n", "B"}}},
      {"hidden content: deletions, field codes, notes, drawings",
       "<w:tbl><w:tr><w:tc><w:p><w:del><w:r><w:delText>gone</w:delText></w:r></w:del><w:ins><w:r><w:t>new</w:t></w:r>"
       "</w:ins><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> PAGE </w:instrText></w:r>"
       "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>7</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/>"
       "</w:r><w:r><w:footnoteReference w:id=\"1\"/></w:r><w:hyperlink><w:r><w:t>link</w:t></w:r></w:hyperlink>"
       "<w:r><w:drawing><w:txbxContent><w:p><w:r><w:t>box</w:t></w:r></w:p></w:txbxContent></w:drawing></w:r></w:p>"
       "</w:tc></w:tr></w:tbl>",
       {{"new7link"}}},
      {"another namespace prefix",
       "<w:tbl xmlns:v=\"x\"><w:tr><w:tc><w:p><w:r><w:t>\xE6\x97\xA5\xE6\x9C\xAC</w:t></w:r></w:p></w:tc></w:tr></w:tbl>",
       {{QString::fromUtf8("日本")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rowsOf(parseWordprocessingXml(wordXml(c.body))), c.rows);
  }
}

TEST(WordDocxXml, EmptyTableHasNoRows) {
  const auto t = parseWordprocessingXml(wordXml("<w:tbl><w:tblPr/></w:tbl>"));
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->columns, 0);
  EXPECT_TRUE(t->rows.empty());
}

TEST(WordDocxXml, BadDocumentsAreRefused) {
  for (const QByteArray& xml : {QByteArray("<w:document"), QByteArray("not xml"), QByteArray("<html><body/></html>"),
                                wordXml("<w:tbl><w:tr><w:tc>").chopped(10)}) {
    SCOPED_TRACE(xml.left(80).toStdString());
    EXPECT_EQ(errorOf([&] { parseWordprocessingXml(xml); }), 3274);
  }
}

struct SampleCase {
  const char* file;
  Rows rows;  // empty: the document has no table
};

void expectSamples(const QString& folder, const std::vector<SampleCase>& cases) {
  const QStringList files = testDataFiles(folder);
  ASSERT_EQ(files.size(), qsizetype(cases.size())) << "every sample file has its case";
  for (const SampleCase& c : cases) {
    const QString path = testData(folder + QLatin1Char('/') + QLatin1String(c.file));
    SCOPED_TRACE(path.toStdString());
    ASSERT_TRUE(files.contains(path));
    const std::optional<WordTable> t = readFirstWordTable(path);
    EXPECT_EQ(t.has_value(), !c.rows.empty());
    EXPECT_EQ(rowsOf(t), c.rows);
  }
}

TEST(WordDocxFiles, EverySample) {
  expectSamples(QStringLiteral("docx"),
                {
                    {"poi_TestTableCellAlign.docx", {{"Top", "Bottom"}, {"Center", ""}}},
                    {"poi_TestTableColumns.docx", {{"", "", "", ""}, {"", "", "", ""}}},
                    // The footnote's reference and text are no part of the cell.
                    {"poi_table_footnotes.docx", {{"Pole 1", "Pole 2"}, {"", ""}, {"slove", ""}}},
                });
}

// ---------------------------------------------------------------------------
// RTF

TEST(WordRtfText, Cases) {
  struct Case {
    const char* name;
    const char* rtf;
    Rows rows;
  } cases[] = {
      {"no table", "{\\rtf1\\ansi Hello\\par}", {}},
      {"simple table, paragraphs and line breaks in cells",
       "{\\rtf1\\ansi\\trowd\\cellx100\\cellx200\\pard\\intbl A\\cell B1\\par B2\\line B3\\cell\\row"
       "\\trowd\\cellx100\\cellx200\\pard\\intbl  a \\cell\\cell\\row\\pard after\\par}",
       {{"A", "B1\r\nB2\r\nB3"}, {"a", ""}}},
      {"text before the table is not a cell",
       "{\\rtf1\\ansi before\\par\\pard\\intbl x\\cell\\row\\pard\\par}", {{"x"}}},
      {"the first table only",
       "{\\rtf1\\ansi\\pard\\intbl 1\\cell\\row\\pard between\\par\\pard\\intbl 2\\cell\\row}", {{"1"}}},
      {"rows of different widths are padded",
       "{\\rtf1\\ansi\\pard\\intbl a\\cell\\row\\pard\\intbl b\\cell c\\cell d\\cell\\row}", {{"a", "", ""}, {"b", "c", "d"}}},
      {"Word's row properties in a group after the cells",
       "{\\rtf1\\ansi{\\pard\\plain\\intbl{x\\cell}{y\\cell}}{\\trowd\\cellx1\\cellx2\\row}\\pard\\par}", {{"x", "y"}}},
      {"code page 932 bytes, a literal trail byte",
       "{\\rtf1\\ansi\\ansicpg932\\pard\\intbl \\'82\\'a8\\'8c\\'b3\\'8b\\'43\\'83N\\cell\\row}",
       {{QString::fromUtf8("お元気ク")}}},
      {"font character set overrides the document's code page",
       "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 MS Mincho;}{\\f1\\fnil\\fcharset0 Arial;}}"
       "\\pard\\intbl\\f0\\'92\\'86\\'9a\\'a0\\f1\\'e9\\cell\\row}",
       {{QString::fromUtf8("中國é")}}},
      {"double-byte text in the \\dbch font under a Latin \\f",
       "{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\froman\\fcharset0 Century;}{\\f13\\fnil\\fcharset128 MS Mincho;}}"
       "\\pard\\intbl\\loch\\af0\\hich\\af0\\dbch\\af13\\loch\\f0 \\'93\\'fa\\'96\\'7bA\\'83N\\cell\\row}",
       {{QString::fromUtf8("日本Aク")}}},
      {"Big5 and GBK", "{\\rtf1\\ansi\\ansicpg950{\\fonttbl{\\f7\\fcharset134 SimSun;}}\\pard\\intbl \\'a4\\'a4\\'a4\\'e5\\cell"
                      "\\f7\\'d6\\'d0\\'b9\\'fa\\cell\\row}",
       {{QString::fromUtf8("中文"), QString::fromUtf8("中国")}}},
      {"\\u with its fallback characters",
       "{\\rtf1\\ansi\\pard\\intbl\\uc1\\u26085?\\u26412?\\cell{\\uc2\\u12354\\'82\\'a0}\\cell\\uc0\\u12356 x\\cell"
       "\\uc1\\u-10179?\\u-8704?\\cell\\row}",
       {{QString::fromUtf8("日本"), QString::fromUtf8("あ"), QString::fromUtf8("いx"), QString::fromUtf8("\xF0\x9F\x98\x80")}}},
      {"ideographic spaces trimmed", "{\\rtf1\\ansi\\pard\\intbl\\u12288?a b\\u12288?\\cell\\row}", {{"a b"}}},
      {"skipped destinations",
       "{\\rtf1\\ansi{\\fonttbl{\\f0 Font;}}{\\colortbl;\\red1;}{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}"
       "{\\*\\generator G;}\\pard\\intbl{\\*\\bkmkstart b}x{\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}"
       "{\\pict\\wmetafile8 0102}{\\footnote note}{\\header head}{\\listtext 1.\\tab}\\cell\\row}",
       {{"x3"}}},
      {"binary data is skipped", "{\\rtf1\\ansi\\pard\\intbl a{\\*\\blob\\bin4 {}\\}}b\\cell\\row}", {{"ab"}}},
      {"escaped characters and control symbols",
       "{\\rtf1\\ansi\\pard\\intbl \\{x\\}\\\\\\~y\\-z\\_w\\tab v\\emdash\\cell\\row}",
       {{QString::fromUtf8("{x}\\\xC2\xA0yz-w\tv\xE2\x80\x94")}}},
      {"nested table cells are paragraphs of the cell",
       "{\\rtf1\\ansi\\pard\\intbl out\\par\\itap2 n1\\nestcell n2\\nestcell{\\*\\nesttableprops\\trowd\\nestrow}"
       "{\\nonesttables\\par}\\pard\\intbl\\itap1 \\cell B\\cell\\row}",
       {{"out\r\nn1\r\nn2\r\n", "B"}}},
      {"Cocoa paragraph marks", "{\\rtf1\\ansi\\pard\\intbl a\\\nb\\cell\\row}", {{"a\r\nb"}}},
      {"table at the end of the document", "{\\rtf1\\ansi\\pard\\intbl z\\cell\\row}", {{"z"}}},
      {"a huge parameter", "{\\rtf1\\ansi\\pard\\intbl\\u99999999999999999999?a\\uc99999999999 \\cell\\row}", {{"a"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rowsOf(parseRtfTable(QByteArray(c.rtf))), c.rows);
  }
}

TEST(WordRtfText, BadDocumentsAreRefused) {
  const QByteArray deep = "{\\rtf1" + QByteArray(5000, '{') + QByteArray(5000, '}') + "}";
  struct Case {
    const char* name;
    QByteArray rtf;
  } cases[] = {
      {"empty", ""},
      {"not RTF", "Hello"},
      {"HTML", "<html><body><table><tr><td>x</td></tr></table></body></html>"},
      {"groups nested too deep", deep},
      {"ends inside the table", "{\\rtf1\\ansi\\pard\\intbl a\\cell\\row\\pard\\intbl b"},
      {"ends before any table", "{\\rtf1\\ansi{\\fonttbl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorOf([&] { parseRtfTable(c.rtf); }), 3274);
  }
}

TEST(WordRtfFiles, EverySample) {
  expectSamples(QStringLiteral("rtf"),
                {
                    {"rtfparserkit_test950Encoding.rtf", {}},
                    {"rtfparserkit_testJapaneseJisEncoding.rtf", {}},
                    {"rtfparserkit_testMultiByteHex.rtf", {}},
                    {"rtfparserkit_testNecCharacters.rtf", {}},
                    {"rtfparserkit_testTextConversion.rtf",
                     {{"Heading 1", "Heading 2", "Heading 3"},
                      {"Aaa", "Bbb", "Ccc"},
                      {"Ddd", "Eee", "Fff"},
                      {"Ggg", "Hhh", "Iii"},
                      {"Jjj", "Kkk", "Lll"}}},
                    {"rtfparserkit_testUnicode.rtf", {}},
                    {"sheetjs_crlf.rtf", {{"Normal", "abc\r\ndef"}, {"Formula", "abc\r\n\r\ndef"}, {"Test", ""}}},
                });
}

// ---------------------------------------------------------------------------
// Files: dispatch, damaged and mislabelled files

TEST(WordFiles, MissingFile) {
  EXPECT_EQ(errorOf([] { readFirstWordTable(QStringLiteral("/nonexistent/quillory/none.docx")); }), 3024);
}

// Every proper prefix of a sample either is refused as damaged or (for RTF,
// whose table may be complete before the cut) gives the whole file's result.
TEST(WordFiles, TruncatedCopies) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const QString& folder : {QStringLiteral("docx"), QStringLiteral("rtf")}) {
    for (const QString& path : testDataFiles(folder)) {
      SCOPED_TRACE(path.toStdString());
      const Rows whole = rowsOf(readFirstWordTable(path));
      const qint64 size = QFileInfo(path).size();
      for (qint64 cut : {qint64(0), qint64(1), qint64(4), qint64(6), qint64(30), size / 4, size / 2, size - 200,
                         size - 22, size - 2}) {
        if (cut < 0 || cut >= size) continue;
        SCOPED_TRACE(cut);
        const QString copy = truncatedCopy(path, cut, dir);
        try {
          const Rows got = rowsOf(readFirstWordTable(copy));
          EXPECT_EQ(folder, "rtf");
          EXPECT_EQ(got, whole);
        } catch (const EngineError& e) {
          EXPECT_EQ(e.number(), 3274) << e.description().toStdString();
        }
      }
    }
  }
}

// Bytes overwritten in the middle of a package: refused or read, never a crash.
TEST(WordFiles, DamagedPackages) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const QString& path : testDataFiles(QStringLiteral("docx"))) {
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    for (int part = 1; part < 8; ++part) {
      QByteArray damaged = bytes;
      const qsizetype at = damaged.size() * part / 8;
      for (qsizetype i = at; i < std::min(damaged.size(), at + 16); ++i) damaged[i] = char(damaged[i] ^ 0x5A);
      const QString copy = writeFile(dir.filePath(QStringLiteral("damaged.docx")), damaged);
      SCOPED_TRACE(QString(path + QStringLiteral(" at ") + QString::number(at)).toStdString());
      const int error = errorOf([&] { readFirstWordTable(copy); });
      EXPECT_TRUE(error == 0 || error == 3274) << error;
    }
  }
}

TEST(WordFiles, MislabelledFiles) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile png(testData(QStringLiteral("images/pngsuite_basn6a08.png")));
  ASSERT_TRUE(png.open(QIODevice::ReadOnly));
  const QByteArray pngBytes = png.readAll();
  struct Case {
    const char* name;
    QString path;
    const char* mentions;
  } cases[] = {
      {"picture named .docx", writeFile(dir.filePath("picture.docx"), pngBytes), "ZIP"},
      {"text named .rtf", writeFile(dir.filePath("text.rtf"), "just text"), "RTF"},
      {"empty .docx", writeFile(dir.filePath("empty.docx"), ""), "空"},
      {"text named .doc", writeFile(dir.filePath("text.doc"), "plain text, no Word"), "Word"},
      {"workbook named .docx", testData(QStringLiteral("xlsx/calamine_any_sheets.xlsx")), "Word"},
  };
  // The workbook keeps its name: what matters is its content.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString description;
    EXPECT_EQ(errorOf([&] { readFirstWordTable(c.path); }, &description), 3274);
    EXPECT_TRUE(description.contains(QString::fromUtf8(c.mentions))) << description.toStdString();
  }
}

TEST(WordFiles, ContentDecidesTheReader) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Word long saved RTF under the .doc name; a .docx package under .doc also reads.
  QFile rtf(testData(QStringLiteral("rtf/sheetjs_crlf.rtf")));
  ASSERT_TRUE(rtf.open(QIODevice::ReadOnly));
  const QString rtfAsDoc = writeFile(dir.filePath("table.doc"), rtf.readAll());
  EXPECT_EQ(rowsOf(readFirstWordTable(rtfAsDoc)).size(), 3u);
  const QString docxAsDoc = dir.filePath("package.doc");
  ASSERT_TRUE(QFile::copy(testData(QStringLiteral("docx/poi_TestTableCellAlign.docx")), docxAsDoc));
  EXPECT_EQ(rowsOf(readFirstWordTable(docxAsDoc)), (Rows{{"Top", "Bottom"}, {"Center", ""}}));
}

// ---------------------------------------------------------------------------
// .doc through LibreOffice

TEST(WordDocFiles, WithoutLibreOfficeTheErrorSaysWhatToInstall) {
  WordReadOptions options;
  options.sofficeProgram = QStringLiteral("quillory-no-such-soffice");
  for (const QString& path : testDataFiles(QStringLiteral("doc"))) {
    SCOPED_TRACE(path.toStdString());
    QString description;
    EXPECT_EQ(errorOf([&] { readFirstWordTable(path, options); }, &description), 3170);
    EXPECT_TRUE(description.contains(QLatin1String("LibreOffice"))) << description.toStdString();
    EXPECT_TRUE(description.contains(QLatin1String("libreoffice-writer-nogui"))) << description.toStdString();
  }
}

// A stand-in for LibreOffice that records its arguments and "converts" by
// copying a prepared package (or fails), to check the command the reader runs.
QString fakeSoffice(const QTemporaryDir& dir, const QString& record, const QString& result, int exitCode,
                    const QByteArray& before = {}) {
  const QString script = dir.filePath(QStringLiteral("fake-soffice"));
  QByteArray text = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(record) +
                    "'\nprev=''\nfor a in \"$@\"; do\n  if [ \"$prev\" = --outdir ]; then out=\"$a\"; fi\n"
                    "  prev=\"$a\"\ndone\n" +
                    before;
  if (!result.isEmpty()) text += "cp '" + QFile::encodeName(QFileInfo(result).absoluteFilePath()) + "' \"$out/input.docx\"\n";
  text += "exit " + QByteArray::number(exitCode) + "\n";
  writeFile(script, text);
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return script;
}

TEST(WordDocFiles, ConversionCommand) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString record = dir.filePath(QStringLiteral("arguments.txt"));
  WordReadOptions options;
  options.sofficeProgram =
      fakeSoffice(dir, record, testData(QStringLiteral("docx/poi_table_footnotes.docx")), 0);
  // A name that would be an option if it reached the command line as it is.
  const QString doc = dir.filePath(QStringLiteral("--outdir=x; rm -rf.doc"));
  ASSERT_TRUE(QFile::copy(testData(QStringLiteral("doc/poi_simple-table.doc")), doc));

  EXPECT_EQ(rowsOf(readFirstWordTable(doc, options)), (Rows{{"Pole 1", "Pole 2"}, {"", ""}, {"slove", ""}}));

  QFile f(record);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList args = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_GE(args.size(), 5);
  EXPECT_TRUE(args[0].startsWith(QLatin1String("-env:UserInstallation=file:///"))) << args[0].toStdString();
  EXPECT_TRUE(args.contains(QLatin1String("--headless")));
  const qsizetype convert = args.indexOf(QLatin1String("--convert-to"));
  ASSERT_GE(convert, 0);
  EXPECT_EQ(args.value(convert + 1), QLatin1String("docx"));
  const qsizetype outdir = args.indexOf(QLatin1String("--outdir"));
  ASSERT_GE(outdir, 0);
  // The document goes in as a private copy under a fixed name, last.
  EXPECT_TRUE(args.last().endsWith(QLatin1String("/input.doc"))) << args.last().toStdString();
  EXPECT_FALSE(args.join(QLatin1Char(' ')).contains(QLatin1String("rm -rf")));
  // The private folder is gone afterwards.
  EXPECT_FALSE(QFileInfo::exists(args.last()));
  EXPECT_FALSE(QFileInfo::exists(args.value(outdir + 1)));
}

TEST(WordDocFiles, FailedConversionIsAnError) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString doc = testData(QStringLiteral("doc/poi_simple-table.doc"));
  for (int exitCode : {0, 1}) {
    SCOPED_TRACE(exitCode);
    WordReadOptions options;
    options.sofficeProgram = fakeSoffice(dir, dir.filePath(QStringLiteral("a.txt")), QString(), exitCode);
    EXPECT_EQ(errorOf([&] { readFirstWordTable(doc, options); }), 3274);
  }
  // One that never finishes is abandoned, with the processes it started.
  WordReadOptions options;
  options.sofficeProgram = fakeSoffice(dir, dir.filePath(QStringLiteral("b.txt")),
                                       testData(QStringLiteral("docx/poi_table_footnotes.docx")), 0, "sleep 600\n");
  options.conversionTimeoutMs = 1000;
  QString description;
  EXPECT_EQ(errorOf([&] { readFirstWordTable(doc, options); }, &description), 3274);
  EXPECT_TRUE(description.contains(QString::fromUtf8("時間"))) << description.toStdString();
}

TEST(WordDocFiles, EverySampleThroughLibreOffice) {
  if (!sofficeInstalled()) GTEST_SKIP() << "soffice is not installed";
  expectSamples(QStringLiteral("doc"),
                {
                    {"poi_Word95.doc", {}},
                    // The nested table's cells are paragraphs of the cell around it.
                    {"poi_innertable.doc", {{"A", "B", "C"}, {"D", "E\r\n1\r\n2\r\n3\r\n4\r\nF", "G"}, {"H", "I", "J"}}},
                    {"poi_simple-table.doc", {{"Cell 1,1", "Cell 1,2", "Cell 1,3"}, {"Cell 2,1", "Cell 2,2", "Cell 2,3"}}},
                    {"poi_simple-table2.doc",
                     {{"Row 1/Cell 1", "Row 1/Cell 2", "Row 1/Cell 3"},
                      {"Row 2/Cell 1", "Row 2/Cell 2", "Row 2/Cell 3"},
                      {"Row 3/Cell 1", "Row 3/Cell 2", "Row 3/Cell 3"}}},
                    // Merged cells: the first column of a span holds the text.
                    {"poi_table-merges.doc",
                     {{"A", "", "", "B", ""},
                      {"C", "D", "E", "", "F"},
                      {"", "G", "H", "", "I\r\nJ"},
                      {"K", "", "", "", ""}}},
                });
}

TEST(WordDocFiles, TruncatedCopiesThroughLibreOffice) {
  if (!sofficeInstalled()) GTEST_SKIP() << "soffice is not installed";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = testData(QStringLiteral("doc/poi_simple-table.doc"));
  for (qint64 cut : {qint64(10), qint64(600), QFileInfo(path).size() / 2}) {
    SCOPED_TRACE(cut);
    const int error = errorOf([&] { readFirstWordTable(truncatedCopy(path, cut, dir)); });
    EXPECT_TRUE(error == 0 || error == 3274) << error;
  }
}

}  // namespace
}  // namespace qy
