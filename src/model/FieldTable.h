// FieldTable: xField(column, field id), the fields placed on the form sheet.
//
// Columns 0..64 by field ids 0..N. Id 0 is the head record, whose column 3
// holds the first field; the fields form a doubly linked chain through
// column 3 (next, 0 at the end) and column 4 (previous, 0 before the first),
// and the chain order is the layout order. Ids are appended and never reused;
// a field taken off the form stays in the table outside the chain.
#pragma once

#include "model/FieldTypes.h"
#include "model/Value.h"

#include <QStringList>

#include <vector>

namespace qy {

namespace fieldcol {
// Columns that other parts of the program address by name.
constexpr int kRect = 1, kPrevRect = 2, kNext = 3, kPrev = 4, kControl = 5, kSubControls = 6, kTitleRect = 7,
              kChanged = 8, kOutOfChain = 9, kDataNames = 10, kTitle = 11, kDataType = 12, kReadOnly = 13,
              kSeparator = 14, kDisplayForm = 15;
// The appearance: spacing (left, before, right, after), what follows the
// field, the title's position, size, frame (style, colour, fill colour,
// whether filled) and font, the field's colour, size and font, and the
// settings of the field kinds that have them.
constexpr int kSpacing = 16, kFollow = 17, kTitlePosition = 18, kTitleWidth = 19, kTitleHeight = 20, kTitleFrame = 21,
              kTitleFrameColour = 22, kTitleFillColour = 23, kTitleFilled = 24, kTitleFont = 25, kBackColour = 26,
              kWidth = 27, kHeight = 28, kImeMode = 29, kFont = 30, kChoiceList = 31, kOleSizeMode = 32, kOleDisplayType = 34,
              kCheckCaptions = 36, kReadingField = 37, kReadingType = 38, kMultiLine = 39, kCodePage = 40,
              kBorderColour = 42, kSpecialEffect = 43, kConversionMode = 44;
constexpr int kFirstStyle = 14, kLastStyle = 64;
}  // namespace fieldcol

class FieldTable {
 public:
  static constexpr int kColumns = 65;

  FieldTable();

  Value xField(int column, int fid) const;
  void setXField(int column, int fid, const Value& v);

  // Appends a new field id with empty cells (outside the chain).
  int AppendField();
  int highestId() const { return int(m_ids) - 1; }
  int columnCount() const { return m_columns; }

  // The chain. Walks stop at a repeated or out-of-range id, so a damaged
  // table can never make them loop.
  int firstField() const;
  std::vector<int> chain() const;
  // The data field names of a field (column 10: one name or an array).
  QStringList dataNames(int fid) const;
  void linkLast(int fid);
  void linkBefore(int fid, int before);  // before = 0 links at the end
  void unlink(int fid);
  // Takes a field of the chain out and links it before `before`, or after
  // `after` when `before` is 0 (both 0: at the end). A field moved before or
  // after itself stays where it is.
  void moveField(int fid, int before, int after);

  // The first field in the chain whose title (mode 1) equals name, or whose
  // database field names (mode 2) contain name; 0 when none. Titles compare
  // exactly; database names without regard to case, as the database does.
  int xFieldToID(const QString& name, int mode) const;

  // The whole table as a two-dimensional array (columns by ids) without the
  // run-time controls, as it is saved in the store; and back. fromArray()
  // refuses anything but a two-dimensional array with lower bounds 0.
  Value toArray() const;
  bool fromArray(const Value& table);

 private:
  bool valid(int column, int fid) const { return column >= 0 && column < m_columns && fid >= 0 && size_t(fid) < m_ids; }
  int link(int fid, int column) const;

  int m_columns = kColumns;
  size_t m_ids = 1;
  std::vector<Value> m_cells;  // columns run fastest
};

}  // namespace qy
