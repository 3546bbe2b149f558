#include "model/DocumentModel.h"

#include "model/SqlClauses.h"
#include "model/UniqueNames.h"

#include <unordered_set>

namespace qy {

DocumentModel::DocumentModel(SheetTabs& tabs) : m_tabs(tabs) {}

int DocumentModel::nextOf(int id) const {
  const int next = m_store.Init(prop::kNextSheet, id).toInt();
  return m_store.validId(next) ? next : 0;
}

std::vector<int> sheetChain(const PropertyStore& store) {
  std::vector<int> out;
  std::unordered_set<int> seen;
  const auto valid = [&](int id) { return store.validId(id) ? id : 0; };
  for (int id = valid(store.Init(prop::kFirstSheet, kDocumentId).toInt()); id > 0 && seen.insert(id).second;
       id = valid(store.Init(prop::kNextSheet, id).toInt()))
    out.push_back(id);
  return out;
}

std::vector<int> renameInQuerySheets(PropertyStore& store, const QString& oldName, const QString& newName) {
  std::vector<int> changed;
  for (int sheet : sheetChain(store)) {
    if (store.Init(prop::kKind, sheet).toInt() != sheetkind::kQuery) continue;
    const QString sql = store.Init(prop::kSql, sheet).toText();
    const QString corrected = renameInFromPart(sql, oldName, newName);
    if (corrected == sql) continue;
    store.letInit(prop::kSql, sheet, Value(corrected));
    changed.push_back(sheet);
  }
  return changed;
}

std::vector<int> DocumentModel::sheetList() const {
  return sheetChain(m_store);
}

int DocumentModel::lastSheet() const {
  const auto list = sheetList();
  return list.empty() ? 0 : list.back();
}

int DocumentModel::tabOf(int id) const {
  const Pane pane = paneOfKind(kindOf(id));
  for (int i = 1; i <= m_tabs.count(pane); ++i)
    if (m_tabs.idAt(pane, i) == id) return i;
  return 0;
}

void DocumentModel::unlinkSheet(int id) {
  const int next = nextOf(id);
  const auto list = sheetList();
  int before = 0;
  for (int s : list)
    if (nextOf(s) == id) before = s;
  if (!before && !list.empty() && list.front() == id)
    m_store.letInit(prop::kFirstSheet, kDocumentId, Value::int16(qint16(next)));
  else if (before)
    m_store.letInit(prop::kNextSheet, before, Value::int16(qint16(next)));
  m_store.letInit(prop::kNextSheet, id, Value::int16(0));
}

void DocumentModel::linkSheetBefore(int id, int before) {
  if (before == 0) {
    const int last = lastSheet();
    if (last)
      m_store.letInit(prop::kNextSheet, last, Value::int16(qint16(id)));
    else
      m_store.letInit(prop::kFirstSheet, kDocumentId, Value::int16(qint16(id)));
    m_store.letInit(prop::kNextSheet, id, Value::int16(0));
    return;
  }
  int pointing = 0;
  for (int s : sheetList())
    if (nextOf(s) == before) pointing = s;
  if (pointing)
    m_store.letInit(prop::kNextSheet, pointing, Value::int16(qint16(id)));
  else
    m_store.letInit(prop::kFirstSheet, kDocumentId, Value::int16(qint16(id)));
  m_store.letInit(prop::kNextSheet, id, Value::int16(qint16(before)));
}

int DocumentModel::AddSheet(int id, const QString& name) {
  const Pane pane = paneOfKind(kindOf(id));
  const int index = m_tabs.insert(pane, m_tabs.count(pane) + 1, name, id);
  linkSheetBefore(id, 0);
  return index;
}

void DocumentModel::RemoveSheet(int kind, int tabIndex) {
  const Pane pane = paneOfKind(kind);
  const int id = m_tabs.idAt(pane, tabIndex);
  if (!id) return;
  m_tabs.remove(pane, tabIndex);
  unlinkSheet(id);
}

void DocumentModel::MoveSheet(int kind, int from, int to) {
  if (from == to) return;
  const Pane pane = paneOfKind(kind);
  const int id = m_tabs.idAt(pane, from);
  if (!id) return;
  const QString caption = m_tabs.captionAt(pane, from);
  const int target = to ? m_tabs.idAt(pane, to) : 0;
  if (to && !target) return;
  m_tabs.remove(pane, from);
  int before = m_tabs.count(pane) + 1;
  for (int i = 1; target && i <= m_tabs.count(pane); ++i)
    if (m_tabs.idAt(pane, i) == target) before = i;
  const int index = m_tabs.insert(pane, before, caption, id);
  m_tabs.select(pane, index);
  unlinkSheet(id);
  linkSheetBefore(id, target);
}

bool DocumentModel::DeleteSheet(int id) {
  const int kind = kindOf(id);
  if (id == kFormSheetId || id == kMainTableSheetId || kind == sheetkind::kForm || kind == sheetkind::kDeleted ||
      !m_store.validId(id) || id <= kDocumentId)
    return false;
  const Pane pane = paneOfKind(kind);
  const int index = tabOf(id);
  if (kind == sheetkind::kCard && index > 1) m_tabs.select(pane, index - 1);
  if (index)
    RemoveSheet(kind, index);
  else
    unlinkSheet(id);
  m_store.clearObject(id);
  m_store.letInit(prop::kName, id, Value(QString()));
  m_store.letInit(prop::kKind, id, Value::int16(sheetkind::kDeleted));
  m_dirty = true;
  return true;
}

Value DocumentModel::xInfo(int code) const {
  const auto chain = m_fields.chain();
  switch (code) {
    case 1: return Value::int32(m_fields.highestId());
    case 2: return Value::int32(chain.empty() ? 0 : chain.front());
    case 3: return Value::int32(chain.empty() ? 0 : chain.back());
    case 4: return Value::int32(int(chain.size()));
    case 5: return Value::int32(m_store.InitBound());
    case 8: return Value::int32(TblToID(m_tabs.current(Pane::Table)));
    default: return Value();
  }
}

QString DocumentModel::xFieldName(int mode, const QString& base, int start) const {
  UniqueNames taken;
  QString stem = base;
  switch (mode) {
    case 2:
      if (stem.isEmpty()) stem = QStringLiteral("Card");
      for (int id = 1; id <= m_store.InitBound(); ++id)
        if (kindOf(id) == sheetkind::kCard) taken.add(m_store.Init(prop::kName, id).toText());
      break;
    case 4:
      if (stem.isEmpty()) stem = QStringLiteral("Sheet");
      if (m_names)
        for (const QString& name : m_names->savedQueryNames()) taken.add(name);
      break;
    default:
      if (stem.isEmpty()) stem = QStringLiteral("フィールド ");
      if (m_names)
        for (const QString& name : m_names->mainTableFieldNames()) taken.add(name);
      for (int f : m_fields.chain()) taken.add(m_fields.xField(fieldcol::kTitle, f).toText());
      break;
  }
  return taken.firstFree(stem, start);
}

int DocumentModel::FieldActiveID(const QString& focusedTag) const {
  if (m_layoutSelection.current) return m_layoutSelection.current;
  bool ok = false;
  const int fid = tagValue(focusedTag, QStringLiteral("FID")).toInt(&ok);
  if (ok && fid > 0) return fid;
  if (tagHasBare(focusedTag, QStringLiteral("TBL"))) {
    const QString heading = m_store.Init(prop::kHeadingField, kDocumentId).toText();
    if (heading.isEmpty()) return 0;
    if (int f = m_fields.xFieldToID(heading, 2)) return f;
    return m_fields.xFieldToID(heading, 1);
  }
  return 0;
}

namespace {
// Whether a field was edited belongs to the record on the card of one run:
// a layout neither keeps it nor takes it from a file.
Value withoutChangedFlags(Value table) {
  if (table.isArray() && table.dimensions() == 2 && table.upperBound(0) >= fieldcol::kChanged)
    for (int fid = table.lowerBound(1); fid <= table.upperBound(1); ++fid)
      if (table.at(fieldcol::kChanged, fid).toBool()) table.setAt(fieldcol::kChanged, fid, Value::boolean(false));
  return table;
}
}  // namespace

void DocumentModel::storeFieldTable() {
  m_store.letInit(prop::kFieldTable, kFormSheetId, withoutChangedFlags(m_fields.toArray()));
  m_store.letInit(prop::kFirstField, kFormSheetId, Value::int16(qint16(m_fields.firstField())));
}

bool DocumentModel::loadFieldTable() {
  FieldTable fresh;
  if (!fresh.fromArray(withoutChangedFlags(m_store.Init(prop::kFieldTable, kFormSheetId)))) return false;
  m_fields = std::move(fresh);
  return true;
}

QString tagValue(const QString& tag, const QString& key) {
  for (const QString& part : tag.split(QLatin1Char(';'))) {
    const qsizetype eq = part.indexOf(QLatin1Char('='));
    if (eq > 0 && part.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) return part.mid(eq + 1).trimmed();
  }
  return QString();
}

bool tagHasBare(const QString& tag, const QString& bare) {
  for (const QString& part : tag.split(QLatin1Char(';')))
    if (part.trimmed().compare(bare, Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace qy
