// The Access driver reads through its helper program: damaged databases that
// send mdbtools round an endless loop, each file's own code page, and every
// way the helper can fail, with stand-ins for the helper written here.
#include "OfficeDriverTestSupport.h"

#include "engine/drivers/AccessDriver.h"

#include <functional>

namespace qy {
namespace {
using namespace qy::testing;

QString access(const QString& path) { return QStringLiteral("Access;DATABASE=%1;").arg(path); }
QString mdb(const QString& name) { return testData(QStringLiteral("mdb/") + name); }

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return f.readAll();
}

// A copy of a sample with the byte at each offset inverted.
QString flippedCopy(const QString& name, std::initializer_list<qint64> offsets, const QTemporaryDir& dir) {
  QByteArray bytes = fileBytes(mdb(name));
  for (qint64 at : offsets) bytes[at] = char(~bytes[at]);
  return writeFile(dir.filePath(QStringLiteral("flipped-") + name), bytes);
}

// One inverted byte at each of these offsets sends mdbtools round a loop
// while it lists the tables, yielding the same objects again and again or
// eating memory without end (found by inverting every 101st byte of every
// sample and reading every table: Jet 3, Jet 4 and ACE files alike). Each
// ends within seconds, when the helper's processor time runs out.
TEST(AccessHelperDamaged, LoopingCopiesAreRefused) {
  const struct {
    const char* file;
    qint64 offset;
  } cases[] = {
      {"jackcess_queryTestV1997.mdb", 69993},
      {"jackcess_testV1997.mdb", 95748},
      {"jackcess_test2V2000.mdb", 132815},
      {"jackcess_test2V2007.accdb", 273306},
  };
  QTemporaryDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 at %2").arg(c.file).arg(c.offset).toStdString());
    EXPECT_EQ(readEverything(access(flippedCopy(c.file, {c.offset}, dir))), -1);
  }
}

// Inverted bytes anywhere: every table reads to its end, or the file is
// refused with the message of a damaged file (readEverything checks which).
TEST(AccessHelperDamaged, CopiesWithInvertedBytesReadOrAreRefused) {
  QTemporaryDir dir;
  for (const QString& f : testDataFiles(QStringLiteral("mdb"))) {
    const QString name = QFileInfo(f).fileName();
    const qint64 size = QFileInfo(f).size();
    for (int i = 1; i < 8; ++i) {
      const qint64 at = size * i / 8 + 77;
      SCOPED_TRACE(QStringLiteral("%1 at %2").arg(name).arg(at).toStdString());
      readEverything(access(flippedCopy(name, {at, at + 1000}, dir)));
    }
  }
}

// A Jet 3 database keeps its text in the code page its header names. The
// samples say 1252; the copy here says 932 (the header is enciphered by a
// fixed key stream, so flipping the bits of 1252 ^ 932 in place changes
// it). The one row of MSP_PROJECTS holds the byte A3 as its currency
// symbol: "£" in 1252, "｣" in 932. Each file is read in its own page,
// whichever was read before.
TEST(AccessHelperCodePages, EachJet3FileInItsOwnCodePage) {
  QTemporaryDir dir;
  QByteArray bytes = fileBytes(mdb(QStringLiteral("jackcess_test2V1997.mdb")));
  ASSERT_EQ(bytes.mid(0x3C, 2), QByteArray::fromHex("9f46"));
  bytes[0x3C] = char(bytes[0x3C] ^ ((1252 ^ 932) & 0xFF));
  bytes[0x3D] = char(bytes[0x3D] ^ ((1252 ^ 932) >> 8));
  const QString japanese = writeFile(dir.filePath(QStringLiteral("cp932.mdb")), bytes);
  const QString western = mdb(QStringLiteral("jackcess_test2V1997.mdb"));
  const auto symbol = [](const QString& file) {
    const TableContents t = readTable(access(file), QStringLiteral("MSP_PROJECTS"));
    for (size_t i = 0; i < t.columns.size(); ++i)
      if (t.columns[i].name == QLatin1String("PROJ_OPT_CURRENCY_SYMBOL")) return t.rows.at(0)[i].toText();
    return QStringLiteral("(no column)");
  };
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(symbol(western), QStringLiteral("£"));
    EXPECT_EQ(symbol(japanese), QStringLiteral("｣"));
  }
}

// ---- stand-ins for the helper

QByteArray le32(quint32 v) {
  QByteArray out;
  for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
  return out;
}
QByteArray frame(char tag, const QByteArray& payload) { return tag + le32(quint32(payload.size())) + payload; }
const QByteArray kHello = frame('H', "quillory-mdb 1");

class AccessHelperStandIn : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  void TearDown() override { setAccessHelperForTests(QString(), 0); }

  // A helper that writes `output` and then runs the shell commands `then`.
  void useHelper(const QByteArray& output, const QByteArray& then = "exit 0") {
    writeFile(dir.filePath("output"), output);
    const QString script = dir.filePath("helper");
    writeFile(script, "#!/bin/sh\ncat '" + QFile::encodeName(dir.filePath("output")) + "'\n" + then + "\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setAccessHelperForTests(script, 300);
  }

  // A real database, so that its header passes before the helper starts.
  QString database() const { return access(mdb(QStringLiteral("jackcess_testV1997.mdb"))); }

  int errorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const EngineError& e) {
      EXPECT_FALSE(e.description().isEmpty());
      return e.number();
    }
    return 0;
  }
};

TEST_F(AccessHelperStandIn, EveryFailureEndsInItsMessage) {
  const QByteArray column = frame('C', QByteArray("\x0a\x32\x00", 3) + "Name");
  const QByteArray end = frame('E', {});
  const struct {
    const char* what;
    QByteArray output;
    QByteArray then;
    int error;
  } cases[] = {
      {"all well", kHello + column + frame('R', QByteArray("\x01", 1) + le32(2) + "ab") + end, "exit 0", 0},
      {"another greeting", frame('H', "quillory-mdb 0") + end, "exit 0", 3170},
      {"quiet too long", kHello + column, "exec sleep 30", 3274},
      {"killed by a signal", kHello + column, "kill -KILL $$", 3274},
      {"crashed after the end", kHello + column + end, "kill -SEGV $$", 3274},
      {"gone before the end", kHello + column, "exit 0", 3274},
      {"a bad exit status", kHello + column + end, "exit 1", 3274},
      {"a frame of no known kind", kHello + column + frame('Z', {}) + end, "exit 0", 3274},
      {"a length beyond the limit", kHello + column + 'R' + le32(0xFFFFFFF0u), "exit 0", 3274},
      {"a frame cut short", kHello + column + 'R' + le32(100) + "abc", "exit 0", 3274},
      {"a row without its value", kHello + column + frame('R', {}) + end, "exit 0", 3274},
      {"a row with a value too many", kHello + column + frame('R', QByteArray(2, '\0')) + end, "exit 0", 3274},
      {"a value longer than its row", kHello + column + frame('R', QByteArray("\x01", 1) + le32(9) + "ab") + end, "exit 0", 3274},
      {"a column of no known type", kHello + frame('C', QByteArray("\x09\x00\x00", 3) + "X") + end, "exit 0", 3274},
      {"the file is no database", kHello + frame('X', "\x01"), "exit 2", 3274},
      {"no such table", kHello + frame('X', "\x03"), "exit 2", 3011},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    useHelper(c.output, c.then);
    EXPECT_EQ(errorOf([&] { readTable(database(), QStringLiteral("T")); }), c.error);
  }
  setAccessHelperForTests(dir.filePath("none"), 300);
  EXPECT_EQ(errorOf([&] { tablesOf(database()); }), 3170);
}

// The limits reach the helper: address space in KB, processor seconds (two
// for a file below a megabyte) and no core file, as the shell's ulimit reports them, sent back as table names.
// (A sanitized build limits the helper's allocator instead.)
#if !defined(__SANITIZE_ADDRESS__)
TEST_F(AccessHelperStandIn, RunsUnderLimits) {
  useHelper(kHello,
            "frame() { printf 'T'; printf \"\\\\$(printf %03o ${#1})\\\\000\\\\000\\\\000\"; printf %s \"$1\"; }\n"
            "frame \"$(ulimit -v)\"; frame \"$(ulimit -t)\"; frame \"$(ulimit -c)\"; printf 'E\\000\\000\\000\\000'");
  EXPECT_EQ(tablesOf(database()), (QStringList{"524288", "2", "0"}));
}
#endif

}  // namespace
}  // namespace qy
