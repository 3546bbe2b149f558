#include "engine/KeySorter.h"

#include <unicode/ucol.h>
#include <unicode/uiter.h>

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
      // The whole key straight from the UTF-8, in parts, without a UTF-16 copy.
      int32_t n = 0;
      if (collator) {
        UCharIterator iter;
        uiter_setUTF8(&iter, utf8, int32_t(c.length));
        uint32_t state[2] = {0, 0};
        UErrorCode status = U_ZERO_ERROR;
        for (;;) {
          const int32_t got = ucol_nextSortKeyPart(collator, &iter, state, key.data() + n, int32_t(key.size()) - n, &status);
          if (U_FAILURE(status)) {
            n = 0;
            break;
          }
          n += got;
          if (n < int32_t(key.size())) break;  // the key is complete
          key.resize(key.size() * 2);
        }
      }
      const quint32 at = quint32(out.size());
      out.append(reinterpret_cast<const char*>(key.data()), n);
      out.append('\0');  // the terminator a whole sort key ends with
      ++n;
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

std::vector<qint64> sortedKeys(Connection& conn, const QString& key, const QString& fromSql, const QString& whereSql,
                               const QStringList& terms, const QList<bool>& descending) {
  Table t;
  t.terms = int(terms.size());
  t.arenas.resize(3);
  Statement s = conn.prepare(QStringLiteral("SELECT %4, %1 FROM %2%3")
                                 .arg(terms.join(QStringLiteral(", ")), fromSql,
                                      whereSql.isEmpty() ? QString() : QStringLiteral(" WHERE (") + whereSql + u')',
                                      key));
  while (s.step()) {
    t.rowids.push_back(s.integer(0));
    for (int term = 0; term < t.terms; ++term) {
      Cell c;
      bool text = false;
      switch (s.columnType(term + 1)) {
        case SQLITE_INTEGER: c.kind = Cell::Number, c.number = double(s.integer(term + 1)); break;
        case SQLITE_FLOAT: c.kind = Cell::Number, c.number = s.cell(term + 1).real; break;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
          text = s.columnType(term + 1) == SQLITE_TEXT;
          const QByteArray blob = text ? QByteArray() : s.cell(term + 1).blob;
          const QByteArrayView bytes = text ? s.utf8(term + 1) : QByteArrayView(blob);
          c.kind = Cell::Bytes;
          c.offset = quint32(t.arenas[0].size());
          c.length = quint32(bytes.size());
          t.arenas[0].append(bytes);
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
  // Entries carry the first eight bytes of the first term's key (big-endian)
  // beside the row, so most comparisons settle without leaving the array.
  struct Entry {
    quint64 prefix = 0;
    quint32 row = 0;
    bool bytes = false;
  };
  std::vector<Entry> order(rows);
  for (size_t r = 0; r < rows; ++r) {
    Entry& e = order[r];
    e.row = quint32(r);
    if (t.terms == 0) continue;
    const Cell& c = t.cells[r * size_t(t.terms)];
    if (c.kind != Cell::Bytes) continue;
    e.bytes = true;
    const auto* p = reinterpret_cast<const uchar*>(t.arenas[c.arena].constData() + c.offset);
    for (quint32 i = 0; i < 8; ++i) e.prefix = (e.prefix << 8) | (i < c.length ? p[i] : 0);
  }
  const bool firstDescending = descending.value(0);
  const auto less = [&](const Entry& x, const Entry& y) {
    if (x.bytes && y.bytes && x.prefix != y.prefix) return (x.prefix < y.prefix) != firstDescending;
    const quint32 a = x.row, b = y.row;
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
  for (size_t i = 0; i < rows; ++i) keys[i] = t.rowids[order[i].row];
  return keys;
}

}  // namespace qy
