/*
 * Tests the Jet value layer one piece at a time, mostly through case tables. The pieces are the
 * parsing of dates and numbers the way users type them, conversion to each field type along with
 * the engine error numbers it raises, the round trip between values and SQLite storage cells,
 * declared type names and the types inferred back from them, and date serials written as storage
 * text. Two helpers turn each call into a comparable result: an error number, or an ISO string.
 */
#include "engine/EngineError.h"
#include "engine/JetTypes.h"

#include <gtest/gtest.h>

using namespace qy;

namespace {

// Returns the number of the EngineError that convertForField throws, or 0 when the conversion
// succeeds, so fitting and failing inputs share one table. Any other exception propagates.
int errorOf(const Value& v, int type, int size = 255) {
  try {
    convertForField(v, type, size);
  } catch (const EngineError& e) {
    return e.number();
  }
  return 0;
}

// Renders a failed parse as "-" so that rejected inputs sit in the same table as accepted ones.
QString isoOf(const QString& typed) {
  // The fixed reference date of 2026-12-12 supplies the year for inputs without one: "1/2" becomes
  // 2026-01-02 and "12月24日" becomes 2026-12-24.
  const auto dt = parseUserDate(typed, QDate(2026, 12, 12));
  return dt ? dt->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("-");
}

}  // namespace

// A time on its own lands on 1899-12-30, day zero. Impossible days such as 2023/2/29 (not a leap
// year) and extra words such as "ごろ" are rejected. Two-digit years split by century: 99 gives
// 1999, 05 gives 2005.
TEST(JetTypes, DatesAsJapaneseUsersTypeThem) {
  const struct {
    const char16_t* typed;
    const char* iso;
  } cases[] = {
      {u"2024/1/2", "2024-01-02 00:00:00"},
      {u"２０２４／０１／０２", "2024-01-02 00:00:00"},
      {u"2024-01-02", "2024-01-02 00:00:00"},
      {u"1/2/2024", "2024-01-02 00:00:00"},
      {u"2024年1月2日", "2024-01-02 00:00:00"},
      {u"令和6年1月2日", "2024-01-02 00:00:00"},
      {u"R6.1.2", "2024-01-02 00:00:00"},
      {u"平成元年1月8日", "1989-01-08 00:00:00"},
      {u"H31/4/30", "2019-04-30 00:00:00"},
      {u"S64.1.7", "1989-01-07 00:00:00"},
      {u"明治45年7月29日", "1912-07-29 00:00:00"},
      {u"1/2", "2026-01-02 00:00:00"},
      {u"12月24日", "2026-12-24 00:00:00"},
      {u"2024年3月", "2024-03-01 00:00:00"},
      {u"99/12/31", "1999-12-31 00:00:00"},
      {u"05/1/2", "2005-01-02 00:00:00"},
      {u"2024/1/2 13:05", "2024-01-02 13:05:00"},
      {u"2024/1/2 13:05:20", "2024-01-02 13:05:20"},
      {u"2024-01-02T08:00:00", "2024-01-02 08:00:00"},
      {u"2024年1月2日 午後1時5分", "2024-01-02 13:05:00"},
      {u"13:05", "1899-12-30 13:05:00"},
      {u"12:30 AM", "1899-12-30 00:30:00"},
      {u"2024/2/30", "-"},
      {u"2023/2/29", "-"},
      {u"2024/13/1", "-"},
      {u"25:00", "-"},
      {u"昨日", "-"},
      {u"2024/1/2 ごろ", "-"},
      {u"", "-"},
  };
  // The streamed input names the failing case in the test output.
  for (const auto& c : cases)
    EXPECT_EQ(isoOf(QString::fromUtf16(c.typed)), QString::fromLatin1(c.iso)) << QString::fromUtf16(c.typed).toStdString();
}

// Full-width digits, yen signs, a trailing 円 and surrounding blanks are accepted. ▲ reads as a
// minus and &H as hexadecimal, so "&H10" gives 16.
TEST(JetTypes, NumbersAsJapaneseUsersTypeThem) {
  const struct {
    const char16_t* typed;
    std::optional<double> value;
  } cases[] = {
      {u"123", 123},       {u"１２３", 123},    {u" 1,234 ", 1234}, {u"￥1,234", 1234}, {u"¥1,234円", 1234},
      {u"-1.5", -1.5},     {u"－１．５", -1.5}, {u"▲500", -500},   {u"1e3", 1000},    {u"&H10", 16},
      {u"12,34", {}},      {u"abc", {}},        {u"", {}},         {u"1 2", {}},      {u"--1", {}},
      // The plainest forms, read on a shorter way that must agree with the
      // decimal reading: leading zeros, signs, fractions, 15 digits and more.
      {u"0012345", 12345}, {u"+7", 7},          {u"-0.50", -0.5},  {u"0.1", 0.1},     {u"12.", 12},
      {u".5", 0.5},        {u"-+5", -5},        {u"+-5", {}},      {u"1.2.3", {}},    {u"-", {}},
      {u"1-", {}},         {u"3.14159265358979", 3.14159265358979}, {u"0.000000000000001", 1e-15},
      {u"123456789012345", 123456789012345.0},  {u"1234567890123456", 1234567890123456.0},
  };
  // Optionals compare by presence and then by exact double equality, so an empty expectation
  // passes only when parsing returns no value at all.
  for (const auto& c : cases)
    EXPECT_EQ(parseUserNumber(QString::fromUtf16(c.typed)), c.value) << QString::fromUtf16(c.typed).toStdString();
}

TEST(JetTypes, ConversionToFieldTypes) {
  using namespace fieldtype;
  EXPECT_EQ(convertForField(Value(u"42"), kInteger), Value::int16(42));
  // Both this case and the next round half to even: 2.5 becomes 2 and 3.5 becomes 4.
  EXPECT_EQ(convertForField(Value::dbl(2.5), kLong), Value::int32(2));  // half to even
  EXPECT_EQ(convertForField(Value::dbl(3.5), kByte), Value::int16(4));
  EXPECT_EQ(convertForField(Value(u"はい"), kBoolean), Value::boolean(true));
  EXPECT_EQ(convertForField(Value(u"0"), kBoolean), Value::boolean(false));
  // -1 becomes true, and so does the text "はい", while "0" becomes false.
  EXPECT_EQ(convertForField(Value::int16(-1), kBoolean), Value::boolean(true));
  // Currency is held scaled by 10000: 1000.25 becomes 10002500.
  EXPECT_EQ(convertForField(Value(u"1,000.25"), kCurrency), Value::currency(Currency{10002500}));
  EXPECT_EQ(convertForField(Value(u"令和6年1月2日"), kDate), Value::date(Date::fromDate(QDate(2024, 1, 2))));
  EXPECT_EQ(convertForField(Value::int32(7), kText), Value(u"7"));
  EXPECT_TRUE(convertForField(Value(), kText).isNull());

  // What cannot be converted: 3421; text longer than the field: 3163.
  const struct {
    Value v;
    // The size matters here only for the text cases. It is counted in bytes, so 26 × "あ" makes 52
    // bytes, over the field size of 50.
    int type, size, error;
  } errors[] = {
      {Value(u"abc"), kLong, 0, 3421},          {Value(u"256"), kByte, 0, 3421},
      {Value::int32(40000), kInteger, 0, 3421}, {Value(u"2024/2/30"), kDate, 0, 3421},
      {Value(u"maybe"), kBoolean, 0, 3421},     {Value(u"x"), kLongBinary, 0, 3421},
      {Value(QString(26, QChar(u'あ'))), kText, 50, 3163},  // 52 bytes
      {Value(QString(256, QChar(u'a'))), kText, 255, 3163},
      {Value(QString(25, QChar(u'あ'))), kText, 50, 0},     // exactly 50 bytes
      {Value(QString(256, QChar(u'a'))), kMemo, 0, 0},
  };
  for (const auto& e : errors) EXPECT_EQ(errorOf(e.v, e.type, e.size), e.error) << e.v.debugText().toStdString();
}

// Each value must store as the given cell and read back equal. Booleans store as -1, currency as a
// real divided by 10000 (12345 as 1.2345), and dates as "yyyy-MM-dd HH:mm:ss" text.
TEST(JetTypes, StorageRoundTripsEveryType) {
  using namespace fieldtype;
  const struct {
    Value v;
    int type;
    SqlCell stored;
  } cases[] = {
      {Value::boolean(true), kBoolean, SqlCell::ofInteger(-1)},
      {Value::int16(200), kByte, SqlCell::ofInteger(200)},
      {Value::int16(-3), kInteger, SqlCell::ofInteger(-3)},
      {Value::int32(100000), kLong, SqlCell::ofInteger(100000)},
      {Value::currency(Currency{12345}), kCurrency, SqlCell::ofReal(1.2345)},
      {Value::single(0.5f), kSingle, SqlCell::ofReal(0.5)},
      {Value::dbl(0.1), kDouble, SqlCell::ofReal(0.1)},
      {Value::date(Date::fromDateTime(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)))), kDate,
       SqlCell::ofText(QStringLiteral("2024-01-02 03:04:05"))},
      {Value(u"住所"), kText, SqlCell::ofText(QStringLiteral("住所"))},
      {Value::bytes(QByteArray("\0\1", 2)), kLongBinary, SqlCell::ofBlob(QByteArray("\0\1", 2))},
      {Value::null(), kText, SqlCell::null()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toStorage(c.v, c.type), c.stored) << c.v.debugText().toStdString();
    EXPECT_EQ(fromStorage(c.stored, c.type), c.v) << c.v.debugText().toStdString();
  }
  // Cells another program stored read as the field's type where they can.
  EXPECT_EQ(fromStorage(SqlCell::ofText(QStringLiteral("12")), kLong), Value::int32(12));
  // Cells written by another program are converted where possible. Text that cannot become the
  // field's type, such as "n/a" in a Long field, comes back as text rather than raising an error.
  EXPECT_EQ(fromStorage(SqlCell::ofText(QStringLiteral("2024-01-02")), kDate),
            Value::date(Date::fromDate(QDate(2024, 1, 2))));
  EXPECT_EQ(fromStorage(SqlCell::ofText(QStringLiteral("n/a")), kLong), Value(u"n/a"));
}

// Each Jet type must survive a trip through its declared SQL name, and foreign names map to the
// nearest type.
TEST(JetTypes, DeclaredTypesAndInference) {
  using namespace fieldtype;
  for (int type : {kBoolean, kByte, kInteger, kLong, kCurrency, kSingle, kDouble, kDate, kLongBinary, kMemo}) {
    const InferredType back = inferJetType(declaredType(type, 0));
    EXPECT_EQ(back.type, type) << declaredType(type, 0).toStdString();
  }
  // A text field's size travels in the declared name: 40 reads back as 40.
  EXPECT_EQ(inferJetType(declaredType(kText, 40)).size, 40);
  const struct {
    const char* declared;
    int type;
  } foreign[] = {{"", kMemo},          {"integer", kLong},   {"BIGINT", kLong},    {"varchar(300)", kMemo},
                 {"nvarchar(20)", kText}, {"REAL", kDouble}, {"float", kDouble},   {"numeric(10,2)", kDouble},
                 {"timestamp", kDate}, {"blob", kLongBinary}, {"text", kMemo},     {"bool", kBoolean}};
  // The length decides between Text and Memo: varchar(300) gives Memo while nvarchar(20) gives
  // Text. An empty declaration gives Memo.
  for (const auto& f : foreign) EXPECT_EQ(inferJetType(QString::fromLatin1(f.declared)).type, f.type) << f.declared;
}

TEST(JetTypes, StoredDatesAreTheCalendarsDays) {
  // Every few days from 100-01-01 to 9999-12-31, and the days around the
  // turns of centuries, leap days and the epochs.
  std::vector<qint64> serials;
  // Serials count days from 1899-12-30: -657434 is 100-01-01 and 2958465 is 9999-12-31. A step of
  // 97 days varies the month and the year.
  for (qint64 s = -657434; s <= 2958465; s += 97) serials.push_back(s);
  for (const QDate d : {QDate(100, 1, 2), QDate(1600, 2, 29), QDate(1700, 3, 1), QDate(1899, 12, 30),
                        QDate(1900, 2, 28), QDate(1900, 3, 1), QDate(1970, 1, 1), QDate(2000, 2, 29),
                        QDate(2100, 2, 28), QDate(2100, 3, 1), QDate(9999, 12, 30)})
    for (qint64 k = -1; k <= 1; ++k) serials.push_back(QDate(1899, 12, 30).daysTo(d) + k);
  for (const qint64 s : serials) {
    const QDate expected = QDate(1899, 12, 30).addDays(s);
    // The time is the fraction's size either side of day 0.
    const QString text = dateStorageText(Date{s >= 0 ? double(s) + 0.75 : double(s) - 0.75});
    // ASSERT stops at the first wrong day rather than flooding the output. Years are padded to
    // four digits, so year 100 reads "0100".
    ASSERT_EQ(text, QStringLiteral("%1-%2-%3 18:00:00")
                        .arg(expected.year(), 4, 10, QLatin1Char('0'))
                        .arg(expected.month(), 2, 10, QLatin1Char('0'))
                        .arg(expected.day(), 2, 10, QLatin1Char('0')))
        << s;
  }
}
