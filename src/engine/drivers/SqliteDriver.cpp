// The tables of another SQLite database, opened read-only (nothing is
// written beside the user's file). The tables are those a document lists:
// neither hidden nor system tables, nor the engine's catalogue; the columns
// have the Jet types the catalogue gives them (or their declared types say),
// and values come as a record set would read them.
#include "engine/drivers/SqliteDriver.h"

#include "engine/Database.h"
#include "engine/JetTypes.h"

#include <QFile>

namespace qy {

bool isSqliteFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  return f.read(16) == QByteArray("SQLite format 3\0", 16);
}

namespace {

class SqliteTableReader : public ForeignTableReader {
 public:
  SqliteTableReader(std::shared_ptr<Database> db, const TableDef& def) : m_db(std::move(db)) {
    QStringList names;
    for (const FieldDef& f : def.fields) {
      m_columns.push_back(ForeignColumn{f.name, f.type, f.size});
      names << sqliteName(f.name);
    }
    m_rows = m_db->connection().prepare(
        QStringLiteral("SELECT %1 FROM %2").arg(names.join(u','), sqliteName(def.name)));
  }
  const std::vector<ForeignColumn>& columns() const override { return m_columns; }
  bool next(std::vector<Value>& row) override {
    if (!m_rows.step()) return false;
    row.resize(m_columns.size());
    for (size_t i = 0; i < m_columns.size(); ++i) row[i] = fromStorage(m_rows.cell(int(i)), m_columns[i].type);
    return true;
  }

 private:
  std::shared_ptr<Database> m_db;  // outlives its statement
  std::vector<ForeignColumn> m_columns;
  Statement m_rows;
};

class SqliteDriver : public Driver {
 public:
  QStringList tableNames(const ConnectString& c) const override {
    auto db = open(c);
    QStringList names;
    for (const QString& t : db->tableNames())
      if (!(db->tableDef(t).attributes & kHiddenSystemTable)) names << t;
    return names;
  }
  std::unique_ptr<ForeignTableReader> openTable(const ConnectString& c, const QString& table) const override {
    auto db = open(c);
    const TableDef def = db->tableDef(table);
    return std::make_unique<SqliteTableReader>(db, def);
  }

 private:
  static std::shared_ptr<Database> open(const ConnectString& c) {
    requireForeignFile(c.database);
    return Database::open(c.database, true);
  }
};

}  // namespace

std::unique_ptr<Driver> makeSqliteDriver() { return std::make_unique<SqliteDriver>(); }

}  // namespace qy
