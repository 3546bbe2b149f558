// Helpers for the driver tests: the shared test files, scratch folders, and
// reading a whole table through a driver.
#pragma once

#include "model/FieldTypes.h"

#include "engine/EngineError.h"
#include "engine/drivers/Driver.h"
#include "support/PrintValue.h"
#include "support/TestData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>


namespace qy::test {

struct Table {
  std::vector<ForeignColumn> columns;
  std::vector<std::vector<Value>> rows;
};

inline Table readTable(const QString& connect, const QString& table) {
  const ConnectString c = ConnectString::parse(connect);
  auto reader = driverFor(c).openTable(c, table);
  Table t;
  t.columns = reader->columns();
  std::vector<Value> row;
  while (reader->next(row)) {
    EXPECT_EQ(row.size(), t.columns.size());
    t.rows.push_back(row);
  }
  return t;
}

// Reads every table of the source: every row, or a clean EngineError (given
// back as its number, 0 when all went well).
inline int readEverything(const QString& connect, int* rowCount = nullptr) {
  try {
    const ConnectString c = ConnectString::parse(connect);
    const Driver& d = driverFor(c);
    int rows = 0;
    for (const QString& t : d.tableNames(c)) rows += int(readTable(connect, t).rows.size());
    if (rowCount) *rowCount = rows;
    return 0;
  } catch (const EngineError& e) {
    EXPECT_FALSE(e.description().isEmpty());
    return e.number();
  }
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

inline QByteArray fileBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// A value written by an exporter and read back: the same value, where the
// reader's type may be wider (integers as long or double, currency and single
// as double).
inline void expectReadBack(const Value& want, const Value& got) {
  if (want.isNull()) {
    EXPECT_TRUE(got.isNull()) << got.debugText().toStdString();
  } else if (want.isText() || want.type() == VarType::Boolean || want.type() == VarType::Date) {
    EXPECT_EQ(got, want);
  } else {
    const double w = want.type() == VarType::Currency ? want.asCurrency().toDouble() : want.toDouble();
    EXPECT_DOUBLE_EQ(got.toDouble(), w);
  }
}

// A table exported and read back: every column but the long binary ones
// (which have no text form) comes back in order, named as written, of the
// reader's type `types[i]`, with the values written.
inline void expectTableReadBack(const Table& back, const std::vector<ForeignColumn>& columns,
                                const std::vector<std::vector<Value>>& rows, const std::vector<int>& types) {
  ASSERT_EQ(back.columns.size(), types.size());
  ASSERT_EQ(back.rows.size(), rows.size());
  for (size_t col = 0, src = 0; col < types.size(); ++col, ++src) {
    if (columns[src].type == fieldtype::kLongBinary) ++src;
    SCOPED_TRACE(columns[src].name.toStdString());
    EXPECT_EQ(back.columns[col].name, columns[src].name);
    EXPECT_EQ(back.columns[col].type, types[col]);
    for (size_t r = 0; r < rows.size(); ++r) expectReadBack(rows[r][src], back.rows[r][col]);
  }
}

// Cut points for truncated copies: inside the header, near the start, the
// middle and just before the end.
inline std::vector<qsizetype> cutPoints(qsizetype size) {
  std::vector<qsizetype> out;
  for (qsizetype p : {qsizetype(1), qsizetype(10), qsizetype(33), size / 3, size / 2, size - 1})
    if (p > 0 && p < size && (out.empty() || out.back() != p)) out.push_back(p);
  return out;
}

}  // namespace qy::test
