#include "model/ShiftJis.h"
#include "model/ValueCodec.h"
#include "model/ValueJson.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace qy;

namespace {

Value roundTrip(const Value& v) {
  const QByteArray bytes = encodeValue(v);
  ByteReader in(bytes);
  Value back = readValue(in);
  EXPECT_EQ(in.remaining(), 0);
  return back;
}

// One value of every kind, nested where the kind allows it.
Value everyKind() {
  std::vector<Value> inner{Value::int16(-5), Value(u"髙橋①"), Value::bytes(QByteArray("\0\x01\xff", 3))};
  ValueArray texts;
  texts.elementType = VarType::Text;
  texts.bounds = {{2, 0}, {2, 1}};
  texts.items = {Value(u"a"), Value(u"ｶﾅ"), Value(QString()), Value(u"漢字")};
  return Value::list({
      Value(),
      Value::null(),
      Value::int16(-32768),
      Value::int32(2147483647),
      Value::single(1.5f),
      Value::dbl(1.02),
      Value::dbl(-0.0),
      Value::currency(Currency{-922337203685477LL}),
      Value::date(Date::fromDateTime(QDateTime(QDate(2026, 12, 12), QTime(21, 57, 1)))),
      Value(u"ＭＳ Ｐゴシック"),
      Value::boolean(true),
      Value::boolean(false),
      Value::list(inner, 1),
      Value::array(texts),
      Value::table(3, 2),
      Value::table(321, 0),  // no elements, however wide the other dimension
      Value::table(0, 70000),
      Value::list({}),
      Value::typedList(VarType::Int32, {Value::int32(1), Value::int32(-1)}),
  });
}

}  // namespace

TEST(ValueCodec, EveryKindRoundTrips) {
  const Value v = everyKind();
  EXPECT_EQ(roundTrip(v), v);
}

TEST(ValueCodec, KnownLayoutOfScalarsAndArrays) {
  EXPECT_EQ(encodeValue(Value::int16(-1)), QByteArray::fromHex("0200ffff"));
  EXPECT_EQ(encodeValue(Value::boolean(true)), QByteArray::fromHex("0b00ffff"));
  EXPECT_EQ(encodeValue(Value(u"あ")), QByteArray::fromHex("08000200" "82a0"));
  // Array of values, one dimension: count 1, lower bound 0, then the element.
  EXPECT_EQ(encodeValue(Value::list({Value::int32(7)})),
            QByteArray::fromHex("0c20" "0100" "01000000" "00000000" "0300" "07000000"));
}

TEST(ValueCodec, TextsBeyondTheShortFormSurvive) {
  const QString longText(70000, QChar(u'漢'));  // 140,000 bytes in code page 932
  EXPECT_EQ(roundTrip(Value(longText)), Value(longText));
  const QString exactEscape(0xFFFE, QChar(u'a'));  // the escape value itself as a length
  EXPECT_EQ(roundTrip(Value(exactEscape)), Value(exactEscape));
  // Characters without a code in 932 (and one that 932 would map to another).
  for (const QString& s : {QStringLiteral("𠮷野家 😀"), QStringLiteral("¥100"), QStringLiteral("Ä")})
    EXPECT_EQ(roundTrip(Value(s)), Value(s)) << s.toStdString();
}

TEST(ValueCodec, ObjectReferencesAreNeverWritten) {
  auto obj = std::make_shared<int>(3);
  Value v = Value::list({Value::object(obj), Value::int16(1)});
  EXPECT_TRUE(v.containsObjects());
  EXPECT_EQ(roundTrip(v), Value::list({Value(), Value::int16(1)}));
  EXPECT_EQ(v.withoutObjects(), Value::list({Value(), Value::int16(1)}));
  EXPECT_EQ(v.at(0).objectAs<int>(), obj);  // the original keeps its reference
}

TEST(ValueCodec, DamagedInputIsAnErrorNeverACrash) {
  struct Case {
    const char* name;
    QByteArray bytes;
    int error;
  };
  const Case cases[] = {
      {"empty", QByteArray(), 62},
      {"half a tag", QByteArray::fromHex("02"), 62},
      {"unknown tag", QByteArray::fromHex("3000"), 13},
      {"object tag", QByteArray::fromHex("0900"), 13},
      {"text longer than the data", QByteArray::fromHex("08000a00414243"), 62},
      {"long text escape without length", QByteArray::fromHex("0800ffff01"), 62},
      {"array of two billion elements", QByteArray::fromHex("0c200100ffffff7f00000000"), 62},
      {"2-D array whose counts multiply past the data",
       QByteArray::fromHex("11200200ffffff7f00000000ffffff7f00000000"), 62},
      {"negative count", QByteArray::fromHex("11200100ffffffff00000000"), 9},
      {"upper bound past 32 bits", QByteArray::fromHex("11200100" "02000000" "ffffff7f"), 9},
      {"empty dimension whose upper bound is below 32 bits", QByteArray::fromHex("0c200200" "05000000" "00000000" "00000000" "00000080"), 9},
      {"array of empties", QByteArray::fromHex("0020010001000000000000000000"), 13},
      {"too many dimensions", QByteArray::fromHex("0c20ff00"), 9},
  };
  for (const Case& c : cases) {
    ByteReader in(c.bytes);
    try {
      readValue(in);
      ADD_FAILURE() << c.name << ": read without error";
    } catch (const CodecError& e) {
      EXPECT_EQ(e.number, c.error) << c.name;
      EXPECT_FALSE(e.description.isEmpty());
    }
  }
}

TEST(ValueCodec, DeepNestingIsRefused) {
  QByteArray bytes;
  for (int i = 0; i < 10000; ++i) bytes += QByteArray::fromHex("0c200100" "01000000" "00000000");
  bytes += QByteArray::fromHex("0000");
  ByteReader in(bytes);
  try {
    readValue(in);
    FAIL() << "read 10000 nested arrays";
  } catch (const CodecError& e) {
    EXPECT_EQ(e.number, 28);
  }
}

TEST(ValueCodec, NestingAndValueCountHaveOneLimitForEveryReader) {
  // Arrays nested kMaxArrayNesting levels deep are read; one level more is
  // refused by the codec and by the JSON form alike.
  const auto nested = [](int levels) {
    Value v = Value::int16(7);
    for (int i = 0; i < levels; ++i) v = Value::list({v});
    return v;
  };
  const auto readBack = [](const Value& v) {
    const QByteArray bytes = encodeValue(v);
    ByteReader in(bytes);
    return readValue(in);
  };
  EXPECT_EQ(readBack(nested(kMaxArrayNesting)), nested(kMaxArrayNesting));
  EXPECT_EQ(valueFromJson(valueToJson(nested(kMaxArrayNesting))), nested(kMaxArrayNesting));
  try {
    readBack(nested(kMaxArrayNesting + 1));
    ADD_FAILURE() << "read arrays nested too deep";
  } catch (const CodecError& e) {
    EXPECT_EQ(e.number, 28);
  }
  EXPECT_THROW(valueFromJson(valueToJson(nested(kMaxArrayNesting + 1))), JsonFormatError);

  // As many values as a file may hold are read; one more is refused.
  ValueArray a;
  a.elementType = VarType::Variant;
  a.bounds = {{qint32(kMaxSerialisedValues - 1), 0}};
  a.items.resize(size_t(kMaxSerialisedValues - 1));
  EXPECT_EQ(readBack(Value::array(a)).array().items.size(), size_t(kMaxSerialisedValues - 1));
  a.bounds[0].count += 1;
  a.items.emplace_back();
  try {
    readBack(Value::array(a));
    ADD_FAILURE() << "read more values than a file may hold";
  } catch (const CodecError& e) {
    EXPECT_EQ(e.number, 7);
  }
  // The JSON form of the same arrays (one empty value shared by every item).
  const auto jsonArray = [](qint64 count) {
    const QJsonObject empty{{QStringLiteral("kind"), QStringLiteral("empty")}};
    QJsonArray items;
    for (qint64 i = 0; i < count; ++i) items.append(empty);
    return QJsonObject{{QStringLiteral("kind"), QStringLiteral("array")},
                       {QStringLiteral("element"), QStringLiteral("variant")},
                       {QStringLiteral("bounds"), QJsonArray{QJsonObject{{QStringLiteral("count"), count},
                                                                         {QStringLiteral("lower"), 0}}}},
                       {QStringLiteral("items"), items}};
  };
  EXPECT_NO_THROW(valueFromJson(jsonArray(kMaxSerialisedValues - 1)));
  EXPECT_THROW(valueFromJson(jsonArray(kMaxSerialisedValues)), JsonFormatError);
}

TEST(ValueCodec, EveryTruncationOfAValidValueFails) {
  const QByteArray bytes = encodeValue(everyKind());
  for (qsizetype n = 0; n < bytes.size(); ++n) {
    ByteReader in(QByteArrayView(bytes).first(n));
    EXPECT_THROW(readValue(in), CodecError) << "cut at " << n;
  }
}

TEST(ShiftJis, ExtensionCharactersAndLengths) {
  // NEC and IBM extensions are part of code page 932.
  EXPECT_TRUE(encodeShiftJis(u"①髙﨑").has_value());
  EXPECT_FALSE(encodeShiftJis(u"😀").has_value());
  EXPECT_EQ(shiftJisLength(u"abcｱｲ漢字"), 3 + 2 + 4);
  EXPECT_EQ(decodeShiftJis(*encodeShiftJis(u"表示")), QStringLiteral("表示"));
}

TEST(ShiftJis, LengthAtMostNeverFallsShortOfTheLength) {
  // Every character of the Basic Multilingual Plane alone, then texts of
  // them mixed with what CP932 lacks: the bound is the length itself, and
  // above it only for surrogates (a pair makes one "?").
  for (char32_t c = 0; c < 0x10000; ++c) {
    const QString one{QChar(char16_t(c))};
    ASSERT_GE(shiftJisLengthAtMost(one), shiftJisLength(one)) << std::hex << unsigned(c);
  }
  const QString exact[] = {QStringLiteral("abcｱｲ漢字"), QStringLiteral("Ã¦Â±Â±Ã§â€ Â°"), QStringLiteral("①髙﨑～－"),
                           QStringLiteral("é€¨£¥\\~"), QString()};
  for (const QString& t : exact) EXPECT_EQ(shiftJisLengthAtMost(t), shiftJisLength(t)) << t.toStdString();
  for (const QString& t : {QStringLiteral("😀x😀"), QString(QString(QChar(0xD800)) + QStringLiteral("a"))})
    EXPECT_GE(shiftJisLengthAtMost(t), shiftJisLength(t)) << t.toStdString();
  QString run;
  for (char32_t c = 0x3000; c < 0xA000; c += 7) run += QChar(char16_t(c));
  EXPECT_EQ(shiftJisLengthAtMost(run), shiftJisLength(run));
}

TEST(ValueCodec, TypedArraysKeepTheirElementType) {
  Value singles = Value::typedList(VarType::Single, {Value::single(1.5f), Value::single(2.5f)});
  EXPECT_TRUE(singles.setAt(1, Value::int32(7)));  // stored as a single
  EXPECT_EQ(singles.at(1), Value::single(7.0f));
  EXPECT_FALSE(singles.setAt(0, Value::list({Value::int16(1)})));  // no arrays in a typed array
  EXPECT_EQ(roundTrip(singles), singles);
  Value texts = Value::typedList(VarType::Text, {Value(u"a")});
  EXPECT_TRUE(texts.setAt(0, Value::int16(5)));
  EXPECT_EQ(texts.at(0), Value(u"5"));
}
