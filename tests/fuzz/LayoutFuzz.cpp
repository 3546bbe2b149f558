// Layout files and their JSON form.
//  layout       any bytes handed to the layout reader end in a clean failure
//               or in a store that writes back and reads back identically;
//  layout_json  any text handed to `layout from-json` is refused, or makes a
//               layout file that the reader reads back to the same table.
#include "FuzzTarget.h"

#include "app/cli/LayoutJson.h"
#include "model/DocumentModel.h"
#include "model/LayoutFile.h"
#include "model/ValueJson.h"
#include "support/SampleDocument.h"

#include <QJsonDocument>

namespace qy::fuzz {
namespace {

std::vector<QByteArray> sampleLayouts() {
  MemorySheetTabs tabs;
  DocumentModel doc(tabs);
  test::fillSampleDocument(doc);
  std::vector<QByteArray> out;
  for (const char* version : {"102", "101", "100", "000", "999"}) out.push_back(SerializeLayout(doc.store(), version));
  MemorySheetTabs tabs2;
  DocumentModel empty(tabs2);
  out.push_back(SerializeLayout(empty.store()));
  return out;
}

int layout(const uint8_t* data, size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  LayoutFailure failure;
  const auto contents = ParseLayout(bytes, QStringLiteral("fuzz.qyp"), &failure);
  if (!contents) {
    if (failure.message != 3 && failure.message != 54) fail("a layout refused with another message");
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
  if (!reread || !back.replaceTable(reread->table) || !(back.toTable() == doc.store().toTable()))
    fail("a layout did not survive a write and a read");
  return 0;
}

std::vector<QByteArray> sampleJson() {
  std::vector<QByteArray> out;
  for (const QByteArray& bytes : sampleLayouts()) {
    const auto contents = ParseLayout(bytes, QStringLiteral("sample.qyp"), nullptr);
    if (contents) out.push_back(cli::layoutToJson(*contents).toJson(QJsonDocument::Compact));
  }
  return out;
}

int layoutJson(const uint8_t* data, size_t size) {
  const QJsonDocument json = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
  if (json.isNull()) return 0;
  LayoutContents contents;
  try {
    contents = cli::layoutFromJson(json);
  } catch (const JsonFormatError&) {
    return 0;
  }
  // What from-json would write, the reader reads back as it was.
  const QByteArray file = SerializeLayout(contents);
  LayoutFailure failure;
  const auto back = ParseLayout(file, QStringLiteral("from-json.qyp"), &failure);
  if (!back) fail("from-json wrote a layout the reader refuses", failure.describe());
  if (!(back->table == contents.table)) fail("from-json wrote a layout that reads back otherwise");
  return 0;
}

QY_FUZZ_REGISTER({"layout", layout, sampleLayouts});
QY_FUZZ_REGISTER({"layout_json", layoutJson, sampleJson});

}  // namespace
}  // namespace qy::fuzz
