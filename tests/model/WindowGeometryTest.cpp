#include "model/WindowGeometry.h"

#include <gtest/gtest.h>

using namespace qy;

TEST(WindowGeometry, CentredOverTheFrameAndInsideTheScreen) {
  const QRect screen(0, 0, 1280, 800);
  struct {
    QRect frame;
    QSize form;
    QPoint at;
  } cases[] = {
      {QRect(100, 100, 800, 600), QSize(400, 200), QPoint(300, 300)},
      {QRect(-300, -200, 400, 300), QSize(400, 300), QPoint(0, 0)},        // above and before the screen
      {QRect(1000, 600, 600, 400), QSize(400, 300), QPoint(880, 500)},     // past the bottom right
      {QRect(0, 0, 1280, 800), QSize(1500, 900), QPoint(0, 0)},           // larger than the screen
  };
  for (const auto& c : cases) {
    const QRect r = centeredOver(QRect(QPoint(0, 0), c.form), c.frame, screen);
    EXPECT_EQ(r.topLeft(), c.at) << c.frame.x() << "," << c.frame.y();
    EXPECT_EQ(r.size(), c.form);
  }
}
