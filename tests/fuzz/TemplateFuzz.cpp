// Template files, which come with the program and from other people: any
// bytes end in a clean failure (message 3 for a foreign file, 54 for a
// damaged one) or in chunks whose headers are those the dialog lists; a
// chunk's table either goes into a store whole or leaves it as it was.
#include "FuzzTarget.h"

#include "model/TemplateFile.h"
#include "support/SampleDocument.h"

namespace qy::fuzz {
namespace {

std::vector<QByteArray> sampleFiles() {
  MemorySheetTabs tabs;
  DocumentModel doc(tabs);
  test::fillSampleDocument(doc);
  TemplateChunk a{{QStringLiteral("住所録"), QStringLiteral("説明"), QString(), QStringLiteral("A"),
                   QStringLiteral("氏名"), 1},
                  doc.store().toTable(), QByteArray("SQLite format 3\0", 16)};
  doc.store().letInit(prop::kModelVersion, kDocumentId, Value::dbl(1.0));
  TemplateChunk b{{QStringLiteral("名簿"), QString(), QStringLiteral("作者"), QStringLiteral("a"), QString(), 2},
                  doc.store().toTable(), QByteArray()};
  return {makeTemplateFile({a, b}), makeTemplateFile({b}), makeTemplateFile({})};
}

void expectFailure(const LayoutFailure& f) {
  if (f.message != 3 && f.message != 54) fail("a template file refused with another message");
}

int templateFile(const uint8_t* data, size_t size) {
  const QByteArrayView bytes = inputView(data, size);
  const QString path = QStringLiteral("fuzz.qyt");
  LayoutFailure failure;
  const auto headers = ParseTemplateHeaders(bytes, path, &failure);
  if (!headers) expectFailure(failure);
  const int chunks = headers ? int(std::min<size_t>(headers->size(), 3)) + 1 : 1;
  for (int n = 1; n <= chunks; ++n) {
    const auto chunk = ParseTemplateChunk(bytes, path, n, &failure);
    if (!chunk) {
      expectFailure(failure);
      continue;
    }
    // (A damaged chunk after it may keep the list from being read.)
    if (headers && (size_t(n) > headers->size() || !(chunk->header == (*headers)[size_t(n - 1)])))
      fail("a chunk read otherwise than listed");
    PropertyStore store;
    store.letInit(prop::kMainTable, kDocumentId, Value(u"前"));
    const Value before = store.toTable();
    if (!ApplyTemplateTable(store, chunk->table, &failure)) {
      if (failure.message != 54) fail("a table refused with another message");
      if (!(store.toTable() == before)) fail("a refused table changed the store");
    } else if (!store.Init(prop::kSourcePath, kDocumentId).toText().isEmpty()) {
      fail("a template's document kept a path");
    }
  }
  return 0;
}

QY_FUZZ_REGISTER({"template", templateFile, sampleFiles});

}  // namespace
}  // namespace qy::fuzz
