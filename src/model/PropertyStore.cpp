/*
 * Keeps every property value in one flat vector with property numbers running fastest, so cell
 * (prop, id) sits at id*propCount+prop. Init and letInit send settings of id 1 to the attached
 * application store under kSettingsId; cell and setCell check bounds; toTable and replaceTable
 * turn the vector into a two-dimensional array and back.
 */
#include "model/PropertyStore.h"

#include "model/Settings.h"
#include "model/SettingsTable.h"

namespace qy {

namespace {
constexpr int kMinIds = 4;  // 0 (never an object), document, form sheet, main table sheet
}

// At least one id, so id 0 is always valid.
PropertyStore::PropertyStore(int idCount) : m_idCount(std::max(idCount, 1)) {
  m_cells.resize(size_t(m_propCount) * size_t(m_idCount));
}

void PropertyStore::attachApplicationStore(PropertyStore* app, const SettingsTable* table) {
  m_app = app;
  m_table = table;
}

bool PropertyStore::forwards(int prop, int id) const {
  // The m_app != this test stops a store attached to itself from forwarding to itself without end.
  return id == 1 && m_app && m_app != this && m_table && m_table->hasKey(prop);
}

const Value& PropertyStore::cell(int prop, int id) const {
  // Out of range, a shared Empty is read and writes are dropped; the assert stops only debug
  // builds.
  static const Value empty;
  if (prop < 0 || prop >= m_propCount || !validId(id)) {
    Q_ASSERT_X(false, "PropertyStore", "property or id outside the table");
    return empty;
  }
  return m_cells[size_t(index(prop, id))];
}

void PropertyStore::setCell(int prop, int id, const Value& value) {
  if (prop < 0 || prop >= m_propCount || !validId(id)) {
    Q_ASSERT_X(false, "PropertyStore", "property or id outside the table");
    return;
  }
  m_cells[size_t(index(prop, id))] = value;
}

Value PropertyStore::Init(int prop, int id) const {
  if (forwards(prop, id)) return m_app->Init(prop, kSettingsId);
  return cell(prop, id);
}

void PropertyStore::letInit(int prop, int id, const Value& value) {
  if (forwards(prop, id)) {
    m_app->letInit(prop, kSettingsId, value);
    return;
  }
  setCell(prop, id, value);
}

void PropertyStore::setInit(int prop, int id, const Value& object) { setCell(prop, id, object); }

qint16 PropertyStore::InitNewID() {
  // Ids are the outer index, so a new id is one block of m_propCount Empty cells added at the end;
  // the new id is returned.
  m_cells.resize(m_cells.size() + size_t(m_propCount));
  ++m_idCount;
  return InitBound();
}

void PropertyStore::InitUpdate(int prop, const std::optional<Value>& value) {
  if (value) letInit(prop, 1, *value);
  // The hook runs even without a value, so InitUpdate on prop 27 alone re-lays the panes.
  if (prop == setting::kWinPosSplit && m_splitterHook) m_splitterHook();
}

Value PropertyStore::toTable() const {
  ValueArray a;
  a.bounds = {ArrayBound{m_propCount, 0}, ArrayBound{m_idCount, 0}};
  a.items = m_cells;
  return Value::array(std::move(a));
}

bool PropertyStore::replaceTable(const Value& table) {
  if (!table.isArray() || table.type() != VarType::Variant || table.dimensions() != 2) return false;
  const ValueArray& a = table.array();
  if (a.bounds[0].lower != 0 || a.bounds[1].lower != 0) return false;
  // At most 32768 ids keeps InitBound, the last id, within qint16.
  if (a.bounds[0].count < 1 || a.bounds[1].count < kMinIds || a.bounds[1].count > 32768) return false;
  // Rows the model does not know are kept, so that nothing read is lost;
  // rows a shorter table lacks read as Empty.
  const int props = std::max(a.bounds[0].count, kPropCount);
  const int ids = a.bounds[1].count;
  std::vector<Value> cells(size_t(props) * size_t(ids));
  for (int id = 0; id < ids; ++id)
    for (int p = 0; p < a.bounds[0].count; ++p)
      cells[size_t(id) * size_t(props) + size_t(p)] = a.items[size_t(id) * size_t(a.bounds[0].count) + size_t(p)];
  m_propCount = props;
  m_idCount = ids;
  m_cells = std::move(cells);
  return true;
}

void PropertyStore::clearObject(int id) {
  // Starts at 1: property 0 of the id is kept.
  for (int p = 1; p < m_propCount; ++p) setCell(p, id, Value());
}

}  // namespace qy
