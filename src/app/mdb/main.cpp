// quillory-mdb: reads one Access database (.mdb, .accdb) through mdbtools for
// the Access driver, in a process of its own, and writes what it finds as
// frames to its standard output (see engine/drivers/AccessHelperProtocol.h).
// The driver starts it under limits of memory and processor time; this
// program only adds what it alone can see: a table that yields more rows
// than its file can hold.
//
// Text comes out as UTF-8. Jet 4 and later keep UTF-16; a Jet 3 database
// keeps text in the code page of the Windows that wrote it, which its header
// names: that page is used, each file its own (code page 932 when the page is
// missing or unknown here).
//
// Values come out as mdbtools gives them bound to text (dates as
// "yyyy-mm-dd hh:mm:ss"); long binary (OLE) values as their bytes.
#include "engine/drivers/AccessHelperProtocol.h"

#include <glib.h>  // before mdbtools.h, which includes it inside extern "C"
#include <mdbtools.h>

#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qy::mdbhelper;

FILE* g_frames = nullptr;

void put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}

void frame(Tag tag, const std::string& payload) {
  std::string head(1, char(tag));
  put32(head, std::uint32_t(payload.size()));
  if (std::fwrite(head.data(), 1, head.size(), g_frames) != head.size() ||
      std::fwrite(payload.data(), 1, payload.size(), g_frames) != payload.size())
    _exit(3);
}

// The exits leave mdbtools' structures as they are: tearing down what a
// damaged file built is one more chance to crash, and the process ends.
[[noreturn]] void fail(Reason reason) {
  frame(kFailure, std::string(1, char(reason)));
  std::fflush(g_frames);
  _exit(2);
}

[[noreturn]] void finish() {
  frame(kEnd, {});
  _exit(std::fflush(g_frames) == 0 ? 0 : 3);
}

// The iconv name of a Windows code page, when this system converts it.
std::string charsetOf(unsigned codePage) {
  if (codePage != 0) {
    const std::string name = "CP" + std::to_string(codePage);
    const iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd != iconv_t(-1)) {
      iconv_close(cd);
      return name;
    }
  }
  return "CP932";
}

MdbHandle* openDatabase(const char* path) {
  MdbHandle* mdb = mdb_open(path, MDB_NOFLAGS);
  if (!mdb) fail(kNotOpened);
  if (mdb->f->jet_version == MDB_VER_JET3) {
    // mdbtools takes a Jet 3 file's code page from the environment when it
    // opens the file; the header has been read by now, so convert anew.
    setenv("MDB_JET3_CHARSET", charsetOf(mdb->f->code_page).c_str(), 1);
    mdb_iconv_close(mdb);
    mdb_iconv_init(mdb);
  }
  mdb_set_date_fmt(mdb, "%Y-%m-%d %H:%M:%S");
  mdb_set_bind_size(mdb, kBindSize);
  if (!mdb_read_catalog(mdb, MDB_TABLE)) fail(kNoCatalog);
  return mdb;
}

bool isUserTable(MdbCatalogEntry* e) {
  return e && e->object_type == MDB_TABLE && !mdb_is_system_table(e) && g_ascii_strncasecmp(e->object_name, "MSys", 4) != 0;
}

MdbCatalogEntry* catalogEntry(MdbHandle* mdb, unsigned i) {
  return static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
}

[[noreturn]] void listTables(const char* path) {
  MdbHandle* mdb = openDatabase(path);
  for (unsigned i = 0; i < mdb->num_catalog; ++i)
    if (MdbCatalogEntry* e = catalogEntry(mdb, i); isUserTable(e)) frame(kTable, e->object_name);
  finish();
}

struct EngineType {
  int type = 10, size = 255;
};

// The engine's field type and size for a column.
EngineType engineType(const MdbColumn* col) {
  int type = 10, size = 255;
  switch (col->col_type) {
    case MDB_BOOL: type = 1; size = 1; break;
    case MDB_BYTE: type = 2; size = 1; break;
    case MDB_INT: type = 3; size = 2; break;
    case MDB_LONGINT:
    case MDB_COMPLEX: type = 4; size = 4; break;
    case MDB_MONEY: type = 5; size = 8; break;
    case MDB_FLOAT: type = 6; size = 4; break;
    case MDB_DOUBLE:
    case MDB_NUMERIC: type = 7; size = 8; break;
    case MDB_DATETIME: type = 8; size = 8; break;
    case MDB_BINARY:
    case MDB_OLE: type = 11; size = 0; break;
    case MDB_MEMO: type = 12; size = 0; break;
    case MDB_REPID: type = 10; size = 38; break;
    default:
      // Text: the size in bytes, which for Jet 4 is two per character, as
      // many as the characters take at most in code page 932.
      size = std::clamp(col->col_size, 1, 255);
      break;
  }
  return {type, size};
}

std::string columnFrame(const MdbColumn* col) {
  const EngineType t = engineType(col);
  std::string out(1, char(t.type));
  out += char(t.size & 0xFF);
  out += char(t.size >> 8);
  out += col->name;
  return out;
}

struct GFree {
  void operator()(char* p) const { g_free(p); }
};

// Every row of a table; with `textsOnly` the values of its text columns
// alone, the others null (their long binary values are not read at all).
[[noreturn]] void readTable(const char* path, const char* wanted, bool textsOnly) {
  struct stat st {};
  if (stat(path, &st) != 0) fail(kNotOpened);
  MdbHandle* mdb = openDatabase(path);

  // The first user table of that name without regard to case.
  std::unique_ptr<char, GFree> want(g_utf8_casefold(wanted, -1));
  MdbCatalogEntry* entry = nullptr;
  for (unsigned i = 0; i < mdb->num_catalog && !entry; ++i) {
    MdbCatalogEntry* e = catalogEntry(mdb, i);
    if (!isUserTable(e)) continue;
    std::unique_ptr<char, GFree> name(g_utf8_casefold(e->object_name, -1));
    if (std::strcmp(name.get(), want.get()) == 0) entry = e;
  }
  if (!entry) fail(kNoTable);
  MdbTableDef* table = mdb_read_table(entry);
  if (!table) fail(kNoDefinition);
  if (!mdb_read_columns(table)) fail(kNoColumns);

  const unsigned n = table->num_cols;
  std::vector<MdbColumn*> columns;
  std::vector<bool> sent(n, true);
  std::vector<std::unique_ptr<char, GFree>> buffers;
  std::vector<int> lengths(n, 0);
  for (unsigned i = 0; i < n; ++i) {
    auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
    columns.push_back(col);
    sent[i] = !textsOnly || engineType(col).type == 10;
    frame(kColumn, columnFrame(col));
    buffers.emplace_back(static_cast<char*>(g_malloc0(kBindSize)));
    mdb_bind_column(table, int(i + 1), buffers.back().get(), &lengths[i]);
  }
  mdb_rewind_table(table);

  const std::uint64_t maxRows = maxRowsFor(std::uint64_t(st.st_size));
  std::uint64_t rows = 0;
  std::string row;
  for (;;) {
    std::fill(lengths.begin(), lengths.end(), 0);
    if (!mdb_fetch_row(table)) break;
    if (++rows > maxRows) fail(kTooManyRows);
    row.clear();
    for (unsigned i = 0; i < n; ++i) {
      if (!sent[i]) {
        row += '\0';
        continue;
      }
      const int type = columns[i]->col_type;
      if (type == MDB_OLE || type == MDB_BINARY) {
        // OLE values are read whole; the short binary columns mdbtools
        // only binds as text, which is no value of theirs: null.
        size_t size = 0;
        void* data = type == MDB_OLE && lengths[i] > 0 ? mdb_ole_read_full(mdb, columns[i], &size) : nullptr;
        if (!data) {
          row += '\0';
          continue;
        }
        if (size > kMaxPayload) fail(kTooLarge);
        row += '\1';
        put32(row, std::uint32_t(size));
        row.append(static_cast<const char*>(data), size);
        g_free(data);
        continue;
      }
      const int len = std::min<int>(lengths[i], int(kBindSize) - 1);
      if (len <= 0) {
        row += '\0';
        continue;
      }
      row += '\1';
      put32(row, std::uint32_t(len));
      row.append(buffers[i].get(), size_t(len));
    }
    if (row.size() > kMaxPayload) fail(kTooLarge);
    frame(kRow, row);
  }
  finish();
}

}  // namespace

int main(int argc, char** argv) {
  // The frames go out through a copy of standard output; what mdbtools
  // itself prints there goes to standard error instead, so that nothing
  // else can get between the frames.
  const int out = dup(STDOUT_FILENO);
  if (out < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return 3;
  g_frames = fdopen(out, "wb");
  if (!g_frames) return 3;
  static char buffer[1 << 16];
  std::setvbuf(g_frames, buffer, _IOFBF, sizeof buffer);

  // The caller's settings must not change how text comes out.
  setenv("MDB_ICONV", "UTF-8", 1);
  unsetenv("MDB_JET3_CHARSET");
  unsetenv("MDBOPTS");

  frame(kHello, kGreeting);
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "tables" && argc == 3) listTables(argv[2]);
  if (command == "read" && argc == 4) readTable(argv[2], argv[3], false);
  if (command == "texts" && argc == 4) readTable(argv[2], argv[3], true);
  fail(kBadArguments);
}
