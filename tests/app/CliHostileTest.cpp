// Hostile files imported with quillory-cli under limits a shared machine
// would set (memory, file size, processor time): each import ends with a
// document or with the program's message, and leaves no working copy
// behind.
#include "CliRunner.h"
#include "engine/Database.h"
#include "model/DocumentModel.h"
#include "model/LayoutFile.h"
#include "model/PropertyStore.h"
#include "model/ValueCodec.h"
#include "model/ValueJson.h"
#include "support/HostileFiles.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace qy;
using namespace qy::test;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// kAddressSanitizer is true when GCC's sanitizer macro is defined; the branches below ask Clang
// through __has_feature instead, and fall back to false when neither compiler feature is present.
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// quillory-cli with at most 1 GiB of address space (the program, its
// libraries and thread stacks take a few hundred megabytes of it), files of
// at most 1 GiB, and a minute of processor time; working copies in `temp`.
CliRun limitedCli(const QStringList& args, const QString& temp) {
  // Runs quillory-cli under the limits and returns its exit code and both outputs, with TMPDIR set
  // to `temp` so each working copy lands where the fixture can look for it.
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TMPDIR"), temp);
  p.setProcessEnvironment(env);
  // The modifier runs in the child between fork and exec, so the limits bind only quillory-cli and
  // never the test process itself.
  p.setChildProcessModifier([] {
    const auto limit = [](int resource, rlim_t value) {
      // Soft and hard limits are set alike, so the program cannot raise them again; a failing
      // setrlimit is ignored and leaves the inherited limit in place.
      const rlimit r{value, value};
      ::setrlimit(resource, &r);
    };
    // Under AddressSanitizer the address space stays unlimited, because its shadow memory alone
    // reserves far more than 1 GiB of addresses.
    if (!kAddressSanitizer) limit(RLIMIT_AS, rlim_t(1) << 30);
    limit(RLIMIT_FSIZE, rlim_t(1) << 30);
    // After 60 seconds of processor time the kernel signals the program, so a run that spins ends
    // as a crash and not as a hang.
    limit(RLIMIT_CPU, 60);
  });
  p.start(QStringLiteral(QUILLORY_CLI), args);
  // The 90 second wait is longer than the processor limit, so a busy run is stopped by that limit
  // before the wait gives up.
  EXPECT_TRUE(p.waitForFinished(90000));
  CliRun r;
  // A crash of any kind, not only a limit, also gives -1, so tests that expect 0 or 1 count every
  // abnormal end as a failure.
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;  // killed by a limit: -1
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

// Each test gets its own folder; `temp` inside it is the TMPDIR of every run, so leftovers are
// counted per test.
class CliHostile : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString temp;

  void SetUp() override {
    // SetUp asserts, so a test never runs without its folder and its temporary folder.
    ASSERT_TRUE(dir.isValid());
    temp = dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temp));
  }
  QString p(const QString& name) const { return dir.filePath(name); }

  // What a run left in a temporary folder; the user's private folder there
  // may stay, empty.
  static QStringList leftIn(const QString& folder) {
    QStringList left;
    for (const QFileInfo& e :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
      // Only real folders named quillory-... are opened and counted by their contents; links,
      // hidden and system entries and anything else count by name, so an empty private folder adds
      // nothing.
      if (e.isDir() && !e.isSymLink() && e.fileName().startsWith(QLatin1String("quillory-")))
        left += leftIn(e.filePath());
      else
        left << e.fileName();
    }
    return left;
  }

  // Imports the file; checks that nothing is left in the temporary folder.
  CliRun import(const QString& source, const QString& out, const QStringList& more = {}) {
    // The output path goes last, after any options such as --table.
    const CliRun r = limitedCli(QStringList{QStringLiteral("import"), source} + more + QStringList{out}, temp);
    // The check follows every import, failed ones included, so a run that ends in a message must
    // also remove its working copies.
    EXPECT_TRUE(leftIn(temp).isEmpty()) << leftIn(temp).join(u' ').toStdString();
    return r;
  }

  TableDef mainOf(const QString& doc) {
    // The database is found by turning the document's ".qyp" into ".sqlite", the name the import
    // gives it beside the document.
    auto db = Database::open(QString(doc).replace(QStringLiteral(".qyp"), QStringLiteral(".sqlite")), true);
    return db->tableDef(QStringLiteral("Main"));
  }
};

// Each hostile file must end with exit code 1, the number 3274 on stderr and no document at all,
// not with a run killed by a limit.
TEST_F(CliHostile, FilesThatTookTheMachineEndInTheProgramsMessage) {
  struct Case {
    const char* file;
    QByteArray bytes;
    const char* stderrHas;
  } cases[] = {
      {"SharedStringsInflatingToGigabytes.xlsx", sharedStringsInflatingToGigabytes(), "3274"},
      {"OneLongSharedStringInEveryCell.xlsx", oneLongSharedStringInEveryCell(), "3274"},
      {"DeeplyNested.docx", deeplyNestedDocx(200000), "3274"},
  };
  // All cases write to the same out.qyp, so a document made by one case would also fail the checks
  // of every case after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    writeFile(p(QLatin1String(c.file)), c.bytes);
    const CliRun r = import(p(QLatin1String(c.file)), p(QStringLiteral("out.qyp")));
    EXPECT_EQ(r.exitCode, 1) << r.err.constData();
    EXPECT_TRUE(r.err.contains(c.stderrHas)) << r.err.constData();
    EXPECT_FALSE(QFile::exists(p(QStringLiteral("out.qyp"))));
  }
}

// Each file here must import (exit code 0) under the same limits, with bounded results.
TEST_F(CliHostile, FilesThatCrashedOrGrewHugeImport) {
  writeFile(p(QStringLiteral("EmptyFirstSharedString.xlsx")), emptyFirstSharedString());
  ASSERT_EQ(import(p(QStringLiteral("EmptyFirstSharedString.xlsx")), p(QStringLiteral("empty.qyp"))).exitCode, 0);
  // An empty first shared string must not stop the heading row from naming the first field 名前.
  EXPECT_EQ(mainOf(p(QStringLiteral("empty.qyp"))).fields[0].name, QStringLiteral("名前"));

  writeFile(p(QStringLiteral("ValueInColumn1990Of100000Rows.xlsx")), valueInColumn1990Of100000Rows(300));
  // The workbook is under 20000 bytes, yet the import must stop at 255 fields and a database under
  // 1 MiB.
  EXPECT_LT(QFileInfo(p(QStringLiteral("ValueInColumn1990Of100000Rows.xlsx"))).size(), 20000);
  ASSERT_EQ(import(p(QStringLiteral("ValueInColumn1990Of100000Rows.xlsx")), p(QStringLiteral("wide.qyp"))).exitCode, 0);
  EXPECT_EQ(mainOf(p(QStringLiteral("wide.qyp"))).fields.size(), 255u);
  EXPECT_LT(QFileInfo(p(QStringLiteral("wide.sqlite"))).size(), 1 << 20);

  writeFile(p(QStringLiteral("FieldsOfOneName.dbf")), dbfFieldsOfOneName(2040));
  ASSERT_EQ(import(p(QStringLiteral("FieldsOfOneName.dbf")), p(QStringLiteral("dbf.qyp"))).exitCode, 0);
  // Fields that all share one name still make a table, also capped at 255 fields.
  EXPECT_EQ(mainOf(p(QStringLiteral("dbf.qyp"))).fields.size(), 255u);

  // Among 6000 tables with the same caption, the one asked for as 一覧5999 must still be found and
  // imported.
  writeFile(p(QStringLiteral("HtmlTablesOfOneCaption.html")), htmlTablesOfOneCaption(6000));
  const CliRun last = import(p(QStringLiteral("HtmlTablesOfOneCaption.html")), p(QStringLiteral("html.qyp")),
                             {QStringLiteral("--table"), QStringLiteral("一覧5999")});
  EXPECT_EQ(last.exitCode, 0) << last.err.constData();
}

TEST_F(CliHostile, AHeadingWithALineBreakNamesTheSameFieldFromWordAndHtml) {
  writeFile(p(QStringLiteral("heading.docx")), wordHeadingWithLineBreak());
  writeFile(p(QStringLiteral("heading.html")), htmlHeadingWithLineBreak());
  for (const char* file : {"heading.docx", "heading.html"}) {
    SCOPED_TRACE(file);
    // The output name comes from the input's, its dot made an underscore (heading_docx.qyp), so
    // the two runs keep separate documents and databases.
    const QString out = p(QString::fromLatin1(file).replace(u'.', u'_') + QStringLiteral(".qyp"));
    const CliRun r = import(p(QLatin1String(file)), out);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const TableDef t = mainOf(out);
    ASSERT_EQ(t.fields.size(), 2u);
    EXPECT_EQ(t.fields[0].name, QStringLiteral("氏名(漢字)"));
    // The second heading must come out as 64 'k' characters from both readers.
    EXPECT_EQ(t.fields[1].name, QString(64, u'k'));
  }
}

TEST_F(CliHostile, SpecialFilesAreRefusedAtOnce) {
  // Nothing ever writes to the FIFOs: a reader that opened one would wait
  // for good (and a link to /dev/zero would never end).
  for (const char* name : {"fifo.csv", "fifo.xlsx", "fifo.docx", "fifo.qyp"})
    ASSERT_EQ(::mkfifo(QFile::encodeName(p(QLatin1String(name))).constData(), 0600), 0);
  // The link leads to a device that never ends, so it has to be refused for what it is, before any
  // reading.
  ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(p(QStringLiteral("zero.html"))).constData()), 0);
  // fifo.qyp is left out here; it serves below as a layout that layout to-json must refuse.
  for (const char* name : {"fifo.csv", "fifo.xlsx", "fifo.docx", "zero.html"}) {
    SCOPED_TRACE(name);
    const CliRun r = import(p(QLatin1String(name)), p(QStringLiteral("out.qyp")));
    EXPECT_EQ(r.exitCode, 1) << r.err.constData();
    EXPECT_FALSE(r.err.isEmpty());
  }
  const CliRun layout = limitedCli({QStringLiteral("layout"), QStringLiteral("to-json"), p(QStringLiteral("fifo.qyp"))}, temp);
  EXPECT_EQ(layout.exitCode, 1);
  EXPECT_TRUE(QString::fromUtf8(layout.err).contains(QStringLiteral("パス/ファイル アクセス エラーです。"))) << layout.err.constData();
  // A layout whose database beside it is a FIFO or a link to /dev/zero.
  writeFile(p(QStringLiteral("a.qyp")), SerializeLayout(PropertyStore()));
  writeFile(p(QStringLiteral("b.qyp")), SerializeLayout(PropertyStore()));
  ASSERT_EQ(::mkfifo(QFile::encodeName(p(QStringLiteral("a.sqlite"))).constData(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(p(QStringLiteral("b.sqlite"))).constData()), 0);
  for (const char* doc : {"a.qyp", "b.qyp"}) {
    // Each tables run must end with code 1 and a message; a reader stuck on the FIFO would instead
    // run into the 90 second wait.
    const CliRun tables = limitedCli({QStringLiteral("tables"), p(QLatin1String(doc))}, temp);
    EXPECT_EQ(tables.exitCode, 1) << doc;
    EXPECT_FALSE(tables.err.isEmpty());
  }
}

TEST_F(CliHostile, FromJsonWritesOnlyWhatTheReaderAccepts) {
  // A store whose cell holds arrays nested `levels` deep, inside the table
  // (itself an array).
  const auto jsonWithNesting = [](int levels) {
    // Starts from one int16 and wraps it in a one-item list `levels` times: levels 2 gives
    // list(list(1)).
    Value nested = Value::int16(1);
    for (int i = 0; i < levels; ++i) nested = Value::list({nested});
    PropertyStore s;
    s.letInit(prop::kName, kFormSheetId, nested);
    // The same JSON shape layout to-json writes: format, version, an empty header and the store's
    // table.
    return QJsonDocument(QJsonObject{{QStringLiteral("format"), QStringLiteral("quillory-layout")},
                                     {QStringLiteral("version"), QStringLiteral("102")},
                                     {QStringLiteral("header"), QJsonArray{}},
                                     {QStringLiteral("table"), valueToJson(s.toTable())}})
        .toJson();
  };
  // With the table's own array around them, deepest.json nests kMaxArrayNesting arrays and
  // too-deep.json one more.
  writeFile(p(QStringLiteral("deepest.json")), jsonWithNesting(kMaxArrayNesting - 1));
  writeFile(p(QStringLiteral("too-deep.json")), jsonWithNesting(kMaxArrayNesting));
  ASSERT_EQ(limitedCli({QStringLiteral("layout"), QStringLiteral("from-json"), p(QStringLiteral("deepest.json")),
                        p(QStringLiteral("deepest.qyp"))},
                       temp)
                .exitCode,
            0);
  // Reading the written layout back shows that from-json wrote nothing the layout reader would
  // refuse.
  EXPECT_TRUE(LoadLayoutFile(p(QStringLiteral("deepest.qyp")), nullptr).has_value());
  const CliRun deep = limitedCli({QStringLiteral("layout"), QStringLiteral("from-json"), p(QStringLiteral("too-deep.json")),
                                  p(QStringLiteral("too-deep.qyp"))},
                                 temp);
  EXPECT_EQ(deep.exitCode, 1);
  EXPECT_TRUE(deep.err.contains("nested")) << deep.err.constData();
  // A refused input leaves no output file behind.
  EXPECT_FALSE(QFile::exists(p(QStringLiteral("too-deep.qyp"))));
}

}  // namespace
