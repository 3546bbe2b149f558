#include "engine/drivers/ExcelXlsx.h"

#include "engine/EngineError.h"
#include "engine/drivers/PackageParts.h"
#include "engine/drivers/TextDecoding.h"
#include "model/FieldTypes.h"
#include "model/ReadAhead.h"

#include <QDateTime>
#include <QFile>
#include <QHash>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <pugixml.hpp>
#include <libdeflate.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <charconv>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

namespace qy {

namespace {

constexpr int kMaxRows = 1 << 20;     // 1048576, Excel's limit
constexpr int kMaxColumns = 1 << 14;  // 16384 (XFD)

// Element names without their namespace prefix ("x:row" → "row").
const char* localName(const pugi::xml_node& n) {
  const char* name = n.name();
  const char* colon = std::strchr(name, ':');
  return colon ? colon + 1 : name;
}
bool is(const pugi::xml_node& n, const char* name) { return std::strcmp(localName(n), name) == 0; }

pugi::xml_node child(const pugi::xml_node& parent, const char* name) {
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element && is(n, name)) return n;
  return {};
}

pugi::xml_attribute attr(const pugi::xml_node& n, const char* name) {
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
    const char* an = a.name();
    const char* colon = std::strchr(an, ':');
    if (std::strcmp(colon ? colon + 1 : an, name) == 0) return a;
  }
  return {};
}

// Resolves a relationship target against the folder of the part that holds
// the relationships ("worksheets/sheet1.xml" from "xl/" → "xl/worksheets/sheet1.xml").
QString resolveTarget(const QString& baseFolder, QString target) {
  if (target.startsWith(QLatin1Char('/'))) return target.mid(1);
  QStringList parts = QString(baseFolder + target).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QStringList out;
  for (const QString& p : parts) {
    if (p == QLatin1String("..")) {
      if (!out.isEmpty()) out.removeLast();
    } else if (p != QLatin1String(".")) {
      out << p;
    }
  }
  return out.join(QLatin1Char('/'));
}

// "AB12" → column 27 (0-based), row 11; false when it is no cell reference.
bool parseCellRef(std::string_view ref, int& col, int& row) {
  col = 0;
  row = 0;
  size_t i = 0;
  int letters = 0;
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') {
    col = col * 26 + (ref[i] - 'A' + 1);
    if (++letters > 3) return false;
    ++i;
  }
  int digits = 0;
  while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9') {
    row = row * 10 + (ref[i] - '0');
    if (++digits > 7) return false;
    ++i;
  }
  if (i != ref.size() || letters == 0 || digits == 0 || row == 0) return false;
  --col;
  --row;
  return true;
}

// ---- parts streamed through libxml2's SAX parser

// What a streamed part's elements say. Names come without their namespace
// prefix; attributes as libxml2 gives them (for each: local name, prefix,
// namespace, value, end of value).
class XmlEvents {
 public:
  virtual ~XmlEvents() = default;
  virtual void start(const char* name, int attributeCount, const xmlChar** attributes) = 0;
  virtual void end() = 0;
  virtual void text(const char* s, int length) = 0;
};

// An integer attribute or text as pugixml reads one: leading blanks and a
// sign, then digits; anything else ends it (nothing read is 0). Large values
// stop growing rather than overflow.
int leadingInt(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  qint64 n = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    if (n < (qint64(1) << 40)) n = n * 10 + (s[i] - '0');
  n = std::min<qint64>(n, std::numeric_limits<int>::max());
  return int(negative ? -n : n);
}

// One part of the archive read a piece at a time into a SAX parser. Nothing
// outside the part is ever read: a document type declaration (and so any
// entity) is refused, and the network is never used.
class PartStream {
 public:
  static constexpr int kPieceBytes = 64 * 1024;

  // Null when the archive has no such part or it is empty; 3274 when it is
  // larger than `maxBytes` inflated (the inflated bytes are held to the
  // size the archive gives).
  static std::unique_ptr<PartStream> open(::zip* archive, const QString& path, const QString& part,
                                          const QString& damaged, XmlEvents& events, qint64 maxBytes) {
    const QByteArray entry = part.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(archive, entry.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size == 0)
      return nullptr;
    if (st.size > quint64(maxBytes)) throwBadFormat(path, QStringLiteral("'%1' が大きすぎます").arg(part));
    return std::unique_ptr<PartStream>(new PartStream(archive, path, part, entry, st.size, damaged, events));
  }

  ~PartStream() {
    if (m_parser) xmlFreeParserCtxt(m_parser);
    if (m_file) zip_fclose(m_file);
  }
  PartStream(const PartStream&) = delete;
  PartStream& operator=(const PartStream&) = delete;

  // Parses the next piece of the part, handing its elements to the events;
  // false once the whole part has been parsed.
  bool feed() {
    if (m_finished) return false;
    const zip_int64_t got = zip_fread(m_file, m_piece.data(), m_piece.size());
    if (got < 0) throwBadFormat(m_path, QStringLiteral("'%1' が壊れています").arg(m_part));
    m_read += quint64(got);
    if (m_read > m_size) throwBadFormat(m_path, QStringLiteral("'%1' が壊れています").arg(m_part));
    const bool last = got == 0;
    xmlParseChunk(m_parser, m_piece.data(), int(got), last ? 1 : 0);
    if (m_failure) std::rethrow_exception(m_failure);
    if (!m_parser->wellFormed) throwBadFormat(m_path, m_damaged);
    if (last) {
      m_finished = true;
      if (m_read != m_size) throwBadFormat(m_path, QStringLiteral("'%1' が壊れています").arg(m_part));
    }
    return !m_finished;
  }

  void readAll() {
    while (feed()) {
    }
  }

 private:
  PartStream(::zip* archive, const QString& path, const QString& part, const QByteArray& entry, quint64 size,
             const QString& damaged, XmlEvents& events)
      : m_path(path), m_part(part), m_damaged(damaged), m_events(events), m_size(size), m_piece(kPieceBytes) {
    static std::once_flag initialized;
    std::call_once(initialized, [] { xmlInitParser(); });
    m_file = zip_fopen(archive, entry.constData(), 0);
    if (!m_file) throwBadFormat(path, QStringLiteral("'%1' を開けません").arg(part));
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = onStart;
    sax.endElementNs = onEnd;
    sax.characters = onText;
    sax.cdataBlock = onText;
    sax.ignorableWhitespace = onText;
    sax.internalSubset = onDocumentType;
    sax.externalSubset = onDocumentType;
    sax.warning = ignoreMessage;
    sax.error = ignoreMessage;
    sax.fatalError = ignoreMessage;
    sax.serror = ignoreError;
    m_parser = xmlCreatePushParserCtxt(&sax, this, nullptr, 0, nullptr);
    if (!m_parser) throw std::bad_alloc();
    // No entity expansion, no network, no DTD.
    xmlCtxtUseOptions(m_parser, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  }

  template <typename F>
  static void guarded(void* context, F&& f) {
    auto* self = static_cast<PartStream*>(context);
    if (self->m_failure) return;
    try {
      f(self);
    } catch (...) {
      self->m_failure = std::current_exception();
      xmlStopParser(self->m_parser);
    }
  }

  static void onStart(void* context, const xmlChar* name, const xmlChar*, const xmlChar*, int, const xmlChar**,
                      int attributeCount, int, const xmlChar** attributes) {
    guarded(context, [&](PartStream* self) {
      self->m_events.start(reinterpret_cast<const char*>(name), attributeCount, attributes);
    });
  }
  static void onEnd(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    guarded(context, [](PartStream* self) { self->m_events.end(); });
  }
  static void onText(void* context, const xmlChar* s, int length) {
    guarded(context, [&](PartStream* self) { self->m_events.text(reinterpret_cast<const char*>(s), length); });
  }
  static void onDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    guarded(context, [](PartStream* self) {
      throwBadFormat(self->m_path, QStringLiteral("'%1' に文書型宣言があります").arg(self->m_part));
    });
  }
  static void ignoreMessage(void*, const char*, ...) {}
  static void ignoreError(void*, xmlErrorPtr) {}

  QString m_path, m_part, m_damaged;
  XmlEvents& m_events;
  quint64 m_size = 0, m_read = 0;
  std::vector<char> m_piece;
  zip_file_t* m_file = nullptr;
  xmlParserCtxtPtr m_parser = nullptr;
  std::exception_ptr m_failure;
  bool m_finished = false;
};

// Where in a shared strings or sheet part an element is; everything the
// readers do not look at is Other.
enum class Place : unsigned char { Top, Other, Sst, Si, Worksheet, SheetData, Row, Cell, Value, InlineString, Run, Text, Phonetic };

// The text of string items (<si> of the shared strings, <is> of a cell):
// <t> directly, or the <t> of each run <r>; phonetic runs (<rPh>) are
// readings, not text. Returns the place of a child of `item`-placed parent.
Place stringItemChild(Place parent, const char* name) {
  if (parent == Place::InlineString || parent == Place::Si) {
    if (std::strcmp(name, "t") == 0) return Place::Text;
    if (std::strcmp(name, "r") == 0) return Place::Run;
    return Place::Other;
  }
  if (parent == Place::Run && std::strcmp(name, "t") == 0) return Place::Text;
  return Place::Other;
}

// A text longer than this in one cell or string item is taken for damage
// (Excel keeps at most 32767 characters in a cell).
constexpr size_t kMaxTextBytes = 16 * 1024 * 1024;

class SharedStringEvents : public XmlEvents {
 public:
  SharedStringEvents(XlsxSharedStrings& strings, const QString& path) : m_strings(strings), m_path(path) {}

  void start(const char* name, int, const xmlChar**) override {
    const Place parent = m_places.empty() ? Place::Top : m_places.back();
    Place place = Place::Other;
    if (parent == Place::Top) place = std::strcmp(name, "sst") == 0 ? Place::Sst : Place::Other;
    else if (parent == Place::Sst) place = std::strcmp(name, "si") == 0 ? Place::Si : Place::Other;
    else place = stringItemChild(parent, name);
    if (place == Place::Si) m_text.clear();
    m_places.push_back(place);
  }
  void end() override {
    if (m_places.back() == Place::Si) {
      if (m_strings.size() >= kMaxXlsxSharedStrings)
        throwBadFormat(m_path, QStringLiteral("共有文字列が多すぎます"));
      if (m_strings.bytes() + qint64(m_text.size()) > kMaxXlsxSharedStringBytes)
        throwBadFormat(m_path, QStringLiteral("共有文字列が大きすぎます"));
      m_strings.append(m_text.data(), m_text.size());
    }
    m_places.pop_back();
  }
  void text(const char* s, int length) override {
    if (m_places.back() != Place::Text) return;
    if (m_text.size() + size_t(length) > kMaxTextBytes) throwBadFormat(m_path, QStringLiteral("共有文字列が長すぎます"));
    m_text.append(s, size_t(length));
  }

 private:
  XlsxSharedStrings& m_strings;
  QString m_path;
  std::vector<Place> m_places;
  std::string m_text;
};


// ---- sheet parts: a scanner of their own

// The bytes of a large part as they come out of the archive: the stored
// bytes read straight, deflated ones inflated here with zlib and checked
// against the entry's CRC-32 and size at their end (libdeflate's CRC is
// several times faster than the one libzip would compute on the way).
// Entries in any other method or encrypted are read through libzip.
class PartInflater {
 public:
  PartInflater(::zip* archive, const QByteArray& entry, const zip_stat_t& st) {
    constexpr zip_uint64_t kKnown =
        ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_ENCRYPTION_METHOD;
    const bool own = (st.valid & kKnown) == kKnown && st.encryption_method == ZIP_EM_NONE &&
                     (st.comp_method == ZIP_CM_DEFLATE || st.comp_method == ZIP_CM_STORE);
    m_file = zip_fopen(archive, entry.constData(), own ? ZIP_FL_COMPRESSED : 0);
    if (!m_file || !own) return;
    m_own = true;
    m_deflated = st.comp_method == ZIP_CM_DEFLATE;
    m_size = st.size;
    m_crc = st.crc;
    if (m_deflated) {
      m_input.reset(new char[kInputBytes]);
      if (inflateInit2(&m_z, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
      m_zReady = true;
    }
  }
  ~PartInflater() {
    if (m_zReady) inflateEnd(&m_z);
    if (m_file) zip_fclose(m_file);
  }
  PartInflater(const PartInflater&) = delete;
  PartInflater& operator=(const PartInflater&) = delete;

  bool isOpen() const { return m_file != nullptr; }

  // As zip_fread: the bytes read, fewer than asked for only at the end of
  // the part; -1 when the part is damaged.
  zip_int64_t read(char* into, size_t want) {
    if (!m_own) return zip_fread(m_file, into, want);
    if (m_failed) return -1;
    size_t done = 0;
    if (!m_deflated) {
      const zip_int64_t got = zip_fread(m_file, into, want);
      if (got < 0) return fail();
      done = size_t(got);
    } else {
      while (done < want && !m_ended) {
        if (m_z.avail_in == 0) {
          const zip_int64_t got = zip_fread(m_file, m_input.get(), kInputBytes);
          if (got <= 0) return fail();  // the compressed bytes ran out before the stream's end
          m_z.next_in = reinterpret_cast<Bytef*>(m_input.get());
          m_z.avail_in = uInt(got);
        }
        m_z.next_out = reinterpret_cast<Bytef*>(into + done);
        m_z.avail_out = uInt(std::min<size_t>(want - done, 1u << 30));
        const int r = ::inflate(&m_z, Z_NO_FLUSH);
        done = size_t(reinterpret_cast<char*>(m_z.next_out) - into);
        if (r == Z_STREAM_END) m_ended = true;
        else if (r != Z_OK && r != Z_BUF_ERROR) return fail();
      }
    }
    m_out += done;
    m_running = quint32(libdeflate_crc32(m_running, into, done));
    if (m_out > m_size) return fail();
    if (done < want && (m_out != m_size || m_running != m_crc)) return fail();
    return zip_int64_t(done);
  }

 private:
  static constexpr size_t kInputBytes = 64 * 1024;
  zip_int64_t fail() {
    m_failed = true;
    return -1;
  }

  zip_file_t* m_file = nullptr;
  bool m_own = false, m_deflated = false, m_zReady = false, m_ended = false, m_failed = false;
  quint64 m_size = 0, m_out = 0;
  quint32 m_crc = 0, m_running = 0;
  z_stream m_z{};
  std::unique_ptr<char[]> m_input;
};

// The inflated bytes of a part, inflated ahead on a thread of its own while
// the reader works through the bytes before: on a large sheet inflating is
// a third of the work. At most kChunks chunks of kChunkBytes are held: those
// queued, the one being filled and the reader's. Should no thread be had,
// the part is inflated as it is read.
class PartReader {
 public:
  static constexpr size_t kChunkBytes = 256 * 1024;
  static constexpr int kChunks = 4;

  explicit PartReader(std::unique_ptr<PartInflater> source) : m_source(std::move(source)) {}
  PartReader(const PartReader&) = delete;
  PartReader& operator=(const PartReader&) = delete;

  // As zip_fread: the bytes read, fewer than asked for only at the end of
  // the part; -1 when it cannot be read.
  zip_int64_t read(char* into, size_t want) {
    size_t done = 0;
    while (done < want) {
      if (m_at < m_current.size) {
        const size_t n = std::min(want - done, m_current.size - m_at);
        std::memcpy(into + done, m_current.bytes.get() + m_at, n);
        m_at += n;
        done += n;
        continue;
      }
      m_current = {};  // used up, before waiting for the next
      m_at = 0;
      try {
        std::optional<Chunk> next = m_ahead.next();
        if (!next) break;
        m_current = std::move(*next);
      } catch (const PartDamaged&) {
        return -1;
      }
    }
    return zip_int64_t(done);
  }

 private:
  struct Chunk {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
  };
  // The part's bytes are not what its entry says (PartInflater::read gave -1).
  struct PartDamaged {};

  // The next chunk of the part, nullopt at its end.
  std::optional<Chunk> inflate() {
    Chunk c{std::make_unique_for_overwrite<char[]>(kChunkBytes), 0};
    const zip_int64_t got = m_source->read(c.bytes.get(), kChunkBytes);
    if (got < 0) throw PartDamaged();
    if (got == 0) return std::nullopt;
    c.size = size_t(got);
    return c;
  }

  std::unique_ptr<PartInflater> m_source;
  // The reader's chunk and how far it has got in it.
  Chunk m_current;
  size_t m_at = 0;
  // Last, as it uses m_source from its thread.
  ReadAhead<Chunk> m_ahead{kChunks - 2, [this] { return inflate(); }};
};

// A sheet may hold a million rows in a few hundred megabytes of XML of a
// small, fixed vocabulary, so its part is read by a scanner made for it
// rather than by a general XML parser. It reads the inflated part a chunk at
// a time (a token cut by the end of a chunk is carried over to the next)
// and knows start, end and empty element tags (names with or without a
// namespace prefix, attributes in either quotes), text with character
// references and the five predefined entities, CDATA sections, and comments
// and processing instructions, which it skips.
//
// What it refuses as damage: a document type declaration anywhere (so no
// entity is ever defined, let alone expanded), tags that do not nest, text
// or a second element outside the root element, a reference that is none or
// names no character XML allows, a '<' in an attribute value, element names
// longer than kMaxNameBytes or nested deeper than kMaxDepth, and any single
// token (a tag, a run of text, a comment) longer than kMaxTextBytes: the
// buffer never grows beyond that. A part must be UTF-8 (a byte order mark is
// allowed); one whose declaration names another encoding is read only as
// long as it is plain ASCII, which every encoding such a part could use
// reads alike, and refused at its first other byte. UTF-16 is refused.
// Bytes in text the reader skips (outside cells) are not checked.
class SheetScanner {
 public:
  enum Token { Finished, StartTag, EmptyTag, EndTag, Text, Skipped };
  static constexpr size_t kChunkBytes = 256 * 1024;
  static constexpr size_t kMaxNameBytes = 256;
  static constexpr int kMaxDepth = 256;

  SheetScanner(std::unique_ptr<PartInflater> source, quint64 size, const QString& path, const QString& damaged)
      : m_reader(std::move(source)), m_size(size), m_path(path), m_damaged(damaged) {}
  SheetScanner(const SheetScanner&) = delete;
  SheetScanner& operator=(const SheetScanner&) = delete;

  // The next token; its name, attributes and text stay valid until the
  // next call.
  Token next() {
    for (;;) {
      if (m_pos == m_end) {
        if (!fill()) return finish();
        continue;
      }
      const Token t = scan();
      if (t == Skipped) continue;
      if (t != Finished) return t;
      // The token goes on past the bytes read so far.
      if (fill()) continue;
      // The end of the part: only text may run up to it.
      const Token last = scan();
      if (last == Finished) fail();
      if (last != Skipped) return last;
    }
  }

  // Of the last tag: its name without prefix, and its attributes r, t and s
  // (raw, references not yet replaced; empty views when absent).
  std::string_view name() const { return m_name; }
  std::string_view attributeR() const { return m_attrs[0]; }
  std::string_view attributeT() const { return m_attrs[1]; }
  std::string_view attributeS() const { return m_attrs[2]; }
  bool hasAttributeR() const { return m_attrs[0].data() != nullptr; }
  bool hasAttributeS() const { return m_attrs[2].data() != nullptr; }

  // A cell in one of its plainest forms, <c .../>, <c ...><v>text</v></c> or
  // <c ...><is><t>text</t></is></c>, text without references, complete in
  // the buffer: scans past it all at once, its attributes as those of a
  // tag. Anything else is left to next().
  enum class PlainCell { None, Empty, Value, InlineText };
  PlainCell plainCell(std::string_view& text) {
    const char* p = m_pos;
    const char* end = m_end;
    if (end - p < 4 || p[0] != '<' || p[1] != 'c' || !(isSpace(p[2]) || p[2] == '>' || p[2] == '/'))
      return PlainCell::None;
    const char* q = scanAttributes(p + 2, end);
    if (!q || q + 1 >= end) return PlainCell::None;
    if (*q == '/') {
      if (q[1] != '>') return PlainCell::None;
      m_pos = q + 2;
      return PlainCell::Empty;
    }
    ++q;
    // Compared byte by byte: these few bytes are read for every cell.
    PlainCell kind = PlainCell::None;
    bool closed = false;
    if (startsWith(q, end, "<v>")) {
      kind = PlainCell::Value;
      q += 3;
    } else if (startsWith(q, end, "<is><t>")) {
      kind = PlainCell::InlineText;
      q += 7;
    } else {
      return PlainCell::None;
    }
    const char* stop = q;
    while (stop < end && *stop != '<' && *stop != '&') ++stop;
    const char* after = stop;
    if (kind == PlainCell::Value) {
      closed = startsWith(stop, end, "</v></c>");
      after += 8;
    } else {
      closed = startsWith(stop, end, "</t></is></c>");
      after += 13;
    }
    if (!closed) return PlainCell::None;
    text = std::string_view(q, size_t(stop - q));
    m_pos = after;
    return kind;
  }

  // Appends the last text token to `to`, references replaced; 3274 when
  // `to` would grow beyond kMaxTextBytes.
  void appendText(std::string& to) {
    if (to.size() + m_text.size() > kMaxTextBytes) throwBadFormat(m_path, QStringLiteral("セルの値が長すぎます"));
    if (m_cdata) to.append(m_text);
    else decode(m_text, to);
  }
  // An attribute value with its references replaced (into `scratch` when
  // it has any).
  std::string_view attributeValue(std::string_view raw, std::string& scratch) {
    if (find(raw.data(), raw.data() + raw.size(), '&') == raw.data() + raw.size()) return raw;
    scratch.clear();
    decode(raw, scratch);
    return scratch;
  }

  [[noreturn]] void fail() const { throwBadFormat(m_path, m_damaged); }

 private:
  static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
  template <size_t N>
  static bool startsWith(const char* p, const char* end, const char (&literal)[N]) {
    if (size_t(end - p) < N - 1) return false;
    for (size_t i = 0; i + 1 < N; ++i)
      if (p[i] != literal[i]) return false;
    return true;
  }
  // What is searched for is mostly a few bytes away: a plain loop beats a
  // call to memchr.
  static const char* find(const char* p, const char* end, char c) {
    while (p < end && *p != c) ++p;
    return p;
  }

  // Reads more of the part behind what is left unscanned; false at its end.
  bool fill() {
    if (m_eof) return false;
    const size_t held = size_t(m_end - m_pos);
    if (held > kMaxTextBytes) fail();
    // Read at least as much again as is held, so that a long token is not
    // scanned over and over.
    const size_t want = std::max(kChunkBytes, held);
    if (m_capacity < held + want) {
      const size_t capacity = held + want;
      std::unique_ptr<char[]> grown(new char[capacity]);
      if (held) std::memcpy(grown.get(), m_pos, held);
      m_buffer = std::move(grown);
      m_capacity = capacity;
    } else if (held && m_pos != m_buffer.get()) {
      std::memmove(m_buffer.get(), m_pos, held);
    }
    m_pos = m_buffer.get();
    m_end = m_pos + held;
    const zip_int64_t got = m_reader.read(m_buffer.get() + held, want);
    if (got < 0) fail();
    m_read += quint64(got);
    if (m_read > m_size) fail();
    if (got == 0) {
      m_eof = true;
      if (m_read != m_size) fail();
      return false;
    }
    const char* fresh = m_end;
    m_end += got;
    if (!m_started) start();
    if (m_asciiOnly) requireAscii(fresh, m_end);
    return true;
  }

  // The first bytes of the part: a byte order mark, or none.
  void start() {
    if (m_end - m_pos < 4 && m_read < m_size) return;  // too little yet to tell
    m_started = true;
    const auto* b = reinterpret_cast<const unsigned char*>(m_pos);
    const size_t n = size_t(m_end - m_pos);
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) m_pos += 3;
    else if (n >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE) || b[0] == 0 || b[1] == 0))
      throwBadFormat(m_path, QStringLiteral("シートが UTF-8 ではありません"));
  }

  void requireAscii(const char* from, const char* to) const {
    unsigned char any = 0;
    for (const char* p = from; p < to; ++p) any |= static_cast<unsigned char>(*p);
    if (any & 0x80) throwBadFormat(m_path, QStringLiteral("シートの文字コードが UTF-8 ではありません"));
  }

  Token finish() {
    if (m_depth != 0 || !m_rootSeen) fail();
    return Finished;
  }

  // The token at m_pos; Finished when it is not complete in the buffer.
  Token scan() {
    const char* p = m_pos;
    const char* end = m_end;
    if (*p != '<') {
      const char* stop = find(p, end, '<');
      if (stop == end && !m_eof) return Finished;
      m_text = std::string_view(p, size_t(stop - p));
      m_cdata = false;
      m_pos = stop;
      if (m_depth == 0)
        for (char c : m_text)
          if (!isSpace(c)) fail();
      return Text;
    }
    if (end - p < 2) return Finished;
    if (p[1] == '/') return scanEndTag(p, end);
    if (p[1] == '?') return skipTo(p, end, 2, "?>", true);
    if (p[1] == '!') return scanDeclaration(p, end);
    return scanStartTag(p, end);
  }

  Token scanStartTag(const char* p, const char* end) {
    const char* q = p + 1;
    while (q < end && !isSpace(*q) && *q != '/' && *q != '>') ++q;
    if (q == end) return Finished;
    const std::string_view qualified(p + 1, size_t(q - p - 1));
    q = scanAttributes(q, end);
    if (!q) return Finished;
    bool empty = false;
    if (*q == '/') {
      if (q + 1 == end) return Finished;
      if (q[1] != '>') fail();
      empty = true;
      ++q;
    }
    m_pos = q + 1;
    if (qualified.empty() || qualified.size() > kMaxNameBytes) fail();
    if (m_depth == 0) {
      if (m_rootSeen) fail();
      m_rootSeen = true;
    }
    m_name = localPart(qualified);
    if (empty) return EmptyTag;
    if (m_depth == kMaxDepth) fail();
    m_openNames.append(qualified);
    m_openLengths[m_depth++] = static_cast<unsigned short>(qualified.size());
    return StartTag;
  }

  // The attributes of a start tag from `q` on: where they end (at its '>'
  // or '/'), null when the tag is not complete in the buffer.
  const char* scanAttributes(const char* q, const char* end) {
    for (std::string_view& a : m_attrs) a = std::string_view();
    for (;;) {
      // The common form first: one blank, a one-letter name, '=' and a
      // quoted value; one pass over the value finds its end and any '<'.
      if (end - q > 4 && q[0] == ' ' && q[2] == '=' && (q[3] == '"' || q[3] == '\'') && q[1] != ':' &&
          !isSpace(q[1]) && q[1] != '>' && q[1] != '/' && q[1] != '=') {
        const char quote = q[3];
        const char* v = q + 4;
        while (v < end && *v != quote && *v != '<') ++v;
        if (v == end) return nullptr;
        if (*v == '<') fail();
        const std::string_view value(q + 4, size_t(v - q - 4));
        if (q[1] == 'r') m_attrs[0] = value;
        else if (q[1] == 't') m_attrs[1] = value;
        else if (q[1] == 's') m_attrs[2] = value;
        q = v + 1;
        continue;
      }
      while (q < end && isSpace(*q)) ++q;
      if (q == end) return nullptr;
      if (*q == '>' || *q == '/') return q;
      const char* nameStart = q;
      while (q < end && *q != '=' && !isSpace(*q) && *q != '>' && *q != '/') ++q;
      const std::string_view attribute(nameStart, size_t(q - nameStart));
      while (q < end && isSpace(*q)) ++q;
      if (q == end) return nullptr;
      if (*q != '=' || attribute.empty()) fail();
      ++q;
      while (q < end && isSpace(*q)) ++q;
      if (q == end) return nullptr;
      if (*q != '"' && *q != '\'') fail();
      const char* close = find(q + 1, end, *q);
      if (close == end) return nullptr;
      const std::string_view value(q + 1, size_t(close - q - 1));
      if (find(value.data(), close, '<') != close) fail();
      q = close + 1;
      // Only r, t and s are ever looked at; namespace declarations are no
      // attributes.
      std::string_view local = attribute;
      const char* nameEnd = attribute.data() + attribute.size();
      if (const char* colon = find(attribute.data(), nameEnd, ':'); colon != nameEnd) {
        if (std::string_view(attribute.data(), size_t(colon - attribute.data())) == "xmlns") continue;
        local = std::string_view(colon + 1, size_t(nameEnd - colon - 1));
      }
      if (local.size() == 1) {
        if (local[0] == 'r') m_attrs[0] = value;
        else if (local[0] == 't') m_attrs[1] = value;
        else if (local[0] == 's') m_attrs[2] = value;
      }
    }
  }

  Token scanEndTag(const char* p, const char* end) {
    const char* close = find(p + 2, end, '>');
    if (close == end) {
      if (size_t(end - p) > kMaxNameBytes + 64) fail();
      return Finished;
    }
    const char* q = close;
    while (q > p + 2 && isSpace(q[-1])) --q;
    const std::string_view qualified(p + 2, size_t(q - p - 2));
    if (m_depth == 0) fail();
    const size_t length = m_openLengths[--m_depth];
    if (length != qualified.size()) fail();
    const char* open = m_openNames.data() + m_openNames.size() - length;
    for (size_t i = 0; i < length; ++i)
      if (open[i] != qualified[i]) fail();
    m_openNames.resize(m_openNames.size() - length);
    m_name = localPart(qualified);
    m_pos = close + 1;
    return EndTag;
  }

  // <!-- -->, <![CDATA[ ]]>; a document type declaration is refused.
  Token scanDeclaration(const char* p, const char* end) {
    const std::string_view rest(p, size_t(end - p));
    auto startsWith = [&](std::string_view what) { return rest.substr(0, what.size()) == what; };
    if (rest.size() < 9 && !m_eof && std::string_view("<![CDATA[").substr(0, rest.size()) == rest) return Finished;
    if (rest.size() < 9 && !m_eof && std::string_view("<!DOCTYPE").substr(0, rest.size()) == rest) return Finished;
    if (rest.size() < 4 && !m_eof) return Finished;
    if (startsWith("<!--")) return skipTo(p, end, 4, "-->", false);
    if (startsWith("<!DOCTYPE"))
      throwBadFormat(m_path, QStringLiteral("シートに文書型宣言があります"));
    if (startsWith("<![CDATA[")) {
      if (m_depth == 0) fail();
      const size_t close = rest.find("]]>", 9);
      if (close == std::string_view::npos) return Finished;
      m_text = rest.substr(9, close - 9);
      m_cdata = true;
      m_pos = p + close + 3;
      return Text;
    }
    fail();
  }

  // Skips a comment or processing instruction; the XML declaration's
  // encoding is looked at.
  Token skipTo(const char* p, const char* end, size_t from, std::string_view close, bool instruction) {
    const std::string_view rest(p, size_t(end - p));
    const size_t at = rest.find(close, from);
    if (at == std::string_view::npos) return Finished;
    if (instruction && rest.substr(0, 6) == "<?xml " && !m_rootSeen) declaration(rest.substr(6, at - 6));
    m_pos = p + at + close.size();
    return Skipped;
  }

  void declaration(std::string_view body) {
    const size_t at = body.find("encoding");
    if (at == std::string_view::npos) return;
    size_t q = at + 8;
    while (q < body.size() && (isSpace(body[q]) || body[q] == '=')) ++q;
    if (q >= body.size() || (body[q] != '"' && body[q] != '\'')) fail();
    const size_t close = body.find(body[q], q + 1);
    if (close == std::string_view::npos) fail();
    const QByteArray encoding = QByteArray(body.data() + q + 1, qsizetype(close - q - 1)).toLower();
    if (encoding == "utf-8" || encoding == "utf8") return;
    m_asciiOnly = true;
    requireAscii(m_pos, m_end);
  }

  static std::string_view localPart(std::string_view qualified) {
    const char* end = qualified.data() + qualified.size();
    const char* colon = find(qualified.data(), end, ':');
    return colon == end ? qualified : std::string_view(colon + 1, size_t(end - colon - 1));
  }

  // Appends text with its references replaced by the characters they name.
  void decode(std::string_view text, std::string& to) const {
    size_t i = 0;
    while (i < text.size()) {
      const size_t amp = size_t(find(text.data() + i, text.data() + text.size(), '&') - text.data());
      if (amp == text.size()) {
        to.append(text.substr(i));
        return;
      }
      to.append(text.substr(i, amp - i));
      const size_t semi = text.find(';', amp + 1);
      if (semi == std::string_view::npos || semi - amp > 12) fail();
      const std::string_view ref = text.substr(amp + 1, semi - amp - 1);
      i = semi + 1;
      if (ref == "amp") to += '&';
      else if (ref == "lt") to += '<';
      else if (ref == "gt") to += '>';
      else if (ref == "quot") to += '"';
      else if (ref == "apos") to += '\'';
      else if (ref.size() >= 2 && ref[0] == '#') appendCodePoint(characterReference(ref.substr(1)), to);
      else fail();
    }
  }

  // "#65" and "#x41": the code point, 3274 unless XML allows the character.
  char32_t characterReference(std::string_view digits) const {
    int base = 10;
    if (digits[0] == 'x') {
      base = 16;
      digits.remove_prefix(1);
    }
    quint32 c = 0;
    const auto [at, error] = std::from_chars(digits.data(), digits.data() + digits.size(), c, base);
    if (digits.empty() || error != std::errc() || at != digits.data() + digits.size()) fail();
    const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
                         (c >= 0x10000 && c <= 0x10FFFF);
    if (!allowed) fail();
    return char32_t(c);
  }

  static void appendCodePoint(char32_t c, std::string& to) {
    if (c < 0x80) {
      to += char(c);
    } else if (c < 0x800) {
      to += char(0xC0 | (c >> 6));
      to += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      to += char(0xE0 | (c >> 12));
      to += char(0x80 | ((c >> 6) & 0x3F));
      to += char(0x80 | (c & 0x3F));
    } else {
      to += char(0xF0 | (c >> 18));
      to += char(0x80 | ((c >> 12) & 0x3F));
      to += char(0x80 | ((c >> 6) & 0x3F));
      to += char(0x80 | (c & 0x3F));
    }
  }

  PartReader m_reader;
  quint64 m_size, m_read = 0;
  QString m_path, m_damaged;
  std::unique_ptr<char[]> m_buffer;
  size_t m_capacity = 0;
  const char* m_pos = nullptr;  // the unscanned bytes: [m_pos, m_end)
  const char* m_end = nullptr;
  bool m_eof = false, m_started = false, m_asciiOnly = false, m_rootSeen = false, m_cdata = false;
  // The names of the open elements, one after the other, and their lengths.
  std::string m_openNames;
  unsigned short m_openLengths[kMaxDepth] = {};
  int m_depth = 0;
  std::string_view m_name, m_text;
  std::string_view m_attrs[3];
};

}  // namespace

void XlsxSharedStrings::append(const char* utf8, size_t length) {
  Item item;
  item.length = quint32(length);
  if (length > kBlockBytes) {
    // A string longer than a block has one of its own.
    m_blocks.emplace_back(new char[length]);
    std::memcpy(m_blocks.back().get(), utf8, length);
    item.block = quint32(m_blocks.size() - 1);
    m_used = kBlockBytes;  // the next string starts a new block
  } else if (length == 0) {
    // Nothing to keep: an empty string needs no block (it may well be the
    // first string, when there is no block yet).
  } else {
    if (kBlockBytes - m_used < length) {
      m_blocks.emplace_back(new char[kBlockBytes]);
      m_used = 0;
    }
    std::memcpy(m_blocks.back().get() + m_used, utf8, length);
    item.block = quint32(m_blocks.size() - 1);
    item.offset = quint32(m_used);
    m_used += length;
  }
  m_items.push_back(item);
  m_bytes += qint64(length);
}

XlsxWorkbook::XlsxWorkbook(const QString& path) : m_path(path) {
  int error = 0;
  m_zip = openZipArchive(path, error);
  if (!m_zip) throwBadFormat(path, QStringLiteral("zip 形式として読めません"));

  // The workbook part, named by the package relationships.
  QString workbookPart = QStringLiteral("xl/workbook.xml");
  pugi::xml_document doc;
  const QByteArray rels = readPart(QStringLiteral("_rels/.rels"), false);
  if (!rels.isEmpty() && doc.load_buffer(rels.constData(), size_t(rels.size()))) {
    for (pugi::xml_node r = child(doc, "Relationships").first_child(); r; r = r.next_sibling()) {
      if (QString::fromUtf8(attr(r, "Type").value()).endsWith(QLatin1String("/officeDocument")))
        workbookPart = resolveTarget(QString(), QString::fromUtf8(attr(r, "Target").value()));
    }
  }
  const QString base = workbookPart.left(workbookPart.lastIndexOf(QLatin1Char('/')) + 1);
  const QString relsPart = base + QStringLiteral("_rels/") + workbookPart.mid(base.size()) + QStringLiteral(".rels");

  QHash<QString, QString> targets;  // relationship id → part
  QString sharedPart = base + QStringLiteral("sharedStrings.xml"), stylesPart = base + QStringLiteral("styles.xml");
  const QByteArray wbRels = readPart(relsPart, false);
  if (!wbRels.isEmpty() && doc.load_buffer(wbRels.constData(), size_t(wbRels.size()))) {
    for (pugi::xml_node r = child(doc, "Relationships").first_child(); r; r = r.next_sibling()) {
      const QString type = QString::fromUtf8(attr(r, "Type").value());
      const QString target = resolveTarget(base, QString::fromUtf8(attr(r, "Target").value()));
      targets.insert(QString::fromUtf8(attr(r, "Id").value()), target);
      if (type.endsWith(QLatin1String("/sharedStrings"))) sharedPart = target;
      else if (type.endsWith(QLatin1String("/styles"))) stylesPart = target;
    }
  }

  const QByteArray wb = readPart(workbookPart, true);
  if (!doc.load_buffer(wb.constData(), size_t(wb.size())) || !child(doc, "workbook"))
    throwBadFormat(path, QStringLiteral("ブックの定義が壊れています"));
  const pugi::xml_node workbook = child(doc, "workbook");
  const QString date1904 = QString::fromUtf8(attr(child(workbook, "workbookPr"), "date1904").value());
  m_1904 = date1904 == QLatin1String("1") || date1904.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
  int n = 0;
  for (pugi::xml_node s = child(workbook, "sheets").first_child(); s; s = s.next_sibling()) {
    if (!is(s, "sheet")) continue;
    ++n;
    XlsxSheetInfo info;
    info.name = QString::fromUtf8(attr(s, "name").value());
    const QString id = QString::fromUtf8(attr(s, "id").value());
    info.part = targets.value(id, base + QStringLiteral("worksheets/sheet%1.xml").arg(n));
    info.hidden = !QByteArray(attr(s, "state").value()).isEmpty() && QByteArray(attr(s, "state").value()) != "visible";
    // Chart sheets and macro sheets hold no cells.
    if (!info.part.contains(QLatin1String("worksheets/"))) continue;
    m_sheets.push_back(info);
  }

  SharedStringEvents sharedStrings(m_sharedStrings, path);
  if (auto stream = PartStream::open(m_zip.get(), path, sharedPart, QStringLiteral("共有文字列が壊れています"), sharedStrings,
                                     kMaxXlsxSharedStringsPartBytes))
    stream->readAll();

  const QByteArray styles = readPart(stylesPart, false);
  if (!styles.isEmpty() && doc.load_buffer(styles.constData(), size_t(styles.size()))) {
    const pugi::xml_node sheet = child(doc, "styleSheet");
    QHash<int, QString> codes;
    for (pugi::xml_node f = child(sheet, "numFmts").first_child(); f; f = f.next_sibling())
      codes.insert(attr(f, "numFmtId").as_int(), QString::fromUtf8(attr(f, "formatCode").value()));
    for (pugi::xml_node xf = child(sheet, "cellXfs").first_child(); xf; xf = xf.next_sibling()) {
      if (!is(xf, "xf")) continue;
      const int id = attr(xf, "numFmtId").as_int();
      m_dateStyles.push_back(isDateNumberFormat(id, codes.value(id)));
    }
  }
}

XlsxWorkbook::~XlsxWorkbook() = default;

QByteArray XlsxWorkbook::readPart(const QString& name, bool required) const {
  const QByteArray entry = name.toUtf8();
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(m_zip.get(), entry.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
    if (required) throwBadFormat(m_path, QStringLiteral("'%1' がありません").arg(name));
    return {};
  }
  if (st.size > quint64(kMaxXlsxPartBytes)) throwBadFormat(m_path, QStringLiteral("'%1' が大きすぎます").arg(name));
  zip_file_t* f = zip_fopen(m_zip.get(), entry.constData(), 0);
  if (!f) throwBadFormat(m_path, QStringLiteral("'%1' を開けません").arg(name));
  QByteArray data;
  data.resize(qsizetype(st.size));
  const zip_int64_t got = st.size ? zip_fread(f, data.data(), st.size) : 0;
  char extra;
  const bool overrun = zip_fread(f, &extra, 1) > 0;
  zip_fclose(f);
  if (got != zip_int64_t(st.size) || overrun)
    throwBadFormat(m_path, QStringLiteral("'%1' が壊れています").arg(name));
  // It is read into a tree next.
  if (!xmlTreeFits(data)) throwBadFormat(m_path, QStringLiteral("'%1' の要素が多すぎます").arg(name));
  return data;
}

// A sheet streamed from its part: each rewind() opens the part again, and
// nextRow() scans on until a row is complete. Only the chunk being scanned
// and the row being built are held.
template <size_t N>
bool isName(std::string_view name, const char (&literal)[N]) {
  if (name.size() != N - 1) return false;
  for (size_t i = 0; i + 1 < N; ++i)
    if (name[i] != literal[i]) return false;
  return true;
}

class XlsxSheetSource : public SheetSource {
 public:
  XlsxSheetSource(std::unique_ptr<XlsxWorkbook> book, int index)
      : m_book(std::move(book)), m_sheet(m_book->m_sheets[size_t(index)]) {
    rewind();
  }

  void rewind() override {
    m_scanner.reset();
    m_places.clear();
    m_nextRow = 0;
    m_sheetDataSeen = false;
    m_done = false;
    const QByteArray entry = m_sheet.part.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(m_book->m_zip.get(), entry.constData(), 0, &st) != 0)
      throwBadFormat(m_book->m_path, QStringLiteral("'%1' がありません").arg(m_sheet.part));
    // A part that is there but empty is no XML at all.
    if (!(st.valid & ZIP_STAT_SIZE) || st.size == 0)
      throwBadFormat(m_book->m_path, QStringLiteral("シート '%1' が壊れています").arg(m_sheet.name));
    if (st.size > quint64(kMaxXlsxSheetPartBytes))
      throwBadFormat(m_book->m_path, QStringLiteral("シート '%1' が大きすぎます").arg(m_sheet.name));
    auto source = std::make_unique<PartInflater>(m_book->m_zip.get(), entry, st);
    if (!source->isOpen()) throwBadFormat(m_book->m_path, QStringLiteral("'%1' を開けません").arg(m_sheet.part));
    m_scanner = std::make_unique<SheetScanner>(std::move(source), st.size, m_book->m_path,
                                               QStringLiteral("シート '%1' が壊れています").arg(m_sheet.name));
  }

  bool nextRow(int& row, std::vector<SheetCell>& cells) override {
    if (m_done) return false;
    SheetScanner& scanner = *m_scanner;
    for (;;) {
      if (!m_places.empty() && m_places.back() == Place::Row) plainCells(scanner);
      switch (scanner.next()) {
        case SheetScanner::Finished: m_done = true; return false;
        case SheetScanner::StartTag: start(scanner); break;
        case SheetScanner::EmptyTag:
          start(scanner);
          if (end(row, cells)) return true;
          break;
        case SheetScanner::EndTag:
          if (end(row, cells)) return true;
          break;
        case SheetScanner::Text: text(scanner); break;
        case SheetScanner::Skipped: break;
      }
    }
  }

 private:
  enum class CellType : unsigned char { Number, Shared, String, Inline, Boolean, Error, Date };

  void start(SheetScanner& scanner) {
    const Place parent = m_places.empty() ? Place::Top : m_places.back();
    const std::string_view name = scanner.name();
    Place place = Place::Other;
    switch (parent) {
      case Place::Top:
        if (isName(name, "worksheet")) place = Place::Worksheet;
        break;
      case Place::Worksheet:
        // Only the first <sheetData> holds the cells.
        if (!m_sheetDataSeen && isName(name, "sheetData")) {
          place = Place::SheetData;
          m_sheetDataSeen = true;
        }
        break;
      case Place::SheetData:
        if (isName(name, "row")) {
          place = Place::Row;
          int row = m_nextRow;
          if (scanner.hasAttributeR()) row = leadingInt(scanner.attributeValue(scanner.attributeR(), m_scratch)) - 1;
          if (row < m_nextRow || row >= kMaxRows)
            throwBadFormat(m_book->m_path, QStringLiteral("行番号 %1 が正しくありません").arg(row + 1));
          m_nextRow = row + 1;
          m_nextColumn = 0;
          m_rowNumber = row;
          m_cells.clear();
        }
        break;
      case Place::Row:
        if (isName(name, "c")) {
          place = Place::Cell;
          startCell(scanner);
        }
        break;
      case Place::Cell:
        if (isName(name, "v") && !m_hasValue) {
          place = Place::Value;
          m_hasValue = true;
        } else if (isName(name, "is") && !m_hasInline) {
          place = Place::InlineString;
          m_hasInline = true;
        }
        break;
      case Place::InlineString:
        if (isName(name, "t")) place = Place::Text;
        else if (isName(name, "r")) place = Place::Run;
        break;
      case Place::Run:
        if (isName(name, "t")) place = Place::Text;
        break;
      default: break;
    }
    m_places.push_back(place);
  }

  // True when the element ended a row, which is then in `row` and `cells`.
  bool end(int& row, std::vector<SheetCell>& cells) {
    const Place place = m_places.back();
    m_places.pop_back();
    if (place == Place::Cell) {
      endCell();
    } else if (place == Place::Row) {
      row = m_rowNumber;
      cells.swap(m_cells);
      return true;
    }
    return false;
  }

  void text(SheetScanner& scanner) {
    const Place place = m_places.empty() ? Place::Top : m_places.back();
    if (place == Place::Value) scanner.appendText(m_value);
    else if (place == Place::Text) scanner.appendText(m_inline);
  }

  // The cells in their plainest forms (nearly all of them) straight from
  // the scanner, as the elements of each would make them.
  void plainCells(SheetScanner& scanner) {
    std::string_view text;
    for (;;) {
      const SheetScanner::PlainCell kind = scanner.plainCell(text);
      if (kind == SheetScanner::PlainCell::None) return;
      startCell(scanner);
      if (text.size() > kMaxTextBytes) throwBadFormat(m_book->m_path, QStringLiteral("セルの値が長すぎます"));
      // The text is read where it stands in the scanner's buffer.
      if (kind == SheetScanner::PlainCell::Value) {
        m_valueText = text;
        m_hasValue = true;
      } else if (kind == SheetScanner::PlainCell::InlineText) {
        m_inlineText = text;
        m_hasInline = true;
      }
      endCell(false);
    }
  }

  void startCell(SheetScanner& scanner) {
    int col = m_nextColumn, row = 0;
    if (scanner.hasAttributeR()) {
      const std::string_view ref = scanner.attributeValue(scanner.attributeR(), m_scratch);
      if (!parseCellRef(ref, col, row))
        throwBadFormat(m_book->m_path, QStringLiteral("セル参照 '%1' が正しくありません")
                                           .arg(QString::fromUtf8(ref.data(), qsizetype(ref.size()))));
    }
    if (col >= kMaxColumns) throwBadFormat(m_book->m_path, QStringLiteral("列が多すぎます"));
    m_nextColumn = col + 1;
    m_column = col;
    const std::string_view type = scanner.attributeValue(scanner.attributeT(), m_scratch);
    m_type = cellType(type);
    m_style = scanner.hasAttributeS() ? leadingInt(scanner.attributeValue(scanner.attributeS(), m_scratch)) : 0;
    m_value.clear();
    m_inline.clear();
    // The views too: a plain cell sets only the one it has, and the other
    // would still show the cell before (in a buffer perhaps freed since).
    m_valueText = m_inlineText = {};
    m_hasValue = m_hasInline = false;
  }

  static CellType cellType(std::string_view type) {
    switch (type.size()) {
      case 1:
        switch (type[0]) {
          case 's': return CellType::Shared;
          case 'b': return CellType::Boolean;
          case 'e': return CellType::Error;
          case 'd': return CellType::Date;
          default: return CellType::Number;
        }
      case 3: return type == "str" ? CellType::String : CellType::Number;
      case 9: return type == "inlineStr" ? CellType::Inline : CellType::Number;
      default: return CellType::Number;
    }
  }

  void endCell(bool scanned = true) {
    // A table has no field for it: not even its text is made.
    if (m_column >= kMaxFields) return;
    if (scanned) {
      m_valueText = m_value;
      m_inlineText = m_inline;
    }
    // A value of nothing but blanks is no value.
    if (std::all_of(m_valueText.begin(), m_valueText.end(),
                    [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }))
      m_valueText = {};
    if (int(m_cells.size()) <= m_column) m_cells.resize(size_t(m_column) + 1);
    setCell(m_cells[size_t(m_column)]);
  }

  QString toText(std::string_view s) const {
    QString text;
    if (!decodeUtf8(s, text)) m_scanner->fail();
    return text;
  }

  void setCell(SheetCell& cell) const {
    switch (m_type) {
      case CellType::Inline: cell = SheetCell::ofText(toText(m_hasInline ? m_inlineText : m_valueText)); return;
      case CellType::Number: break;
      default:
        if (!m_hasValue) {
          cell = SheetCell();
          return;
        }
        break;
    }
    switch (m_type) {
      case CellType::Shared: {
        const int index = m_valueText.empty() ? -1 : leadingInt(m_valueText);
        if (index < 0 || index >= m_book->m_sharedStrings.size())
          throwBadFormat(m_book->m_path, QStringLiteral("共有文字列の番号 %1 が範囲外です").arg(index));
        cell = SheetCell::ofText(toText(m_book->m_sharedStrings.at(index)));
        return;
      }
      case CellType::String: cell = SheetCell::ofText(toText(m_valueText)); return;
      case CellType::Boolean: cell = SheetCell::ofBoolean(leadingInt(m_valueText) != 0); return;
      case CellType::Error: cell = SheetCell(); return;  // #N/A, #DIV/0! ...: no value
      case CellType::Date: {
        const QString text = toText(m_valueText);
        const QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
        cell = dt.isValid() ? SheetCell::ofDate(Date::fromDateTime(dt).serial) : SheetCell::ofText(text);
        return;
      }
      default: break;
    }
    if (!m_hasValue) {
      cell = SheetCell();
      return;
    }
    double d = 0;
    if (!parseNumber(d)) {
      cell = SheetCell::ofText(toText(m_valueText));
      return;
    }
    cell.text.clear();
    if (m_style >= 0 && size_t(m_style) < m_book->m_dateStyles.size() && m_book->m_dateStyles[size_t(m_style)]) {
      cell.kind = SheetCell::DateTime;
      cell.number = spreadsheetSerialToJet(d, m_book->m_1904);
    } else {
      cell.kind = SheetCell::Number;
      cell.number = d;
    }
  }

  // The value as a number: the plain decimal forms directly, anything else
  // (blanks around it, a plus sign ...) the way QByteArray reads numbers.
  bool parseNumber(double& d) const {
    const char* begin = m_valueText.data();
    const char* end = begin + m_valueText.size();
    // Whole numbers of up to 15 digits are the most common values; they
    // are exact as doubles.
    if (begin != end && end - begin <= 16) {
      const char* p = begin + (*begin == '-');
      qint64 n = 0;
      while (p < end && *p >= '0' && *p <= '9') n = n * 10 + (*p++ - '0');
      if (p == end && p != begin + (*begin == '-') && end - begin - (*begin == '-') <= 15) {
        d = *begin == '-' ? (n == 0 ? -0.0 : -double(n)) : double(n);
        return true;
      }
    }
    const auto [at, error] = std::from_chars(begin, end, d);
    if (error == std::errc() && at == end && begin != end) return true;
    bool ok = false;
    d = QByteArray(begin, qsizetype(m_valueText.size())).trimmed().toDouble(&ok);
    return ok;
  }

  std::unique_ptr<XlsxWorkbook> m_book;
  XlsxSheetInfo m_sheet;
  std::unique_ptr<SheetScanner> m_scanner;
  bool m_done = false;

  // Where the scanner is.
  std::vector<Place> m_places;
  bool m_sheetDataSeen = false;
  int m_nextRow = 0, m_nextColumn = 0;
  int m_rowNumber = 0;
  std::vector<SheetCell> m_cells;  // of the row being scanned
  int m_column = 0, m_style = 0;
  CellType m_type = CellType::Number;
  std::string m_value, m_inline, m_scratch;  // as scanned token by token
  std::string_view m_valueText, m_inlineText;  // the cell's, scanned or plain
  bool m_hasValue = false, m_hasInline = false;
};

std::unique_ptr<SheetSource> XlsxWorkbook::openSheet(std::unique_ptr<XlsxWorkbook> book, int index, bool once) {
  if (once) return std::make_unique<XlsxSheetSource>(std::move(book), index);
  // Reading the sheet again costs more than keeping its cells on disk.
  return std::make_unique<SpoolingSheetSource>(std::make_unique<XlsxSheetSource>(std::move(book), index));
}

}  // namespace qy
