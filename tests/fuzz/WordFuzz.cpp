// The readers of Word tables.
//  rtf   an RTF document
//  docx  the main part of a WordprocessingML document, or a whole package
#include "FuzzTarget.h"

#include "engine/EngineError.h"
#include "engine/drivers/WordTable.h"
#include "model/FieldTypes.h"
#include "support/HostileFiles.h"

#include <functional>
#include <optional>

namespace qy::fuzz {
namespace {

// A table read is rectangular and no wider than a table's fields; a
// document that is not read gives 3274 (3051 for a package it cannot open).
void check(const std::function<std::optional<WordTable>()>& read) {
  try {
    const std::optional<WordTable> t = read();
    if (!t) return;
    if (t->columns > kMaxFields) fail("a Word table wider than a table's fields");
    for (const QStringList& row : t->rows)
      if (row.size() != t->columns) fail("a Word table whose rows are not all as wide");
  } catch (const EngineError& e) {
    if (e.number() != 3274 && e.number() != 3051) fail("an error a damaged document does not give", e.messageText());
  }
}

int rtf(const uint8_t* data, size_t size) {
  check([&] { return parseRtfTable(inputView(data, size)); });
  return 0;
}

std::vector<QByteArray> rtfSeeds() {
  return corpusFiles("rtf", nullptr, 24 * 1024, {"{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\fcharset128 MS Mincho;}}\\f0"
                  "\\trowd\\cellx1000\\cellx2000\\intbl \\'8e\\'81\\'96\\'bc\\line x\\cell \\u-3913?b\\cell\\row"
                  "\\trowd\\intbl c{\\*\\nesttableprops\\nestcell}\\cell\\cell\\row\\pard after\\par}"});
}

int docx(const uint8_t* data, size_t size) {
  if (size >= 2 && data[0] == 'P' && data[1] == 'K') {
    const QString path = writeInput(QStringLiteral("t.docx"), inputView(data, size).toByteArray());
    check([&] { return readFirstWordTable(path); });
  } else {
    check([&] { return parseWordprocessingXml(inputView(data, size)); });
  }
  return 0;
}

std::vector<QByteArray> docxSeeds() {
  const QByteArray body =
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
      "<w:p><w:r><w:t>before</w:t></w:r></w:p><w:sdt><w:sdtContent><w:tbl><w:tr><w:trPr><w:gridBefore w:val=\"1\"/></w:trPr>"
      "<w:tc><w:tcPr><w:gridSpan w:val=\"2\"/><w:vMerge w:val=\"restart\"/></w:tcPr><w:p><w:r><w:t>氏名</w:t><w:br/>"
      "<w:tab/><w:t>x</w:t></w:r></w:p><w:tbl><w:tr><w:tc><w:p><w:r><w:t>inner</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
      "</w:tc></w:tr><w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc><w:tc><w:p><w:ins><w:r><w:t>y</w:t></w:r>"
      "</w:ins><w:del><w:r><w:delText>z</w:delText></w:r></w:del></w:p></w:tc></w:tr></w:tbl></w:sdtContent></w:sdt>"
      "</w:body></w:document>";
  return corpusFiles("docx", nullptr, 32 * 1024, {body, test::wordHeadingWithLineBreak()});
}

QY_FUZZ_REGISTER({"rtf", rtf, rtfSeeds});
QY_FUZZ_REGISTER({"docx", docx, docxSeeds});

}  // namespace
}  // namespace qy::fuzz
