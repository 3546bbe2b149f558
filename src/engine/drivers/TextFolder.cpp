/*
 * Finds the folder that holds a connection's table files and the file for one table in it, and
 * turns a value into the text that the text-format readers read back. The folder is the connect
 * string's database, or the current directory when that is empty. A file name is matched exactly
 * first, and otherwise without regard to case. Values that have no text form give an empty string.
 */
#include "engine/drivers/TextFolder.h"

#include "engine/EngineErrors.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

#include <cmath>

namespace qy {

QDir tableFolder(const ConnectString& c) {
  QString path = c.database;
  if (path.isEmpty()) path = QStringLiteral(".");
  QDir dir(path);
  if (!QFileInfo(path).isDir())
    throw engineError(Err::FolderNotFound, path);
  return dir;
}

QString findTableFile(const QDir& folder, const QString& fileName) {
  // A name containing '/' is refused, so only files directly in the folder can be found, never
  // files in a subfolder.
  if (fileName.isEmpty() || fileName.contains(QLatin1Char('/'))) return {};
  const QFileInfo exact(folder.filePath(fileName));
  if (exact.isFile()) return exact.filePath();
  // Sorting by name means that when several files differ only in case (say "a.csv" and "A.CSV"),
  // the earliest in QDir::Name order wins. Hidden files are matched too.
  const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden, QDir::Name);
  for (const QString& e : entries)
    if (e.compare(fileName, Qt::CaseInsensitive) == 0) return folder.filePath(e);
  return {};
}

QString valueAsExportText(const Value& v) {
  if (v.isNull() || v.isEmpty() || v.isArray() || v.isObject()) return {};
  switch (v.type()) {
    case VarType::Boolean: return v.asBool() ? QStringLiteral("True") : QStringLiteral("False");
    case VarType::Int16:
    case VarType::Int32: return QString::number(v.toInt());
    case VarType::Single: return QString::number(double(v.asSingle()), 'g', QLocale::FloatingPointShortest);
    case VarType::Double: {
      const double d = v.asDouble();
      // Infinities and NaN cannot be read back as numbers, so they give empty text.
      if (!std::isfinite(d)) return {};
      return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case VarType::Currency: {
      const qint64 s = v.asCurrency().scaled;
      // Takes the magnitude without negating s directly, which would overflow for the most
      // negative qint64. For example, scaled -12500 gives a = 12500, whole part 1 and fraction
      // "2500", trimmed to "25", so the result is "-1.25".
      const quint64 a = s < 0 ? quint64(-(s + 1)) + 1 : quint64(s);
      QString out = (s < 0 ? QStringLiteral("-") : QString()) + QString::number(a / 10000);
      if (a % 10000) {
        QString frac = QStringLiteral("%1").arg(a % 10000, 4, 10, QLatin1Char('0'));
        while (frac.endsWith(QLatin1Char('0'))) frac.chop(1);
        out += QLatin1Char('.') + frac;
      }
      return out;
    }
    case VarType::Date: {
      const Date d = v.asDate();
      const QDateTime dt = d.toDateTime();
      if (!dt.isValid()) return {};
      const bool hasTime = dt.time().msecsSinceStartOfDay() != 0;
      // A date whose whole-day part is zero but which has a time is written as the time alone.
      if (std::trunc(d.serial) == 0 && hasTime) return dt.time().toString(QStringLiteral("HH:mm:ss"));
      return dt.toString(hasTime ? QStringLiteral("yyyy/MM/dd HH:mm:ss") : QStringLiteral("yyyy/MM/dd"));
    }
    default: return v.toText();
  }
}

}  // namespace qy
