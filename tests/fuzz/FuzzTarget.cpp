#include "FuzzTarget.h"

#include "engine/Database.h"
#include "engine/EngineError.h"
#include "engine/drivers/Driver.h"
#include "model/FieldTypes.h"
#include "support/TestData.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace qy::fuzz {

namespace {
std::vector<Target>& registry() {
  static std::vector<Target> all;
  return all;
}
}  // namespace

Registration::Registration(const Target& t) { registry().push_back(t); }

const std::vector<Target>& targets() { return registry(); }

const Target* findTarget(const QString& name) {
  for (const Target& t : registry())
    if (name == QLatin1String(t.name)) return &t;
  return nullptr;
}

void fail(const char* what, const QString& detail) {
  std::fprintf(stderr, "fuzz: %s%s%s\n", what, detail.isEmpty() ? "" : ": ", detail.toLocal8Bit().constData());
  std::abort();
}

QString inputFolder() {
  static const std::unique_ptr<QTemporaryDir> dir = [] {
    auto d = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("quillory-fuzz-XXXXXX")));
    if (!d->isValid()) fail("no temporary folder");
    return d;
  }();
  return dir->path();
}

QString writeInput(const QString& name, const QByteArray& bytes) {
  QDir folder(inputFolder());
  for (const QString& old : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) folder.remove(old);
  const QString path = folder.filePath(name);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) fail("cannot write the input", path);
  return path;
}

std::vector<QByteArray> corpusFiles(const char* folder, const char* suffix, qint64 maxBytes,
                                    std::vector<QByteArray> more) {
  std::vector<QByteArray> out;
  const QDir dir(test::testData(QString::fromLatin1(folder)));
  for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
    if (suffix && !name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) continue;
    QFile f(dir.filePath(name));
    if (f.size() > maxBytes || !f.open(QIODevice::ReadOnly)) continue;
    out.push_back(f.readAll());
  }
  for (QByteArray& b : more) out.push_back(std::move(b));
  return out;
}

namespace {

// The errors a damaged or unreadable source may give.
bool damagedFileError(int number) {
  return number == 3274 || number == 3011 || number == 3024 || number == 3051 || number == 3343;
}

// A table of no columns (an empty sheet) is sound: importing it fails with
// 3264, as it should. Names from headings must be valid and distinct; names
// a file gives its fields itself (Paradox) may not be, and importing them
// fails with 3125 or 3191.
void checkColumns(const std::vector<ForeignColumn>& columns, const QString& table, bool namesFromHeadings) {
  if (columns.size() > size_t(kMaxFields)) fail("more columns than a table has fields", table);
  if (!namesFromHeadings) return;
  QSet<QString> names;
  for (const ForeignColumn& c : columns) {
    try {
      Database::checkName(c.name);
    } catch (const EngineError&) {
      fail("a column name that is no field name", c.name);
    }
    if (names.contains(c.name.toCaseFolded())) fail("a column name given twice", c.name);
    names.insert(c.name.toCaseFolded());
  }
}

void readRows(ForeignTableReader& reader, const std::vector<ForeignColumn>& columns, const QString& table) {
  // A few bytes may place a cell far down a sheet: the rows up to it are
  // empty and cost time in proportion to the sheet's bounds, not to the
  // file. Past a million cells the reading is the same loop again, which
  // only the fuzzer's clock would notice.
  constexpr size_t kCells = 1000000;
  std::vector<Value> row;
  size_t cells = 0;
  while (cells < kCells && reader.next(row)) {
    if (row.size() != columns.size()) fail("a row of another width than the columns", table);
    cells += std::max<size_t>(1, row.size());
  }
}

}  // namespace

void readForeignSource(const QString& connect, bool namesFromHeadings) {
  const ConnectString c = ConnectString::parse(connect);
  try {
    const Driver& driver = driverFor(c);
    // A few tables tell as much as hundreds of the same file would.
    for (const QString& table : driver.tableNames(c).mid(0, 8)) {
      try {
        auto query = driver.openTable(c, table);
        checkColumns(query->columns(), table, namesFromHeadings);
        readRows(*query, query->columns(), table);
        auto import = driver.openTableToImport(c, table);
        checkColumns(import->columns(), table, namesFromHeadings);
        readRows(*import, import->columns(), table);
        if (const auto settled = import->settledColumns()) {
          checkColumns(*settled, table, namesFromHeadings);
          import->restart();
          readRows(*import, *settled, table);
        }
      } catch (const EngineError& e) {
        if (!damagedFileError(e.number())) fail("an error a damaged file does not give", e.messageText());
      }
    }
  } catch (const EngineError& e) {
    if (!damagedFileError(e.number())) fail("an error a damaged file does not give", e.messageText());
  }
}

}  // namespace qy::fuzz
