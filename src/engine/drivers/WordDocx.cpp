// The first table of a WordprocessingML (.docx) document.

#include "engine/EngineError.h"
#include "engine/drivers/PackageParts.h"
#include "engine/drivers/WordTableParts.h"

#include <QFile>
#include <QFileInfo>

#include <pugixml.hpp>
#include <zip.h>

#include <cstring>
#include <memory>

namespace qy {

namespace {

// The document part is text only (pictures are parts of their own); its
// parsed form takes a few times its size.
constexpr zip_uint64_t kMaxPartBytes = zip_uint64_t(64) << 20;

[[noreturn]] void damaged(const QString& source, const QString& reason) { damagedWordDocument(source, reason); }

// Element names without their namespace prefix ("w:tbl" → "tbl"): the
// transitional and strict vocabularies share their local names.
const char* localName(const pugi::xml_node& n) {
  const char* name = n.name();
  const char* colon = std::strchr(name, ':');
  return colon ? colon + 1 : name;
}
bool is(const pugi::xml_node& n, const char* name) {
  return n.type() == pugi::node_element && std::strcmp(localName(n), name) == 0;
}

pugi::xml_node child(const pugi::xml_node& parent, const char* name) {
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
    if (is(n, name)) return n;
  return {};
}

const char* attrValue(const pugi::xml_node& n, const char* name) {
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
    const char* an = a.name();
    const char* colon = std::strchr(an, ':');
    if (std::strcmp(colon ? colon + 1 : an, name) == 0) return a.value();
  }
  return nullptr;
}

// Containers that only wrap content (content controls, custom XML, tracked
// insertions): their children count as if they stood in the wrapper's place.
bool isWrapper(const pugi::xml_node& n) {
  return is(n, "sdt") || is(n, "sdtContent") || is(n, "customXml") || is(n, "ins") || is(n, "moveTo") ||
         is(n, "smartTag");
}

// Elements whose content is not part of the text a reader sees: properties,
// deleted text, field codes, drawings and text boxes, note references.
bool isHidden(const pugi::xml_node& n) {
  static const char* const names[] = {"rPr", "pPr", "tcPr", "trPr", "tblPr", "sdtPr", "sdtEndPr", "del", "moveFrom",
                                      "delText", "instrText", "delInstrText", "drawing", "pict", "object",
                                      "AlternateContent", "txbxContent", "footnoteReference", "endnoteReference",
                                      "commentReference", "fldData", "rubyPr", "rt"};
  if (n.type() != pugi::node_element) return true;
  const char* local = localName(n);
  for (const char* name : names)
    if (std::strcmp(local, name) == 0) return true;
  return false;
}

// The text of a paragraph's runs, with tabs and manual line breaks.
void appendRunText(const pugi::xml_node& node, QString& out) {
  for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
    if (isHidden(n)) continue;
    const char* local = localName(n);
    if (std::strcmp(local, "t") == 0) {
      out += QString::fromUtf8(n.text().get());
    } else if (std::strcmp(local, "tab") == 0) {
      out += QLatin1Char('\t');
    } else if (std::strcmp(local, "br") == 0 || std::strcmp(local, "cr") == 0) {
      out += QChar(11);
    } else if (std::strcmp(local, "noBreakHyphen") == 0) {
      out += QLatin1Char('-');
    } else if (std::strcmp(local, "p") == 0 || std::strcmp(local, "tbl") == 0) {
      // Paragraphs and tables inside a run only occur in hidden content.
      continue;
    } else {
      appendRunText(n, out);
    }
  }
}

void collectParagraphs(const pugi::xml_node& container, QStringList& paragraphs, int depth);

// A nested table's cells, in row order, as paragraphs of the enclosing cell.
void collectTableParagraphs(const pugi::xml_node& tbl, QStringList& paragraphs, int depth) {
  for (pugi::xml_node n = tbl.first_child(); n; n = n.next_sibling()) {
    if (is(n, "tr") || is(n, "tc") || isWrapper(n)) collectParagraphs(n, paragraphs, depth + 1);
  }
}

void collectParagraphs(const pugi::xml_node& container, QStringList& paragraphs, int depth) {
  if (depth > 64) return;  // absurd nesting: the rest is left out
  for (pugi::xml_node n = container.first_child(); n; n = n.next_sibling()) {
    if (is(n, "p")) {
      QString text;
      appendRunText(n, text);
      paragraphs << text;
    } else if (is(n, "tbl")) {
      collectTableParagraphs(n, paragraphs, depth + 1);
    } else if (is(n, "tc") || is(n, "tr") || isWrapper(n)) {
      collectParagraphs(n, paragraphs, depth + 1);
    }
  }
}

int intAttr(const pugi::xml_node& n, int fallback) {
  const char* v = n ? attrValue(n, "val") : nullptr;
  if (!v || !*v) return fallback;
  char* end = nullptr;
  const long x = std::strtol(v, &end, 10);
  if (end == v) return fallback;
  return int(std::clamp<long>(x, 0, kWordMaxColumns + 1));
}

// A cell that continues a merge begun above (vMerge) or to the left (the
// older hMerge) shows nothing of its own.
bool continuesMerge(const pugi::xml_node& tcPr) {
  for (const char* name : {"vMerge", "hMerge"}) {
    const pugi::xml_node m = child(tcPr, name);
    if (!m) continue;
    const char* v = attrValue(m, "val");
    if (!v || std::strcmp(v, "continue") == 0) return true;
  }
  return false;
}

void appendCells(const pugi::xml_node& parent, QStringList& row, int depth) {
  for (pugi::xml_node n = parent.first_child(); n && row.size() < kWordMaxColumns; n = n.next_sibling()) {
    if (isWrapper(n) && depth < 16) {
      appendCells(n, row, depth + 1);
      continue;
    }
    if (!is(n, "tc")) continue;
    const pugi::xml_node tcPr = child(n, "tcPr");
    const int span = std::max(1, intAttr(child(tcPr, "gridSpan"), 1));
    if (continuesMerge(tcPr)) {
      row << QString();
    } else {
      QStringList paragraphs;
      collectParagraphs(n, paragraphs, 0);
      row << normalizeWordCellText(paragraphs.join(QLatin1Char('\r')));
    }
    for (int i = 1; i < span && row.size() < kWordMaxColumns; ++i) row << QString();
  }
}

void appendRows(const pugi::xml_node& parent, WordTable& table, const QString& source, int depth) {
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
    if (isWrapper(n) && depth < 16) {
      appendRows(n, table, source, depth + 1);
      continue;
    }
    if (!is(n, "tr")) continue;
    if (table.rows.size() >= size_t(kWordMaxRows)) damaged(source, QStringLiteral("表の行が多すぎます"));
    QStringList row;
    // Grid columns left empty before the row's first cell keep the cells
    // under their columns.
    const int before = std::min(intAttr(child(child(n, "trPr"), "gridBefore"), 0), kWordMaxColumns);
    for (int i = 0; i < before; ++i) row << QString();
    appendCells(n, row, 0);
    addWordTableRow(table, std::move(row), source);
  }
}

// The first table of the body, in document order, outside paragraphs.
pugi::xml_node firstTable(const pugi::xml_node& parent, int depth) {
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
    if (is(n, "tbl")) return n;
    if (isWrapper(n) && depth < 16)
      if (pugi::xml_node t = firstTable(n, depth + 1)) return t;
  }
  return {};
}

QByteArray readPart(zip_t* zip, const QString& name, const QString& source, bool required) {
  const QByteArray entry = name.toUtf8();
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(zip, entry.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
    if (!required) return {};
    damaged(source, QStringLiteral("パッケージに %1 がありません").arg(name));
  }
  if (st.size > kMaxPartBytes) damaged(source, QStringLiteral("%1 が大きすぎます").arg(name));
  zip_file_t* f = zip_fopen(zip, entry.constData(), 0);
  if (!f) damaged(source, QStringLiteral("%1 を読むことができません").arg(name));
  QByteArray data(qsizetype(st.size), Qt::Uninitialized);
  const zip_int64_t got = st.size ? zip_fread(f, data.data(), st.size) : 0;
  char extra = 0;
  const bool overrun = zip_fread(f, &extra, 1) > 0;
  zip_fclose(f);
  if (got != zip_int64_t(st.size) || overrun) damaged(source, QStringLiteral("%1 が壊れています").arg(name));
  return data;
}

// The package's main document part: the target of the office-document
// relationship of the package, or word/document.xml when the package has no
// relationships. Refuses packages of other programs (a workbook, a slide show).
QString mainPartName(zip_t* zip, const QString& source) {
  QString part;
  const QByteArray rels = readPart(zip, QStringLiteral("_rels/.rels"), source, false);
  if (!rels.isEmpty()) {
    pugi::xml_document doc;
    if (!xmlTreeFits(rels) || !doc.load_buffer(rels.constData(), size_t(rels.size())))
      damaged(source, QStringLiteral("_rels/.rels が壊れています"));
    for (pugi::xml_node r = child(doc, "Relationships").first_child(); r; r = r.next_sibling()) {
      const char* type = attrValue(r, "Type");
      const char* target = attrValue(r, "Target");
      if (!type || !target) continue;
      const size_t len = std::strlen(type);
      static const char kSuffix[] = "/officeDocument";
      if (len >= sizeof kSuffix - 1 && std::strcmp(type + len - (sizeof kSuffix - 1), kSuffix) == 0) {
        part = QString::fromUtf8(target);
        break;
      }
    }
    while (part.startsWith(QLatin1Char('/'))) part.remove(0, 1);
  }
  if (part.isEmpty()) part = QStringLiteral("word/document.xml");

  const QByteArray types = readPart(zip, QStringLiteral("[Content_Types].xml"), source, false);
  if (!types.isEmpty()) {
    if (!xmlTreeFits(types)) damaged(source, QStringLiteral("[Content_Types].xml が大きすぎます"));
    pugi::xml_document doc;
    if (doc.load_buffer(types.constData(), size_t(types.size()))) {
      for (pugi::xml_node o = child(doc, "Types").first_child(); o; o = o.next_sibling()) {
        const char* name = attrValue(o, "PartName");
        const char* type = attrValue(o, "ContentType");
        if (!is(o, "Override") || !name || !type) continue;
        QString n = QString::fromUtf8(name);
        while (n.startsWith(QLatin1Char('/'))) n.remove(0, 1);
        if (n.compare(part, Qt::CaseInsensitive) == 0 && !std::strstr(type, "wordprocessingml"))
          damaged(source, QStringLiteral("Word 文書ではありません (%1)").arg(QString::fromUtf8(type)));
      }
    }
  }
  return part;
}

}  // namespace

std::optional<WordTable> parseWordprocessingXml(QByteArrayView documentXml, const QString& source) {
  if (!xmlTreeFits(documentXml)) damaged(source, QStringLiteral("文書の要素が多すぎます"));
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(documentXml.data(), size_t(documentXml.size()), pugi::parse_default | pugi::parse_ws_pcdata_single);
  if (!parsed) damaged(source, QStringLiteral("文書の XML が壊れています (%1)").arg(QString::fromUtf8(parsed.description())));
  // The text of a paragraph is gathered recursively, element by element.
  if (xmlDepth(doc) > kMaxXmlDepth) damaged(source, QStringLiteral("文書の要素の入れ子が深すぎます"));
  const pugi::xml_node document = doc.document_element();
  if (!is(document, "document")) damaged(source, QStringLiteral("Word 文書の本文ではありません"));
  const pugi::xml_node tbl = firstTable(child(document, "body"), 0);
  if (!tbl) return std::nullopt;
  WordTable table;
  appendRows(tbl, table, source, 0);
  finishWordTable(table);
  return table;
}

std::optional<WordTable> readDocxPackage(const QString& packagePath, const QString& shownPath) {
  int error = 0;
  const ZipArchive zip = openZipArchive(packagePath, error);
  if (!zip) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, error);
    const QString why = QString::fromUtf8(zip_error_strerror(&ze));
    zip_error_fini(&ze);
    damaged(shownPath, QStringLiteral("ZIP 形式の Word 文書として読めません: %1").arg(why));
  }
  const QString part = mainPartName(zip.get(), shownPath);
  const QByteArray xml = readPart(zip.get(), part, shownPath, true);
  return parseWordprocessingXml(xml, shownPath);
}

}  // namespace qy
