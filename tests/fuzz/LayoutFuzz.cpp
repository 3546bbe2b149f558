// Fuzz target: any bytes handed to the layout reader end in a clean failure
// or in a store that writes back and reads back identically.
#include "model/DocumentModel.h"
#include "model/LayoutFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace qy;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  LayoutFailure failure;
  const auto contents = ParseLayout(bytes, QStringLiteral("fuzz.qyp"), &failure);
  if (!contents) {
    if (failure.message != 3 && failure.message != 54) std::abort();
    return 0;
  }
  MemorySheetTabs tabs;
  DocumentModel doc(tabs);
  if (!doc.store().replaceTable(contents->table)) return 0;
  UpgradeLayout(doc.store(), contents->version);
  WidenStyleDefaults(doc.store());
  (void)doc.sheetList();
  if (doc.loadFieldTable()) (void)doc.fields().chain();

  const QByteArray again = SerializeLayout(doc.store());
  const auto reread = ParseLayout(again, QStringLiteral("again.qyp"), &failure);
  PropertyStore back;
  if (!reread || !back.replaceTable(reread->table) || !(back.toTable() == doc.store().toTable())) {
    std::fputs("layout did not survive a write and a read\n", stderr);
    std::abort();
  }
  return 0;
}
