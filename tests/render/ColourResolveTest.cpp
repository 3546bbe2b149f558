#include "render/ColourResolve.h"

#include <QPalette>

#include <gtest/gtest.h>

using namespace qy;

TEST(ColourResolve, StoredColoursKeepRedInTheLowByte) {
  EXPECT_EQ(storedRgb(0x11, 0x22, 0x33), 0x332211u);
  EXPECT_EQ(storedColour(QColor(0x11, 0x22, 0x33)), 0x332211u);
  EXPECT_EQ(resolvedColour(0x0000FF), QColor(Qt::red));
  EXPECT_EQ(resolvedColour(0xFF0000), QColor(Qt::blue));
}

TEST(ColourResolve, RgbValuesPassWithTheResolvedFlag) {
  EXPECT_EQ(ColourResolve(0x332211), 0x02332211u);
  // Flags above the colour do not change it.
  EXPECT_EQ(ColourResolve(0x02332211), 0x02332211u);
  EXPECT_EQ(resolvedColour(0x02FF0000), QColor(Qt::blue));
}

TEST(ColourResolve, SystemColoursComeFromThePalette) {
  QPalette p;
  p.setColor(QPalette::Base, QColor(1, 2, 3));
  p.setColor(QPalette::Button, QColor(4, 5, 6));
  p.setColor(QPalette::Dark, QColor(7, 8, 9));
  p.setColor(QPalette::Text, QColor(10, 11, 12));
  p.setColor(QPalette::Highlight, QColor(13, 14, 15));
  p.setColor(QPalette::ButtonText, QColor(16, 17, 18));
  p.setColor(QPalette::Light, QColor(19, 20, 21));
  p.setColor(QPalette::ToolTipBase, QColor(22, 23, 24));
  const struct {
    quint32 colour;
    QColor expected;
  } cases[] = {
      {syscolour::kWindow, QColor(1, 2, 3)},         {syscolour::kButtonFace, QColor(4, 5, 6)},
      {syscolour::kButtonShadow, QColor(7, 8, 9)},   {syscolour::kWindowText, QColor(10, 11, 12)},
      {0x8000000D, QColor(13, 14, 15)},              {syscolour::kButtonText, QColor(16, 17, 18)},
      {0x80000014, QColor(19, 20, 21)},              {0x80000018, QColor(22, 23, 24)},
      {0x800000FF, QColor(Qt::black)},  // no such system colour
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolvedColour(c.colour, p), c.expected) << std::hex << c.colour;
    EXPECT_EQ(ColourResolve(c.colour, p), storedColour(c.expected) | kResolvedFlag) << std::hex << c.colour;
  }
}
