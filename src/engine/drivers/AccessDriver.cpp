// Access databases (.mdb, .accdb) of other programs, read through mdbtools.
// The tables are the user tables (system tables and "MSys..." left out);
// rows are fetched one at a time into bound buffers, as text that is then
// turned into values of the column's type.
//
// Jet 3 databases keep text in the code page of the Windows that wrote them:
// this program reads them as code page 932 (MDB_JET3_CHARSET, unless the
// environment already names another). Jet 4 and later keep UTF-16.
//
// mdbtools trusts the page structure of the file it reads, so the header and
// the page count are checked before a file is handed to it.
#include "engine/drivers/Driver.h"
#include "engine/drivers/ExcelSheet.h"

#include "engine/EngineError.h"

#include <QDateTime>
#include <QFile>

#include <glib.h>
#include <mdbtools.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace qy {

namespace {

// Each bound column gets a buffer this large: longer memo text is cut
// there (mdbtools' own default is 16 KB).
constexpr size_t kBindSize = 128 * 1024;

// The header page: "Standard Jet DB" / "Standard ACE DB" at offset 4, the
// format version at 0x14 (0 Jet 3, 1 Jet 4, 2 and up ACE).
void checkHeader(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throwBadFormat(path, QStringLiteral("ファイルを読めません"));
  const QByteArray head = f.read(0x20);
  if (head.size() < 0x20 || (head.mid(4, 15) != "Standard Jet DB" && head.mid(4, 15) != "Standard ACE DB"))
    throwBadFormat(path, QStringLiteral("Access データベースではありません"));
  const int version = quint8(head[0x14]);
  if (version > MDB_VER_ACCDB_2019)
    throw EngineError(3343, QStringLiteral("データベース '%1' の形式のバージョン (%2) には対応していません。")
                                .arg(path)
                                .arg(version));
  const qint64 page = version == MDB_VER_JET3 ? 2048 : 4096;
  if (f.size() < 3 * page || f.size() % page != 0)
    throwBadFormat(path, QStringLiteral("データベースのページが欠けています (途中で切れたファイル)"));
}

struct MdbDeleter {
  void operator()(MdbHandle* h) const { mdb_close(h); }
};
using MdbPtr = std::unique_ptr<MdbHandle, MdbDeleter>;

MdbPtr openDatabase(const QString& path) {
  requireForeignFile(path);
  checkHeader(path);
  setenv("MDB_JET3_CHARSET", "CP932", 0);
  MdbPtr mdb(mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS));
  if (!mdb) throwBadFormat(path, QStringLiteral("Access データベースとして開けません"));
  mdb_set_date_fmt(mdb.get(), "%Y-%m-%d %H:%M:%S");
  mdb_set_bind_size(mdb.get(), kBindSize);
  if (!mdb_read_catalog(mdb.get(), MDB_TABLE)) throwBadFormat(path, QStringLiteral("テーブルの一覧を読めません"));
  return mdb;
}

bool isUserTable(const MdbCatalogEntry* e) {
  return e && e->object_type == MDB_TABLE && !mdb_is_system_table(const_cast<MdbCatalogEntry*>(e)) &&
         g_ascii_strncasecmp(e->object_name, "MSys", 4) != 0;
}

ForeignColumn columnOf(const MdbColumn* col) {
  ForeignColumn c;
  c.name = QString::fromUtf8(col->name);
  switch (col->col_type) {
    case MDB_BOOL: c.type = 1; c.size = 1; break;
    case MDB_BYTE: c.type = 2; c.size = 1; break;
    case MDB_INT: c.type = 3; c.size = 2; break;
    case MDB_LONGINT:
    case MDB_COMPLEX: c.type = 4; c.size = 4; break;
    case MDB_MONEY: c.type = 5; c.size = 8; break;
    case MDB_FLOAT: c.type = 6; c.size = 4; break;
    case MDB_DOUBLE:
    case MDB_NUMERIC: c.type = 7; c.size = 8; break;
    case MDB_DATETIME: c.type = 8; c.size = 8; break;
    case MDB_BINARY:
    case MDB_OLE: c.type = 11; c.size = 0; break;
    case MDB_MEMO: c.type = 12; c.size = 0; break;
    case MDB_REPID: c.type = 10; c.size = 38; break;
    default:
      // Text: the size in bytes, which for Jet 4 is two per character, as
      // many as the characters take at most in code page 932.
      c.type = 10;
      c.size = std::clamp(col->col_size, 1, 255);
      break;
  }
  return c;
}

class AccessTableReader : public ForeignTableReader {
 public:
  AccessTableReader(MdbPtr mdb, MdbTableDef* table, const QString& path) : m_mdb(std::move(mdb)), m_table(table) {
    if (!mdb_read_columns(m_table)) throwBadFormat(path, QStringLiteral("列の定義を読めません"));
    const unsigned n = m_table->num_cols;
    m_buffers.resize(n);
    m_lengths.assign(n, 0);
    for (unsigned i = 0; i < n; ++i) {
      auto* col = static_cast<MdbColumn*>(g_ptr_array_index(m_table->columns, i));
      m_columns.push_back(columnOf(col));
      m_mdbColumns.push_back(col);
      m_buffers[i].reset(static_cast<char*>(g_malloc0(kBindSize)));
      mdb_bind_column(m_table, int(i + 1), m_buffers[i].get(), &m_lengths[i]);
    }
    mdb_rewind_table(m_table);
  }
  ~AccessTableReader() override {
    m_buffers.clear();
    mdb_free_tabledef(m_table);
  }

  const std::vector<ForeignColumn>& columns() const override { return m_columns; }

  bool next(std::vector<Value>& row) override {
    for (int& l : m_lengths) l = 0;
    if (!mdb_fetch_row(m_table)) return false;
    row.resize(m_columns.size());
    for (size_t i = 0; i < m_columns.size(); ++i) row[i] = valueOf(i);
    return true;
  }

 private:
  struct GFree {
    void operator()(char* p) const { g_free(p); }
  };

  Value valueOf(size_t i) {
    const int type = m_columns[i].type;
    if (type == 11) {
      if (m_mdbColumns[i]->col_type != MDB_OLE || m_lengths[i] <= 0) return Value::null();
      size_t size = 0;
      void* data = mdb_ole_read_full(m_mdb.get(), m_mdbColumns[i], &size);
      if (!data) return Value::null();
      const QByteArray bytes(static_cast<const char*>(data), qsizetype(size));
      g_free(data);
      return Value::bytes(bytes);
    }
    const int len = std::min<int>(m_lengths[i], int(kBindSize) - 1);
    if (len <= 0) return Value::null();
    const QString text = QString::fromUtf8(m_buffers[i].get(), len);
    bool ok = true;
    switch (type) {
      case 1: return Value::boolean(text != QLatin1String("0") && text.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0);
      case 2:
      case 3: {
        const int v = text.toInt(&ok);
        return ok ? Value::int16(qint16(v)) : Value::null();
      }
      case 4: {
        const qint32 v = text.toInt(&ok);
        return ok ? Value::int32(v) : Value::null();
      }
      case 5: {
        const double v = text.toDouble(&ok);
        return ok ? Value::currency(Currency::fromDouble(v)) : Value::null();
      }
      case 6: {
        const float v = text.toFloat(&ok);
        return ok ? Value::single(v) : Value::null();
      }
      case 7: {
        const double v = text.toDouble(&ok);
        return ok ? Value::dbl(v) : Value::null();
      }
      case 8: {
        const QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return dt.isValid() ? Value::date(Date::fromDateTime(dt)) : Value::null();
      }
      default: return Value::text(text);
    }
  }

  MdbPtr m_mdb;
  MdbTableDef* m_table;
  std::vector<ForeignColumn> m_columns;
  std::vector<MdbColumn*> m_mdbColumns;
  std::vector<std::unique_ptr<char, GFree>> m_buffers;
  std::vector<int> m_lengths;
};

class AccessDriver : public Driver {
 public:
  QStringList tableNames(const ConnectString& c) const override {
    const MdbPtr mdb = openDatabase(c.database);
    QStringList names;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
      auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
      if (isUserTable(e)) names << QString::fromUtf8(e->object_name);
    }
    return names;
  }

  std::unique_ptr<ForeignTableReader> openTable(const ConnectString& c, const QString& table) const override {
    MdbPtr mdb = openDatabase(c.database);
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
      auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
      if (!isUserTable(e) || QString::fromUtf8(e->object_name).compare(table, Qt::CaseInsensitive) != 0) continue;
      MdbTableDef* def = mdb_read_table(e);
      if (!def) throwBadFormat(c.database, QStringLiteral("テーブル '%1' の定義を読めません").arg(table));
      return std::make_unique<AccessTableReader>(std::move(mdb), def, c.database);
    }
    throwNoTable(table);
  }
};

}  // namespace

std::unique_ptr<Driver> makeAccessDriver() { return std::make_unique<AccessDriver>(); }

}  // namespace qy
