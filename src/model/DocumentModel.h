// DocumentModel: what a document window knows of its document apart from
// the records: the property store, the field table and the sheet list, with
// the operations on them that need no database and no widgets.
//
// The sheet list runs through the store: property 46 of id 1 holds the first
// sheet, property 3 of each sheet the next one (0 at the end). Sheets of both
// panes are in the one list; each pane's tab order is the order of its
// sheets in the list. Walks stop at a repeated id, so a damaged list cannot
// make them loop.
#pragma once

#include "model/FieldTable.h"
#include "model/LayoutSelection.h"
#include "model/PropertyStore.h"
#include "model/SheetTabs.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace qy {

// Sheet kinds (property 1).
namespace sheetkind {
constexpr int kForm = 1, kCard = 2, kTable = 3, kQuery = 4, kDeleted = 5;
}

// Properties of id 1 and of sheets that the model itself works with.
namespace prop {
constexpr int kKind = 1, kName = 2, kNextSheet = 3;
constexpr int kLayoutPath = 5, kModelVersion = 6, kSourcePath = 10, kWorkingCopy = 11, kMainTable = 12,
              kHeadingField = 13, kUseViewer = 19, kAlbumSettings = 21, kSourceFormat = 40, kFirstSheet = 46,
              kRecoveryKey = 48;
// Form sheet (id 2).
constexpr int kFieldTable = 5, kStyleDefaults = 6, kMargins = 7, kColumnGap = 8, kWrap = 9, kBackColour = 10,
              kWallpaperName = 11, kWallpaperPlacement = 12, kWallpaperBytes = 13, kLoaderBusy = 14,
              kFirstField = 15;
// Table sheets (kind 3) and query sheets (kind 4).
constexpr int kActivated = 5, kRecordNumber = 6, kWasAdding = 7, kSortOrder = 8, kSortFields = 9, kSortInForce = 10,
              kSql = 11, kKeptRecords = 12;
}  // namespace prop

// A card sheet's properties (kind 2).
namespace cardprop {
constexpr int kItems = 5, kFirstItem = 6, kCardSize = 7, kPlaceholders = 9, kPrintPosition = 10, kZoom = 11,
              kLink = 12, kLabelLayout = 13;
}

constexpr int kDocumentId = 1, kFormSheetId = 2, kMainTableSheetId = 3;

// The names a database holds, for making names that are not yet in use.
class DatabaseNames {
 public:
  virtual ~DatabaseNames() = default;
  virtual QStringList mainTableFieldNames() const = 0;
  virtual QStringList savedQueryNames() const = 0;
};

// The sheet ids of a layout in list order, from property 46 of id 1.
std::vector<int> sheetChain(const PropertyStore& store);
// Renames the table `oldName` to `newName` in the FROM parts of the query
// sheets' statements; the sheets whose statements changed.
std::vector<int> renameInQuerySheets(PropertyStore& store, const QString& oldName, const QString& newName);

class DocumentModel {
 public:
  explicit DocumentModel(SheetTabs& tabs);

  PropertyStore& store() { return m_store; }
  const PropertyStore& store() const { return m_store; }
  FieldTable& fields() { return m_fields; }
  const FieldTable& fields() const { return m_fields; }
  SheetTabs& tabs() { return m_tabs; }

  void setDatabaseNames(const DatabaseNames* names) { m_names = names; }

  // Run-time state.
  bool dirty() const { return m_dirty; }
  void setDirty(bool d = true) { m_dirty = d; }
  // The layout selection: the selected fields (sorted by id), and the
  // current one among them (0 when none); LayoutSelection.h.
  LayoutSelection& layoutSelection() { return m_layoutSelection; }
  const LayoutSelection& layoutSelection() const { return m_layoutSelection; }
  const std::vector<int>& selection() const { return m_layoutSelection.fields(); }
  bool isSelected(int fid) const { return m_layoutSelection.contains(fid); }
  void setSelection(std::vector<int> fids, int current) { m_layoutSelection.assign(std::move(fids), current); }
  int selectedField() const { return m_layoutSelection.current; }

  int kindOf(int id) const { return m_store.Init(prop::kKind, id).toInt(); }

  // The sheet ids in list order, from property 46 of id 1.
  std::vector<int> sheetList() const;

  int FrmToID(int tabIndex) const { return m_tabs.idAt(Pane::Card, tabIndex); }
  int TblToID(int tabIndex) const { return m_tabs.idAt(Pane::Table, tabIndex); }
  // The tab of a sheet in its pane; 0 when it has none.
  int tabOf(int id) const;

  // Adds a tab for the sheet at the end of its pane and links the sheet at
  // the end of the list. Returns the new tab's index.
  int AddSheet(int id, const QString& name);
  // Removes the tab and unlinks its sheet.
  void RemoveSheet(int kind, int tabIndex);
  // Moves a tab before the tab at `to` (to the end when `to` is 0), selects
  // it and relinks its sheet before the target's sheet (after the last sheet
  // for the end).
  void MoveSheet(int kind, int from, int to);
  // Removes a card, table or query sheet: its tab goes, it leaves the list
  // and its record is cleared to a deleted sheet (kind 5, empty name) that
  // keeps its id. The form sheet and the main table sheet are refused. The
  // window leaves the sheet's record set and drops its saved query first.
  bool DeleteSheet(int id);

  // 1 highest field id, 2 first field id, 3 last field id of the chain,
  // 4 number of fields in the chain, 5 highest object id, 8 id of the
  // current table sheet. Codes that need the database give Empty here.
  Value xInfo(int code) const;

  // A name not in use: base followed by start, start + 1, ... Mode 2 card
  // sheets (base "Card", against the names of all card sheets), mode 4 query
  // sheets (base "Sheet", against the saved queries), mode 6 fields (base
  // "フィールド ", against the main table's field names and the titles of
  // the fields on the form). Comparison ignores case.
  QString xFieldName(int mode, const QString& base = QString(), int start = 1) const;

  // The field the user is working on: the field selected in layout editing,
  // else the field named by the focused control's tag ("FID=n"), else, when
  // the focus is in the heading list (tag "TBL"), the field showing the
  // heading field; 0 when none.
  int FieldActiveID(const QString& focusedTag) const;

  // The field table goes into property 5 of the form sheet (and its first
  // field into property 15) before saving; it comes back from there after
  // reading a layout file.
  void storeFieldTable();
  bool loadFieldTable();

 private:
  int nextOf(int id) const;
  int lastSheet() const;
  void unlinkSheet(int id);
  void linkSheetBefore(int id, int before);  // before = 0 links at the end

  PropertyStore m_store;
  FieldTable m_fields;
  SheetTabs& m_tabs;
  const DatabaseNames* m_names = nullptr;
  bool m_dirty = false;
  LayoutSelection m_layoutSelection;
};

// Control tags: "key=value" pairs separated by ";", keys compared without
// regard to case; bare tags such as "TBL" have no "=".
QString tagValue(const QString& tag, const QString& key);
bool tagHasBare(const QString& tag, const QString& bare);

}  // namespace qy
