#include "OfficeDriverTestSupport.h"

namespace qy {
namespace {
using namespace qy::testing;

QString lotus(const QString& path, bool header = true) {
  return QStringLiteral("LOTUS WK4;HDR=%1;DATABASE=%2;").arg(header ? "Yes" : "No", path);
}

TEST(LotusDriverFiles, EverySampleReadsOrIsRefused) {
  const QStringList files = sampleFiles(QStringLiteral("wk"));
  ASSERT_FALSE(files.isEmpty());
  for (const QString& f : files) {
    SCOPED_TRACE(f.toStdString());
    const long rows = readEverything(lotus(f));
    std::printf("%s: %ld\n", qPrintable(f), rows);
    if (rows >= 0) {
      for (const QString& t : tablesOf(lotus(f))) {
        auto c = readTable(lotus(f, false), t);
        for (auto& col : c.columns) std::printf(" [%s %d %d]", qPrintable(col.name), col.type, col.size);
        std::printf("\n");
        for (auto& r : c.rows) { for (auto& v : r) std::printf(" |%s", qPrintable(v.toText())); std::printf("\n"); }
      }
    }
  }
}

}  // namespace
}  // namespace qy
