/*
 * Exercises the two picture caches keyed by bookmark bytes: their starting capacities, how keys
 * are spelled, and eviction of the least recently added or re-added entry once the count reaches
 * capacity. Entries are read back by 1-based position, oldest first, or by exact bookmark, and can
 * be removed either way. Helpers build four-byte bookmarks and one-line recorded pictures.
 */
#include "render/MetafileCashs.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

using namespace qy;

namespace {

// A four-byte bookmark with n in the first two bytes, low byte first: mark(258) is 02 01 00 00.
// Bits above 16 are dropped.
QByteArray mark(int n) {
  QByteArray b(4, 0);
  b[0] = char(n & 0xFF);
  b[1] = char(n >> 8);
  return b;
}

QPicture recorded() {
  QPicture pic;
  QPainter p(&pic);
  p.drawLine(0, 0, 10, 10);
  return pic;
}

// Bookmarks in iteration order, which the tests below show is oldest first.
std::vector<QByteArray> order(const MetafileCashs& c) {
  std::vector<QByteArray> out;
  for (const MetafileCash& e : c) out.push_back(e.BookMark);
  return out;
}

}  // namespace

TEST(MetafileCashs, KeysSpellEveryByteInThreeDigits) {
  // A key is 'D' followed by three decimal digits per byte: 0xFF gives 255 and 0x07 gives 007.
  EXPECT_EQ(cashKey(QByteArray("\x01\x00\x00\x00", 4)), QStringLiteral("D001000000000"));
  EXPECT_EQ(cashKey(QByteArray("\xff\x07", 2)), QStringLiteral("D255007"));
  EXPECT_EQ(cashKey(QByteArray()), QStringLiteral("D"));  // a record being added
}

TEST(MetafileCashs, CapacitiesWhenCreated) {
  EXPECT_EQ(MetafileCashs().MaxItems(), 15);
  EXPECT_EQ(PictureCashs().MaxItems(), 400);
}

TEST(MetafileCashs, TheOldestEntryGoesWhenFull) {
  MetafileCashs c;
  c.setMaxItems(60);
  QPicture first = recorded();
  c.Add({mark(1), first});
  // QPicture is implicitly shared, so not being detached means the cache still holds a copy of its
  // data.
  EXPECT_FALSE(first.isDetached());  // the cache holds it
  // Sixty-one adds into sixty places push out only mark(1), leaving positions 1 to 60 holding
  // mark(2) to mark(61).
  for (int i = 2; i <= 61; ++i) c.Add({mark(i), recorded()});
  EXPECT_EQ(c.Count(), 60);
  EXPECT_FALSE(c.CheckInCash(mark(1)));
  EXPECT_TRUE(first.isDetached());  // and let it go
  EXPECT_EQ(c.Item(1)->BookMark, mark(2));
  EXPECT_EQ(c.Item(60)->BookMark, mark(61));
}

TEST(MetafileCashs, ReaddingMakesAnEntryTheNewest) {
  MetafileCashs c;
  for (int i = 1; i <= 3; ++i) c.Add({mark(i), recorded()});
  // Adding a bookmark that is already present keeps a single entry and moves it to the newest
  // place.
  c.Add({mark(1), c.Item(mark(1))->hMF});
  EXPECT_EQ(c.Count(), 3);
  EXPECT_EQ(order(c), (std::vector<QByteArray>{mark(2), mark(3), mark(1)}));
  // So the least recently shown goes first.
  c.setMaxItems(3);
  c.Add({mark(4), recorded()});
  EXPECT_EQ(order(c), (std::vector<QByteArray>{mark(3), mark(1), mark(4)}));
}

TEST(MetafileCashs, CapacityZeroKeepsNothing) {
  MetafileCashs c;
  c.setMaxItems(0);
  QPicture pic = recorded();
  c.Add({mark(1), pic});
  EXPECT_EQ(c.Count(), 0);
  EXPECT_FALSE(c.CheckInCash(mark(1)));
  EXPECT_TRUE(pic.isDetached());
}

TEST(MetafileCashs, PositionsAndKeys) {
  MetafileCashs c;
  for (int i = 1; i <= 3; ++i) c.Add({mark(i), recorded()});
  const struct {
    int position;
    bool present;
  } positions[] = {{0, false}, {1, true}, {3, true}, {4, false}, {-1, false}};
  for (const auto& p : positions) {
    EXPECT_EQ(c.CheckInCash(p.position), p.present) << p.position;
    EXPECT_EQ(c.Item(p.position) != nullptr, p.present) << p.position;
  }
  EXPECT_TRUE(c.CheckInCash(mark(2)));
  EXPECT_FALSE(c.CheckInCash(mark(2).left(3)));  // the bookmark must match exactly
  EXPECT_EQ(c.Item(mark(9)), nullptr);

  EXPECT_TRUE(c.Remove(mark(2)));
  EXPECT_FALSE(c.Remove(mark(2)));
  // After mark(2) is removed the order is mark(1), mark(3), so position 2 is mark(3); after that
  // only one entry is left.
  EXPECT_TRUE(c.Remove(2));
  EXPECT_FALSE(c.Remove(2));
  EXPECT_EQ(order(c), std::vector<QByteArray>{mark(1)});
  c.clear();
  EXPECT_EQ(c.Count(), 0);
}

TEST(PictureCashs, KeepPicturesByBookmark) {
  PictureCashs c;
  c.setMaxItems(2);
  QImage img(2, 2, QImage::Format_RGB32);
  img.fill(Qt::green);
  // Three adds at capacity two evict mark(1), the first one added.
  for (int i = 1; i <= 3; ++i) c.Add({mark(i), Picture::bitmap(img)});
  EXPECT_EQ(c.Count(), 2);
  EXPECT_FALSE(c.CheckInCash(mark(1)));
  EXPECT_EQ(c.Item(mark(3))->Picture.image().pixelColor(0, 0), QColor(Qt::green));
}
