// The first table of an RTF document.
//
// The reader tokenizes the whole syntax (groups, control words with their
// parameters, control symbols, \'hh bytes, \uN with its \ucN fallback count,
// \binN data) and keeps only the main text: destinations such as the font,
// colour and style tables, document information, pictures, headers,
// footers, notes and field instructions are passed over. Bytes are decoded
// with the code page of the current font's character set, else the
// document's \ansicpg (1252 when absent).
//
// A table is the run of rows ended by \row, each cell ended by \cell; it is
// over at the first paragraph outside the table after its last row. \par in
// a cell is a paragraph break; cells of a nested table (\nestcell) become
// paragraphs of the enclosing cell.

#include "engine/drivers/WordTableParts.h"

#include <QFileInfo>
#include <QHash>

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>

namespace qy {

namespace {

constexpr int kMaxGroupDepth = 1024;

[[noreturn]] void damaged(const QString& source, const QString& reason) {
  damagedWordDocument(source.isEmpty() ? QStringLiteral("RTF 文書") : source, reason);
}

// The Windows code page of an RTF \fcharset; 0 when the document's own code
// page applies.
int codePageOfCharset(int charset) {
  switch (charset) {
    case 0: return 1252;
    case 2: return 1252;  // symbol fonts: the bytes are kept as they are
    case 77: return 10000;
    case 78: return 10001;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    default: return 0;
  }
}

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

// Decoders of the code pages met in one document.
class Decoders {
 public:
  QString decode(const QByteArray& bytes, int codePage) {
    UConverter* c = converter(codePage);
    if (!c) return QString::fromLatin1(bytes);
    ucnv_reset(c);
    QString out(bytes.size() * 2 + 4, Qt::Uninitialized);
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(c, reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), bytes.constData(),
                                    int32_t(bytes.size()), &err);
    if (U_FAILURE(err)) return QString::fromLatin1(bytes);
    out.truncate(n);
    return out;
  }

 private:
  UConverter* converter(int codePage) {
    auto it = m_converters.find(codePage);
    if (it != m_converters.end()) return it->second.get();
    UConverter* c = nullptr;
    std::string names[4];
    if (codePage == 65001) names[0] = "UTF-8";
    else if (codePage == 10000) names[0] = "macintosh";
    else {
      names[0] = "windows-" + std::to_string(codePage);
      names[1] = "ibm-" + std::to_string(codePage);
      names[2] = "cp" + std::to_string(codePage);
    }
    names[3] = "windows-1252";
    for (const std::string& name : names) {
      if (name.empty()) continue;
      UErrorCode err = U_ZERO_ERROR;
      c = ucnv_open(name.c_str(), &err);
      if (U_SUCCESS(err) && c) break;
      if (c) ucnv_close(c);
      c = nullptr;
    }
    if (c) {
      UErrorCode err = U_ZERO_ERROR;
      ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &err);
    }
    m_converters[codePage].reset(c);
    return c;
  }

  std::map<int, std::unique_ptr<UConverter, ConverterCloser>> m_converters;
};

enum class Dest { Text, FontTable, Skip };

struct State {
  Dest dest = Dest::Text;
  int uc = 1;           // characters that stand in for each \uN
  int font = -1;        // current font number
  int dbchFont = -1;    // font of double-byte characters (\dbch\afN)
  bool dbchMode = false;
  bool inTable = false; // the paragraph belongs to a table (\intbl)
};

struct Font {
  int charset = -1;
  int codePage = 0;  // from \cpgN
};

// Destinations whose content is not the document's text.
bool isSkippedDestination(std::string_view w) {
  static const char* const names[] = {
      "colortbl", "stylesheet", "info", "pict", "object", "header", "headerl", "headerr", "headerf", "footer",
      "footerl", "footerr", "footerf", "footnote", "annotation", "fldinst", "xe", "tc", "tcn", "txe", "rxe",
      "listtable", "listoverridetable", "revtbl", "rsidtbl", "generator", "themedata", "colorschememapping",
      "latentstyles", "datastore", "xmlnstbl", "filetbl", "private", "listtext", "pntext", "pntxta", "pntxtb",
      "shp", "shpinst", "shppict", "nonshppict", "nonesttables", "template", "docvar", "userprops", "comment",
      "author", "operator", "title", "subject", "keywords", "doccomm", "company", "category", "manager",
      "hlinkbase", "bkmkstart", "bkmkend", "mmathPr", "fchars", "lchars", "pgdsctbl", "ftnsep",
      "ftnsepc", "ftncn", "aftnsep", "aftnsepc", "aftncn", "objdata", "do", "atnid", "atnauthor",
      "atrfstart", "atrfend", "protusertbl", "passwordhash", "wgrffmtfilter", "docinfo"};
  for (const char* n : names)
    if (w == n) return true;
  return false;
}

class RtfTableReader {
 public:
  RtfTableReader(QByteArrayView in, const QString& source) : m_in(in), m_source(source) {}

  std::optional<WordTable> read() {
    qsizetype start = m_in.size() >= 3 && std::memcmp(m_in.data(), "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    while (start < m_in.size() && std::strchr(" \t\r\n", m_in[start]) && m_in[start]) ++start;
    if (m_in.size() - start < 5 || std::memcmp(m_in.data() + start, "{\\rtf", 5) != 0)
      damaged(m_source, QStringLiteral("RTF 形式 ({\\rtf で始まる) ではありません"));
    m_pos = start;
    run();
    if (!m_done && m_stack.size() > 0) damaged(m_source, QStringLiteral("ファイルが途中で終わっています"));
    if (m_table.rows.empty()) return std::nullopt;
    finishWordTable(m_table);
    return std::move(m_table);
  }

 private:
  void run() {
    while (m_pos < m_in.size() && !m_done) {
      const char c = m_in[m_pos];
      if (c == '{') {
        ++m_pos;
        m_skipChars = 0;
        if (m_stack.size() >= kMaxGroupDepth) damaged(m_source, QStringLiteral("グループの入れ子が深すぎます"));
        m_stack.push_back(m_state);
      } else if (c == '}') {
        ++m_pos;
        m_skipChars = 0;
        if (m_stack.empty()) break;
        m_state = m_stack.back();
        m_stack.pop_back();
        if (m_stack.empty()) break;  // the document's group is closed
      } else if (c == '\\') {
        ++m_pos;
        controlWordOrSymbol();
      } else if (c == '\r' || c == '\n') {
        ++m_pos;
      } else {
        ++m_pos;
        if (consumeSkip()) continue;
        textByte(char(c));
      }
    }
  }

  // After \uN, the fallback characters that follow are dropped.
  bool consumeSkip() {
    if (m_skipChars <= 0) return false;
    --m_skipChars;
    return true;
  }

  static bool isDoubleByte(int cp) { return cp == 932 || cp == 936 || cp == 949 || cp == 950 || cp == 1361; }
  static bool isLeadByte(int cp, unsigned char b) {
    if (cp == 932) return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    return b >= 0x81 && b <= 0xFE;
  }

  int fontCodePage(int font) const {
    auto it = m_fonts.find(font);
    if (it != m_fonts.end()) {
      if (it->codePage > 0) return it->codePage;
      if (it->charset >= 0) {
        const int cp = codePageOfCharset(it->charset);
        if (cp) return cp;
      }
    }
    return m_ansiCodePage;
  }

  // Word names a Latin font with \f and the font of Japanese or Chinese text
  // with \dbch\afN: a lead byte under a single-byte font is read, with its
  // trail byte, in the double-byte font's code page.
  void textByte(char b) {
    if (m_state.dest != Dest::Text) return;
    int cp = fontCodePage(m_state.font);
    int trail = 0;
    if (m_trailCodePage) {
      cp = m_trailCodePage;
    } else if (!isDoubleByte(cp) && m_state.dbchFont >= 0) {
      const int dbcs = fontCodePage(m_state.dbchFont);
      if (isDoubleByte(dbcs) && isLeadByte(dbcs, static_cast<unsigned char>(b))) {
        cp = dbcs;
        trail = dbcs;
      }
    }
    if (!m_pendingBytes.isEmpty() && cp != m_pendingCodePage) flushBytes();
    m_trailCodePage = trail;
    m_pendingCodePage = cp;
    m_pendingBytes += b;
    if (m_pendingBytes.size() + m_cell.size() > kWordMaxTextChars) textTooLong();
  }

  [[noreturn]] void textTooLong() const { damaged(m_source, QStringLiteral("段落が長すぎます")); }

  void flushBytes() {
    m_trailCodePage = 0;
    if (m_pendingBytes.isEmpty()) return;
    m_cell += m_decoders.decode(m_pendingBytes, m_pendingCodePage);
    m_pendingBytes.clear();
  }

  void text(QStringView s) {
    if (m_state.dest != Dest::Text) return;
    flushBytes();
    m_cell += s;
    if (m_cell.size() > kWordMaxTextChars) textTooLong();
  }

  void controlWordOrSymbol() {
    if (m_pos >= m_in.size()) return;
    const char c = m_in[m_pos];
    if (!isLetter(c)) {
      ++m_pos;
      controlSymbol(c);
      return;
    }
    const qsizetype begin = m_pos;
    while (m_pos < m_in.size() && isLetter(m_in[m_pos]) && m_pos - begin < 32) ++m_pos;
    const std::string_view word(m_in.data() + begin, size_t(m_pos - begin));
    bool hasParam = false;
    long long param = 0;
    bool negative = false;
    if (m_pos < m_in.size() && m_in[m_pos] == '-') {
      negative = true;
      ++m_pos;
    }
    int digits = 0;
    while (m_pos < m_in.size() && m_in[m_pos] >= '0' && m_in[m_pos] <= '9') {
      if (digits < 10) param = param * 10 + (m_in[m_pos] - '0');
      ++digits;
      ++m_pos;
    }
    hasParam = digits > 0;
    if (negative) param = -param;
    if (m_pos < m_in.size() && m_in[m_pos] == ' ') ++m_pos;
    const int p = int(std::clamp<long long>(param, -2147483647LL, 2147483647LL));

    if (word == "bin") {
      // Binary data: skipped whatever the destination.
      const qsizetype n = std::clamp<qsizetype>(hasParam ? p : 0, 0, m_in.size() - m_pos);
      m_pos += n;
      m_skipChars = 0;
      return;
    }
    if (consumeSkip()) return;
    controlWord(word, hasParam, p);
  }

  static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

  static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  void controlSymbol(char c) {
    if (c == '\'') {
      int value = 0;
      for (int i = 0; i < 2; ++i) {
        const int d = m_pos < m_in.size() ? hexDigit(m_in[m_pos]) : -1;
        if (d < 0) return;  // a malformed escape stands for nothing
        value = value * 16 + d;
        ++m_pos;
      }
      if (consumeSkip()) return;
      textByte(char(value));
      return;
    }
    if (consumeSkip()) return;
    switch (c) {
      case '*':
        m_state.dest = Dest::Skip;
        break;
      case '\\':
      case '{':
      case '}':
        textByte(c);
        break;
      case '~':
        text(u"\u00A0");
        break;
      case '_':
        text(u"-");
        break;
      case '\r':
      case '\n':
        paragraph();
        break;
      case '\t':
        text(u"\t");
        break;
      default:  // \- (optional hyphen), \: and \| mean nothing here
        break;
    }
  }

  void controlWord(std::string_view w, bool hasParam, int p) {
    if (m_state.dest == Dest::Skip) return;
    if (m_state.dest == Dest::FontTable) {
      if (w == "f" && hasParam) m_fontInTable = p;
      else if (w == "fcharset" && hasParam) m_fonts[m_fontInTable].charset = p;
      else if (w == "cpg" && hasParam) m_fonts[m_fontInTable].codePage = p;
      else if (isSkippedDestination(w)) m_state.dest = Dest::Skip;
      return;
    }
    // Header words.
    if (w == "ansicpg") {
      if (hasParam && p > 0) m_ansiCodePage = p;
      return;
    }
    if (w == "mac") { m_ansiCodePage = 10000; return; }
    if (w == "pc") { m_ansiCodePage = 437; return; }
    if (w == "pca") { m_ansiCodePage = 850; return; }
    if (w == "deff") {
      if (hasParam) m_defaultFont = p;
      m_state.font = m_defaultFont;
      return;
    }
    if (w == "fonttbl") {
      m_state.dest = Dest::FontTable;
      return;
    }
    if (isSkippedDestination(w)) {
      m_state.dest = Dest::Skip;
      return;
    }
    // Character and paragraph state.
    if (w == "f") { if (hasParam) m_state.font = p; return; }
    if (w == "plain") { m_state.font = m_defaultFont; return; }
    if (w == "loch" || w == "hich") { m_state.dbchMode = false; return; }
    if (w == "dbch") { m_state.dbchMode = true; return; }
    if (w == "af") { if (hasParam && m_state.dbchMode) m_state.dbchFont = p; return; }
    if (w == "uc") { if (hasParam) m_state.uc = std::clamp(p, 0, 16); return; }
    if (w == "pard") { m_state.inTable = false; return; }
    if (w == "intbl") { m_state.inTable = !hasParam || p != 0; return; }
    if (w == "itap") { m_state.inTable = hasParam && p > 0 ? true : m_state.inTable; return; }
    if (w == "u" && hasParam) {
      int v = p;
      if (v < 0) v += 65536;
      if (v >= 0 && v <= 0xFFFF) {
        const char16_t unit = char16_t(v);
        text(QStringView(&unit, 1));
      }
      m_skipChars = m_state.uc;
      return;
    }
    // Text and structure.
    if (w == "par" || w == "sect") return paragraph();
    if (w == "line") return text(u"\u000B");
    if (w == "tab") return text(u"\t");
    if (w == "cell") return endCell();
    if (w == "nestcell") return text(u"\r");
    if (w == "row") return endRow();
    if (w == "emdash") return text(u"\u2014");
    if (w == "endash") return text(u"\u2013");
    if (w == "emspace") return text(u"\u2003");
    if (w == "enspace") return text(u"\u2002");
    if (w == "qmspace") return text(u"\u2005");
    if (w == "bullet") return text(u"\u2022");
    if (w == "lquote") return text(u"\u2018");
    if (w == "rquote") return text(u"\u2019");
    if (w == "ldblquote") return text(u"\u201C");
    if (w == "rdblquote") return text(u"\u201D");
    if (w == "zwj") return text(u"\u200D");
    if (w == "zwnj") return text(u"\u200C");
    // Everything else is formatting.
  }

  void paragraph() {
    if (m_state.dest != Dest::Text) return;
    flushBytes();
    if (m_state.inTable) {
      m_cell += QLatin1Char('\r');
      if (m_cell.size() > kWordMaxTextChars) textTooLong();
      return;
    }
    // A paragraph outside any table: after a table it closes the table.
    if (!m_table.rows.empty()) m_done = true;
    m_cell.clear();
  }

  void endCell() {
    if (m_state.dest != Dest::Text) return;
    flushBytes();
    // Cells beyond the fields a table can have are left out.
    if (m_row.size() < kWordMaxColumns) m_row << normalizeWordCellText(m_cell);
    m_cell.clear();
  }

  void endRow() {
    if (m_state.dest != Dest::Text) return;
    flushBytes();
    m_cell.clear();
    if (m_row.isEmpty()) return;
    addWordTableRow(m_table, std::move(m_row), m_source);
    m_row = QStringList();
  }

  QByteArrayView m_in;
  QString m_source;
  qsizetype m_pos = 0;
  std::vector<State> m_stack;
  State m_state;
  int m_skipChars = 0;
  int m_ansiCodePage = 1252;
  int m_defaultFont = -1;
  int m_fontInTable = -1;
  QHash<int, Font> m_fonts;
  Decoders m_decoders;
  QByteArray m_pendingBytes;
  int m_pendingCodePage = 1252;
  int m_trailCodePage = 0;  // the next byte completes a double-byte character
  QString m_cell;
  QStringList m_row;
  WordTable m_table;
  bool m_done = false;
};

}  // namespace

std::optional<WordTable> parseRtfTable(QByteArrayView rtf, const QString& source) {
  return RtfTableReader(rtf, source).read();
}

}  // namespace qy
