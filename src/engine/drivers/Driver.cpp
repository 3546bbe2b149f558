#include "engine/drivers/Driver.h"
#include "engine/drivers/SqliteDriver.h"

#include "engine/EngineErrors.h"
#include "model/RegularFile.h"

#include <QFile>

namespace qy {

namespace {
[[noreturn]] void refuseFile(const QString& path, FileKind kind) {
  switch (kind) {
    case FileKind::Missing:
    case FileKind::Folder:
      throw engineError(Err::FileNotFound, path);
    case FileKind::Special:
      throw engineError(Err::NotRegularFile, path);
    default: throw engineError(Err::CannotOpenFile, path);
  }
}
}  // namespace

void requireForeignFile(const QString& path) {
  const FileKind kind = regularFileKind(path);
  // One that cannot be read fails where it is opened, as it always has.
  if (kind != FileKind::Regular && kind != FileKind::Unreadable) refuseFile(path, kind);
}

void openForeignFile(const QString& path, QFile& file) {
  const FileKind kind = openRegularFile(path, file);
  if (kind != FileKind::Regular) refuseFile(path, kind);
}

ConnectString ConnectString::parse(const QString& text) {
  ConnectString c;
  const QStringList parts = text.split(QLatin1Char(';'));
  c.kind = parts.value(0).trimmed();
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const qsizetype eq = parts[i].indexOf(QLatin1Char('='));
    if (eq <= 0) continue;
    const QString key = parts[i].left(eq).trimmed().toUpper();
    const QString value = parts[i].mid(eq + 1).trimmed();
    c.options.insert(key, value);
  }
  c.database = c.options.value(QStringLiteral("DATABASE"));
  c.header = c.options.value(QStringLiteral("HDR"), QStringLiteral("Yes")).compare(QLatin1String("No"),
                                                                                     Qt::CaseInsensitive) != 0;
  return c;
}

void ForeignTableReader::restart() {
  throw engineError(Err::CannotReread);
}

std::unique_ptr<ForeignTableWriter> Driver::createTable(const ConnectString&, const QString& table,
                                                        const std::vector<ForeignColumn>&) const {
  throw engineError(Err::FormatNotWritable, table);
}

namespace {
struct Registered {
  const char* kinds[3];
  std::unique_ptr<Driver> (*make)();
};
// Kinds that name the same driver share a row.
const Registered kDrivers[] = {
    {{"Text", nullptr, nullptr}, makeTextDriver},
    {{"HTML Import", "HTML Export", nullptr}, makeHtmlDriver},
    {{"dBASE 5.0", "dBASE III", "dBASE IV"}, makeDbaseDriver},
    {{"Excel 5.0", "Excel 8.0", "Excel 12.0"}, makeExcelDriver},
    {{"LOTUS WK4", "LOTUS WK3", "LOTUS WK1"}, makeLotusDriver},
    {{"Paradox 5.X", "Paradox 4.X", "Paradox 3.X"}, makeParadoxDriver},
    // A connect string without a kind (";DATABASE=old.mdb;") names a Jet
    // database, as in Jet: an Access file (or an SQLite file, above).
    {{"Access", "", nullptr}, makeAccessDriver},
};
}  // namespace

const Driver& driverFor(const ConnectString& c) {
  // A database of the engine's own kind, where Jet would find one of its own.
  if (c.kind.isEmpty() && isSqliteFile(c.database)) {
    static const std::unique_ptr<Driver> own = makeSqliteDriver();
    return *own;
  }
  static std::vector<std::unique_ptr<Driver>> made(std::size(kDrivers));
  for (size_t i = 0; i < std::size(kDrivers); ++i) {
    for (const char* kind : kDrivers[i].kinds) {
      if (!kind || !c.is(kind)) continue;
      if (!made[i]) made[i] = kDrivers[i].make();
      if (made[i]) return *made[i];
    }
  }
  throw engineError(Err::NoInstallableIsam, c.kind);
}

}  // namespace qy
