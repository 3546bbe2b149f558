#include "ui/document/EditHistory.h"

#include "document/Document.h"
#include "document/FieldDefinitions.h"
#include "engine/EngineErrors.h"
#include "model/DocumentModel.h"
#include "model/PrivateFolder.h"
#include "ui/document/CardPane.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <utility>

namespace qy {

namespace {

bool sameIndexes(const TableDef& a, const TableDef& b) {
  const auto key = [](const TableDef& t) {
    QStringList out;
    for (const IndexDef& i : t.indexes) out << i.name.toLower() + u':' + i.fields.join(u',').toLower();
    out.sort();
    return out;
  };
  return key(a) == key(b);
}

// Properties of the layout that the recorded commands change: the form
// sheet's style defaults and background, margins, gap, wrapping and
// wallpaper; the heading field; the sort orders, field maps and queries of
// the sheets (renamed fields reach them).
constexpr int kFormCells[] = {prop::kStyleDefaults, prop::kMargins,        prop::kColumnGap,
                              prop::kWrap,          prop::kBackColour,     prop::kWallpaperName,
                              prop::kWallpaperPlacement, prop::kWallpaperBytes};
constexpr int kFieldMap = 9;
constexpr int kTableSheetCells[] = {prop::kSortOrder, kFieldMap, prop::kSortInForce, prop::kSql};
// And of card sheets: the field map, and the card size, print position and
// label layout that a label sheet chosen by name sets.
constexpr int kCardSheetCells[] = {kFieldMap, cardprop::kCardSize, cardprop::kPrintPosition, cardprop::kLabelLayout};

}  // namespace

EditHistory::EditHistory(frmMain& window) : m_w(window) {}

int EditHistory::removeLeftOvers() {
  int removed = 0;
  const QDir folder(privateFolder());
  for (const QString& name : folder.entryList({QStringLiteral("history-*.db")}, QDir::Files)) {
    bool ok = false;
    const qint64 pid = name.section(u'-', 1, 1).toLongLong(&ok);
    // A process that no longer runs (kill with no signal finds none).
    if (ok && pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH && QFile::remove(folder.filePath(name))) ++removed;
  }
  return removed;
}

EditHistory::~EditHistory() = default;

QString EditHistory::mainTable() const { return m_w.document().mainTable(); }

ColumnVault& EditHistory::vault() {
  if (!m_vault) {
    // Named after this process, so that one left by a process that ended
    // abnormally is known as such.
    const QString path =
        createPrivateFile(QStringLiteral("history-%1-").arg(QCoreApplication::applicationPid()), QStringLiteral(".db"));
    if (path.isEmpty()) throw engineError(Err::OperationNotAllowed);
    m_vault = std::make_unique<ColumnVault>(path);
  }
  return *m_vault;
}

Value EditHistory::withoutDrawing(Value fields) {
  if (fields.isArray() && fields.dimensions() == 2)
    for (int fid = fields.lowerBound(1); fid <= fields.upperBound(1); ++fid)
      for (int column : {fieldcol::kRect, fieldcol::kPrevRect, fieldcol::kTitleRect, fieldcol::kChanged})
        fields.setAt(column, fid, Value());
  return fields;
}

EditHistory::Layout EditHistory::readLayout() const {
  DocumentModel& model = m_w.document().model();
  const PropertyStore& store = model.store();
  Layout l;
  // The form is drawn again after a step.
  l.fields = withoutDrawing(model.fields().toArray());
  for (int p : kFormCells) l.cells[{p, kFormSheetId}] = store.Init(p, kFormSheetId);
  l.cells[{prop::kHeadingField, kDocumentId}] = store.Init(prop::kHeadingField, kDocumentId);
  for (int id : model.sheetList()) {
    const int kind = model.kindOf(id);
    if (kind == sheetkind::kTable || kind == sheetkind::kQuery)
      for (int p : kTableSheetCells) l.cells[{p, id}] = store.Init(p, id);
    else if (kind == sheetkind::kCard)
      for (int p : kCardSheetCells) l.cells[{p, id}] = store.Init(p, id);
  }
  return l;
}

void EditHistory::writeLayout(const Layout& from, const Layout& to) {
  DocumentModel& model = m_w.document().model();
  model.fields().fromArray(to.fields);
  PropertyStore& store = model.store();
  for (const auto& [key, value] : to.cells) {
    const auto was = from.cells.find(key);
    // A property changed since by something else keeps its new value.
    if (was != from.cells.end() && store.Init(key.first, key.second) == was->second)
      store.letInit(key.first, key.second, value);
  }
}

// ---------------------------------------------------------------------------
// Recording

EditHistory::Step::Step(EditHistory& history, bool structure, const QStringList& touched)
    : m_h(history), m_outer(history.m_depth == 0) {
  ++m_h.m_depth;
  if (m_h.m_applying) return;
  if (m_outer) {
    m_h.m_open = std::make_unique<Entry>();
    m_h.m_open->before.layout = m_h.readLayout();
    m_h.m_kept.clear();
    m_h.m_renames.clear();
    m_h.m_broken = false;
  }
  if (!structure || !m_h.m_open) return;
  // Values are kept in the working copy's company, never beside the user's
  // file opened for reading.
  if (!m_h.m_w.ensureWritable()) return;
  Database* db = m_h.m_w.document().database().get();
  if (!db || !db->isOpen()) return;
  try {
    if (!m_h.m_open->structure) {
      m_h.m_open->before.table = readTableState(*db, m_h.mainTable());
      m_h.m_open->structure = true;
    }
    QStringList fresh;
    for (const QString& name : touched)
      if (!m_h.m_kept.contains(name, Qt::CaseInsensitive) && m_h.m_open->before.table.def.field(name)) fresh << name;
    if (!fresh.isEmpty()) {
      m_h.m_open->before.parts.push_back(m_h.vault().keep(*db, m_h.mainTable(), fresh));
      m_h.m_kept << fresh;
    }
  } catch (const EngineError& e) {
    // The change itself may still be made; it only cannot be taken back.
    qWarning("The values of the fields a change removes could not be kept: %s", qPrintable(e.description()));
    m_h.m_broken = true;
  }
}

void EditHistory::Step::renamed(const QString& from, const QString& to) {
  if (m_h.m_open && !m_h.m_applying) m_h.m_renames.insert(from.toLower(), to);
}

void EditHistory::Step::recordsAdded(const QString& table, const std::vector<qint64>& keys) {
  if (!m_h.m_open || m_h.m_applying || keys.empty()) return;
  try {
    m_h.m_open->addedRecords = m_h.vault().keepRecords(*m_h.m_w.document().database(), table, keys);
  } catch (const EngineError& e) {
    // The records stay added; only the step cannot be taken back.
    qWarning("The records a change added could not be kept: %s", qPrintable(e.description()));
    m_h.m_broken = true;
  }
}

EditHistory::Step::~Step() {
  --m_h.m_depth;
  if (!m_outer || m_h.m_applying || !m_h.m_open) return;
  if (!m_done) m_h.dropEntry(*m_h.m_open);
  m_h.m_open.reset();
}

void EditHistory::Step::done() {
  if (m_done) return;
  m_done = true;
  if (!m_outer || m_h.m_applying || !m_h.m_open) return;
  EditHistory& h = m_h;
  Entry e = std::move(*h.m_open);
  h.m_open.reset();
  e.after.layout = h.readLayout();
  bool same = e.before.layout == e.after.layout && !e.addedRecords;
  if (e.structure) {
    try {
      e.after.table = readTableState(*h.m_w.document().database(), h.mainTable());
    } catch (const EngineError&) {
      h.m_broken = true;
    }
    const TableDef& b = e.before.table.def;
    const TableDef& a = e.after.table.def;
    QStringList inPlaceBefore, inPlaceAfter;
    for (const QString& kept : h.m_kept) {
      const FieldDef* was = b.field(kept);
      const FieldDef* is = a.field(h.m_renames.value(kept.toLower(), kept));
      if (!was || !is) continue;
      // Renamed or given other properties: changed back where it is, with
      // the values it has then. New values only (replaced, converted,
      // numbered afresh): the values it had come back where it is, unless
      // they were edited since. A new type: the field is made again, with
      // the same values.
      const bool valuesOnly = sameDefinition(*was, *is, false);
      const bool sameKind = was->type == is->type && was->isCounter() == is->isCounter();
      if (sameKind) {
        (valuesOnly ? e.rewritten : e.inPlace).push_back({was->name, is->name});
        inPlaceBefore << was->name;
        inPlaceAfter << is->name;
      } else {
        e.merged.push_back({was->name, is->name});
      }
    }
    for (const QString& f : changedFields(b, a, h.m_kept))
      if (!inPlaceBefore.contains(f)) e.before.fields << f;
    for (const QString& f : changedFields(a, b, h.m_kept))
      if (!inPlaceAfter.contains(f)) e.after.fields << f;
    // Values a change removed without their being kept cannot come back.
    for (const QString& f : e.before.fields)
      if (!h.m_kept.contains(f, Qt::CaseInsensitive)) h.m_broken = true;
    if (!h.m_broken) h.keepArrival(e.after, e, true);
    same = same && e.before.fields.isEmpty() && e.after.fields.isEmpty() && e.inPlace.empty() && e.rewritten.empty() &&
           e.before.table.queries == e.after.table.queries && sameIndexes(a, b);
  }
  if (h.m_broken) {
    h.dropEntry(e);
    h.clear();
    return;
  }
  if (same) {
    h.dropEntry(e);
    return;
  }
  while (h.m_entries.size() > h.m_at) {
    h.dropEntry(h.m_entries.back());
    h.m_entries.pop_back();
  }
  h.m_entries.push_back(std::move(e));
  ++h.m_at;
  if (h.m_entries.size() > kDepth) {
    h.dropEntry(h.m_entries.front());
    h.m_entries.pop_front();
    --h.m_at;
  }
  if (h.m_changed) h.m_changed();
}

void EditHistory::dropParts(Side& s) {
  if (s.arrival) s.parts.push_back(std::exchange(s.arrival, 0));
  if (m_vault) {
    Database* db = m_w.document().database().get();
    for (int part : s.parts) {
      try {
        if (db && db->isOpen()) m_vault->drop(*db, part);
      } catch (const EngineError& e) {
        // Left in the vault's file, which goes with the window.
        qWarning("A kept column could not be let go: %s", qPrintable(e.description()));
      }
    }
  }
  s.parts.clear();
}

void EditHistory::dropEntry(Entry& e) {
  dropParts(e.before);
  dropParts(e.after);
  if (e.addedRecords) {
    Side records;
    records.parts.push_back(std::exchange(e.addedRecords, 0));
    dropParts(records);
  }
}

bool EditHistory::applyRecords(Entry& e, bool back) {
  Database& db = *m_w.document().database();
  int fresh = 0;
  try {
    if (back) {
      // Taken away as they are now, edits since included, so that going
      // forth again brings them back as they were left.
      fresh = vault().keepRecords(db, vault().tableOf(e.addedRecords), vault().recordKeys(db, e.addedRecords));
    }
    vault().attach(db);
    Transaction trans(db);
    if (back)
      m_vault->removeRecords(db, fresh);
    else
      m_vault->reinsertRecords(db, e.addedRecords);
    trans.commit();
  } catch (const EngineError& err) {
    if (fresh) {
      Side kept;
      kept.parts.push_back(fresh);
      dropParts(kept);
    }
    ShowEngineError(err);
    return false;
  }
  if (fresh) {
    Side old;
    old.parts.push_back(std::exchange(e.addedRecords, fresh));
    dropParts(old);
  }
  return true;
}

void EditHistory::keepArrival(Side& side, const Entry& e, bool after) {
  Side old;
  if (side.arrival) old.parts.push_back(side.arrival);
  side.arrival = 0;
  dropParts(old);
  QStringList names;
  for (const auto* pairs : {&e.merged, &e.rewritten})
    for (const FieldPair& p : *pairs) names << (after ? p.to : p.from);
  if (names.isEmpty()) return;
  try {
    side.arrival = vault().keep(*m_w.document().database(), mainTable(), names);
  } catch (const EngineError& e) {
    // Without them every value there is counts as edited: it stays.
    qWarning("The values of changed fields could not be kept: %s", qPrintable(e.description()));
  }
}

void EditHistory::clear() {
  for (Entry& e : m_entries) dropEntry(e);
  m_entries.clear();
  m_at = 0;
  if (m_changed) m_changed();
}

void EditHistory::reconnect() {
  Database* db = m_w.document().database().get();
  if (!m_vault || !db || !db->isOpen()) return;
  try {
    m_vault->attach(*db);
  } catch (const EngineError& e) {
    // Without the kept values the steps of structure cannot be taken back.
    qWarning("The history's kept values could not be reached again: %s", qPrintable(e.description()));
    clear();
  }
}

// ---------------------------------------------------------------------------
// Going back and forth

bool EditHistory::undo() {
  if (!canUndo() || !apply(m_entries[m_at - 1], true)) return false;
  --m_at;
  if (m_changed) m_changed();
  return true;
}

bool EditHistory::redo() {
  if (!canRedo() || !apply(m_entries[m_at], false)) return false;
  ++m_at;
  if (m_changed) m_changed();
  return true;
}

bool EditHistory::apply(Entry& e, bool back) {
  Side& from = back ? e.after : e.before;
  Side& to = back ? e.before : e.after;
  if (!m_w.CommitEdit(false) || !m_w.ensureWritable()) return false;
  struct Applying {
    bool& flag;
    explicit Applying(bool& f) : flag(f) { flag = true; }
    ~Applying() { flag = false; }
  } applying(m_applying);
  m_w.xTableDeActivate(false);
  if (e.addedRecords && !applyRecords(e, back)) {
    m_w.xTableActivate(1);
    return false;
  }
  if (e.structure) {
    Database& db = *m_w.document().database();
    std::vector<int> fresh;
    try {
      // What goes now is kept as it is now: records edited since come back
      // as they were edited.
      QStringList leaving = from.fields;
      for (const FieldPair& p : e.rewritten) leaving << (back ? p.to : p.from);
      if (!leaving.isEmpty()) fresh.push_back(vault().keep(db, mainTable(), leaving));
      vault().attach(db);
      RestorePlan plan;
      for (const FieldPair& p : e.inPlace) plan.inPlace.push_back(back ? FieldPair{p.to, p.from} : p);
      for (const FieldPair& p : e.merged) plan.merged.push_back(back ? FieldPair{p.to, p.from} : p);
      for (const FieldPair& p : e.rewritten) plan.rewritten.push_back(back ? FieldPair{p.to, p.from} : p);
      plan.drop = from.fields;
      plan.add = to.fields;
      plan.parts = to.parts;
      plan.current = fresh.empty() ? 0 : fresh.front();
      plan.arrival = from.arrival;
      Transaction trans(db);
      restoreTable(db, vault(), from.table, to.table, plan);
      trans.commit();
    } catch (const EngineError& err) {
      Side kept;
      kept.parts = fresh;
      dropParts(kept);
      m_w.xTableActivate(1);
      ShowEngineError(err);
      return false;
    }
    dropParts(from);
    from.parts = fresh;
    keepArrival(to, e, !back);
  }
  writeLayout(from.layout, to.layout);
  // A card shown takes its size and connections back.
  if (m_w.shownCardSheet() > 0) {
    m_w.cardPane()->CardDraw(6);
    m_w.layoutCardArea();
    m_w.cardPane()->CardDraw(1);
  }
  m_w.setLayoutSelection({}, 0);
  m_w.FormBuild();
  m_w.xFieldPosition(0, PositionMode::Renumber);
  m_w.document().model().setDirty();
  m_w.xTableActivate(1);
  return true;
}

}  // namespace qy
