#include "engine/KeySorter.h"

#include <QtEndian>

#include <unicode/ucol.h>
#include <unicode/uchar.h>
#include <unicode/uiter.h>
#include <unicode/uset.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

namespace qy {

namespace {

// The classes of ORDER BY values, in their order.
enum Kind : quint8 { kNull = 0, kNumber = 1, kBytes = 3 };

UCollator* openCollator() {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* c = ucol_open("ja", &status);
  if (U_FAILURE(status)) return nullptr;
  ucol_setStrength(c, UCOL_TERTIARY);
  return c;
}

// The bytes a text sorts by: its whole sort key straight from the UTF-8 (in
// parts, without a UTF-16 copy), the zero byte a whole sort key ends with,
// then the text itself for ties. Without a collator the key is empty.
void appendTextKey(UCollator* collator, const char* utf8, qsizetype length, std::vector<uint8_t>& key,
                   std::string& out) {
  int32_t n = 0;
  if (collator) {
    UCharIterator iter;
    uiter_setUTF8(&iter, utf8, int32_t(length));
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
  out.append(reinterpret_cast<const char*>(key.data()), size_t(n));
  out.push_back('\0');
  out.append(utf8, size_t(length));
}

int compareBytes(const char* a, qsizetype an, const char* b, qsizetype bn) {
  const int c = std::memcmp(a, b, size_t(std::min(an, bn)));
  return c != 0 ? c : (an < bn ? -1 : an > bn ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Every key: the rows read once, sorted in memory

// One ORDER BY value of one row: its class, a number, or bytes in an arena
// (the text as read, then its sort key).
struct Cell {
  Kind kind = kNull;
  double number = 0;
  quint32 arena = 0;  // 2 * batch, + 1 for the sort keys
  quint32 offset = 0;
  quint32 length = 0;
};

// Rows read together: the sort keys of their texts are made while the
// next rows are read.
constexpr size_t kBatchRows = 32768;

struct Batch {
  std::vector<qint64> rowids;
  std::vector<Cell> cells;      // rows * terms
  std::vector<quint32> texts;   // the cells that hold texts
  std::string bytes;            // texts and blobs as read
  std::string keys;             // the texts' sort keys
};

struct Table {
  size_t terms = 0;
  size_t rows = 0;
  std::vector<std::unique_ptr<Batch>> batches;  // all full but the last

  const Cell& cell(size_t row, size_t term) const {
    return batches[row / kBatchRows]->cells[(row % kBatchRows) * terms + term];
  }
  qint64 rowid(size_t row) const { return batches[row / kBatchRows]->rowids[row % kBatchRows]; }
  const char* bytes(quint32 arena, quint32 offset) const {
    const Batch& b = *batches[arena / 2];
    return ((arena & 1) ? b.keys : b.bytes).data() + offset;
  }
  const char* bytes(const Cell& c) const { return bytes(c.arena, c.offset); }
};

// The rows as SQLite hands them over (through the aggregate qy_sort_rows,
// which saves a step of the statement per row), in batches; a second thread
// makes the sort keys of each batch read, and once the last is read this
// thread makes them too.
class RowPipeline {
 public:
  explicit RowPipeline(Table& t) : m_t(t) {
    m_worker = std::thread([this] {
      try {
        makeKeys();
      } catch (const std::bad_alloc&) {
        m_failed = true;
      }
    });
  }
  // Without finish() (the statement failed): the second thread stops.
  ~RowPipeline() {
    if (!m_worker.joinable()) return;
    {
      std::lock_guard lock(m_mutex);
      m_done = true;
      m_taken = m_published;
    }
    m_ready.notify_all();
    m_worker.join();
  }
  RowPipeline(const RowPipeline&) = delete;
  RowPipeline& operator=(const RowPipeline&) = delete;

  // One row: its key, then its ORDER BY values.
  void add(sqlite3_value** values) {
    if (!m_batch) {
      m_batch = std::make_unique<Batch>();
      m_batch->rowids.reserve(kBatchRows);
      m_batch->cells.reserve(kBatchRows * m_t.terms);
      m_batch->bytes.reserve(kBatchRows * 16 * m_t.terms);
    }
    Batch& b = *m_batch;
    b.rowids.push_back(sqlite3_value_int64(values[0]));
    for (size_t term = 0; term < m_t.terms; ++term) {
      sqlite3_value* v = values[term + 1];
      Cell c;
      const int type = sqlite3_value_type(v);
      switch (type) {
        case SQLITE_INTEGER: c.kind = kNumber, c.number = double(sqlite3_value_int64(v)); break;
        case SQLITE_FLOAT: c.kind = kNumber, c.number = sqlite3_value_double(v); break;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
          const bool text = type == SQLITE_TEXT;
          const char* bytes = text ? reinterpret_cast<const char*>(sqlite3_value_text(v))
                                   : static_cast<const char*>(sqlite3_value_blob(v));
          c.kind = kBytes;
          c.arena = quint32(2 * m_published);
          c.offset = quint32(b.bytes.size());
          c.length = quint32(sqlite3_value_bytes(v));
          b.bytes.append(bytes ? bytes : "", c.length);
          if (text) b.texts.push_back(quint32(b.cells.size()));
          break;
        }
        default: break;
      }
      b.cells.push_back(c);
    }
    if (b.rowids.size() == kBatchRows) publish();
  }

  // Every row read: the keys still to make are shared between the threads.
  void finish() {
    if (m_batch) publish();
    {
      std::lock_guard lock(m_mutex);
      m_done = true;
    }
    m_ready.notify_all();
    makeKeys();
    m_worker.join();
    if (m_failed) throw std::bad_alloc();
    m_t.rows = 0;
    for (const auto& b : m_t.batches) m_t.rows += b->rowids.size();
  }

 private:
  void publish() {
    {
      std::lock_guard lock(m_mutex);
      m_t.batches.push_back(std::move(m_batch));
      ++m_published;
    }
    m_ready.notify_all();
  }

  // Takes batches until none is left and no more will come.
  void makeKeys() {
    UCollator* collator = openCollator();
    std::vector<uint8_t> key(256);
    for (;;) {
      Batch* b = nullptr;
      size_t index = 0;
      {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return m_taken < m_published || m_done; });
        if (m_taken == m_published) break;
        index = m_taken++;
        b = m_t.batches[index].get();
      }
      for (const quint32 i : b->texts) {
        Cell& c = b->cells[i];
        const quint32 at = quint32(b->keys.size());
        appendTextKey(collator, b->bytes.data() + c.offset, c.length, key, b->keys);
        c.arena = quint32(2 * index + 1);
        c.offset = at;
        c.length = quint32(b->keys.size()) - at;
      }
    }
    if (collator) ucol_close(collator);
  }

  Table& m_t;
  std::unique_ptr<Batch> m_batch;  // being read
  std::mutex m_mutex;
  std::condition_variable m_ready;
  size_t m_published = 0;  // batches in m_t.batches
  size_t m_taken = 0;      // of them, taken by a key maker
  bool m_done = false;
  std::atomic<bool> m_failed = false;
  std::thread m_worker;
};

void sortRowsStep(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // The pipeline, looked up by its type name once.
  auto** slot = static_cast<RowPipeline**>(sqlite3_aggregate_context(ctx, sizeof(RowPipeline*)));
  if (!slot) return sqlite3_result_error_nomem(ctx);
  if (!*slot && argc >= 2) *slot = static_cast<RowPipeline*>(sqlite3_value_pointer(argv[0], "qy_sort_rows"));
  RowPipeline* pipeline = *slot;
  if (!pipeline) return sqlite3_result_error(ctx, "qy_sort_rows: no rows to take", -1);
  try {
    pipeline->add(argv + 1);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(ctx);
  }
}

void sortRowsFinal(sqlite3_context* ctx) { sqlite3_result_null(ctx); }

int compareCells(const Table& t, const Cell& a, const Cell& b) {
  if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
  if (a.kind == kNumber) return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
  if (a.kind == kNull) return 0;
  return compareBytes(t.bytes(a), a.length, t.bytes(b), b.length);
}

// A row in the sort: sixteen bytes of its first term from the depth reached
// (big-endian, so that comparing the numbers compares the bytes), how many
// bytes are left, and where the rest is. Most comparisons settle inside the
// array; rows alike in those bytes are told apart by the next sixteen.
struct Entry {
  quint64 high = 0, low = 0;
  qint64 rowid = 0;
  quint32 row = 0;
  quint32 offset = 0;  // the first term's bytes: arena, offset, length
  quint32 length = 0;
  quint16 arena = 0;
  Kind kind = kNull;
  quint8 left = 0;  // bytes from the depth on: 0..16, or 17 for more
};

constexpr quint32 kStep = 16;
constexpr quint8 kMore = kStep + 1;
// Entries looked at to split the sort between two threads.
constexpr size_t kSample = 255;

// A number as bits that sort as the numbers do (0 and -0 alike).
quint64 orderedBits(double d) {
  if (d == 0) d = 0;
  quint64 u;
  std::memcpy(&u, &d, 8);
  return (u >> 63) ? ~u : u | (quint64(1) << 63);
}

void loadBytes(const Table& t, Entry& e, quint32 depth) {
  const auto* p = reinterpret_cast<const uchar*>(t.bytes(e.arena, e.offset)) + depth;
  const quint32 left = e.length > depth ? e.length - depth : 0;
  if (left >= kStep) {
    e.high = qFromBigEndian<quint64>(p);
    e.low = qFromBigEndian<quint64>(p + 8);
  } else {
    uchar padded[kStep] = {};
    std::memcpy(padded, p, left);
    e.high = qFromBigEndian<quint64>(padded);
    e.low = qFromBigEndian<quint64>(padded + 8);
  }
  e.left = quint8(left > kStep ? kMore : left);
}

// The first term's order on what the entries hold: equal means alike so far.
int compareEntries(const Entry& x, const Entry& y) {
  if (x.kind != y.kind) return x.kind < y.kind ? -1 : 1;
  if (x.high != y.high) return x.high < y.high ? -1 : 1;
  if (x.low != y.low) return x.low < y.low ? -1 : 1;
  if (x.left != y.left) return x.left < y.left ? -1 : 1;  // the shorter first
  return 0;
}

class Sorter {
 public:
  Sorter(const Table& t, const QList<bool>& descending) : m_t(t), m_descending(descending) {
    m_firstDescending = descending.value(0);
  }

  bool less(const Entry& x, const Entry& y) const {
    return m_firstDescending ? compareEntries(y, x) < 0 : compareEntries(x, y) < 0;
  }

  // Puts [begin, end), sorted by what the entries hold, in the exact order.
  void resolve(std::vector<Entry>& v, size_t begin, size_t end) const {
    struct Run {
      size_t begin, end;
      quint32 depth;
    };
    std::vector<Run> runs;
    pushRuns(v, begin, end, 0, runs);
    while (!runs.empty()) {
      const Run r = runs.back();
      runs.pop_back();
      const Entry& first = v[r.begin];
      if (first.kind == kBytes && first.left == kMore && !allAlike(v, r.begin, r.end)) {
        const quint32 depth = r.depth + kStep;
        for (size_t i = r.begin; i < r.end; ++i) loadBytes(m_t, v[i], depth);
        std::sort(v.begin() + qsizetype(r.begin), v.begin() + qsizetype(r.end),
                  [this](const Entry& x, const Entry& y) { return less(x, y); });
        pushRuns(v, r.begin, r.end, depth, runs);
        continue;
      }
      // The first term is the same: the other terms, then the row ids.
      std::sort(v.begin() + qsizetype(r.begin), v.begin() + qsizetype(r.end),
                [this](const Entry& x, const Entry& y) { return tieLess(x, y); });
    }
  }

 private:
  template <class Runs>
  void pushRuns(const std::vector<Entry>& v, size_t begin, size_t end, quint32 depth, Runs& runs) const {
    for (size_t i = begin; i < end;) {
      size_t j = i + 1;
      while (j < end && compareEntries(v[i], v[j]) == 0) ++j;
      if (j - i > 1) runs.push_back({i, j, depth});
      i = j;
    }
  }

  // Whether the first terms of a run hold the very same bytes (rows of one
  // value): no need to go through them sixteen bytes at a time.
  bool allAlike(const std::vector<Entry>& v, size_t begin, size_t end) const {
    const Entry& a = v[begin];
    const char* pa = m_t.bytes(a.arena, a.offset);
    for (size_t i = begin + 1; i < end; ++i) {
      const Entry& b = v[i];
      if (b.length != a.length || std::memcmp(pa, m_t.bytes(b.arena, b.offset), a.length) != 0)
        return false;
    }
    return true;
  }

  bool tieLess(const Entry& x, const Entry& y) const {
    for (size_t term = 1; term < m_t.terms; ++term) {
      int c = compareCells(m_t, m_t.cell(x.row, term), m_t.cell(y.row, term));
      if (m_descending.value(qsizetype(term))) c = -c;
      if (c != 0) return c < 0;
    }
    return x.rowid < y.rowid;
  }

  const Table& m_t;
  const QList<bool>& m_descending;
  bool m_firstDescending = false;
};

// ---------------------------------------------------------------------------
// The first keys: an aggregate over the table that keeps the best rows

// Up to eight bytes as a big-endian number, zeros after them.
quint64 bigEndianPrefix(const void* bytes, qsizetype length) {
  uchar padded[8] = {};
  std::memcpy(padded, bytes, size_t(std::clamp<qsizetype>(length, 0, 8)));
  return qFromBigEndian<quint64>(padded);
}

// What the aggregate's registration holds: the collator, and the primary
// weights of first characters.
//
// A text's sort key begins with the primary weights of its first character
// when nothing after that character can change them: it starts no
// contraction, and normalisation cannot move it (its canonical combining
// classes are 0). The Japanese rules for "ー" and the iteration marks take
// the character before them as context, which changes only their own
// weights. For such a character those weights, cut at the level
// separator, are a prefix of the sort key of every text it begins, so
// comparing them with another text's sort key settles most comparisons
// without the collator (see FirstKeysState::settledByFirstCharacter).
class FirstCharacters {
 public:
  explicit FirstCharacters(UCollator* collator) : m_collator(collator), m_slots(0x10000) {
    UErrorCode status = U_ZERO_ERROR;
    m_starters = uset_openEmpty();
    USet* contractions = uset_openEmpty();
    ucol_getContractionsAndExpansions(collator, contractions, nullptr, false, &status);
    UChar buffer[64];
    const int32_t items = uset_getItemCount(contractions);
    for (int32_t i = 0; U_SUCCESS(status) && i < items; ++i) {
      UChar32 from, to;
      UErrorCode itemStatus = U_ZERO_ERROR;
      const int32_t length = uset_getItem(contractions, i, &from, &to, buffer, 64, &itemStatus);
      if (length == 0) continue;  // a range of code points: no contraction
      if (U_FAILURE(itemStatus)) {
        m_failed = true;  // a contraction longer than the buffer: nothing is trusted
        break;
      }
      // Every character of a contraction but the last may change what
      // follows it.
      for (int32_t j = 0; j < length;) {
        UChar32 c;
        U16_NEXT(buffer, j, length, c);
        if (j < length) uset_add(m_starters, c);
      }
    }
    uset_close(contractions);
    m_failed = m_failed || U_FAILURE(status);
  }
  ~FirstCharacters() { uset_close(m_starters); }
  FirstCharacters(const FirstCharacters&) = delete;
  FirstCharacters& operator=(const FirstCharacters&) = delete;

  // The primary weights every text beginning with c begins its sort key
  // with: at most eight bytes, big-endian in `bytes` (zeros after them);
  // none when c settles nothing.
  struct Primaries {
    quint64 bytes = 0;
    quint8 length = 0;
  };
  Primaries of(UChar32 c) {
    if (m_failed || c < 0 || c >= 0x10000) return {};
    Slot& s = m_slots[size_t(c)];
    if (s.state == Slot::Unknown) fill(s, c);
    return s.state == Slot::Known ? s.primaries : Primaries{};
  }

 private:
  struct Slot {
    enum : quint8 { Unknown, Known, Unsettled } state = Unknown;
    Primaries primaries;
  };

  void fill(Slot& s, UChar32 c) {
    s.state = Slot::Unsettled;
    if (U_IS_SURROGATE(c) || uset_contains(m_starters, c) ||
        u_getIntPropertyValue(c, UCHAR_LEAD_CANONICAL_COMBINING_CLASS) != 0 ||
        u_getIntPropertyValue(c, UCHAR_TRAIL_CANONICAL_COMBINING_CLASS) != 0 || (c >= 0x0E40 && c <= 0x0E44) ||
        (c >= 0x0EC0 && c <= 0x0EC4))
      return;
    const UChar u = UChar(c);
    uint8_t key[64];
    const int32_t n = ucol_getSortKey(m_collator, &u, 1, key, int32_t(sizeof key));
    int32_t primaries = 0;
    while (primaries < n && primaries < int32_t(sizeof key) && key[primaries] > 1) ++primaries;
    if (primaries == 0 || primaries >= n) return;  // no primary weight, or a key cut short
    s.primaries.length = quint8(std::min(primaries, 8));
    s.primaries.bytes = bigEndianPrefix(key, s.primaries.length);
    s.state = Slot::Known;
  }

  UCollator* m_collator;
  USet* m_starters = nullptr;
  bool m_failed = false;
  std::vector<Slot> m_slots;  // by BMP code point
};

struct SorterContext {
  UCollator* collator = openCollator();
  std::unique_ptr<FirstCharacters> firstCharacters;  // made when first needed
  ~SorterContext() {
    firstCharacters.reset();
    if (collator) ucol_close(collator);
  }
};

// A value of a row, seen where SQLite or the kept row holds it.
struct View {
  Kind kind = kNull;
  bool text = false;
  double number = 0;
  const char* bytes = nullptr;
  qsizetype length = 0;
};

View viewOf(sqlite3_value* v) {
  View w;
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: w.kind = kNumber, w.number = double(sqlite3_value_int64(v)); break;
    case SQLITE_FLOAT: w.kind = kNumber, w.number = sqlite3_value_double(v); break;
    case SQLITE_TEXT:
      w.kind = kBytes, w.text = true;
      w.bytes = reinterpret_cast<const char*>(sqlite3_value_text(v));
      w.length = sqlite3_value_bytes(v);
      break;
    case SQLITE_BLOB:
      w.kind = kBytes;
      w.bytes = static_cast<const char*>(sqlite3_value_blob(v));
      w.length = sqlite3_value_bytes(v);
      break;
    default: break;
  }
  return w;
}

// The order of compareCells on the bytes sortedKeys would make: texts by the
// collator (which orders as their sort keys do), ties and blobs by bytes.
int compareViews(UCollator* collator, const View& a, const View& b) {
  if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
  if (a.kind == kNumber) return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
  if (a.kind == kNull) return 0;
  if (a.text && b.text) {
    if (collator) {
      UErrorCode status = U_ZERO_ERROR;
      const UCollationResult r =
          ucol_strcollUTF8(collator, a.bytes, int32_t(a.length), b.bytes, int32_t(b.length), &status);
      if (U_SUCCESS(status) && r != UCOL_EQUAL) return r == UCOL_LESS ? -1 : 1;
    }
    return compareBytes(a.bytes, a.length, b.bytes, b.length);
  }
  if (a.text || b.text) {
    // A text against a blob: as the bytes of the text's sort key.
    std::vector<uint8_t> key(256);
    std::string x, y;
    if (a.text) appendTextKey(collator, a.bytes, a.length, key, x); else x.assign(a.bytes, size_t(a.length));
    if (b.text) appendTextKey(collator, b.bytes, b.length, key, y); else y.assign(b.bytes, size_t(b.length));
    return compareBytes(x.data(), qsizetype(x.size()), y.data(), qsizetype(y.size()));
  }
  return compareBytes(a.bytes, a.length, b.bytes, b.length);
}

struct KeptCell {
  Kind kind = kNull;
  bool text = false;
  double number = 0;
  std::string bytes;
  View view() const { return View{kind, text, number, bytes.data(), qsizetype(bytes.size())}; }
};

struct Kept {
  qint64 key = 0;
  std::vector<KeptCell> cells;
};

struct FirstKeysState {
  SorterContext* context = nullptr;
  size_t count = 0;
  std::string directions;  // "D" at a descending term
  qint64 rows = 0;
  std::vector<Kept> heap;  // the best rows, the worst of them on top
  std::vector<View> row;   // the current row's values
  // The first bytes of the sort key of the worst kept row's first term,
  // when a text (length 0 otherwise).
  FirstCharacters::Primaries worst;
  bool worstValid = false;

  UCollator* collator() const { return context->collator; }
  bool descending(size_t term) const { return term < directions.size() && directions[term] == 'D'; }

  int compareRow(qint64 key, const Kept& k) const {
    for (size_t i = 0; i < row.size(); ++i) {
      int c = compareViews(collator(), row[i], k.cells[i].view());
      if (descending(i)) c = -c;
      if (c != 0) return c;
    }
    return key < k.key ? -1 : key > k.key ? 1 : 0;
  }
  bool kept(const Kept& a, const Kept& b) const {
    for (size_t i = 0; i < a.cells.size(); ++i) {
      int c = compareViews(collator(), a.cells[i].view(), b.cells[i].view());
      if (descending(i)) c = -c;
      if (c != 0) return c < 0;
    }
    return a.key < b.key;
  }
  void keep(Kept& k, qint64 key) const {
    k.key = key;
    k.cells.resize(row.size());
    for (size_t i = 0; i < row.size(); ++i) {
      KeptCell& c = k.cells[i];
      c.kind = row[i].kind;
      c.text = row[i].text;
      c.number = row[i].number;
      c.bytes.assign(row[i].bytes ? row[i].bytes : "", size_t(row[i].length));
    }
  }

  // The current row against the worst kept row by the first character of
  // their first terms alone: -1 better, 1 worse, 0 not settled so.
  int settledByFirstCharacter() {
    const View& v = row[0];
    if (!v.text || v.length == 0 || !context->collator) return 0;
    if (!worstValid) {
      worstValid = true;
      worst = {};
      const KeptCell& w = heap.front().cells[0];
      if (w.text) {
        std::vector<uint8_t> buffer(256);
        std::string key;
        appendTextKey(context->collator, w.bytes.data(), qsizetype(w.bytes.size()), buffer, key);
        worst.length = quint8(std::min<size_t>(key.size(), 8));
        worst.bytes = bigEndianPrefix(key.data(), worst.length);
      }
    }
    if (worst.length == 0) return 0;
    if (!context->firstCharacters) context->firstCharacters = std::make_unique<FirstCharacters>(context->collator);
    int32_t at = 0;
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(v.bytes), at, int32_t(v.length), c);
    const FirstCharacters::Primaries p = context->firstCharacters->of(c);
    // Both are prefixes of the whole keys: what they share settles the order.
    const int shared = std::min(p.length, worst.length);
    if (shared == 0) return 0;
    const quint64 mask = ~quint64(0) << (8 * (8 - shared));
    const quint64 a = p.bytes & mask, b = worst.bytes & mask;
    if (a == b) return 0;
    return (a < b) != descending(0) ? -1 : 1;
  }
};

void firstKeysStep(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  auto** slot = static_cast<FirstKeysState**>(sqlite3_aggregate_context(ctx, sizeof(FirstKeysState*)));
  if (!slot || argc < 3) return sqlite3_result_error_nomem(ctx);
  try {
    if (!*slot) {
      auto* s = new FirstKeysState;
      s->context = static_cast<SorterContext*>(sqlite3_user_data(ctx));
      s->count = size_t(std::max<sqlite3_int64>(0, sqlite3_value_int64(argv[0])));
      const auto* d = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
      s->directions = d ? d : "";
      s->heap.reserve(s->count);
      *slot = s;
    }
    FirstKeysState& s = **slot;
    ++s.rows;
    if (s.count == 0) return;
    s.row.resize(size_t(argc - 3));
    const bool full = s.heap.size() >= s.count;
    // Most rows lose to the worst kept one by their first character alone:
    // they are let go before anything else of them is read.
    int settled = 0;
    if (full && argc > 3) {
      s.row[0] = viewOf(argv[3]);
      settled = s.settledByFirstCharacter();
      if (settled > 0) return;
    }
    const qint64 key = sqlite3_value_int64(argv[2]);
    for (int i = full ? 4 : 3; i < argc; ++i) s.row[size_t(i - 3)] = viewOf(argv[i]);
    const auto worse = [&s](const Kept& a, const Kept& b) { return s.kept(a, b); };
    if (!full) {
      s.heap.emplace_back();
      s.keep(s.heap.back(), key);
      std::push_heap(s.heap.begin(), s.heap.end(), worse);
      s.worstValid = false;
      return;
    }
    if (settled == 0 && s.compareRow(key, s.heap.front()) >= 0) return;
    std::pop_heap(s.heap.begin(), s.heap.end(), worse);
    s.keep(s.heap.back(), key);
    std::push_heap(s.heap.begin(), s.heap.end(), worse);
    s.worstValid = false;
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(ctx);
  }
}

// A blob of 64-bit numbers: the count of rows, then the kept keys in order.
void firstKeysFinal(sqlite3_context* ctx) {
  auto** slot = static_cast<FirstKeysState**>(sqlite3_aggregate_context(ctx, 0));
  std::unique_ptr<FirstKeysState> s(slot ? *slot : nullptr);
  if (slot) *slot = nullptr;
  try {
    std::vector<qint64> out{s ? s->rows : 0};
    if (s) {
      std::sort_heap(s->heap.begin(), s->heap.end(), [&s](const Kept& a, const Kept& b) { return s->kept(a, b); });
      for (const Kept& k : s->heap) out.push_back(k.key);
    }
    sqlite3_result_blob(ctx, out.data(), int(out.size() * sizeof(qint64)), SQLITE_TRANSIENT);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(ctx);
  }
}

QString selectFrom(const QString& columns, const QString& fromSql, const QString& whereSql) {
  return QStringLiteral("SELECT %1 FROM %2%3")
      .arg(columns, fromSql, whereSql.isEmpty() ? QString() : QStringLiteral(" WHERE (") + whereSql + u')');
}

}  // namespace

std::vector<qint64> sortedKeys(Connection& conn, const QString& key, const QString& fromSql, const QString& whereSql,
                               const QStringList& terms, const QList<bool>& descending, qint64 expectedRows) {
  Table t;
  t.terms = size_t(terms.size());
  if (expectedRows > 0) t.batches.reserve(size_t(expectedRows) / kBatchRows + 1);
  {
    RowPipeline pipeline(t);
    Statement s = conn.prepare(selectFrom(QStringLiteral("qy_sort_rows(?1, ") + key +
                                              (terms.isEmpty() ? QString() : u", " + terms.join(QStringLiteral(", "))) + u')',
                                          fromSql, whereSql));
    s.bindPointer(1, &pipeline, "qy_sort_rows");
    s.step();
    pipeline.finish();
  }
  const size_t rows = t.rows;
  // Entries are made in place, not zeroed first: a million of them are
  // forty megabytes.
  std::vector<Entry> order;
  order.reserve(rows);
  for (size_t r = 0; r < rows; ++r) {
    Entry& e = order.emplace_back();
    e.row = quint32(r);
    e.rowid = t.rowid(r);
    if (t.terms == 0) continue;
    const Cell& c = t.cell(r, 0);
    e.kind = c.kind;
    if (c.kind == kNumber) e.high = orderedBits(c.number);
    if (c.kind != kBytes) continue;
    e.arena = quint16(c.arena);
    e.offset = c.offset;
    e.length = c.length;
    loadBytes(t, e, 0);
  }
  // The entries split around a pivot (the middle of a sample), and each
  // side sorted by its first bytes on a thread of its own; rows alike in
  // those bytes are always on one side, so each side then puts its own in
  // the exact order. No merge, and no second array.
  const Sorter sorter(t, descending);
  const auto less = [&sorter](const Entry& x, const Entry& y) { return sorter.less(x, y); };
  auto middle = order.begin();
  if (rows >= 2 * kSample) {
    std::vector<Entry> sample;
    sample.reserve(kSample);
    for (size_t i = 0; i < kSample; ++i) sample.push_back(order[i * (rows / kSample)]);
    std::nth_element(sample.begin(), sample.begin() + kSample / 2, sample.end(), less);
    const Entry pivot = sample[kSample / 2];
    middle = std::partition(order.begin(), order.end(), [&](const Entry& e) { return less(e, pivot); });
  }
  std::thread left([&] {
    std::sort(order.begin(), middle, less);
    sorter.resolve(order, 0, size_t(middle - order.begin()));
  });
  std::sort(middle, order.end(), less);
  sorter.resolve(order, size_t(middle - order.begin()), rows);
  left.join();
  std::vector<qint64> keys(rows);
  for (size_t i = 0; i < rows; ++i) keys[i] = order[i].rowid;
  return keys;
}

FirstKeys firstSortedKeys(Connection& conn, const QString& key, const QString& fromSql, const QString& whereSql,
                          const QStringList& terms, const QList<bool>& descending, int count) {
  QString directions;
  for (qsizetype i = 0; i < terms.size(); ++i) directions += descending.value(i) ? u'D' : u'A';
  Statement s = conn.prepare(
      selectFrom(QStringLiteral("qy_first_keys(?1, ?2, ") + key +
                     (terms.isEmpty() ? QString() : u", " + terms.join(QStringLiteral(", "))) + u')',
                 fromSql, whereSql));
  s.bind(1, qint64(count));
  s.bind(2, directions);
  FirstKeys out;
  if (!s.step()) return out;
  const QByteArray blob = s.cell(0).blob;
  const qsizetype n = blob.size() / qsizetype(sizeof(qint64));
  if (n < 1) return out;
  const char* p = blob.constData();
  out.rows = qFromUnaligned<qint64>(p);
  for (qsizetype i = 1; i < n; ++i) out.keys.push_back(qFromUnaligned<qint64>(p + i * qsizetype(sizeof(qint64))));
  return out;
}

void registerKeySorter(sqlite3* db) {
  sqlite3_create_function_v2(db, "qy_sort_rows", -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, nullptr, sortRowsStep,
                             sortRowsFinal, nullptr);
  sqlite3_create_function_v2(db, "qy_first_keys", -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, new SorterContext, nullptr,
                             firstKeysStep, firstKeysFinal, [](void* c) { delete static_cast<SorterContext*>(c); });
}

}  // namespace qy
