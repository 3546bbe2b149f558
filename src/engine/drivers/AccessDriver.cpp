// Access databases (.mdb, .accdb) of other programs. mdbtools reads them, but
// never in this process: a damaged database can send it round an endless
// loop that takes all the memory there is. The helper program quillory-mdb,
// installed beside this one, reads a database for each listing or table and
// hands the tables, columns and rows over as frames (AccessHelperProtocol.h).
// It runs under limits of address space and processor time, is killed when
// it has been quiet too long, and whatever way it fails, with a limit, a
// crash or output that is not exactly what it should be, ends in 3274 like
// any other damaged file.
//
// The tables are the user tables (system tables and "MSys..." left out);
// values come as text that is turned into values of the column's type here.
// A text column is as large as the database declares it, in code page 932
// bytes, which a Jet 4 column of more than 127 characters or a Jet 3 column
// in another code page may not hold: its texts are measured in a first pass
// (without long binary values), and a column they outgrow is made larger, or
// memo beyond 255 bytes, as for spreadsheets.
// The header and the page count are checked before a file is handed over.
#include "engine/drivers/AccessDriver.h"
#include "engine/drivers/AccessHelperProtocol.h"
#include "engine/drivers/Driver.h"
#include "engine/drivers/ExcelSheet.h"
#include "engine/drivers/HelperProcess.h"

#include "engine/EngineErrors.h"
#include "model/ShiftJis.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <optional>

namespace qy {

namespace {

namespace mh = mdbhelper;

// The helper's limits. The address space holds mdbtools, a buffer for each
// column and the largest long binary value of a row. Processor time counts
// only while it reads, not while it waits for this side to take its rows;
// mdbtools reads more than 15 MB a second here, so a few seconds and two a
// megabyte leave it room many times over, while a loop over a small file
// ends in a few seconds.
constexpr quint64 kAddressSpace = quint64(512) << 20;
quint64 processorSeconds(qint64 fileBytes) { return quint64(std::min<qint64>(600, 2 + 2 * (fileBytes >> 20))); }
// The longest wait for the helper's next frame.
constexpr int kQuietMs = 20000;

// A helper built with AddressSanitizer reserves more address space than any
// limit allows; its allocator keeps to the limit instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

struct HelperSettings {
  QString program;  // empty: quillory-mdb beside the running program
  int quietMs = kQuietMs;
};
HelperSettings& helperSettings() {
  static HelperSettings settings;
  return settings;
}

// Format versions in the header: Jet 3, Jet 4, then ACE up to Access 2019.
constexpr int kJet3 = 0, kNewestVersion = 6;

// The header page: "Standard Jet DB" / "Standard ACE DB" at offset 4, the
// format version at 0x14.
void checkHeader(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throwBadFormat(path, QStringLiteral("ファイルを読めません"));
  const QByteArray head = f.read(0x20);
  if (head.size() < 0x20 || (head.mid(4, 15) != "Standard Jet DB" && head.mid(4, 15) != "Standard ACE DB"))
    throwBadFormat(path, QStringLiteral("Access データベースではありません"));
  const int version = quint8(head[0x14]);
  if (version > kNewestVersion)
    throw engineError(Err::UnsupportedAccessVersion, path, version);
  const qint64 page = version == kJet3 ? 2048 : 4096;
  if (f.size() < 3 * page || f.size() % page != 0)
    throwBadFormat(path, QStringLiteral("データベースのページが欠けています (途中で切れたファイル)"));
}

// quillory-mdb in the folder of the running program.
QString helperProgram() {
  if (!helperSettings().program.isEmpty()) return helperSettings().program;
  const QString folder = QCoreApplication::instance()
                             ? QCoreApplication::applicationDirPath()
                             : QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
  return QDir(folder).filePath(QString::fromLatin1(mh::kProgram));
}

quint32 le32(const char* p) {
  return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16 | quint32(quint8(p[3])) << 24;
}

[[noreturn]] void throwBadOutput(const QString& path) {
  throwBadFormat(path, QStringLiteral("読み取りの結果が正しくありません (ファイルが壊れています)"));
}

struct Frame {
  char tag = 0;
  QByteArray payload;
};

// One run of the helper, from its greeting to its end frame.
class HelperRun {
 public:
  HelperRun(const QString& path, const QString& command, const QString& table = QString())
      : m_path(path), m_table(table), m_quietMs(helperSettings().quietMs) {
    const QString program = helperProgram();
    if (!QFileInfo(program).isExecutable())
      throw engineError(Err::AccessReaderMissing, program);
    QList<QByteArray> arguments{command.toLatin1(), QFile::encodeName(path)};
    if (!table.isNull()) arguments << table.toUtf8();
    const HelperProcess::Limits limits{kSanitized ? 0 : kAddressSpace, processorSeconds(QFileInfo(path).size()), false};
    QList<QByteArray> environment;
    // A sanitized helper's allocator keeps to the limit, and leaves new
    // memory as it comes instead of filling it with a pattern: on some
    // damaged files mdbtools reads memory it never wrote, and should take the
    // path it takes in a plain build.
    if (kSanitized)
      environment << "ASAN_OPTIONS=max_malloc_fill_size=0:hard_rss_limit_mb=" + QByteArray::number(kAddressSpace >> 20);
    if (!m_process.start(program, arguments, limits, environment))
      throw engineError(Err::AccessReaderNotStarted, program, m_process.errorString());
    const Frame hello = next();
    if (hello.tag != mh::kHello || hello.payload != mh::kGreeting)
      throw engineError(Err::AccessReaderWrongVersion, program);
  }

  // The next frame. The end frame comes back once the helper has exited
  // well; a failure frame, or anything that is not a frame, throws.
  Frame next() {
    if (m_ended) damaged();
    const QByteArray head = take(5);
    Frame f{head[0], {}};
    const quint32 length = le32(head.constData() + 1);
    if (length > mh::kMaxPayload) damaged();
    f.payload = take(length);
    switch (quint8(f.tag)) {
      case mh::kHello:
      case mh::kTable:
      case mh::kColumn:
      case mh::kRow: return f;
      case mh::kEnd:
        if (!f.payload.isEmpty()) damaged();
        m_ended = true;
        if (!m_process.waitForExit(m_quietMs)) stop(QStringLiteral("終了しません"));
        if (m_process.crashed() || m_process.exitCode() != 0) ended();
        return f;
      case mh::kFailure: failed(f.payload);
      default: damaged();
    }
  }

 private:
  // Exactly n bytes of output, waiting at most m_quietMs for each piece.
  QByteArray take(qint64 n) {
    while (m_buffer.size() - m_at < n) {
      if (m_at > 0) {
        m_buffer.remove(0, m_at);
        m_at = 0;
      }
      // A piece at a time: a length is only believed as the bytes come.
      const qint64 want = std::clamp<qint64>(n - m_buffer.size(), 64 * 1024, 1024 * 1024);
      switch (m_process.read(m_buffer, want, m_quietMs)) {
        case HelperProcess::Read::Data: break;
        case HelperProcess::Read::Quiet: stop(QStringLiteral("%1 秒たっても先へ進みません").arg(m_quietMs / 1000.0));
        case HelperProcess::Read::End:
          if (!m_process.waitForExit(m_quietMs)) stop(QStringLiteral("終了しません"));
          ended();
      }
    }
    const QByteArray out = m_buffer.mid(m_at, n);
    m_at += n;
    return out;
  }

  [[noreturn]] void stop(const QString& why) {
    m_process.kill();
    throwBadFormat(m_path, QStringLiteral("読み取りを中断しました (%1。ファイルが壊れています)").arg(why));
  }

  // The helper ended before its end frame, or ended badly after it: a
  // crash, a limit reached (which kills it by a signal or makes its
  // allocator give up) or an exit status of its own.
  [[noreturn]] void ended() const {
    if (m_process.crashed())
      throwBadFormat(m_path, QStringLiteral("読み取りが異常終了しました (ファイルが壊れているか、大きすぎます)"));
    throwBadFormat(m_path, QStringLiteral("読み取りが途中で終わりました (終了コード %1)").arg(m_process.exitCode()));
  }

  [[noreturn]] void damaged() const { throwBadOutput(m_path); }

  [[noreturn]] void failed(const QByteArray& payload) const {
    if (payload.size() != 1) damaged();
    switch (quint8(payload[0])) {
      case mh::kNotOpened: throwBadFormat(m_path, QStringLiteral("Access データベースとして開けません"));
      case mh::kNoCatalog: throwBadFormat(m_path, QStringLiteral("テーブルの一覧を読めません"));
      case mh::kNoTable: throwNoTable(m_table);
      case mh::kNoDefinition: throwBadFormat(m_path, QStringLiteral("テーブル '%1' の定義を読めません").arg(m_table));
      case mh::kNoColumns: throwBadFormat(m_path, QStringLiteral("列の定義を読めません"));
      case mh::kTooManyRows:
        throwBadFormat(m_path, QStringLiteral("テーブル '%1' のページのつながりが壊れています (同じ行が繰り返し現れます)").arg(m_table));
      case mh::kTooLarge: throwBadFormat(m_path, QStringLiteral("テーブル '%1' に大きすぎる値があります").arg(m_table));
      default: damaged();
    }
  }

  QString m_path, m_table;
  int m_quietMs;
  HelperProcess m_process;
  QByteArray m_buffer;  // output read ahead, from m_at on
  qsizetype m_at = 0;
  bool m_ended = false;
};

// A column frame: the engine's type (one of those a column can have), its
// size and name; nothing when it is no such frame.
std::optional<ForeignColumn> columnOf(const QByteArray& payload) {
  if (payload.size() < 3) return std::nullopt;
  ForeignColumn c;
  c.type = quint8(payload[0]);
  c.size = quint8(payload[1]) | quint8(payload[2]) << 8;
  c.name = QString::fromUtf8(payload.constData() + 3, payload.size() - 3);
  switch (c.type) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 10: case 11: case 12: return c;
    default: return std::nullopt;
  }
}

Value valueOf(int type, QByteArrayView bytes) {
  if (type == 11) return Value::bytes(bytes.toByteArray());
  const QString text = QString::fromUtf8(bytes);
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

// A table's frames: its columns, then its rows (read a frame ahead).
class TableFrames {
 public:
  TableFrames(const QString& path, const QString& command, const QString& table) : m_run(path, command, table), m_path(path) {
    for (;;) {
      m_pending = m_run.next();
      if (m_pending.tag != mh::kColumn) break;
      const std::optional<ForeignColumn> c = columnOf(m_pending.payload);
      if (!c) malformed();
      m_columns.push_back(*c);
    }
    if (m_pending.tag != mh::kRow && m_pending.tag != mh::kEnd) malformed();
  }

  std::vector<ForeignColumn>& columns() { return m_columns; }

  // The next row, each value as its bytes (nothing for null), to `take`
  // with the column's index; false after the last.
  template <typename Take>
  bool next(Take&& take) {
    const Frame f = m_pending.tag ? std::exchange(m_pending, Frame()) : m_run.next();
    if (f.tag == mh::kEnd) {
      m_pending = f;  // stays at the end
      return false;
    }
    if (f.tag != mh::kRow) malformed();
    const char* p = f.payload.constData();
    const char* const end = p + f.payload.size();
    for (size_t i = 0; i < m_columns.size(); ++i) {
      if (p == end) malformed();
      const char flag = *p++;
      if (flag == 0) {
        take(i, std::optional<QByteArrayView>());
        continue;
      }
      if (flag != 1 || end - p < 4) malformed();
      const quint32 length = le32(p);
      p += 4;
      if (quint64(end - p) < length) malformed();
      take(i, std::optional<QByteArrayView>(QByteArrayView(p, qsizetype(length))));
      p += length;
    }
    if (p != end) malformed();
    return true;
  }

  [[noreturn]] void malformed() const { throwBadOutput(m_path); }

 private:
  HelperRun m_run;
  QString m_path;
  std::vector<ForeignColumn> m_columns;
  Frame m_pending;
};

class AccessTableReader : public ForeignTableReader {
 public:
  AccessTableReader(const QString& path, const QString& table) {
    const std::vector<ForeignColumn> measured = measuredColumns(path, table);
    m_frames = std::make_unique<TableFrames>(path, QStringLiteral("read"), table);
    std::vector<ForeignColumn>& columns = m_frames->columns();
    if (!measured.empty()) {
      // The same table read twice must be the same table.
      if (measured.size() != columns.size()) m_frames->malformed();
      for (size_t i = 0; i < columns.size(); ++i) {
        if (measured[i].name != columns[i].name) m_frames->malformed();
        columns[i] = measured[i];
      }
    }
  }

  const std::vector<ForeignColumn>& columns() const override { return m_frames->columns(); }

  bool next(std::vector<Value>& row) override {
    const std::vector<ForeignColumn>& columns = m_frames->columns();
    row.resize(columns.size());
    return m_frames->next([&](size_t i, std::optional<QByteArrayView> bytes) {
      row[i] = bytes ? valueOf(columns[i].type, *bytes) : Value::null();
    });
  }

 private:
  // The columns with each text column as large as its longest text in code
  // page 932 bytes needs (memo beyond 255), from a pass over the texts
  // alone; nothing when the table has no text column.
  static std::vector<ForeignColumn> measuredColumns(const QString& path, const QString& table) {
    TableFrames texts(path, QStringLiteral("texts"), table);
    std::vector<ForeignColumn> columns = texts.columns();
    if (std::none_of(columns.begin(), columns.end(), [](const ForeignColumn& c) { return c.type == 10; })) return {};
    std::vector<qsizetype> longest(columns.size(), 0);
    while (texts.next([&](size_t i, std::optional<QByteArrayView> bytes) {
      if (bytes && columns[i].type == 10) longest[i] = std::max(longest[i], shiftJisLength(QString::fromUtf8(*bytes)));
    })) {
    }
    for (size_t i = 0; i < columns.size(); ++i) {
      if (columns[i].type != 10 || longest[i] <= columns[i].size) continue;
      if (longest[i] > 255) columns[i] = {columns[i].name, 12, 0};
      else columns[i].size = int(longest[i]);
    }
    return columns;
  }

  std::unique_ptr<TableFrames> m_frames;
};

QString checkedPath(const QString& database) {
  requireForeignFile(database);
  const QString path = QFileInfo(database).absoluteFilePath();
  checkHeader(path);
  return path;
}

class AccessDriver : public Driver {
 public:
  QStringList tableNames(const ConnectString& c) const override {
    const QString path = checkedPath(c.database);
    HelperRun run(path, QStringLiteral("tables"));
    QStringList names;
    for (Frame f = run.next(); f.tag != mh::kEnd; f = run.next()) {
      if (f.tag != mh::kTable) throwBadOutput(path);
      names << QString::fromUtf8(f.payload);
    }
    return names;
  }

  std::unique_ptr<ForeignTableReader> openTable(const ConnectString& c, const QString& table) const override {
    return std::make_unique<AccessTableReader>(checkedPath(c.database), table);
  }
};

}  // namespace

std::unique_ptr<Driver> makeAccessDriver() { return std::make_unique<AccessDriver>(); }

void setAccessHelperForTests(const QString& program, int quietMs) {
  helperSettings() = {program, quietMs > 0 ? quietMs : kQuietMs};
}

}  // namespace qy
