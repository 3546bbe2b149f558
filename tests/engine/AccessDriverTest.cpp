#include "OfficeDriverTestSupport.h"

namespace qy {
namespace {
using namespace qy::testing;

QString access(const QString& path) { return QStringLiteral("Access;DATABASE=%1;").arg(path); }

TEST(AccessDriverFiles, EverySampleReadsOrIsRefused) {
  const QStringList files = sampleFiles(QStringLiteral("mdb"));
  ASSERT_FALSE(files.isEmpty());
  for (const QString& f : files) {
    SCOPED_TRACE(f.toStdString());
    const long rows = readEverything(access(f));
    std::printf("%s: %ld %s\n", qPrintable(f), rows, qPrintable(tablesOf(access(f)).join(",")));
  }
  auto t = readTable(access(testDataDir("mdb/jackcess_testV1997.mdb")), "Table1");
  for (auto& col : t.columns) std::printf(" [%s %d %d]", qPrintable(col.name), col.type, col.size);
  std::printf("\n");
  for (auto& r : t.rows) { for (auto& v : r) std::printf(" |%s", qPrintable(v.toText())); std::printf("\n"); }
}

}  // namespace
}  // namespace qy
