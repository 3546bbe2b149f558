/*
 * Streams an HTML page through libxml2's push parser and turns its tables into rows of cells for
 * one target table, while collecting the caption of every table. The constructor reads the first
 * 64 KiB to check for a byte-order mark, NUL bytes and a declared charset, then opens a decoder
 * for the whole file. Each step decodes a chunk, passes it to the parser as UTF-8, and the SAX
 * callbacks update State. State keeps a stack of open tables, each with its current row, cell text
 * and span counts. Finished rows of the target that hold some text are queued in `rows`, which the
 * caller drains between steps. A target of -1 matches no table, so only the captions are gathered.
 */
#include "engine/drivers/HtmlTableScanner.h"

#include "engine/EngineErrors.h"
#include "engine/drivers/Driver.h"
#include "engine/drivers/TextDecoding.h"
#include "engine/drivers/TextInference.h"
#include "model/FieldTypes.h"
#include "model/UniqueNames.h"

#include <QFile>
#include <QFileInfo>

#include <libxml/HTMLparser.h>

#include <cstring>

namespace qy {
namespace {

constexpr QChar kLineBreak(0x2028);  // a line break of the page, until collapsing
constexpr int kMaxSpan = 1000;
// Tables nested deeper than this are no one's data; their text stays with
// the table around them.
constexpr size_t kMaxNesting = 64;

// Tag and attribute names compare without case, as HTML requires. A null name never matches.
bool is(const xmlChar* name, const char* what) {
  return name && xmlStrcasecmp(name, reinterpret_cast<const xmlChar*>(what)) == 0;
}

// atts holds names and values in turn and ends with a null; the first matching name wins.
const xmlChar* attribute(const xmlChar** atts, const char* name) {
  for (int i = 0; atts && atts[i]; i += 2)
    if (is(atts[i], name)) return atts[i + 1];
  return nullptr;
}

// A missing attribute gives 1. Text that is not a number reads as 0 and becomes 1; "5000" becomes
// 1000 and "-3" becomes 1.
int spanOf(const xmlChar** atts, const char* name) {
  const xmlChar* v = attribute(atts, name);
  if (!v) return 1;
  const int n = QByteArray(reinterpret_cast<const char*>(v)).trimmed().toInt();
  return std::clamp(n, 1, kMaxSpan);
}

// The charset a page declares in its first bytes, "" when none.
QByteArray declaredCharset(const QByteArray& head) {
  // Looks at each "charset" followed by optional blanks and '=', skips blanks and quotes, and
  // takes the run of letters, digits and "-_:." after them. `charset="UTF-8"` gives "utf-8". An
  // occurrence with no '=' after it is passed over and the search goes on.
  const QByteArray lower = head.toLower();
  qsizetype at = 0;
  while ((at = lower.indexOf("charset", at)) >= 0) {
    qsizetype i = at + 7;
    while (i < lower.size() && (lower[i] == ' ' || lower[i] == '\t')) ++i;
    if (i < lower.size() && lower[i] == '=') {
      ++i;
      while (i < lower.size() && (lower[i] == ' ' || lower[i] == '"' || lower[i] == '\'')) ++i;
      const qsizetype start = i;
      while (i < lower.size() && (std::isalnum(uchar(lower[i])) || lower[i] == '-' || lower[i] == '_' ||
                                  lower[i] == ':' || lower[i] == '.'))
        ++i;
      if (i > start) return lower.mid(start, i - start);
    }
    at += 7;
  }
  return {};
}

}  // namespace

struct HtmlTableScanner::State {
  struct Open {
    int index = 0;
    bool inCaption = false, inRow = false, inCell = false;
    QString caption, cell;
    bool cellMarked = false;
    int colspan = 1, rowspan = 1;
    HtmlRow row;
    // Indexed by column. A cell with rowspan 3 sets its columns to 2 here, so the next two rows
    // get null cells in those positions.
    std::vector<int> spanLeft;  // rows a span above still covers, per column
  };
  int target = -1;
  int tableCount = 0;
  int skipDepth = 0;  // inside <script> or <style>
  int ignoredTables = 0;  // open tables nested deeper than kMaxNesting
  std::vector<Open> open;
  std::deque<HtmlRow> rows;
  std::vector<QString> captions;

  // Null positions still covered by spans from rows above.
  void skipCovered(Open& t) {
    // Only covered positions at the row's current end are filled. With spanLeft [1,0,2] and an
    // empty row, one null is added and the loop stops at column 1.
    while (t.row.size() < t.spanLeft.size() && t.spanLeft[t.row.size()] > 0) {
      --t.spanLeft[t.row.size()];
      t.row.emplace_back();
    }
  }
  void endCell(Open& t) {
    if (!t.inCell) return;
    t.inCell = false;
    skipCovered(t);
    const size_t at = t.row.size();
    // The row does not grow here, so every later cell in the row meets the same check and is
    // dropped as well.
    if (at + t.colspan > size_t(kMaxFields)) {
      // A column beyond the fields a table can have is left out, text and all.
      t.cell.clear();
      return;
    }
    // Other tables get empty cells, so their positions and spans are counted the same way.
    if (t.index == target) t.row.push_back({collapseWhitespace(t.cell), t.cellMarked});
    else t.row.emplace_back();
    for (int k = 1; k < t.colspan; ++k) t.row.emplace_back();
    if (t.spanLeft.size() < t.row.size()) t.spanLeft.resize(t.row.size());
    for (size_t k = at; k < t.row.size(); ++k) t.spanLeft[k] = t.rowspan - 1;
    t.cell.clear();
  }
  void endRow(Open& t) {
    endCell(t);
    if (!t.inRow) return;
    t.inRow = false;
    // Columns past the row's last cell count down too, so a span over a short row still ends after
    // its rows.
    for (size_t k = t.row.size(); k < t.spanLeft.size(); ++k)
      if (t.spanLeft[k] > 0) --t.spanLeft[k];
    bool any = false;
    // A row with no text, including one made only of spanned nulls, is not queued.
    for (const HtmlCell& c : t.row) any = any || !c.text.isEmpty();
    if (any && t.index == target) rows.push_back(std::move(t.row));
    t.row.clear();
  }

  static void blockBreak(Open& t) {
    if (t.inCell && !t.cell.endsWith(kLineBreak)) t.cell += kLineBreak;
  }

  void start(const xmlChar* name, const xmlChar** atts) {
    if (is(name, "script") || is(name, "style")) {
      ++skipDepth;
      return;
    }
    if (is(name, "table")) {
      // A table nested too deep is only counted. Its cells' text goes into the open cell of the
      // table around it, because text() always writes to the top of the stack.
      if (open.size() >= kMaxNesting) {
        ++ignoredTables;
        return;
      }
      // A table inside a cell is a block of its own: the cell's text goes on
      // after it on a new line.
      if (!open.empty()) blockBreak(open.back());
      Open t;
      // Indexes follow the order of opening tags, which is also the order of the `captions` slots.
      t.index = tableCount++;
      open.push_back(std::move(t));
      captions.emplace_back();
      return;
    }
    if (open.empty()) return;
    Open& t = open.back();
    if (is(name, "caption")) {
      t.inCaption = true;
    } else if (is(name, "tr")) {
      // A new <tr> ends the row before it, since closing tags may be missing. A cell with no <tr>
      // also starts a row.
      endRow(t);
      t.inRow = true;
    } else if (is(name, "td") || is(name, "th")) {
      endCell(t);
      t.inRow = true;
      t.inCell = true;
      t.colspan = spanOf(atts, "colspan");
      t.rowspan = spanOf(atts, "rowspan");
      const xmlChar* style = attribute(atts, "style");
      // A cell is marked when its style contains both "mso-number-format" and an '@' anywhere.
      t.cellMarked = style && std::strstr(reinterpret_cast<const char*>(style), "mso-number-format") &&
                     std::strchr(reinterpret_cast<const char*>(style), '@');
    } else if (is(name, "br")) {
      if (t.inCell) t.cell += kLineBreak;
      else if (t.inCaption) t.caption += u' ';
    }
  }

  void end(const xmlChar* name) {
    if (is(name, "script") || is(name, "style")) {
      if (skipDepth > 0) --skipDepth;
      return;
    }
    if (open.empty()) return;
    Open& t = open.back();
    if (is(name, "table")) {
      // The end tags of ignored tables come before the end tag of the table that holds them, so
      // they are consumed first.
      if (ignoredTables > 0) {
        --ignoredTables;
        return;
      }
      endRow(t);
      captions[size_t(t.index)] = collapseWhitespace(t.caption).replace(QLatin1String("\r\n"), QLatin1String(" "));
      open.pop_back();
      if (!open.empty()) blockBreak(open.back());
    } else if (is(name, "caption")) {
      t.inCaption = false;
    } else if (is(name, "tr")) {
      endRow(t);
    } else if (is(name, "td") || is(name, "th")) {
      endCell(t);
    } else if (is(name, "p") || is(name, "div") || is(name, "li")) {
      // The end of a paragraph, div or list item starts a new line in the cell.
      if (t.inCell) t.cell += kLineBreak;
    }
  }

  void text(const xmlChar* ch, int len) {
    if (open.empty() || skipDepth > 0) return;
    Open& t = open.back();
    if (t.inCell) {
      // Cell text of other tables is never kept; captions are kept for every table.
      if (t.index == target) t.cell += QString::fromUtf8(reinterpret_cast<const char*>(ch), len);
    } else if (t.inCaption) {
      t.caption += QString::fromUtf8(reinterpret_cast<const char*>(ch), len);
    }
  }
};

namespace {
HtmlTableScanner::State* stateOf(void* ctx) { return static_cast<HtmlTableScanner::State*>(ctx); }
// ctx is the State pointer handed to the parser when it was created.
void onStart(void* ctx, const xmlChar* name, const xmlChar** atts) { stateOf(ctx)->start(name, atts); }
void onEnd(void* ctx, const xmlChar* name) { stateOf(ctx)->end(name); }
void onText(void* ctx, const xmlChar* ch, int len) { stateOf(ctx)->text(ch, len); }
}  // namespace

HtmlTableScanner::HtmlTableScanner(const QString& path, int target) : m_state(std::make_unique<State>()) {
  m_state->target = target;
  QByteArray head;
  {
    QFile f;
    openForeignFile(path, f);
    // The file is closed after this first read; the decoder opens it again.
    head = f.read(64 * 1024);
  }
  int bom = 0;
  const QByteArray bomEncoding = encodingOfBom(head, &bom);
  // A NUL byte with no byte-order mark means binary data, or UTF-16 without a mark, and not HTML
  // text.
  if (bomEncoding.isEmpty() && head.contains('\0'))
    throw engineError(Err::NotHtmlFile, QFileInfo(path).fileName());
  m_decoder = std::make_unique<TextFileDecoder>(path, icuEncodingForLabel(QString::fromLatin1(declaredCharset(head))));

  htmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  sax.startElement = onStart;
  sax.endElement = onEnd;
  sax.characters = onText;
  // Whitespace reported as ignorable is kept as text, so words on either side of an element stay
  // apart.
  sax.ignorableWhitespace = onText;
  // The decoder has already converted the page to UTF-8. HTML_PARSE_IGNORE_ENC keeps the parser
  // from acting on the page's own charset, NOIMPLIED stops it from adding html and body elements,
  // and NONET stops network access.
  htmlParserCtxtPtr ctxt = htmlCreatePushParserCtxt(&sax, m_state.get(), nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
  if (!ctxt) throw engineError(Err::HtmlParserUnavailable);
  htmlCtxtUseOptions(ctxt, HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER |
                               HTML_PARSE_IGNORE_ENC | HTML_PARSE_NOIMPLIED);
  m_ctxt = ctxt;
}

HtmlTableScanner::~HtmlTableScanner() {
  if (auto* ctxt = static_cast<htmlParserCtxtPtr>(m_ctxt)) {
    if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
    htmlFreeParserCtxt(ctxt);
  }
}

bool HtmlTableScanner::step() {
  if (m_done) return false;
  auto* ctxt = static_cast<htmlParserCtxtPtr>(m_ctxt);
  QString chunk;
  // readChunk returns false with the last chunk, which then goes to the parser with the terminate
  // flag set.
  const bool more = m_decoder->readChunk(chunk);
  const QByteArray utf8 = chunk.toUtf8();
  htmlParseChunk(ctxt, utf8.constData(), int(utf8.size()), more ? 0 : 1);
  if (!more) {
    m_done = true;
    // Tables the page never closed end with it.
    while (!m_state->open.empty()) m_state->end(reinterpret_cast<const xmlChar*>("table"));
  }
  // Rows may still be queued after this returns false, so callers drain them before stopping.
  return !m_done;
}

std::deque<HtmlRow>& HtmlTableScanner::rows() { return m_state->rows; }
const std::vector<QString>& HtmlTableScanner::captions() const { return m_state->captions; }

std::vector<QString> htmlTableNames(const std::vector<QString>& captions) {
  std::vector<QString> out;
  UniqueNames taken(Qt::CaseSensitive);
  for (size_t i = 0; i < captions.size(); ++i)
    out.push_back(taken.take(captions[i].isEmpty() ? QStringLiteral("Table%1").arg(i + 1) : captions[i].left(64)));
  return out;
}

}  // namespace qy
