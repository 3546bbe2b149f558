// Card-design files, which come with the program and from other people: any
// bytes end in a clean failure (no message for another version, message 3 for
// a foreign file, 54 for a damaged one), or in designs that write back and
// read back identically; and loading a design into a card sheet either
// changes the sheet as the design says or leaves it as it was.
#include "FuzzTarget.h"

#include "model/CardDesignFile.h"

namespace qy::fuzz {
namespace {

std::vector<QByteArray> sampleFiles() {
  std::vector<Value> props(129);
  props[5] = Value::table(44, 2);
  props[5].setAt(2, 1, Value(u"氏名"));
  props[7] = Value::list({Value::int32(5669), Value::int32(3401)});
  props[9] = Value::typedList(VarType::Text, {Value(u"名前"), Value(u"住所")});
  CardDesign a{{Value(u"名刺"), Value(u"横型"), Value(QString()), Value(u"ビジネス"), Value::bytes("\x89PNG"), 1},
               Value::list(props)};
  CardDesign b{{Value(u"葉書"), Value(), Value(u"作者"), Value(u"季節"), Value(), 2},
               Value::list({Value(), Value::int16(2), Value(), Value(), Value(), Value::int16(9)})};
  std::vector<QByteArray> out{makeCardDesignFile({a, b}), makeCardDesignFile({b}, "000"), makeCardDesignFile({})};
  // A list ended by a chunk without data, with a chunk behind it.
  QByteArray ended = makeCardDesignFile({b}) + encodeValue(Value(u"end"));
  for (int i = 0; i < 4; ++i) ended += encodeValue(Value());
  ended += QByteArray(4, '\0') + makeCardDesignFile({a}).mid(6);
  out.push_back(ended);
  return out;
}

void expectFailure(const LayoutFailure& f) {
  if (f.message != 0 && f.message != 3 && f.message != 54) fail("a card-design file refused with another message");
}

int cardDesign(const uint8_t* data, size_t size) {
  const QByteArrayView bytes = inputView(data, size);
  const QString path = QStringLiteral("fuzz.qyc");
  LayoutFailure failure;
  const auto catalog = ParseCardCatalog(bytes, path, &failure);
  if (!catalog) expectFailure(failure);
  const auto contents = ParseCardDesignFile(bytes, path, &failure);
  if (!contents) {
    expectFailure(failure);
  } else {
    // Every design read whole was listed, with the same header.
    if (!catalog || catalog->size() != contents->designs.size()) fail("the catalogue lists other designs");
    for (size_t i = 0; i < catalog->size(); ++i)
      if (!((*catalog)[i] == contents->designs[i].header)) fail("the catalogue lists another header");
    const QByteArray again = makeCardDesignFile(contents->designs, contents->version);
    const auto back = ParseCardDesignFile(again, path, &failure);
    if (!back || back->version != contents->version || !(back->designs == contents->designs))
      fail("designs did not survive a write and a read");
  }
  // Load the first few chunks into a card sheet.
  const int chunks = catalog ? int(std::min<size_t>(catalog->size(), 3)) + 1 : 1;
  for (int n = 1; n <= chunks; ++n) {
    PropertyStore store(5);
    for (int p = 0; p < PropertyStore::kPropCount; ++p) store.letInit(p, 4, Value::int16(qint16(p)));
    const Value before = store.toTable();
    const auto design = ParseCardDesign(bytes, path, n, &failure);
    if (!design) {
      expectFailure(failure);
      continue;
    }
    if (contents && !(design->header == contents->designs[size_t(n - 1)].header)) fail("a chunk read otherwise");
    if (!ApplyCardDesign(store, 4, design->properties, &failure)) {
      if (failure.message != 54) fail("a design refused with another message");
      if (!(store.toTable() == before)) fail("a refused design changed the sheet");
      continue;
    }
    for (int p : {1, 2, 3, 4, 12})
      if (!(store.Init(p, 4) == Value::int16(qint16(p)))) fail("a design changed a property it must not");
  }
  return 0;
}

QY_FUZZ_REGISTER({"card_design", cardDesign, sampleFiles});

// The transfer file the card editor writes back: any bytes end in message
// 54, or in a list of properties that a card sheet takes, with its kind,
// name, chain links and link object kept.
std::vector<QByteArray> sampleTransfers() {
  PropertyStore store(5);
  store.letInit(1, 4, Value::int16(2));
  store.letInit(5, 4, Value::table(44, 2));
  store.letInit(7, 4, Value::list({Value(), Value::int32(5669), Value::int32(3401)}));
  store.letInit(9, 4, Value::typedList(VarType::Text, {Value(u"名前")}));
  return {makeCardTransfer(store, 4), makeCardTransfer(store, 3)};
}

int cardTransfer(const uint8_t* data, size_t size) {
  LayoutFailure failure;
  const std::optional<Value> properties = ParseCardTransfer(inputView(data, size), &failure);
  if (!properties) {
    if (failure.message != 54) fail("a transfer file refused with another message");
    return 0;
  }
  PropertyStore store(5);
  for (int p = 0; p < PropertyStore::kPropCount; ++p) store.letInit(p, 4, Value::int16(qint16(p)));
  if (!ApplyCardDesign(store, 4, *properties, &failure)) fail("a transfer file read but not taken");
  for (int p : {1, 2, 3, 4, 12})
    if (!(store.Init(p, 4) == Value::int16(qint16(p)))) fail("a transfer file changed a property it must not");
  return 0;
}

QY_FUZZ_REGISTER({"card_transfer", cardTransfer, sampleTransfers});

}  // namespace
}  // namespace qy::fuzz
