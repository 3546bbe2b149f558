/*
 * Writes a table as a dBASE III file through shapelib, with code page 932 text and a .dbt memo
 * file when any column is a memo. The constructor creates both files under random temporary names
 * beside the target. It maps each column to a field, and each Out entry records which row value
 * feeds which field. writeRow writes one record per call. finish closes the table and memo, marks
 * the table as having memos, and renames both into place; without finish, the destructor of m_temp
 * removes them.
 */
#include "engine/drivers/DbaseWriter.h"

#include "engine/EngineErrors.h"
#include "engine/drivers/DbaseMemo.h"
#include "engine/drivers/DbaseShapelib.h"
#include "model/FieldTypes.h"
#include "model/ShiftJis.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>

#include <cmath>

namespace qy {
namespace {

// Code page 932 bytes cut to at most `width` without splitting a character.
QByteArray cutCp932(const QByteArray& bytes, qsizetype width) {
  if (bytes.size() <= width) return bytes;
  qsizetype i = 0;
  while (i < bytes.size()) {
    const uchar c = uchar(bytes[i]);
    // Bytes 0x81–0x9F and 0xE0–0xFC start a two-byte character. For example, with width 3, the
    // bytes 82 A0 82 A2 keep only the first pair, because the second would end at byte 4.
    const qsizetype n = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) ? 2 : 1;
    if (i + n > width) break;
    i += n;
  }
  return bytes.left(i);
}

// A number right-aligned in the width with the decimals, or the shortest
// exponent form when the fixed form does not fit or loses the value.
QByteArray numberText(double d, int width, int decimals) {
  if (!std::isfinite(d)) return {};
  QByteArray fixed = QByteArray::number(d, 'f', decimals);
  // A fixed form that rounds the value away, such as 0.0000001 with 6 decimals giving 0.000000,
  // falls back to the exponent form.
  const bool exact = decimals == 0 || std::fabs(fixed.toDouble() - d) <= std::fabs(d) * 1e-15;
  if (fixed.size() > width || !exact) {
    const QByteArray shortest = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
    if (shortest.size() <= width) fixed = shortest;
  }
  // When neither form fits, the field is filled with '*' of its full width.
  if (fixed.size() > width) return QByteArray(width, '*');
  return QByteArray(width - fixed.size(), ' ') + fixed;
}

// shapelib takes the bytes as they are, padded with blanks to the width.
bool writeDirect(DBFHandle h, int row, int field, QByteArray bytes) {
  return DBFWriteAttributeDirectly(h, row, field, bytes.data());
}

class DbaseWriter final : public ForeignTableWriter {
 public:
  DbaseWriter(const QString& path, const std::vector<ForeignColumn>& columns) : m_path(path) {
    const QFileInfo info(path);
    // The stem is ".~qy" plus a random 32-bit number as 8 hex digits, in the same directory as the
    // target.
    const QString stem = info.dir().filePath(QStringLiteral(".~qy%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
    m_temp.dbf = stem + QStringLiteral(".dbf");
    m_temp.dbt = stem + QStringLiteral(".dbt");
    SAHooks hooks = quietHooks();
    // LDID/19 names language driver 0x13, which the reader in this program maps to windows-932,
    // the code page the text is encoded in.
    m_dbf.reset(DBFCreateLL(QFile::encodeName(m_temp.dbf).constData(), "LDID/19", &hooks));
    m_h = m_dbf.get();
    if (!m_h) throw engineError(Err::CannotCreateFile, path);
    std::vector<QByteArray> taken;
    for (size_t i = 0; i < columns.size(); ++i) {
      const ForeignColumn& c = columns[i];
      char kind = 'C';
      int width = 0, decimals = 0;
      using namespace fieldtype;
      switch (c.type) {
        case kBoolean: kind = 'L', width = 1; break;
        case kByte: kind = 'N', width = 3; break;
        case kInteger: kind = 'N', width = 6; break;
        case kLong: kind = 'N', width = 11; break;
        case kCurrency: kind = 'N', width = 20, decimals = 4; break;
        case kSingle: case kDouble: kind = 'N', width = 20, decimals = 6; break;
        case kDate: kind = 'D', width = 8; break;
        case kMemo: kind = 'M', width = 10; break;
        // Long binary columns get no field; Out.column keeps the row index, so later columns still
        // find their values.
        case kLongBinary: continue;
        // Text widths are clamped to 1–254, so a column of size 300 becomes 254 bytes.
        default: kind = 'C', width = std::clamp(c.size, 1, 254); break;
      }
      const QByteArray name = fieldName(c.name, taken);
      const int index = DBFAddNativeFieldType(m_h, name.constData(), kind, width, decimals);
      if (index < 0) throw engineError(Err::CannotCreateField, c.name);
      m_out.push_back({i, index, kind, width, decimals});
      // The memo writer is created on the first memo column only, and all memo fields share it.
      if (kind == 'M' && !m_memo) m_memo = std::make_unique<DbaseMemoWriter>(m_temp.dbt);
    }
    if (m_out.empty()) throw engineError(Err::NoWritableField);
  }

  void writeRow(const std::vector<Value>& row) override {
    // Rows are numbered in call order; shapelib adds a record when the row index equals its count.
    const int r = m_rows++;
    for (const Out& o : m_out) {
      // A row shorter than the column list writes its missing values as null.
      const Value& v = o.column < row.size() ? row[o.column] : Value();
      bool ok = true;
      if (v.isNull() || v.isEmpty()) {
        ok = DBFWriteNULLAttribute(m_h, r, o.field);
      } else {
        switch (o.kind) {
          case 'L': ok = DBFWriteLogicalAttribute(m_h, r, o.field, v.toBool() ? 'T' : 'F'); break;
          case 'N': {
            const double d = v.type() == VarType::Currency ? v.asCurrency().toDouble() : v.toDouble();
            ok = writeDirect(m_h, r, o.field, numberText(d, o.width, o.decimals));
            break;
          }
          case 'D': {
            // A value that is not a Date is read as a serial number; an invalid result is written
            // as null.
            const QDateTime dt = (v.type() == VarType::Date ? v.asDate() : Date{v.toDouble()}).toDateTime();
            ok = dt.isValid() ? writeDirect(m_h, r, o.field, dt.date().toString(QStringLiteral("yyyyMMdd")).toLatin1())
                              : DBFWriteNULLAttribute(m_h, r, o.field);
            break;
          }
          case 'M': {
            const quint32 block = m_memo->append(encodeShiftJisLossy(v.toText()));
            // The block number is right-aligned in the field, for example "         7"; block 0
            // leaves the field blank.
            const QByteArray text = block ? QByteArray::number(block).rightJustified(o.width, ' ') : QByteArray();
            ok = writeDirect(m_h, r, o.field, text);
            break;
          }
          default:
            ok = writeDirect(m_h, r, o.field, cutCp932(encodeShiftJisLossy(v.toText()), o.width));
        }
      }
      if (!ok) throw engineError(Err::CannotWriteFile, m_path);
    }
  }

  void finish() override {
    // shapelib's handle is closed first, so its header and records are on disk before byte 0 is
    // patched and the file is renamed.
    m_dbf.reset();
    m_h = nullptr;
    if (m_memo) {
      m_memo->close();
      m_memo.reset();
      // Mark the table as one with a dBASE III memo file.
      QFile f(m_temp.dbf);
      // 0x83 in byte 0 is the dBASE III version byte for a table with a memo file.
      if (!f.open(QIODevice::ReadWrite) || !f.seek(0) || f.write("\x83", 1) != 1)
        throw engineError(Err::CannotWriteFile, m_path);
    }
    const QString dbt = QFileInfo(m_path).dir().filePath(QFileInfo(m_path).completeBaseName() + QStringLiteral(".dbt"));
    QFile::remove(dbt);  // a memo file of an earlier table by that name is stale
    // The .dbt is renamed only if it was created, that is, only when some column is a memo.
    if (!QFile::rename(m_temp.dbf, m_path) || (QFile::exists(m_temp.dbt) && !QFile::rename(m_temp.dbt, dbt)))
      throw engineError(Err::CannotCreateFile, m_path);
  }

 private:
  struct Out {
    size_t column;
    int field;
    char kind;
    int width, decimals;
  };

  // At most 10 bytes of code page 932, blanks as "_", unique without regard
  // to case.
  static QByteArray fieldName(const QString& name, std::vector<QByteArray>& taken) {
    QString n = name.trimmed();
    n.replace(QLatin1Char(' '), QLatin1Char('_'));
    QByteArray base = cutCp932(encodeShiftJisLossy(n), 10);
    if (base.isEmpty()) base = "F";
    auto used = [&taken](const QByteArray& b) {
      for (const QByteArray& t : taken)
        if (t.compare(b, Qt::CaseInsensitive) == 0) return true;
      return false;
    };
    QByteArray out = base;
    // If "Name" is taken, "NAME" becomes "NAME1"; a 10-byte base is cut to 9 bytes before the "1",
    // without splitting a character.
    for (int k = 1; used(out); ++k) {
      const QByteArray suffix = QByteArray::number(k);
      out = cutCp932(base, 10 - suffix.size()) + suffix;
    }
    taken.push_back(out);
    return out;
  }

  // The files under their temporary names, removed unless renamed; declared
  // first so that they go after the table and memo files are closed.
  struct TempFiles {
    QString dbf, dbt;
    ~TempFiles() {
      QFile::remove(dbf);
      QFile::remove(dbt);
    }
  };
  QString m_path;
  TempFiles m_temp;
  DbfPtr m_dbf;
  // m_h is a raw view of m_dbf for shapelib calls, and it is cleared whenever m_dbf is reset.
  DBFHandle m_h = nullptr;
  std::unique_ptr<DbaseMemoWriter> m_memo;
  std::vector<Out> m_out;
  int m_rows = 0;
};

}  // namespace

std::unique_ptr<ForeignTableWriter> createDbaseTable(const QString& path, const std::vector<ForeignColumn>& columns) {
  return std::make_unique<DbaseWriter>(path, columns);
}

}  // namespace qy
