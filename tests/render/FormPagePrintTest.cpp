#include "render/FormPagePrint.h"

#include "model/DocumentModel.h"
#include "model/FieldTable.h"
#include "model/PropertyStore.h"
#include "render/ColourResolve.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <map>

using namespace qy;

namespace {

// Pages at 300 dpi: a twip is 1/4.8 pixel.
constexpr int kDpi = 300;
constexpr double kPx = kDpi / 1440.0;
const quint32 kRed = storedRgb(255, 0, 0), kBlue = storedRgb(0, 0, 255), kYellow = storedRgb(255, 255, 0),
              kGreen = storedRgb(0, 160, 0);

Value font(quint32 colour) {
  return Value::list({Value(QStringLiteral("Sans")), Value::int32(10), Value::boolean(false), Value::boolean(false),
                      Value::boolean(false), Value::int32(qint32(colour))});
}

struct Field {
  int form = displayform::kTextLine;
  QStringList data;
  int width = 2400, height = 480;
  int titlePosition = 0;  // 1 left, 2 above
  bool captions = false;
  int follow = 1;
};

// A form of the fields, and records as maps of data field values.
struct Form {
  PropertyStore store{4};
  FieldTable fields;
  std::vector<std::map<QString, Value>> rows;
  mutable int reads = 0;

  explicit Form(const std::vector<Field>& list) {
    store.letInit(prop::kMargins, kFormSheetId,
                  Value::list({Value::int32(200), Value::int32(200), Value::int32(200), Value::int32(50)}));
    store.letInit(prop::kColumnGap, kFormSheetId, Value::int32(200));
    // Printed pages start new columns whatever the screen's switch says.
    store.letInit(prop::kWrap, kFormSheetId, Value::boolean(false));
    for (const Field& f : list) {
      const int fid = fields.AppendField();
      const auto set = [&](int column, const Value& v) { fields.setXField(column, fid, v); };
      std::vector<Value> names;
      for (const QString& n : f.data) names.push_back(Value(n));
      set(fieldcol::kDataNames, names.size() == 1 ? names[0] : Value::list(names));
      set(fieldcol::kTitle, Value(QStringLiteral("MMMM")));
      set(fieldcol::kDisplayForm, Value::int16(qint16(f.form)));
      set(fieldcol::kSpacing, Value::list({Value::int32(0), Value::int32(0), Value::int32(0), Value::int32(0)}));
      set(fieldcol::kFollow, Value::int16(qint16(f.follow)));
      set(fieldcol::kTitlePosition, Value::int16(qint16(f.titlePosition)));
      set(fieldcol::kTitleWidth, Value::int32(1200));
      set(fieldcol::kTitleHeight, Value::int32(480));
      set(fieldcol::kTitleFrame, Value::int16(2));
      set(fieldcol::kTitleFrameColour, Value::int32(0));
      set(fieldcol::kTitleFilled, Value::boolean(true));
      set(fieldcol::kTitleFillColour, Value::int32(qint32(kYellow)));
      set(fieldcol::kTitleFont, font(kBlue));
      set(fieldcol::kFont, font(kRed));
      set(fieldcol::kWidth, Value::int32(f.width));
      set(fieldcol::kHeight, Value::int32(f.height));
      set(fieldcol::kCheckCaptions, Value::boolean(f.captions));
      fields.linkLast(fid);
    }
  }
  FormRecords records() const {
    FormRecords r;
    r.count = [this] { return qint64(rows.size()); };
    r.bookmark = [](qint64 i) { return QByteArray::number(i); };
    r.value = [this](qint64 i, const QString& name) {
      ++reads;
      const auto& row = rows[size_t(i)];
      const auto it = row.find(name);
      return it == row.end() ? Value() : it->second;
    };
    return r;
  }
  QImage print(FormPageMode mode = FormPageMode::Print, qint64 page = 1, bool* drawn = nullptr,
               QSizeF printable = QSizeF(7 * 1440, 9 * 1440)) const {
    QImage image(8 * kDpi, 10 * kDpi, QImage::Format_RGB32);
    image.setDotsPerMeterX(int(kDpi / 0.0254 + 0.5));
    image.setDotsPerMeterY(int(kDpi / 0.0254 + 0.5));
    image.fill(Qt::green);
    QPainter p(&image);
    if (mode == FormPageMode::Print) p.fillRect(image.rect(), Qt::white);
    const bool ok = FormPagePrint({mode, page}, store, fields, records(), kGreen,
                                  {QSizeF(8 * 1440, 10 * 1440), QPointF(), printable}, p);
    if (drawn) *drawn = ok;
    return image;
  }
};

// The twips rectangle on the page.
QRect pixels(double left, double top, double width, double height) {
  return QRectF(left * kPx, top * kPx, width * kPx, height * kPx).toAlignedRect();
}

// Where pixels of a colour (give or take the edges' blending) are.
using Ink = std::function<bool(QRgb)>;
bool near(QRgb c, QRgb want) {
  return std::abs(qRed(c) - qRed(want)) < 60 && std::abs(qGreen(c) - qGreen(want)) < 60 &&
         std::abs(qBlue(c) - qBlue(want)) < 60;
}
QRect inkBox(const QImage& img, QRgb colour, const QRect& area = {}) {
  QRect box;
  const QRect a = area.isNull() ? img.rect() : area;
  for (int y = a.top(); y <= a.bottom(); ++y)
    for (int x = a.left(); x <= a.right(); ++x)
      if (near(img.pixel(x, y), colour)) box |= QRect(x, y, 1, 1);
  return box;
}
// The separate runs of rows within `area` that hold the colour.
int rowRuns(const QImage& img, QRgb colour, const QRect& area) {
  int runs = 0;
  bool in = false;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    bool ink = false;
    for (int x = area.left(); x <= area.right() && !ink; ++x) ink = near(img.pixel(x, y), colour);
    runs += ink && !in;
    in = ink;
  }
  return runs;
}

// Text starting at `x` (its first letter's side bearing beyond).
bool starts(const QRect& ink, double x) { return ink.left() >= x - 1 && ink.left() <= x + 8; }

}  // namespace

TEST(FormPagePrint, TitlesAndValuesLandInTheirFlowRectangles) {
  // A title left of its control, then a field under it with the title
  // above: (200, 200) title 1200 x 480, control from 200 + 1200 + 20; the
  // second block from 680, its control 480 + 20 below.
  Form form({{displayform::kTextLine, {QStringLiteral("a")}, 2400, 480, 1},
             {displayform::kTextLine, {QStringLiteral("b")}, 2400, 480, 2}});
  form.rows = {{{QStringLiteral("a"), Value(QStringLiteral("MMMM"))}, {QStringLiteral("b"), Value(QStringLiteral("MMMM"))}}};
  const QImage page = form.print();
  const struct {
    QRect title, control;
  } cases[] = {{pixels(200, 200, 1200, 480), pixels(1420, 200, 2400, 480)},
               {pixels(200, 680, 2400, 480), pixels(200, 1180, 2400, 480)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title.y());
    const QRect blue = inkBox(page, qRgb(0, 0, 255), c.title.adjusted(-20, -20, 20, 20));
    const QRect red = inkBox(page, qRgb(255, 0, 0), c.control.adjusted(-20, -20, 20, 20));
    // The title's text inside its filled frame, 4 screen pixels (60 twips) in.
    EXPECT_GT(inkBox(page, qRgb(255, 255, 0), c.title).width(), c.title.width() - 6);
    ASSERT_FALSE(blue.isEmpty());
    EXPECT_TRUE(c.title.contains(blue));
    EXPECT_TRUE(starts(blue, c.title.left() + 60 * kPx));
    // The value inside its frame, 3 screen pixels (45 twips) in.
    ASSERT_FALSE(red.isEmpty());
    EXPECT_TRUE(c.control.contains(red));
    EXPECT_TRUE(starts(red, c.control.left() + 45 * kPx));
    EXPECT_LT(red.top(), c.control.top() + 150 * kPx);
  }
}

TEST(FormPagePrint, ValuesByDisplayForm) {
  // The value's colour and where its ink stands in the control (one field
  // at (200, 200), 2400 x 480).
  const QRect control = pixels(200, 200, 2400, 480);
  const struct {
    int form;
    Value value;
    QRgb ink;
    bool centred;
  } cases[] = {
      {displayform::kTextLine, Value(QStringLiteral("MM")), qRgb(255, 0, 0), false},
      {displayform::kWideText, Value(QStringLiteral("MM")), qRgb(255, 0, 0), false},
      // A hyperlink in the anchor colour, whatever the field's colour.
      {displayform::kHyperlink, Value(QStringLiteral("MM")), qRgb(0, 160, 0), false},
      // What the page cannot show says so, centred.
      {displayform::kOle, Value(), qRgb(255, 0, 0), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    Form form({{c.form, {QStringLiteral("v")}}});
    form.rows = {{{QStringLiteral("v"), c.value}}};
    const QImage page = form.print();
    const QRect ink = inkBox(page, c.ink, control.adjusted(2, 2, -2, -2));
    ASSERT_FALSE(ink.isEmpty());
    if (c.centred)
      EXPECT_NEAR(ink.center().x(), control.center().x(), 4);
    else
      EXPECT_TRUE(starts(ink, control.left() + 45 * kPx));
    // Nothing of it outside the control.
    EXPECT_EQ(inkBox(page, c.ink).united(ink), ink);
  }
}

TEST(FormPagePrint, YesNoGroupsHaveABoxAndAMarkPerDataField) {
  // Data fields A and B. With captions: a line each, the box at the left
  // and the name beside it; without: the boxes centred one under another.
  const QRect control = pixels(200, 200, 2400, 720);
  const int boxLeft = int((200 + 45 + 30) * kPx), boxRight = int((200 + 45 + 30 + 195) * kPx);
  const QRect boxes(boxLeft - 1, control.top(), boxRight - boxLeft + 2, control.height());
  const QRect centred(control.center().x() - int(100 * kPx), control.top(), int(200 * kPx), control.height());
  const QRect captionsArea(boxRight + 2, control.top(), centred.left() - boxRight - 4, control.height());
  const struct {
    bool captions;
    Value a, b;
    int marks;
  } cases[] = {
      {true, Value::boolean(true), Value::boolean(true), 2},
      {true, Value::boolean(true), Value::boolean(false), 1},
      // Only the Boolean True is checked.
      {true, Value::int32(1), Value(), 0},
      {false, Value::boolean(true), Value::boolean(true), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.captions << " " << c.marks);
    Form form({{displayform::kCheck, {QStringLiteral("A"), QStringLiteral("B")}, 2400, 720, 0, c.captions}});
    form.rows = {{{QStringLiteral("A"), c.a}, {QStringLiteral("B"), c.b}}};
    const QImage page = form.print();
    // Within the control's frame.
    const QRect column = (c.captions ? boxes : centred).adjusted(0, 4, 0, -4);
    // Two boxes, each framed in the 3D control's dark grey.
    EXPECT_EQ(rowRuns(page, qRgb(0x80, 0x80, 0x80), column), 2);
    EXPECT_EQ(rowRuns(page, qRgb(255, 0, 0), column), c.marks);
    // The captions A and B on lines of their own.
    EXPECT_EQ(rowRuns(page, qRgb(255, 0, 0), captionsArea), c.captions ? 2 : 0);
  }
}

TEST(FormPagePrint, AFieldPastTheBottomLimitStartsANewColumn) {
  // 1440 twips of printable height less the bottom margin of 50: the second
  // field of 600 from 800 would reach 1400, so it starts at the top of a
  // new column 200 right of the first's right edge.
  Form form({{displayform::kTextLine, {QStringLiteral("a")}, 2400, 600},
             {displayform::kTextLine, {QStringLiteral("a")}, 2400, 600}});
  form.rows = {{{QStringLiteral("a"), Value(QStringLiteral("MM"))}}};
  const QImage page = form.print(FormPageMode::Print, 1, nullptr, QSizeF(7 * 1440, 1440));
  const QRect red = inkBox(page, qRgb(255, 0, 0));
  EXPECT_EQ(rowRuns(page, qRgb(255, 0, 0), red), 1);
  EXPECT_EQ(inkBox(page, qRgb(255, 0, 0), pixels(2800, 200, 2400, 600)).isEmpty(), false);
  EXPECT_TRUE(inkBox(page, qRgb(255, 0, 0), pixels(200, 800, 2400, 600)).isEmpty());
}

TEST(FormPagePrint, PreviewsPlayTheCachedPageAndPrintingRecordsAnew) {
  Form form({{displayform::kTextLine, {QStringLiteral("a")}}});
  form.rows = {{{QStringLiteral("a"), Value(QStringLiteral("1"))}}, {{QStringLiteral("a"), Value(QStringLiteral("2"))}}};
  const auto reads = [&](FormPageMode mode, qint64 page) {
    form.reads = 0;
    bool drawn = false;
    form.print(mode, page, &drawn);
    EXPECT_EQ(drawn, mode != FormPageMode::EmptyCache && page <= 2);
    return form.reads;
  };
  reads(FormPageMode::EmptyCache, 0);
  EXPECT_EQ(reads(FormPageMode::Preview, 2), 1);
  EXPECT_EQ(reads(FormPageMode::Preview, 2), 0);
  EXPECT_EQ(reads(FormPageMode::Print, 2), 1);
  EXPECT_EQ(reads(FormPageMode::PreviewAfresh, 2), 1);
  EXPECT_EQ(formPageCache().Count(), 1);
  // A page beyond the last record prints nothing, not even the paper.
  bool drawn = true;
  const QImage beyond = form.print(FormPageMode::Preview, 3, &drawn);
  EXPECT_FALSE(drawn);
  EXPECT_EQ(inkBox(beyond, qRgb(0, 255, 0)), beyond.rect());
  // The preview's page stands at the printable area's corner on white paper.
  const QImage preview = form.print(FormPageMode::Preview, 1);
  EXPECT_TRUE(inkBox(preview, qRgb(0, 255, 0)).isEmpty());
  reads(FormPageMode::EmptyCache, 0);
  EXPECT_EQ(formPageCache().Count(), 0);
}
