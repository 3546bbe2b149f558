// PropertyStore: the table of values that describes a document (or, for the
// frame, the application's settings), addressed as Init(prop, id).
//
// Property numbers are rows 0..128; object ids are columns 0..InitBound. Id 1
// is the document, id 2 the form sheet, id 3 the main table sheet, further ids
// further sheets. Ids are appended one at a time and never reused.
//
// A document store is attached to the frame's store: on id 1, every property
// number that is a setting (it has a key in the settings table) is read and
// written in the frame's store instead. Cell 48 of id 1 is the document's own
// (the key of its recovery record) although 48 is also a setting, so it is
// reached through cell(), never through Init.
#pragma once

#include "model/Value.h"

#include <functional>
#include <optional>
#include <vector>

namespace qy {

class SettingsTable;

class PropertyStore {
 public:
  static constexpr int kPropCount = 129;

  explicit PropertyStore(int idCount = 4);

  // Forward the settings numbers of id 1 to `app` (nullptr detaches).
  void attachApplicationStore(PropertyStore* app, const SettingsTable* table);
  PropertyStore* applicationStore() const { return m_app; }

  // Init(prop, id) get: a copy of the cell (an object cell yields the same
  // object). An id or property outside the table reads as Empty.
  Value Init(int prop, int id) const;
  // Init(prop, id) = value: stores a copy, forwarding settings of id 1.
  void letInit(int prop, int id, const Value& value);
  // Set Init(prop, id) = object: stores an object reference, never forwarded.
  void setInit(int prop, int id, const Value& object);

  qint16 InitNewID();
  qint16 InitBound() const { return qint16(m_idCount - 1); }

  // InitUpdate(prop, value): stores value as property prop of id 1 (with
  // forwarding). For prop 27, the splitter position, the panes are re-laid
  // through the hook the document window installs.
  void InitUpdate(int prop, const std::optional<Value>& value = std::nullopt);
  void setSplitterHook(std::function<void()> hook) { m_splitterHook = std::move(hook); }

  // Direct access to the store's own cell, without forwarding.
  const Value& cell(int prop, int id) const;
  void setCell(int prop, int id, const Value& value);

  bool validId(int id) const { return id >= 0 && id < m_idCount; }

  // The whole table as one two-dimensional array (properties by ids, lower
  // bounds 0), object references included; and its replacement by such an
  // array read from a file. replaceTable() refuses (returns false and keeps
  // the store) anything but a two-dimensional array of values with lower
  // bounds 0, at least one row and ids 0..3.
  Value toTable() const;
  bool replaceTable(const Value& table);

  // Clears properties 1..128 of id (used when a sheet is deleted).
  void clearObject(int id);

 private:
  bool forwards(int prop, int id) const;
  qsizetype index(int prop, int id) const { return qsizetype(id) * m_propCount + prop; }

  int m_propCount = kPropCount;
  int m_idCount = 0;
  std::vector<Value> m_cells;  // property numbers run fastest, as in the file
  PropertyStore* m_app = nullptr;
  const SettingsTable* m_table = nullptr;
  std::function<void()> m_splitterHook;
};

}  // namespace qy
