/*
 * RecentFiles keeps a list of paths, most recent first: adding an entry already present moves it
 * to the front, and the list holds at most ten. shown() gives the first four, entry(n) counts from
 * 1 and is empty past the end, and relative paths are stored as absolute while URIs are kept as
 * given. save writes ten numbered keys and load reads back at most four, stopping at the first
 * missing key. recentDisplayForm and recentMenuCaption shorten paths for the menu.
 */
#include "model/RecentFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

#include "support/MemorySettings.h"

#include <gtest/gtest.h>

using namespace qy;
using namespace qy::test;

TEST(RecentFiles, MostRecentFirstWithoutDuplicates) {
  RecentFiles r;
  for (int i = 1; i <= 5; ++i) r.add(QStringLiteral("/d/%1.qyp").arg(i));
  // After 1 to 5 and then 6, shown() gives only the four newest: 6, 5, 4, 3.
  r.add(QStringLiteral("/d/6.qyp"));
  EXPECT_EQ(r.shown(), (QStringList{QStringLiteral("/d/6.qyp"), QStringLiteral("/d/5.qyp"), QStringLiteral("/d/4.qyp"),
                                    QStringLiteral("/d/3.qyp")}));
  // Re-adding 4 moves it to the front and leaves a single copy.
  r.add(QStringLiteral("/d/4.qyp"));
  EXPECT_EQ(r.entries().first(), QStringLiteral("/d/4.qyp"));
  EXPECT_EQ(r.entries().count(QStringLiteral("/d/4.qyp")), 1);
  for (int i = 7; i <= 20; ++i) r.add(QStringLiteral("/d/%1.qyp").arg(i));
  // Twenty different paths added in all, but only the ten newest are kept.
  EXPECT_EQ(r.entries().size(), 10);
  EXPECT_EQ(r.entry(1), QStringLiteral("/d/20.qyp"));
  EXPECT_TRUE(r.entry(11).isEmpty());
  // A relative path is kept as the file it named here, and is the same
  // entry as that file's absolute path.
  r.add(QStringLiteral("住所録.qyp"));
  // The relative name is resolved against the current folder at the time it is added.
  EXPECT_EQ(r.entry(1), QDir::current().absoluteFilePath(QStringLiteral("住所録.qyp")));
  r.add(QDir::current().absoluteFilePath(QStringLiteral("住所録.qyp")));
  // Adding the absolute form of the same file does not create a second entry, and /d/20.qyp stays
  // second.
  EXPECT_EQ(r.entries().count(r.entry(1)), 1);
  EXPECT_EQ(r.entry(2), QStringLiteral("/d/20.qyp"));
}

TEST(RecentFiles, TenAreSavedFourAreLoaded) {
  RecentFiles r;
  for (int i = 1; i <= 12; ++i) r.add(QStringLiteral("/d/%1.qyp").arg(i));
  MemorySettings s;
  r.save(s);
  EXPECT_EQ(s.values.size(), 10);
  // Twelve added and ten saved: File1 holds 12 and File10 holds 12 - 10 + 1 = 3.
  EXPECT_EQ(s.values.value(QStringLiteral("Quillory/File10")), QStringLiteral("/d/3.qyp"));
  RecentFiles next;
  next.load(s);
  // Loading keeps only the first four of the ten saved keys.
  EXPECT_EQ(next.entries().size(), 4);
  EXPECT_EQ(next.entry(1), QStringLiteral("/d/12.qyp"));
  s.values.remove(QStringLiteral("Quillory/File2"));
  next.load(s);
  EXPECT_EQ(next.entries(), QStringList{QStringLiteral("/d/12.qyp")});  // stops at the first gap
}

TEST(RecentFiles, DisplayFormOfLongPaths) {
  const QString folders = QStringLiteral("/aaaa/bbbb/cccc/dddd/eeee/ffff/gggg/hhhh/");
  const QString p49 = folders + QStringLiteral("xyz1.qyp");
  const QString p50 = folders + QStringLiteral("xyz12.qyp");
  // The folders are 41 characters, so p49 is 49 long and p50 is 50; only the 50-character path is
  // shortened.
  ASSERT_EQ(p49.size(), 49);
  EXPECT_EQ(recentDisplayForm(p49, QStringLiteral("/home/me")), p49);
  // Replacing the first folder with "..." brings the 50 characters down to 49.
  EXPECT_EQ(recentDisplayForm(p50, QStringLiteral("/home/me")),
            QStringLiteral("/.../bbbb/cccc/dddd/eeee/ffff/gggg/hhhh/xyz12.qyp"));
  // Under the base folder the relative part shows.
  EXPECT_EQ(recentDisplayForm(QStringLiteral("/home/me/docs/住所録.qyp"), QStringLiteral("/home/me/")),
            QStringLiteral("docs/住所録.qyp"));
  // Folders go from the left until the text is short enough or one separator is left.
  const QString deep = QStringLiteral("/a/") + QString(60, QChar(u'x')) + QStringLiteral("/f.qyp");
  // The 69-character path still exceeds the limit after "a" is replaced, so the long folder is
  // replaced too, leaving one separator before the file name.
  EXPECT_EQ(recentDisplayForm(deep, QString()), QStringLiteral("/.../.../f.qyp"));
  // The caption is an ampersand and the number, then the display form, which under /d is just the
  // file name.
  EXPECT_EQ(recentMenuCaption(2, QStringLiteral("/d/a.qyp"), QStringLiteral("/d")), QStringLiteral("&2 a.qyp"));
}

TEST(RecentFiles, ATableOnAServerIsKeptByItsUri) {
  RecentFiles r;
  const QString uri = QStringLiteral("postgresql://hanako@db.example:5433/club?table=%E4%BD%8F%E6%89%80");
  r.add(uri);
  r.add(QStringLiteral("relative.qyp"));
  // Added first, the URI is now second and kept exactly as given, while the relative name beside
  // it was made absolute.
  EXPECT_EQ(r.entries().value(1), uri);
  EXPECT_TRUE(QFileInfo(r.entries().value(0)).isAbsolute());
}
