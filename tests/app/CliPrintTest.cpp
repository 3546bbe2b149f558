// quillory-cli print: a card sheet's label pages as PDF, read back as the
// printer would put them on paper (pdftoppm at 300 dpi).
#include "engine/Database.h"
#include "model/CardSheetBuild.h"
#include "model/DocumentModel.h"
#include "model/LabelPresets.h"
#include "support/CardSheet.h"
#include "CliRunner.h"
#include "LayoutEdit.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace qy;
using namespace qy::test;

namespace {

// Every page is read back at this resolution unless pages() is given another.
constexpr double kDpi = 300;
// Millimetres to pixels at 300 dpi: 25.4 mm is 300 px, and 86.4 mm is about 1020.5 px.
double px(double mm) { return mm / 25.4 * kDpi; }

// The pages of a PDF as pictures (300 dpi unless given).
std::vector<QImage> pages(const QString& pdf, int dpi = 300) {
  // pdftoppm writes one PNG per page beside the PDF, named from this prefix.
  const QString prefix = pdf + QStringLiteral("-page");
  QProcess p;
  p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), pdf, prefix});
  // The exit of pdftoppm is not checked; pages that were not made show up as fewer images.
  p.waitForFinished(60000);
  std::vector<QImage> images;
  QDir dir = QFileInfo(pdf).absoluteDir();
  // Pages are loaded in name order, and each PNG is removed once loaded, so the next call on the
  // same PDF finds only its own pages.
  for (const QString& name : dir.entryList({QFileInfo(prefix).fileName() + QStringLiteral("-*.png")}, QDir::Files, QDir::Name)) {
    images.emplace_back(dir.filePath(name));
    QFile::remove(dir.filePath(name));
  }
  return images;
}

// The bounding box of the ink (anything clearly darker than white) in `area`.
QRect ink(const QImage& img, const QRect& area) {
  // Adds a 1x1 rectangle for each pixel whose gray is under 160, so an area without such a pixel
  // gives an empty rectangle.
  QRect r;
  // The area is clipped to the image first, so a rectangle past the page edge is safe to pass.
  const QRect a = area & img.rect();
  for (int y = a.top(); y <= a.bottom(); ++y)
    for (int x = a.left(); x <= a.right(); ++x)
      if (qGray(img.pixel(x, y)) < 160) r |= QRect(x, y, 1, 1);
  return r;
}

QRect mmRect(double x, double y, double w, double h) {
  // Rounds outward to whole pixels: the left is the floor of the start and the right the ceiling
  // of the end minus one; x 18.6 mm, width 86.4 mm gives pixels 219 to 1240.
  return QRect(QPoint(int(std::floor(px(x))), int(std::floor(px(y)))), QPoint(int(std::ceil(px(x + w))) - 1, int(std::ceil(px(y + h))) - 1));
}

QStringList print(const QString& doc, const QStringList& how, const QString& out) {
  // The command line is print DOC, then the options, then -o OUT.
  return QStringList{QStringLiteral("print"), doc} + how + QStringList{QStringLiteral("-o"), out};
}

}  // namespace

// Address labels are printed as PDF, and each label's ink must sit where the same card drawn alone
// puts it.
TEST(CliPrint, AddressLabelsLandOnTheirLayoutsPlaces) {
  QTemporaryDir dir;
  // Fourteen records of the same texts, so that every label has the same ink.
  QByteArray csv = "氏名,郵便番号,住所\r\n";
  // Fourteen records at 12 labels a page give a full page 1 and labels 1 and 2 on page 2.
  for (int i = 0; i < 14; ++i) csv += "山田 太郎,100-0001,東京都千代田区千代田1-1\r\n";
  writeFile(dir.filePath(QStringLiteral("a.csv")), csv);
  const QString doc = dir.filePath(QStringLiteral("a.qyp"));
  ASSERT_EQ(cli({QStringLiteral("import"), dir.filePath(QStringLiteral("a.csv")), doc}).exitCode, 0);
  const QStringList labels{QStringLiteral("--design"), QStringLiteral(QUILLORY_CARDS), QStringLiteral("--name"),
                           QStringLiteral("宛名ラベル")};

  // One card alone, drawn at the printer's resolution: its ink from its corner.
  const QString card = dir.filePath(QStringLiteral("card.png"));
  // The card alone, drawn at 300 so it matches the page pixels; its ink is measured from its own
  // corner.
  ASSERT_EQ(cli(QStringList{QStringLiteral("card"), QStringLiteral("draw"), doc} + labels +
                QStringList{QStringLiteral("-o"), card, QStringLiteral("--scale"), QStringLiteral("300")})
                .exitCode,
            0);
  const QImage one(card);
  const QRect cardInk = ink(one, one.rect());
  ASSERT_FALSE(cardInk.isEmpty());

  // A4, 2 x 6 labels of 86.4 x 42.3 mm from (18.6, 21.2) mm.
  const auto inkedAt = [&](const QImage& page, int label) {
    // Labels fill rows of two: label 5 (index 4) is column 0, row 2, at x 18.6 mm and y 21.2 + 2 ×
    // 42.3 = 105.8 mm.
    const double x = 18.6 + (label % 2) * 86.4, y = 21.2 + (label / 2) * 42.3;
    // The ink is moved back by the label's rounded corner so it compares with cardInk; the
    // rounding is why the edges may differ by 1 px.
    return ink(page, mmRect(x, y, 86.4, 42.3)).translated(-int(std::lround(px(x))), -int(std::lround(px(y))));
  };
  // Labels are counted from 0: --label-start 4 with 3 copies fills 3 to 5, and starting at 11 with
  // 5 copies stops at 10 and 11, the page's end; --pages 1-9 on two pages prints both.
  const struct {
    const char* what;
    QStringList how;
    std::vector<std::vector<int>> labels;  // of each page
  } cases[] = {
      {"all", {}, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {0, 1}}},
      {"page 2", {QStringLiteral("--pages"), QStringLiteral("2")}, {{0, 1}}},
      {"pages 1 to 9", {QStringLiteral("--pages"), QStringLiteral("1-9")}, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {0, 1}}},
      {"3 copies from label 4", {QStringLiteral("--label-start"), QStringLiteral("4"), QStringLiteral("--copies"), QStringLiteral("3")}, {{3, 4, 5}}},
      {"copies to the page's end", {QStringLiteral("--label-start"), QStringLiteral("11"), QStringLiteral("--copies"), QStringLiteral("5")}, {{10, 11}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString pdf = dir.filePath(QStringLiteral("labels.pdf"));
    const CliRun r = cli(print(doc, labels + c.how, pdf));
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const std::vector<QImage> printed = pages(pdf);
    // The page count has to match too, so missing or extra pages fail before any label is looked
    // at.
    ASSERT_EQ(printed.size(), c.labels.size());
    for (size_t p = 0; p < printed.size(); ++p) {
      // A4 at 300 dpi; a PDF page is whole points, within half a point.
      EXPECT_NEAR(printed[p].width(), px(210), 2.5);
      EXPECT_NEAR(printed[p].height(), px(297), 2.5);
      for (int label = 0; label < 12; ++label) {
        SCOPED_TRACE(testing::Message() << "page " << p + 1 << " label " << label + 1);
        const QRect at = inkedAt(printed[p], label);
        // A label not listed for this page must carry no ink at all.
        if (std::find(c.labels[p].begin(), c.labels[p].end(), label) == c.labels[p].end()) {
          EXPECT_TRUE(at.isEmpty());
          continue;
        }
        // Every edge of the label's ink is within 1 px of the card's.
        EXPECT_NEAR(at.left(), cardInk.left(), 1);
        EXPECT_NEAR(at.top(), cardInk.top(), 1);
        EXPECT_NEAR(at.right(), cardInk.right(), 1);
        EXPECT_NEAR(at.bottom(), cardInk.bottom(), 1);
      }
    }
  }
}

TEST(CliPrint, APostcardsPostalCodeInItsBoxes) {
  QTemporaryDir dir;
  // A few lines of the postal code list; it has no titles, so its first line
  // names the fields: the postal code is "1000000".
  QFile source(QStringLiteral("/work/shared/testdata/csv/japanpost_13TOKYO.CSV"));
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  QByteArray csv;
  // Only the first four lines are copied, enough for a few records.
  for (int i = 0; i < 4; ++i) csv += source.readLine();
  writeFile(dir.filePath(QStringLiteral("zip.csv")), csv);
  const QString doc = dir.filePath(QStringLiteral("zip.qyp"));
  ASSERT_EQ(cli({QStringLiteral("import"), dir.filePath(QStringLiteral("zip.csv")), doc}).exitCode, 0);
  changeLayout(doc, [](DocumentModel& model) {
    // The map pairs the card design's 郵便番号 with the field named 1000000 and its 氏名 with the field
    // named 以下に掲載がない場合.
    Value map = Value::table(3, 3);
    map.setAt(1, 1, Value(QStringLiteral("1000000")));
    map.setAt(2, 1, Value(QStringLiteral("郵便番号")));
    map.setAt(1, 2, Value(QStringLiteral("以下に掲載がない場合")));
    map.setAt(2, 2, Value(QStringLiteral("氏名")));
    LayoutFailure failure;
    // A positive result is the new card sheet's id.
    EXPECT_GT(BuildCardSheet(model, 0, QStringLiteral(QUILLORY_CARDS), 1, map, &failure), 0);
  });
  const QString pdf = dir.filePath(QStringLiteral("card.pdf"));
  const CliRun r = cli(print(doc, {QStringLiteral("--sheet"), QStringLiteral("はがき宛名面1"), QStringLiteral("--pages"),
                                   QStringLiteral("1"), QStringLiteral("--paper"), QStringLiteral("postcard")},
                             pdf));
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  const std::vector<QImage> printed = pages(pdf);
  ASSERT_EQ(printed.size(), 1u);
  const QImage& page = printed[0];
  // 100 x 148 mm as whole points (283 x 420).
  EXPECT_NEAR(page.width(), px(100), 3.5);
  EXPECT_NEAR(page.height(), px(148), 3.5);
  // Record 1 is 102-0072: a digit in each box, nothing between the boxes
  // (the boxes themselves are not printed).
  const double boxes[] = {44.0, 51.0, 58.0, 65.8, 72.6, 79.4, 86.2};
  QRect digits;
  for (double x : boxes) {
    SCOPED_TRACE(x);
    const QRect box = mmRect(x, 12, 5.7, 8);
    const QRect digit = ink(page, box);
    EXPECT_FALSE(digit.isEmpty());
    // Each digit lies wholly inside its box with 1 px to spare on every side.
    EXPECT_TRUE(box.adjusted(1, 1, -1, -1).contains(digit));
    digits |= digit;
  }
  // Each gap runs from 5.8 mm past one box's left edge to 0.1 mm before the next: between 44 and
  // 51 that is 49.8 to 50.9 mm, 11 to 21 mm down.
  for (size_t i = 0; i + 1 < std::size(boxes); ++i)
    EXPECT_TRUE(ink(page, mmRect(boxes[i] + 5.8, 11, boxes[i + 1] - boxes[i] - 5.9, 10)).isEmpty()) << boxes[i];
  // Nothing either left of the first box (30 to 43.9 mm) or right of the last (92 to 100 mm).
  EXPECT_TRUE(ink(page, mmRect(30, 11, 13.9, 10)).isEmpty());
  EXPECT_TRUE(ink(page, mmRect(92.0, 11, 8, 10)).isEmpty());
}

TEST(CliPrint, ALabelSheetByNameLaysThePageOutAndLeavesTheDocument) {
  QTemporaryDir dir;
  QByteArray csv = "氏名\r\n";
  // 65 records, enough to fill a page of the 65-label sheet.
  for (int i = 0; i < 65; ++i) csv += "山田\r\n";
  writeFile(dir.filePath(QStringLiteral("a.csv")), csv);
  const QString doc = dir.filePath(QStringLiteral("a.qyp"));
  ASSERT_EQ(cli({QStringLiteral("import"), dir.filePath(QStringLiteral("a.csv")), doc}).exitCode, 0);
  // A card inked from 1 mm inside its corner to beyond its size, so that the
  // card's own edges cut the ink on the right and at the bottom and labels
  // that touch stay apart.
  const double inset = 1;
  changeLayout(doc, [&](DocumentModel& model) {
    LayoutFailure failure;
    // The new card sheet's id must be positive; the shape below replaces its items.
    const int id = BuildCardSheet(model, 0, QStringLiteral(QUILLORY_CARDS), 2, Value(), &failure);
    ASSERT_GT(id, 0);
    // Twips per mm, about 56.7: the shape begins 1 mm in and is 20000 twips (about 353 mm) across,
    // far past any label.
    const double twips = 1440 / 25.4;
    model.store().letInit(cardprop::kItems, id,
                          itemTable({shapeItem(1, QRectF(inset * twips, inset * twips, 20000, 20000), 0)}));
  });
  // The layout's bytes, kept to show afterwards that printing left the document unchanged.
  const QByteArray layout = readFile(doc);
  const QStringList sheet{QStringLiteral("--sheet"), QStringLiteral("宛名ラベル1")};

  // The sheets as the program finds them beside it.
  const std::vector<LabelPreset> known = readLabelPresets({QFileInfo(QStringLiteral(QUILLORY_CLI)).dir().filePath(
      QStringLiteral("quillory.labels.tsv"))});
  // Labels side by side without gaps, labels apart, and a sheet of B4 paper.
  for (const char* name : {"Hisago ELM011", "A4 65面 38.1×21.2", "Hisago GB865"}) {
    SCOPED_TRACE(name);
    // Each name tried must be in that file.
    const LabelPreset* p = findLabelPreset(known, QString::fromUtf8(name));
    ASSERT_TRUE(p);
    const QString pdf = dir.filePath(QStringLiteral("sheet.pdf"));
    const CliRun r = cli(print(doc, sheet + QStringList{QStringLiteral("--label-sheet"), QString::fromUtf8(name),
                                                        QStringLiteral("--pages"), QStringLiteral("1")},
                               pdf));
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const std::vector<QImage> printed = pages(pdf);
    ASSERT_EQ(printed.size(), 1u);
    const QImage& page = printed[0];
    // The sheet's own paper, as whole points (Qt's JIS B4 is 729 x 1032).
    EXPECT_NEAR(page.width(), px(p->paperSize.width()), 3.5);
    EXPECT_NEAR(page.height(), px(p->paperSize.height()), 3.5);
    for (int label = 0; label < p->perPage(); ++label) {
      SCOPED_TRACE(label + 1);
      // Label origins step by pitch: column label % columns, row label / columns; the searched
      // area starts 0.5 mm in, past the earlier label's ink, and stops before the next label's
      // ink, which starts 1 mm into it.
      const double x = p->left + (label % p->columns) * p->pitchX, y = p->top + (label / p->columns) * p->pitchY;
      // Up to where the next label's ink could begin.
      const QRect at = ink(page, mmRect(x + inset / 2, y + inset / 2, p->pitchX + inset / 2 - 0.1,
                                        p->pitchY + inset / 2 - 0.1));
      ASSERT_FALSE(at.isEmpty());
      // The ink starts 1 mm in from the label's corner and ends at its width and height, where the
      // card's edges cut the shape.
      EXPECT_NEAR(at.left(), px(x + inset), 1);
      EXPECT_NEAR(at.top(), px(y + inset), 1);
      EXPECT_NEAR(at.right() + 1, px(x + p->width), 1);
      EXPECT_NEAR(at.bottom() + 1, px(y + p->height), 1);
    }
  }
  // Printing changed nothing of the document.
  EXPECT_EQ(readFile(doc), layout);
}

// Every faulty print must fail, write no bad.pdf and leave an existing output file as it was.
TEST(CliPrint, MistakesWriteNothing) {
  QTemporaryDir dir;
  writeFile(dir.filePath(QStringLiteral("a.csv")), "氏名,住所\r\n山田,東京\r\n佐藤,大阪\r\n");
  const QString doc = dir.filePath(QStringLiteral("a.qyp"));
  ASSERT_EQ(cli({QStringLiteral("import"), dir.filePath(QStringLiteral("a.csv")), doc}).exitCode, 0);
  QString form;
  changeLayout(doc, [&](DocumentModel& model) {
    // The form sheet's name is kept, to ask below for record options that card sheets alone take.
    for (int id : model.sheetList())
      if (model.kindOf(id) == sheetkind::kForm) form = model.store().Init(prop::kName, id).toText();
    LayoutFailure failure;
    EXPECT_GT(BuildCardSheet(model, 0, QStringLiteral(QUILLORY_CARDS), 2, Value(), &failure), 0);
  });
  ASSERT_FALSE(form.isEmpty());
  const QStringList sheet{QStringLiteral("--sheet"), QStringLiteral("宛名ラベル1")};
  // A good print first shows the document and sheet can print at all, so the failures below come
  // from their options.
  ASSERT_EQ(cli(print(doc, sheet, dir.filePath(QStringLiteral("good.pdf")))).exitCode, 0);
  // An existing output stays as it was.
  const QString kept = dir.filePath(QStringLiteral("kept.pdf"));
  // kept.pdf already exists with the text "kept"; failing runs aimed at it must not touch it.
  writeFile(kept, "kept");
  // Code 1 is for failures the program finds in the document or options, code 2 for usage errors
  // that print "print takes".
  const struct {
    QStringList how;
    QString out;
    int exitCode;
    const char* says;
  } bad[] = {
      {{QStringLiteral("--sheet"), QStringLiteral("ない")}, QStringLiteral("bad.pdf"), 1, "ない"},
      {sheet + QStringList{QStringLiteral("--pages"), QStringLiteral("2")}, QStringLiteral("bad.pdf"), 1, "no page 2"},
      {sheet + QStringList{QStringLiteral("--label-start"), QStringLiteral("13")}, QStringLiteral("bad.pdf"), 1, "label 13"},
      {sheet + QStringList{QStringLiteral("--record"), QStringLiteral("3"), QStringLiteral("--copies"), QStringLiteral("1")},
       QStringLiteral("bad.pdf"), 1, "no record 3"},
      {{QStringLiteral("--sheet"), form, QStringLiteral("--pages"), QStringLiteral("3")}, QStringLiteral("bad.pdf"), 1,
       "no page 3"},
      {{QStringLiteral("--sheet"), form, QStringLiteral("--copies"), QStringLiteral("2")}, QStringLiteral("bad.pdf"), 1,
       "card sheets"},
      {sheet + QStringList{QStringLiteral("--label-sheet"), QStringLiteral("ない用紙")}, QStringLiteral("bad.pdf"), 1,
       "no label sheet named \"ない用紙\""},
      {sheet + QStringList{QStringLiteral("--label-sheet"), QStringLiteral("ない用紙")}, QStringLiteral("kept.pdf"), 1,
       "ない用紙"},
      {{QStringLiteral("--sheet"), form, QStringLiteral("--label-sheet"), QStringLiteral("Hisago ELM011")},
       QStringLiteral("bad.pdf"), 1, "card sheets"},
      {sheet + QStringList{QStringLiteral("--paper"), QStringLiteral("A3")}, QStringLiteral("bad.pdf"), 2, "print takes"},
      {sheet + QStringList{QStringLiteral("--pages"), QStringLiteral("2-1")}, QStringLiteral("bad.pdf"), 2, "print takes"},
      {sheet + QStringList{QStringLiteral("--pages"), QStringLiteral("1"), QStringLiteral("--copies"), QStringLiteral("2")},
       QStringLiteral("bad.pdf"), 2, "print takes"},
      {sheet, QStringLiteral("bad.png"), 2, "print takes"},
      {sheet, QStringLiteral("none/bad.pdf"), 1, "bad.pdf"},
      {{QStringLiteral("--sheet"), QStringLiteral("ない")}, QStringLiteral("kept.pdf"), 1, "ない"},
      {sheet + QStringList{QStringLiteral("--records"), QStringLiteral("ない")}, QStringLiteral("bad.pdf"), 1,
       "no table or query sheet named \"ない\""},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(QString(b.how.join(u' ') + u' ' + b.out).toStdString());
    const CliRun r = cli(print(doc, b.how, dir.filePath(b.out)));
    EXPECT_EQ(r.exitCode, b.exitCode);
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(QString::fromUtf8(b.says))) << r.err.constData();
    // bad.pdf is checked even after runs aimed at kept.pdf or at a folder that does not exist.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("bad.pdf"))));
  }
  EXPECT_EQ(readFile(kept), QByteArray("kept"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 5);  // a.csv, a.qyp, a.sqlite, good.pdf, kept.pdf
  // The help lists the print command's usage.
  EXPECT_TRUE(cli({QStringLiteral("help")}).out.contains("print DOC.qyp"));
}

TEST(CliPrint, TheFormPrintsOneRecordAPage) {
  // A new document's fields: titles 1400 twips wide on the left, controls
  // 2835 x 284 beside them, spaced 50 before and 100 after, from the margin
  // of 200: the controls from (1670, 250) and (1670, 684) twips.
  QTemporaryDir dir;
  writeFile(dir.filePath(QStringLiteral("a.csv")), "氏名,住所\r\n山田,東京\r\n佐藤次郎,大阪府大阪市北区\r\n");
  const QString doc = dir.filePath(QStringLiteral("a.qyp"));
  ASSERT_EQ(cli({QStringLiteral("import"), dir.filePath(QStringLiteral("a.csv")), doc}).exitCode, 0);
  const QString pdf = dir.filePath(QStringLiteral("form.pdf"));
  // Prints the Form sheet with the given options and reads the pages back at 150 dpi.
  const auto printed = [&](const QStringList& how) {
    const CliRun r = cli(print(doc, QStringList{QStringLiteral("--sheet"), QStringLiteral("Form")} + how, pdf));
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return pages(pdf, 150);
  };
  // The values' ink inside each control's frame (3 pixels in), twips at 150 dpi.
  const auto valueInk = [](const QImage& page, int top) {
    // Pixels per twip at 150 dpi, about 0.104: the control's left at 1670 + 60 twips is 180.2 px.
    const double k = 150.0 / 1440;
    return ink(page, QRectF((1670 + 60) * k, (top + 60) * k, (2835 - 120) * k, (284 - 120) * k).toAlignedRect());
  };
  // The form prints two pages, one for each record.
  const std::vector<QImage> all = printed({});
  ASSERT_EQ(all.size(), 2u);
  std::vector<int> widths;
  // Each page adds the widths of its two values in order, and must be blank below 1100 twips (114
  // px).
  for (const QImage& page : all) {
    for (int top : {250, 684}) {
      SCOPED_TRACE(top);
      const QRect at = valueInk(page, top);
      ASSERT_FALSE(at.isEmpty());
      widths.push_back(at.width());
    }
    // Nothing below the two fields.
    EXPECT_TRUE(ink(page, QRect(0, 1100 * 150 / 1440, page.width(), page.height())).isEmpty());
  }
  // Record 2's longer values on page 2.
  EXPECT_GT(widths[2], widths[0]);
  // Widths are page 1's name and address, then page 2's; 佐藤次郎 and the longer address make page 2's
  // wider.
  EXPECT_GT(widths[3], widths[1]);
  // Page 2 alone is record 2.
  const std::vector<QImage> second = printed({QStringLiteral("--pages"), QStringLiteral("2")});
  ASSERT_EQ(second.size(), 1u);
  // --pages 2 alone gives the page of record 2, the same name width as in the full print.
  EXPECT_EQ(valueInk(second[0], 250).width(), widths[2]);

  // The records of a query sheet: 佐藤 alone, on one page.
  {
    auto db = Database::open(dir.filePath(QStringLiteral("a.sqlite")));
    // The query picks the records whose 住所 starts with 大阪, only 佐藤 here.
    db->createQuery(QStringLiteral("大阪"), QStringLiteral("SELECT * FROM [Main] WHERE [住所] Like \"大阪*\""));
    db->close();
  }
  changeLayout(doc, [](DocumentModel& model) {
    // The query sheet gets a new id, the query kind and the query's name, and is added as a sheet
    // so that --records can find it.
    const int query = model.store().InitNewID();
    model.store().letInit(prop::kKind, query, Value::int16(sheetkind::kQuery));
    model.store().letInit(prop::kName, query, Value(QStringLiteral("大阪")));
    model.AddSheet(query, QStringLiteral("大阪"));
  });
  // Only 佐藤's record prints, on a single page with the same name width as in the full print.
  const std::vector<QImage> osaka = printed({QStringLiteral("--records"), QStringLiteral("大阪")});
  ASSERT_EQ(osaka.size(), 1u);
  EXPECT_EQ(valueInk(osaka[0], 250).width(), widths[2]);
}
