// Real files written by other programs, imported as a document imports them
// (SELECT * INTO through the driver's connect string), against values read
// from the files' bytes by hand: each case says where its value comes from.
#include "EngineFixture.h"

#include "support/TestData.h"

namespace qy {
namespace {

using test::EngineTest;
using test::testData;

struct CorpusValue {
  const char* file;     // under the shared test data
  const char* connect;  // the connect string up to DATABASE=
  const char* table;
  int row;  // from 0, in the file's order
  const char* field;
  const char* text;  // the value as text ("" for null)
  const char* source;
};

const CorpusValue kValues[] = {
    // Lotus 1-2-3: LMBCS text, .wk3/.wk4 cell formats.
    {"wk/sheetjs_write_L3.wk3", "LOTUS WK4;HDR=No;", "A", 2, "F3", "2014/02/19",
     "NUMBER at C3: 41689 (80-bit real 40 0E A2 D9 ...); FORMAT row 3: FF x2, then F9 (date D4)"},
    {"wk/sheetjs_write_L45.wk4", "LOTUS WK4;HDR=No;", "A", 2, "F3", "2014/02/19",
     "NUMBER at C3: 41689; FORMAT row 3: 00 40 04 C0 x2, then F9 80 04 40"},
    {"wk/sheetjs_write_L3.wk3", "LOTUS WK4;HDR=No;", "A", 2, "F4", "0.3", "NUMBER at D3, beyond the formatted cells"},
    {"wk/sheetjs_write_L3.wk3", "LOTUS WK4;HDR=No;", "A", 1, "F4", "sheetjs", "LABEL at D2: 'sheetjs"},
    {"wk/sheetjs_crlf_CRLFR9.WK3", "LOTUS WK4;HDR=No;", "A", 0, "F2", "abc\r\ndef",
     "LABEL at B1: 'abc 0F 2D 0F 2A def (group 0F: CR and LF plus 20)"},
    {"wk/sheetjs_crlf_CRLFR9.WK4", "LOTUS WK4;HDR=No;", "A", 1, "F2", "abc\r\ndef", "STRING at B2, the same bytes"},
    {"wk/sheetjs_crlf_crlfq9.wk4", "LOTUS WK4;HDR=No;", "A", 1, "F2", "abc\r\ndef",
     "STRING at B2 by Quattro Pro: abc 01 0D 01 0A def"},
    {"wk/sheetjs_crlf_crlfq9.wk3", "LOTUS WK4;HDR=No;", "A", 0, "F2", "abcdef", "LABEL at B1: 'abcdef"},
    {"wk/sheetjs_crlf_CRLFR9.WK1", "LOTUS WK4;HDR=No;", "A", 1, "F1", "Formula", "LABEL at A2: 'Formula"},

    // Access: Jet 3 text in the code page of the header (1252 in these).
    {"mdb/jackcess_test2V1997.mdb", "Access;", "MSP_PROJECTS", 0, "PROJ_OPT_CURRENCY_SYMBOL", "£",
     "Jet 3 row: 54 A3 at 0x1978F (\"T\", then A3: £ in code page 1252)"},
    {"mdb/jackcess_test2V1997.mdb", "Access;", "MSP_PROJECTS", 0, "PROJ_NAME", "Project1", "Project1 at 0x1976F"},
    {"mdb/jackcess_test2V2000.mdb", "Access;", "MSP_PROJECTS", 0, "PROJ_OPT_CURRENCY_SYMBOL", "£",
     "Jet 4 UTF-16 A3 00 at 0x3CF5C"},
    {"mdb/jackcess_test2V2007.accdb", "Access;", "MSP_PROJECTS", 0, "PROJ_OPT_CURRENCY_SYMBOL", "£",
     "ACE UTF-16 A3 00 at 0x57F5C"},
    {"mdb/jackcess_fixedTextTestV2000.mdb", "Access;", "users", 1, "c_user_pwd", "X03MO1qnZdYdgyfeuILPmQ==",
     "UTF-16 at 0x17F56"},
    {"mdb/jackcess_indexTestV2003.mdb", "Access;", "Table1", 2, "data", "baz11-2", "compressed: FF FE baz11-2 at 0x40FA9"},
    {"mdb/jackcess_indexTestV2003.mdb", "Access;", "Table3", 3, "data", "bar13", "compressed: FF FE bar13 at 0x3FFB6"},
    {"mdb/jackcess_testV1997.mdb", "Access;", "Table1", 1, "A", "abcdefg", "abcdefg at 0xFFC2"},
    {"mdb/jackcess_testV1997.mdb", "Access;", "Table1", 1, "B", "hijklmnop", "hijklmnop at 0xFFC9"},
    {"mdb/jackcess_testUnicodeCompV2003.mdb", "Access;", "Table", 1, "Unicode", "ääkkösiä",
     "compressed: FF FE E4 E4 6B 6B F6 73 69 E4 at 0x37FD0"},
    {"mdb/jackcess_testUnicodeCompV2003.mdb", "Access;", "Table", 2, "Unicode", "Мир", "UTF-16 1C 04 38 04 40 04 at 0x37FBD"},
    {"mdb/jackcess_testUnicodeCompV2003.mdb", "Access;", "Table", 4, "Unicode", "漢字仮名交じり文", "UTF-16 22 6F 57 5B ... at 0x37F6B"},

    // Excel 5 from a Macintosh: the code page says Mac Roman (10000), the
    // text is Shift-JIS, its count in characters (the same sheet saved as
    // BIFF8, sheetjs_phonetic_text.xls, holds the same text in UTF-16).
    {"xls/sheetjs_biff5_phonetic_text.xls", "Excel 5.0;HDR=No;", "Sheet1", 0, "F1", "漢字",
     "LABEL: count 2, bytes 8A BF 8E 9A"},
    {"xls/sheetjs_biff5_phonetic_text.xls", "Excel 5.0;HDR=No;", "Sheet1", 1, "F1", "漢字withColor",
     "RSTRING: count 11, 13 bytes, then 2 runs"},
};

class CorpusImport : public EngineTest {};

TEST_F(CorpusImport, ValuesReadFromTheFilesByHand) {
  QMap<QString, QString> imported;  // file and table → the table they went into
  for (const CorpusValue& v : kValues) {
    SCOPED_TRACE(QStringLiteral("%1 %2 row %3 %4 (%5)").arg(v.file, v.table).arg(v.row).arg(v.field, v.source).toStdString());
    const QString key = QString::fromUtf8(v.file) + u'|' + QString::fromUtf8(v.table);
    if (!imported.contains(key)) {
      const QString into = QStringLiteral("Imported%1").arg(imported.size());
      try {
        db->execute(QStringLiteral("SELECT * INTO [%1] FROM [%2DATABASE=%3;].[%4]")
                        .arg(into, QString::fromUtf8(v.connect), testData(QString::fromUtf8(v.file)), QString::fromUtf8(v.table)));
      } catch (const EngineError& e) {
        ADD_FAILURE() << e.number() << " " << e.description().toStdString();
        continue;
      }
      imported.insert(key, into);
    }
    auto rs = db->openRecordset(imported.value(key));
    rs->move(v.row);
    ASSERT_FALSE(rs->isEOF());
    const Value got = rs->value(QString::fromUtf8(v.field));
    EXPECT_EQ(got.isNull() ? QString() : got.toText(), QString::fromUtf8(v.text));
  }
}

}  // namespace
}  // namespace qy
