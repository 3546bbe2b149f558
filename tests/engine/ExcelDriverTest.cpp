#include "OfficeDriverTestSupport.h"

#include "engine/drivers/ExcelSheet.h"
#include "engine/drivers/ExcelXlsx.h"

namespace qy {
namespace {
using namespace qy::testing;

QString excel(const QString& path) { return QStringLiteral("Excel 5.0;HDR=Yes;DATABASE=%1;").arg(path); }

TEST(ExcelDriverFiles, EverySampleReadsOrIsRefused) {
  QStringList files = sampleFiles(QStringLiteral("xls")) + sampleFiles(QStringLiteral("xlsx"));
  ASSERT_FALSE(files.isEmpty());
  for (const QString& f : files) {
    SCOPED_TRACE(f.toStdString());
    const long rows = readEverything(excel(f));
    std::printf("%s: %ld\n", qPrintable(f), rows);
  }
}

}  // namespace
}  // namespace qy
