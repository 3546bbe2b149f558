#include "engine/drivers/ExcelXlsx.h"

#include "engine/EngineError.h"

#include <QDateTime>
#include <QFile>
#include <QHash>

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <cstring>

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

// The text of a string item: <t> directly, or the <t> of each run <r>;
// phonetic runs (<rPh>) are readings, not text.
QString itemText(const pugi::xml_node& si) {
  QString text;
  for (pugi::xml_node n = si.first_child(); n; n = n.next_sibling()) {
    if (is(n, "t")) text += QString::fromUtf8(n.text().get());
    else if (is(n, "r")) {
      if (pugi::xml_node t = child(n, "t")) text += QString::fromUtf8(t.text().get());
    }
  }
  return text;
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
bool parseCellRef(const char* ref, int& col, int& row) {
  col = 0;
  row = 0;
  const char* p = ref;
  int letters = 0;
  while (*p >= 'A' && *p <= 'Z') {
    col = col * 26 + (*p - 'A' + 1);
    if (++letters > 3) return false;
    ++p;
  }
  int digits = 0;
  while (*p >= '0' && *p <= '9') {
    row = row * 10 + (*p - '0');
    if (++digits > 7) return false;
    ++p;
  }
  if (*p || letters == 0 || digits == 0 || row == 0) return false;
  --col;
  --row;
  return true;
}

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

  const QByteArray shared = readPart(sharedPart, false);
  if (!shared.isEmpty()) {
    if (!doc.load_buffer(shared.constData(), size_t(shared.size())))
      throwBadFormat(path, QStringLiteral("共有文字列が壊れています"));
    for (pugi::xml_node si = child(doc, "sst").first_child(); si; si = si.next_sibling())
      if (is(si, "si")) m_sharedStrings << itemText(si);
  }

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

class XlsxSheetSource : public SheetSource {
 public:
  XlsxSheetSource(std::unique_ptr<XlsxWorkbook> book, int index) : m_book(std::move(book)) {
    const QByteArray xml = m_book->readPart(m_book->m_sheets[size_t(index)].part, true);
    if (!m_doc.load_buffer(xml.constData(), size_t(xml.size())))
      throwBadFormat(m_book->m_path, QStringLiteral("シート '%1' が壊れています").arg(m_book->m_sheets[size_t(index)].name));
    int next = 0;
    for (pugi::xml_node r = child(child(child(m_doc, "worksheet"), "sheetData"), "row"); r; r = r.next_sibling()) {
      if (!is(r, "row")) continue;
      int row = next;
      if (pugi::xml_attribute a = attr(r, "r")) row = a.as_int() - 1;
      if (row < next || row >= kMaxRows)
        throwBadFormat(m_book->m_path, QStringLiteral("行番号 %1 が正しくありません").arg(row + 1));
      m_rows.push_back({row, r});
      next = row + 1;
    }
  }

  int rowCount() const override { return m_rows.empty() ? 0 : m_rows.back().first + 1; }

  void readRow(int row, std::vector<SheetCell>& cells) override {
    cells.clear();
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), row,
                                     [](const auto& e, int r) { return e.first < r; });
    if (it == m_rows.end() || it->first != row) return;
    int next = 0;
    for (pugi::xml_node c = it->second.first_child(); c; c = c.next_sibling()) {
      if (!is(c, "c")) continue;
      int col = next, r = row;
      if (pugi::xml_attribute ref = attr(c, "r"); ref && !parseCellRef(ref.value(), col, r))
        throwBadFormat(m_book->m_path, QStringLiteral("セル参照 '%1' が正しくありません").arg(QString::fromUtf8(ref.value())));
      if (col >= kMaxColumns) throwBadFormat(m_book->m_path, QStringLiteral("列が多すぎます"));
      next = col + 1;
      if (int(cells.size()) <= col) cells.resize(size_t(col) + 1);
      cells[size_t(col)] = cellOf(c);
    }
  }

 private:
  SheetCell cellOf(const pugi::xml_node& c) const {
    const char* t = attr(c, "t").value();
    const pugi::xml_node v = child(c, "v");
    const char* text = v.text().get();
    if (std::strcmp(t, "inlineStr") == 0) {
      if (pugi::xml_node is = child(c, "is")) return SheetCell::ofText(itemText(is));
      return SheetCell::ofText(QString::fromUtf8(text));
    }
    if (!v) return {};
    if (std::strcmp(t, "s") == 0) {
      const int index = v.text().as_int(-1);
      if (index < 0 || index >= m_book->m_sharedStrings.size())
        throwBadFormat(m_book->m_path, QStringLiteral("共有文字列の番号 %1 が範囲外です").arg(index));
      return SheetCell::ofText(m_book->m_sharedStrings[index]);
    }
    if (std::strcmp(t, "str") == 0) return SheetCell::ofText(QString::fromUtf8(text));
    if (std::strcmp(t, "b") == 0) return SheetCell::ofBoolean(v.text().as_int() != 0);
    if (std::strcmp(t, "e") == 0) return {};  // #N/A, #DIV/0! ...: no value
    if (std::strcmp(t, "d") == 0) {
      QDateTime dt = QDateTime::fromString(QString::fromUtf8(text), Qt::ISODateWithMs);
      if (!dt.isValid()) return SheetCell::ofText(QString::fromUtf8(text));
      return SheetCell::ofDate(Date::fromDateTime(dt).serial);
    }
    bool ok = false;
    const double d = QByteArray(text).trimmed().toDouble(&ok);
    if (!ok) return SheetCell::ofText(QString::fromUtf8(text));
    const int style = attr(c, "s").as_int(0);
    if (style >= 0 && size_t(style) < m_book->m_dateStyles.size() && m_book->m_dateStyles[size_t(style)])
      return SheetCell::ofDate(spreadsheetSerialToJet(d, m_book->m_1904));
    return SheetCell::ofNumber(d);
  }

  std::unique_ptr<XlsxWorkbook> m_book;
  pugi::xml_document m_doc;
  std::vector<std::pair<int, pugi::xml_node>> m_rows;
};

std::unique_ptr<SheetSource> XlsxWorkbook::openSheet(std::unique_ptr<XlsxWorkbook> book, int index) {
  return std::make_unique<XlsxSheetSource>(std::move(book), index);
}

}  // namespace qy
