#include "engine/KeySorter.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace qy {

namespace {

// One ORDER BY value of one row: its class, a number, or bytes in an arena
// (the text as read, then its sort key).
struct Cell {
  enum : quint8 { Null = 0, Number = 1, Bytes = 3 } kind = Null;
  double number = 0;
  quint32 arena = 0;  // which arena holds the bytes
  quint32 offset = 0;
  quint32 length = 0;
};

struct Table {
  int terms = 0;
  std::vector<qint64> rowids;
  std::vector<Cell> cells;           // rows * terms
  std::vector<QByteArray> arenas;    // 0: texts and blobs as read; 1..: sort keys per worker
  std::vector<char> isText;          // per cell: bytes still to be turned into a sort key
};

UCollator* openCollator() {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* c = ucol_open("ja", &status);
  if (U_FAILURE(status)) return nullptr;
  ucol_setStrength(c, UCOL_TERTIARY);
  return c;
}

// The sort keys of the text cells of rows [begin, end), into arena `slot`.
void makeKeys(Table& t, size_t begin, size_t end, quint32 slot) {
  UCollator* collator = openCollator();
  QByteArray& out = t.arenas[slot];
  std::vector<uint8_t> key(256);
  for (size_t row = begin; row < end; ++row) {
    for (int term = 0; term < t.terms; ++term) {
      const size_t i = row * size_t(t.terms) + size_t(term);
      if (!t.isText[i]) continue;
      Cell& c = t.cells[i];
      const char* utf8 = t.arenas[0].constData() + c.offset;
      const QString text = QString::fromUtf8(utf8, c.length);
      int32_t n = collator ? ucol_getSortKey(collator, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()),
                                             key.data(), int32_t(key.size()))
                           : 0;
      if (n > int32_t(key.size())) {
        key.resize(size_t(n));
        n = ucol_getSortKey(collator, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), key.data(), n);
      }
      const quint32 at = quint32(out.size());
      out.append(reinterpret_cast<const char*>(key.data()), n);
      out.append(utf8, c.length);  // ties broken by the text itself
      c.arena = slot;
      c.offset = at;
      c.length = quint32(n) + c.length;
    }
  }
  if (collator) ucol_close(collator);
}

int compareCells(const Table& t, const Cell& a, const Cell& b) {
  if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
  if (a.kind == Cell::Number) return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
  if (a.kind == Cell::Null) return 0;
  const int c = std::memcmp(t.arenas[a.arena].constData() + a.offset, t.arenas[b.arena].constData() + b.offset,
                            std::min(a.length, b.length));
  return c != 0 ? c : (a.length < b.length ? -1 : a.length > b.length ? 1 : 0);
}

}  // namespace

std::vector<qint64> sortedKeys(Connection& conn, const QString& fromSql, const QString& whereSql,
                               const QStringList& terms, const QList<bool>& descending) {
  Table t;
  t.terms = int(terms.size());
  t.arenas.resize(3);
  Statement s = conn.prepare(QStringLiteral("SELECT rowid, %1 FROM %2%3")
                                 .arg(terms.join(QStringLiteral(", ")), fromSql,
                                      whereSql.isEmpty() ? QString() : QStringLiteral(" WHERE (") + whereSql + u')'));
  while (s.step()) {
    t.rowids.push_back(s.integer(0));
    for (int term = 0; term < t.terms; ++term) {
      Cell c;
      bool text = false;
      const SqlCell v = s.cell(term + 1);
      switch (v.kind) {
        case SqlCell::Integer: c.kind = Cell::Number, c.number = double(v.integer); break;
        case SqlCell::Real: c.kind = Cell::Number, c.number = v.real; break;
        case SqlCell::Text:
        case SqlCell::Blob: {
          const QByteArray bytes = v.kind == SqlCell::Text ? v.text.toUtf8() : v.blob;
          c.kind = Cell::Bytes;
          c.offset = quint32(t.arenas[0].size());
          c.length = quint32(bytes.size());
          t.arenas[0].append(bytes);
          text = v.kind == SqlCell::Text;
          break;
        }
        default: break;
      }
      t.cells.push_back(c);
      t.isText.push_back(text ? 1 : 0);
    }
  }
  const size_t rows = t.rowids.size();
  // Sort keys on two threads, each into its own arena.
  {
    const size_t half = rows / 2;
    std::thread second([&] { makeKeys(t, half, rows, 2); });
    makeKeys(t, 0, half, 1);
    second.join();
  }
  std::vector<quint32> order(rows);
  for (size_t i = 0; i < rows; ++i) order[i] = quint32(i);
  const auto less = [&](quint32 a, quint32 b) {
    for (int term = 0; term < t.terms; ++term) {
      int c = compareCells(t, t.cells[size_t(a) * size_t(t.terms) + size_t(term)],
                           t.cells[size_t(b) * size_t(t.terms) + size_t(term)]);
      if (descending.value(term)) c = -c;
      if (c != 0) return c < 0;
    }
    return t.rowids[a] < t.rowids[b];
  };
  const auto middle = order.begin() + qsizetype(rows / 2);
  {
    std::thread first([&] { std::sort(order.begin(), middle, less); });
    std::sort(middle, order.end(), less);
    first.join();
  }
  std::inplace_merge(order.begin(), middle, order.end(), less);
  std::vector<qint64> keys(rows);
  for (size_t i = 0; i < rows; ++i) keys[i] = t.rowids[order[i]];
  return keys;
}

}  // namespace qy
