#include "model/Units.h"
#include "support/PrintValue.h"

#include <gtest/gtest.h>

using namespace qy;

TEST(Units, TypedLengthsToTwips) {
  struct {
    const char16_t* text;
    int defaultUnit;
    int twips;
    bool error;
  } cases[] = {
      {u"12.5mm", unit::kMillimetre, 709, false}, {u"1in", unit::kMillimetre, 1440, false},
      {u"10", unit::kCentimetre, 5670, false},    {u"５mm", unit::kCentimetre, 284, false},
      {u"10 pt", unit::kMillimetre, 200, false},  {u"2.5CM", unit::kPoint, 1418, false},
      {u"-1in", unit::kMillimetre, -1440, false}, {u"abc", unit::kMillimetre, 0, true},
      {u"", unit::kMillimetre, 0, true},          {u"mm5", unit::kMillimetre, 0, true},
  };
  for (const auto& c : cases) {
    bool error = false;
    EXPECT_EQ(UnitToTwips(QString::fromUtf16(c.text), c.defaultUnit, &error), c.twips) << QString::fromUtf16(c.text).toStdString();
    EXPECT_EQ(error, c.error) << QString::fromUtf16(c.text).toStdString();
  }
}

TEST(Units, TwipsAsText) {
  EXPECT_EQ(TwipsToUnitText(1440, unit::kInch), QStringLiteral("1.0 in"));
  EXPECT_EQ(TwipsToUnitText(284, unit::kMillimetre), QStringLiteral("5.0 mm"));
  EXPECT_EQ(TwipsToUnitText(1800, unit::kInch), QStringLiteral("1.25 in"));
  EXPECT_EQ(TwipsToUnitText(250, unit::kPoint), QStringLiteral("12.5 pt"));
  EXPECT_EQ(TwipsToUnitText(5670, unit::kCentimetre), QStringLiteral("10.0 cm"));
  EXPECT_EQ(TwipsToUnitText(100, 3), QString());
}

TEST(Units, NumericBoxes) {
  EXPECT_TRUE(checkNumericText(QStringLiteral("MILL:0:512"), QStringLiteral("20mm"), unit::kMillimetre).ok);
  const NumericCheck far = checkNumericText(QStringLiteral("MILL:0:512"), QStringLiteral("60cm"), unit::kMillimetre);
  EXPECT_EQ(far.message, 47);
  EXPECT_EQ(far.argument, Value::list({Value(u"60cm"), Value(u"0.0 mm"), Value(u"512.0 mm")}));
  EXPECT_EQ(checkNumericText(QStringLiteral("MILL:0:512"), QStringLiteral("x"), unit::kMillimetre).message, 46);
  EXPECT_EQ(checkNumericText(QStringLiteral("INT:0:255"), QStringLiteral("12.5"), unit::kMillimetre).message, 46);
  EXPECT_EQ(checkNumericText(QStringLiteral("INT:0:255"), QStringLiteral("256"), unit::kMillimetre).argument,
            Value::list({Value(u"256"), Value(u"0"), Value(u"255")}));
  EXPECT_TRUE(checkNumericText(QStringLiteral("INT:0:255"), QStringLiteral("２５５"), unit::kMillimetre).ok);
  EXPECT_TRUE(checkNumericText(QStringLiteral("NUM:1:99"), QStringLiteral("1.5"), unit::kMillimetre).ok);
}
