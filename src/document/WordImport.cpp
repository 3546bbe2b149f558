// Importing the first table of a Word document (.docx, .rtf, .doc) into a
// new working copy, one record per row after the heading row.
#include "document/DatabaseOpen.h"
#include "document/WorkingCopy.h"
#include "engine/Recordset.h"
#include "engine/drivers/WordTable.h"
#include "model/DocumentModel.h"
#include "model/ShiftJis.h"

#include <QFileInfo>

#include <cmath>

namespace qy {

// Returns true with `db` open on the new working copy and the working copy, main table and heading
// field stored. It returns false when the file is missing, holds no table or rows, or the user
// cancels, all before any copy is made, and also after an engine error.
bool ImportWordTable(OpenContext& ctx, std::shared_ptr<Database>& db, QString& mainTable) {
  PropertyStore& s = ctx.store;
  DocumentUi& ui = ctx.ui;
  const QString source = s.Init(prop::kSourcePath, kDocumentId).toText();
  if (!QFileInfo(source).isFile()) {
    ui.ShowMessage(4, Value(source));
    return false;
  }
  QString workingCopy;
  try {
    ui.ShowStatus(14, Value());
    const std::optional<WordTable> table = readFirstWordTable(source);
    if (!table || table->rows.empty()) {
      ui.ShowStatus(1, Value());
      ui.ShowMessage(29, Value(source));
      return false;
    }
    // The cells, row by row, with the progress window and its cancel button.
    ui.ShowStatus(15, Value());
    const int rows = int(table->rows.size());
    const int columns = table->columns;
    std::vector<qsizetype> longest(size_t(columns), 0);
    std::vector<QStringList> cells;
    cells.reserve(size_t(rows));
    for (int i = 0; i < rows; ++i) {
      // The percentage counts the row being read: with 4 rows, the first shows 25 and the last
      // 100.
      ui.setProgress(int(std::lround(double(i + 1) / rows * 100)), QStringLiteral("ﾚｺｰﾄﾞ : %1/%2").arg(i + 1).arg(rows));
      if (ui.progressCancelled()) {
        ui.ShowStatus(1, Value());
        return false;
      }
      // Short rows are padded with empty cells up to the table's column count; cells past it are
      // never read.
      QStringList row = table->rows[size_t(i)];
      while (row.size() < columns) row << QString();
      for (int c = 0; c < columns; ++c) longest[size_t(c)] = std::max(longest[size_t(c)], shiftJisLength(row[c]));
      cells.push_back(row);
    }
    ui.ShowStatus(16, Value());
    ui.ShowStatus(13, Value());

    // One field per column, named by its heading; text sized to the longest
    // cell with room to spare, memo beyond 255 bytes.
    FieldNamer namer;
    namer.MakeFieldName(QStringLiteral("#INIT#"));
    TableDef def;
    def.name = mainTable = QStringLiteral("Main");
    for (int c = 0; c < columns; ++c) {
      FieldDef f;
      // Row 0 is the heading row: it names the fields, and the records start at row 1.
      f.name = namer.MakeFieldName(cells[0][c]);
      if (longest[size_t(c)] < 256) {
        f.type = fieldtype::kText;
        // A longest cell of 20 gives size 30; from 246 to 255 the size is kMaxTextSize; an empty
        // column gets 10.
        f.size = longest[size_t(c)] > 245 ? kMaxTextSize : int(longest[size_t(c)]) + 10;
      } else {
        f.type = fieldtype::kMemo;
        f.size = 0;
      }
      f.allowZeroLength = true;
      def.fields.push_back(f);
    }
    workingCopy = MakeWorkingCopyName(QStringLiteral("sqlite"));
    db = Database::create(workingCopy, QStringLiteral(";LANGID=0x0411;CP=932;COUNTRY=0"));
    db->createTable(def);
    // All rows are added in one transaction, and an empty cell is stored as Null.
    db->beginTrans();
    auto rs = db->openRecordset(mainTable);
    for (int i = 1; i < rows; ++i) {
      rs->addNew();
      for (int c = 0; c < columns; ++c)
        rs->setValue(c, cells[size_t(i)][c].isEmpty() ? Value::null() : Value(cells[size_t(i)][c]));
      rs->update();
    }
    rs->close();
    db->commitTrans();
    AddAuxiliaryTable(*db);
    s.letInit(prop::kWorkingCopy, kDocumentId, Value(workingCopy));
    s.letInit(prop::kMainTable, kDocumentId, Value(mainTable));
    db->close();
    db = Database::open(workingCopy);
    s.letInit(prop::kHeadingField, kDocumentId,
              Value(ChooseHeadingField(db->tableDef(mainTable), ctx.excludedHeadingPatterns)));
    ui.ShowStatus(1, Value());
    return true;
  } catch (const EngineError& e) {
    ui.ShowStatus(1, Value());
    ui.ShowMessage(54, Value(e.messageText()));
    if (db) db->close();
    db.reset();
    removeWorkingCopy(workingCopy);
    s.letInit(prop::kWorkingCopy, kDocumentId, Value(QString()));
    return false;
  }
}

}  // namespace qy
