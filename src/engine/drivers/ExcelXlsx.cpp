#include "engine/drivers/ExcelXlsx.h"

#include "engine/EngineError.h"

#include <QDateTime>
#include <QFile>
#include <QHash>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <limits>
#include <charconv>
#include <cstring>
#include <exception>
#include <mutex>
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

// The value of an attribute by local name; null when the element lacks it.
const char* findAttribute(int count, const xmlChar** a, const char* name, std::string_view& value) {
  for (int i = 0; i < count; ++i, a += 5) {
    if (std::strcmp(reinterpret_cast<const char*>(a[0]), name) == 0) {
      const char* begin = reinterpret_cast<const char*>(a[3]);
      value = std::string_view(begin, size_t(a[4] - a[3]));
      return begin;
    }
  }
  value = {};
  return nullptr;
}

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

  // Null when the archive has no such part or it is empty.
  static std::unique_ptr<PartStream> open(::zip* archive, const QString& path, const QString& part,
                                          const QString& damaged, XmlEvents& events) {
    const QByteArray entry = part.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(archive, entry.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size == 0)
      return nullptr;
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
  SharedStringEvents(QStringList& strings, const QString& path) : m_strings(strings), m_path(path) {}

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
    if (m_places.back() == Place::Si) m_strings << QString::fromUtf8(m_text.data(), qsizetype(m_text.size()));
    m_places.pop_back();
  }
  void text(const char* s, int length) override {
    if (m_places.back() != Place::Text) return;
    if (m_text.size() + size_t(length) > kMaxTextBytes) throwBadFormat(m_path, QStringLiteral("共有文字列が長すぎます"));
    m_text.append(s, size_t(length));
  }

 private:
  QStringList& m_strings;
  QString m_path;
  std::vector<Place> m_places;
  std::string m_text;
};

}  // namespace

bool XlsxWorkbook::isDateFormat(int id, const QString& code) {
  if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58))
    return true;
  if (code.isEmpty()) return false;
  // Only the first section (positive numbers) counts; quoted text, escaped
  // characters and bracketed parts ([Red], [$-411]) are not format codes,
  // but elapsed times ([h], [mm], [ss]) are.
  QString plain;
  bool quoted = false;
  for (qsizetype i = 0; i < code.size(); ++i) {
    const QChar ch = code[i];
    if (quoted) {
      if (ch == QLatin1Char('"')) quoted = false;
      continue;
    }
    if (ch == QLatin1Char('"')) quoted = true;
    else if (ch == QLatin1Char('\\') || ch == QLatin1Char('_') || ch == QLatin1Char('*')) ++i;
    else if (ch == QLatin1Char(';')) break;
    else if (ch == QLatin1Char('[')) {
      const qsizetype end = code.indexOf(QLatin1Char(']'), i);
      if (end < 0) break;
      const QString inside = code.mid(i + 1, end - i - 1).toLower();
      if (!inside.isEmpty() && (inside[0] == QLatin1Char('h') || inside[0] == QLatin1Char('m') ||
                                inside[0] == QLatin1Char('s')))
        return true;
      i = end;
    } else {
      plain += ch.toLower();
    }
  }
  if (plain.contains(QLatin1String("general"))) return false;
  for (QChar ch : plain)
    if (QStringLiteral("ymdhse").contains(ch) && ch != QLatin1Char('e')) return true;
  // "e" alone is the exponent of a scientific format; "ge"/"ee" are era years.
  return plain.contains(QLatin1String("ge")) || plain.contains(QLatin1String("ee"));
}

XlsxWorkbook::XlsxWorkbook(const QString& path) : m_path(path) {
  requireForeignFile(path);
  int error = 0;
  m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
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
  if (auto stream = PartStream::open(m_zip, path, sharedPart, QStringLiteral("共有文字列が壊れています"), sharedStrings))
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
      m_dateStyles.push_back(isDateFormat(id, codes.value(id)));
    }
  }
}

XlsxWorkbook::~XlsxWorkbook() {
  if (m_zip) zip_discard(m_zip);
}

QByteArray XlsxWorkbook::readPart(const QString& name, bool required) const {
  const QByteArray entry = name.toUtf8();
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(m_zip, entry.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
    if (required) throwBadFormat(m_path, QStringLiteral("'%1' がありません").arg(name));
    return {};
  }
  if (st.size > quint64(kMaxXlsxPartBytes)) throwBadFormat(m_path, QStringLiteral("'%1' が大きすぎます").arg(name));
  zip_file_t* f = zip_fopen(m_zip, entry.constData(), 0);
  if (!f) throwBadFormat(m_path, QStringLiteral("'%1' を開けません").arg(name));
  QByteArray data;
  data.resize(qsizetype(st.size));
  const zip_int64_t got = st.size ? zip_fread(f, data.data(), st.size) : 0;
  char extra;
  const bool overrun = zip_fread(f, &extra, 1) > 0;
  zip_fclose(f);
  if (got != zip_int64_t(st.size) || overrun)
    throwBadFormat(m_path, QStringLiteral("'%1' が壊れています").arg(name));
  return data;
}

// A sheet streamed from its part: each rewind() opens the part again, and
// nextRow() parses further pieces until a row is complete. Only the rows of
// the last piece parsed are held.
class XlsxSheetSource : public SheetSource, private XmlEvents {
 public:
  XlsxSheetSource(std::unique_ptr<XlsxWorkbook> book, int index)
      : m_book(std::move(book)), m_sheet(m_book->m_sheets[size_t(index)]) {
    rewind();
  }

  void rewind() override {
    m_stream.reset();
    m_places.clear();
    m_head = m_count = 0;
    m_nextRow = 0;
    m_sheetDataSeen = false;
    m_stream = PartStream::open(m_book->m_zip, m_book->m_path, m_sheet.part,
                                QStringLiteral("シート '%1' が壊れています").arg(m_sheet.name), *this);
    if (!m_stream) {
      // A part that is there but empty is no XML at all.
      zip_stat_t st;
      zip_stat_init(&st);
      if (zip_stat(m_book->m_zip, m_sheet.part.toUtf8().constData(), 0, &st) == 0)
        throwBadFormat(m_book->m_path, QStringLiteral("シート '%1' が壊れています").arg(m_sheet.name));
      throwBadFormat(m_book->m_path, QStringLiteral("'%1' がありません").arg(m_sheet.part));
    }
    m_done = false;
  }

  bool nextRow(int& row, std::vector<SheetCell>& cells) override {
    while (m_head == m_count) {
      if (m_done) return false;
      m_head = m_count = 0;
      m_done = !m_stream->feed();
    }
    PendingRow& pending = m_rows[m_head++];
    row = pending.number;
    cells.swap(pending.cells);
    return true;
  }

 private:
  struct PendingRow {
    int number = 0;
    std::vector<SheetCell> cells;
  };

  void start(const char* name, int attributeCount, const xmlChar** attributes) override {
    const Place parent = m_places.empty() ? Place::Top : m_places.back();
    Place place = Place::Other;
    std::string_view value;
    switch (parent) {
      case Place::Top:
        if (std::strcmp(name, "worksheet") == 0) place = Place::Worksheet;
        break;
      case Place::Worksheet:
        // Only the first <sheetData> holds the cells.
        if (!m_sheetDataSeen && std::strcmp(name, "sheetData") == 0) {
          place = Place::SheetData;
          m_sheetDataSeen = true;
        }
        break;
      case Place::SheetData:
        if (std::strcmp(name, "row") == 0) {
          place = Place::Row;
          int row = m_nextRow;
          if (findAttribute(attributeCount, attributes, "r", value)) row = leadingInt(value) - 1;
          if (row < m_nextRow || row >= kMaxRows)
            throwBadFormat(m_book->m_path, QStringLiteral("行番号 %1 が正しくありません").arg(row + 1));
          m_nextRow = row + 1;
          m_nextColumn = 0;
          m_building.number = row;
          m_building.cells.clear();
        }
        break;
      case Place::Row:
        if (std::strcmp(name, "c") == 0) {
          place = Place::Cell;
          startCell(attributeCount, attributes);
        }
        break;
      case Place::Cell:
        if (std::strcmp(name, "v") == 0 && !m_hasValue) {
          place = Place::Value;
          m_hasValue = true;
        } else if (std::strcmp(name, "is") == 0 && !m_hasInline) {
          place = Place::InlineString;
          m_hasInline = true;
        }
        break;
      default: place = stringItemChild(parent, name); break;
    }
    m_places.push_back(place);
  }

  void end() override {
    if (m_places.back() == Place::Cell) {
      endCell();
    } else if (m_places.back() == Place::Row) {
      // The row is complete: queue it, taking a vector handed back earlier.
      if (m_count == m_rows.size()) m_rows.emplace_back();
      PendingRow& queued = m_rows[m_count++];
      queued.number = m_building.number;
      queued.cells.swap(m_building.cells);
    }
    m_places.pop_back();
  }

  void text(const char* s, int length) override {
    const Place place = m_places.empty() ? Place::Top : m_places.back();
    std::string* to = place == Place::Value ? &m_value : place == Place::Text ? &m_inline : nullptr;
    if (!to) return;
    if (to->size() + size_t(length) > kMaxTextBytes)
      throwBadFormat(m_book->m_path, QStringLiteral("セルの値が長すぎます"));
    to->append(s, size_t(length));
  }

  void startCell(int attributeCount, const xmlChar** attributes) {
    std::string_view value;
    int col = m_nextColumn, row = 0;
    if (const char* ref = findAttribute(attributeCount, attributes, "r", value);
        ref && !parseCellRef(value, col, row))
      throwBadFormat(m_book->m_path,
                     QStringLiteral("セル参照 '%1' が正しくありません").arg(QString::fromUtf8(value.data(), qsizetype(value.size()))));
    if (col >= kMaxColumns) throwBadFormat(m_book->m_path, QStringLiteral("列が多すぎます"));
    m_nextColumn = col + 1;
    m_column = col;
    findAttribute(attributeCount, attributes, "t", value);
    m_type.assign(value);
    m_style = findAttribute(attributeCount, attributes, "s", value) ? leadingInt(value) : 0;
    m_value.clear();
    m_inline.clear();
    m_hasValue = m_hasInline = false;
  }

  void endCell() {
    // A value of nothing but blanks is no value.
    if (std::all_of(m_value.begin(), m_value.end(), [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }))
      m_value.clear();
    std::vector<SheetCell>& cells = m_building.cells;
    if (int(cells.size()) <= m_column) cells.resize(size_t(m_column) + 1);
    cells[size_t(m_column)] = cellValue();
  }

  QString valueText() const { return QString::fromUtf8(m_value.data(), qsizetype(m_value.size())); }

  SheetCell cellValue() const {
    if (m_type == "inlineStr") {
      if (m_hasInline) return SheetCell::ofText(QString::fromUtf8(m_inline.data(), qsizetype(m_inline.size())));
      return SheetCell::ofText(valueText());
    }
    if (!m_hasValue) return {};
    if (m_type == "s") {
      const int index = m_value.empty() ? -1 : leadingInt(m_value);
      if (index < 0 || index >= m_book->m_sharedStrings.size())
        throwBadFormat(m_book->m_path, QStringLiteral("共有文字列の番号 %1 が範囲外です").arg(index));
      return SheetCell::ofText(m_book->m_sharedStrings[index]);
    }
    if (m_type == "str") return SheetCell::ofText(valueText());
    if (m_type == "b") return SheetCell::ofBoolean(leadingInt(m_value) != 0);
    if (m_type == "e") return {};  // #N/A, #DIV/0! ...: no value
    if (m_type == "d") {
      const QDateTime dt = QDateTime::fromString(valueText(), Qt::ISODateWithMs);
      if (!dt.isValid()) return SheetCell::ofText(valueText());
      return SheetCell::ofDate(Date::fromDateTime(dt).serial);
    }
    double d = 0;
    if (!parseNumber(d)) return SheetCell::ofText(valueText());
    if (m_style >= 0 && size_t(m_style) < m_book->m_dateStyles.size() && m_book->m_dateStyles[size_t(m_style)])
      return SheetCell::ofDate(spreadsheetSerialToJet(d, m_book->m_1904));
    return SheetCell::ofNumber(d);
  }

  // The value as a number: the plain decimal forms directly, anything else
  // (blanks around it, a plus sign ...) the way QByteArray reads numbers.
  bool parseNumber(double& d) const {
    const char* begin = m_value.data();
    const char* end = begin + m_value.size();
    const auto [at, error] = std::from_chars(begin, end, d);
    if (error == std::errc() && at == end && begin != end) return true;
    bool ok = false;
    d = QByteArray(begin, qsizetype(m_value.size())).trimmed().toDouble(&ok);
    return ok;
  }

  std::unique_ptr<XlsxWorkbook> m_book;
  XlsxSheetInfo m_sheet;
  std::unique_ptr<PartStream> m_stream;
  bool m_done = false;

  // Rows parsed whole and not yet handed out: m_rows[m_head .. m_count).
  std::vector<PendingRow> m_rows;
  size_t m_head = 0, m_count = 0;

  // Where the parser is.
  std::vector<Place> m_places;
  bool m_sheetDataSeen = false;
  int m_nextRow = 0, m_nextColumn = 0;
  PendingRow m_building;  // the row whose cells are being parsed
  int m_column = 0, m_style = 0;
  std::string m_type, m_value, m_inline;
  bool m_hasValue = false, m_hasInline = false;
};

std::unique_ptr<SheetSource> XlsxWorkbook::openSheet(std::unique_ptr<XlsxWorkbook> book, int index) {
  return std::make_unique<XlsxSheetSource>(std::move(book), index);
}

}  // namespace qy
