// Label sheets read from their data file and applied to card sheets.
#include "model/DocumentModel.h"
#include "model/LabelPresets.h"
#include "model/PropertyStore.h"
#include "support/TestData.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qy;

namespace {

// Joins the fields with tabs into one line as the preset parser reads it; each field is decoded as
// UTF-8, so names holding Japanese text come through intact.
QString tsv(std::initializer_list<const char*> fields) {
  QStringList out;
  for (const char* f : fields) out << QString::fromUtf8(f);
  return out.join(u'\t');
}

// A line that parses, in the field order the rest of this file relies on: name, paper, label width
// and height, corner radius, columns, rows, the two offsets and the two pitches; two columns of
// six rows make the twelve labels per page checked below.
const QString kGood = tsv({"Hisago ELM008", "A4", "86.4", "42.3", "0", "2", "6", "18.6", "21.2", "86.4", "42.3"});

}  // namespace

// Each case is one line and whether it must parse as a sheet: exactly eleven tab-separated fields,
// a non-empty name, a known paper name or a size such as 100x148, plain finite numbers without
// units, offsets not below zero, a width above zero, whole counts above zero, and a layout that
// stays on the paper without labels overlapping.
TEST(LabelPresets, ReadsSheetsAndSkipsWhatIsNoSheet) {
  const struct {
    const char* what;
    QString line;
    bool sheet;
  } cases[] = {
      {"a sheet", kGood, true},
      {"a paper by its size", tsv({"Card", "100x148", "90", "50", "2", "1", "2", "5", "10", "90", "55"}), true},
      {"B5 is the Japanese one", tsv({"B", "b5", "91", "55", "0", "2", "4", "0", "18.5", "91", "55"}), true},
      {"labels to the paper's edge, rounded", tsv({"T", "A4", "70", "42.42857", "0", "3", "7", "0", "0", "70", "42.42857"}), true},
      {"a field missing", tsv({"X", "A4", "86.4", "42.3", "0", "2", "6", "18.6", "21.2", "86.4"}), false},
      {"a field too many", kGood + QStringLiteral("\t1"), false},
      {"no name", tsv({"", "A4", "86.4", "42.3", "0", "2", "6", "18.6", "21.2", "86.4", "42.3"}), false},
      {"an unknown paper", tsv({"X", "A9", "86.4", "42.3", "0", "2", "6", "18.6", "21.2", "86.4", "42.3"}), false},
      {"a length with its unit", tsv({"X", "A4", "86.4mm", "42.3", "0", "2", "6", "18.6", "21.2", "86.4", "42.3"}), false},
      {"a length that is no number", tsv({"X", "A4", "abc", "42.3", "0", "2", "6", "18.6", "21.2", "86.4", "42.3"}), false},
      {"not a number", tsv({"X", "A4", "nan", "42.3", "0", "2", "6", "18.6", "21.2", "86.4", "42.3"}), false},
      {"an endless length", tsv({"X", "A4", "inf", "42.3", "0", "2", "6", "18.6", "21.2", "86.4", "42.3"}), false},
      {"a negative offset", tsv({"X", "A4", "86.4", "42.3", "0", "2", "6", "-1", "21.2", "86.4", "42.3"}), false},
      {"no width", tsv({"X", "A4", "0", "42.3", "0", "2", "6", "18.6", "21.2", "86.4", "42.3"}), false},
      {"no columns", tsv({"X", "A4", "86.4", "42.3", "0", "0", "6", "18.6", "21.2", "86.4", "42.3"}), false},
      {"half a column", tsv({"X", "A4", "86.4", "42.3", "0", "1.5", "6", "18.6", "21.2", "86.4", "42.3"}), false},
      {"too many rows", tsv({"X", "A4", "1", "1", "0", "1", "1000", "0", "0", "1", "1"}), false},
      {"labels over each other", tsv({"X", "A4", "20", "24", "1", "6", "10", "30", "15", "26", "23"}), false},
      {"rows off the paper", tsv({"X", "A4", "63", "120", "2", "2", "4", "10.5", "23.5", "63", "130"}), false},
      {"columns off the paper", tsv({"X", "A4", "83.8", "21.2", "1", "4", "12", "19.3", "21.5", "87.6", "21.2"}), false},
      {"a corner rounder than the label", tsv({"X", "A4", "10", "10", "6", "1", "1", "0", "0", "10", "10"}), false},
      {"a line of one field", QStringLiteral("Hisago ELM008"), false},
  };
  // Worked numbers for the layout cases: in the overlapping case the label height 24 exceeds the
  // row pitch 23; rows off the paper reach 23.5 + 4 × 130 = 543 mm down a 297 mm A4; columns off
  // the paper reach 19.3 + 4 × 87.6 = 369.7 mm across 210; the accepted edge case ends at 7 ×
  // 42.42857 = 296.99999, just inside 297, and 3 × 70 = 210 exactly across.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(parseLabelPresetLine(c.line).has_value(), c.sheet);
  }

  // The parsed sheet also carries the paper's size, looked up from its name: A4 is 210 × 297.
  const std::optional<LabelPreset> p = parseLabelPresetLine(kGood);
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, (LabelPreset{QStringLiteral("Hisago ELM008"), QStringLiteral("A4"), QSizeF(210, 297), 86.4, 42.3, 0, 2,
                             6, 18.6, 21.2, 86.4, 42.3}));
  // perPage is columns times rows: 2 × 6 = 12.
  EXPECT_EQ(p->perPage(), 12);
}

TEST(LabelPresets, AFileKeepsItsOrderAndTheFirstOfANameAndNamesWhatItSkipped) {
  // The text holds, in order: a comment, the good sheet, a blank line (all three ending in CRLF),
  // a sheet whose width is no number, the good sheet's name in other letter case, and a last sheet
  // with no line break after it.
  const QString text = QStringLiteral("# a comment\r\n") + kGood + QStringLiteral("\r\n\r\n") +
                       tsv({"bad", "A4", "x", "1", "0", "1", "1", "0", "0", "1", "1"}) + QStringLiteral("\r\n") +
                       tsv({"hisago elm008", "A4", "1", "1", "0", "1", "1", "0", "0", "1", "1"}) + u'\n' +
                       tsv({"A4 1面", "A4", "210", "297", "0", "1", "1", "0", "0", "210", "297"});
  std::vector<int> skipped;
  const std::vector<LabelPreset> presets = parseLabelPresets(text, &skipped);
  ASSERT_EQ(presets.size(), 2u);
  EXPECT_EQ(presets[0].name, QStringLiteral("Hisago ELM008"));
  // A width of 86.4 rather than 1 shows that, of two sheets whose names differ only in letter
  // case, the first one is kept.
  EXPECT_EQ(presets[0].width, 86.4);
  EXPECT_EQ(presets[1].name, QStringLiteral("A4 1面"));
  // Only the unparsable sheet is reported, by its one-based position in the text, the fourth; the
  // comment and the blank line are not reported, and the repeated name is dropped without a
  // report.
  EXPECT_EQ(skipped, std::vector<int>{4});
  // Lookup ignores letter case and surrounding spaces, but the whole name must match: a part of it
  // finds nothing.
  EXPECT_EQ(findLabelPreset(presets, QStringLiteral(" HISAGO elm008 ")), &presets[0]);
  EXPECT_EQ(findLabelPreset(presets, QStringLiteral("ELM008")), nullptr);

  // Of two files the first names a sheet; a missing file gives nothing.
  QTemporaryDir dir;
  // Writes the text as UTF-8 and returns the full path; the QFile closes when the lambda returns,
  // so the bytes are on disk before readLabelPresets opens them.
  const auto write = [&](const QString& name, const QString& contents) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(contents.toUtf8());
    return f.fileName();
  };
  const QString a = write(QStringLiteral("a.labels.tsv"), kGood);
  const QString b = write(QStringLiteral("b.labels.tsv"),
                          tsv({"Hisago ELM008", "B4", "1", "1", "0", "1", "1", "0", "0", "1", "1"}) + u'\n' + text);
  // Files are read in the order given, and a name already seen is skipped: b's first sheet has the
  // same name on B4 and loses to a's A4 one. The missing file adds nothing and does not stop the
  // reading. Of b's other lines, only the last sheet has a new name, which makes two sheets in
  // all.
  const std::vector<LabelPreset> both = readLabelPresets({a, dir.filePath(QStringLiteral("none.tsv")), b});
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].paper, QStringLiteral("A4"));
  EXPECT_EQ(both[1].name, QStringLiteral("A4 1面"));
}

TEST(LabelPresets, TheProgramsOwnSheetsAreAllSheets) {
  // The file as it ships: every line of it is a sheet, the A4 layouts by
  // count among them.
  QFile file(test::testSource(QStringLiteral("../labels/quillory.labels.tsv")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  std::vector<int> skipped;
  const std::vector<LabelPreset> presets = parseLabelPresets(QString::fromUtf8(file.readAll()), &skipped);
  // An empty skipped list means every line that is neither a comment nor blank parses as a sheet.
  EXPECT_EQ(skipped, std::vector<int>());
  EXPECT_GE(presets.size(), 60u);
  for (const char* name : {"A4 10面 86.4×50.8", "A4 12面 86.4×42.3", "A4 18面 70×42.3", "A4 21面 70×42.3",
                           "A4 24面 70×33.9", "A4 44面 48.3×25.4", "Hisago ELM011"}) {
    // Each of these names must be found in the shipped file and be on A4.
    const LabelPreset* p = findLabelPreset(presets, QString::fromUtf8(name));
    ASSERT_TRUE(p) << name;
    EXPECT_EQ(p->paper, QStringLiteral("A4"));
  }
}

TEST(LabelPresets, ASheetBecomesTheCardSheetsSizeMarginsAndLayoutInTwips) {
  // Two columns at pitch 87.6 after an offset of 20.3 fit the 210 mm width, and six rows at 42.3
  // after 20.3 fit 297, so the line parses and the dereference holds.
  const LabelPreset p = *parseLabelPresetLine(
      tsv({"Hisago ELM007", "A4", "83.8", "42.3", "1.5", "2", "6", "20.3", "20.3", "87.6", "42.3"}));
  PropertyStore store;
  const int id = store.InitNewID();
  store.letInit(prop::kKind, id, Value::int16(sheetkind::kCard));
  // Element 0 of the layout holds a value that applying must keep, and element 1 holds a column
  // count that applying must overwrite with 2.
  store.letInit(cardprop::kLabelLayout, id, Value::list({Value(QStringLiteral("kept")), Value::int16(1)}));
  EXPECT_FALSE(cardSheetHasPreset(store, id, p));
  // applyLabelPreset answers true when it changed the sheet, and false when the sheet already had
  // this layout.
  EXPECT_TRUE(applyLabelPreset(store, id, p));
  // Reads element i of a list property as a double; sizes, offsets, margins and pitches are read
  // from index 1 on.
  const auto at = [&](int property, int i) { return store.Init(property, id).at(i).toDouble(); };
  // Twips of a true millimetre.
  constexpr double k = 1440 / 25.4;
  // 1440 twips to the inch over 25.4 mm to the inch gives about 56.69 twips per millimetre, so
  // 83.8 mm is about 4750.9 twips.
  EXPECT_DOUBLE_EQ(at(cardprop::kCardSize, 1), 83.8 * k);
  EXPECT_DOUBLE_EQ(at(cardprop::kCardSize, 2), 42.3 * k);
  EXPECT_DOUBLE_EQ(at(cardprop::kPrintPosition, 1), 20.3 * k);
  EXPECT_DOUBLE_EQ(at(cardprop::kPrintPosition, 2), 20.3 * k);
  // What the paper leaves after the pitches: 210 - 20.3 - 2 x 87.6, and
  // 297 - 20.3 - 6 x 42.3.
  EXPECT_NEAR(at(cardprop::kPrintPosition, 3), 14.5 * k, 1e-6);
  EXPECT_NEAR(at(cardprop::kPrintPosition, 4), 22.9 * k, 1e-6);
  EXPECT_EQ(store.Init(cardprop::kLabelLayout, id).at(0), Value(QStringLiteral("kept")));
  EXPECT_EQ(store.Init(cardprop::kLabelLayout, id).at(1).toInt(), 2);
  EXPECT_EQ(store.Init(cardprop::kLabelLayout, id).at(2).toInt(), 6);
  EXPECT_DOUBLE_EQ(at(cardprop::kLabelLayout, 3), 87.6 * k);
  EXPECT_DOUBLE_EQ(at(cardprop::kLabelLayout, 4), 42.3 * k);
  EXPECT_TRUE(cardSheetHasPreset(store, id, p));
  EXPECT_FALSE(applyLabelPreset(store, id, p));  // already so

  // A pitch cell beyond the paper leaves no margin rather than a negative one.
  const LabelPreset wide = *parseLabelPresetLine(
      tsv({"Hisago GB3305", "A4", "93", "47.4", "1.5", "2", "5", "6", "6", "105", "59.4"}));
  applyLabelPreset(store, id, wide);
  // Here 6 + 2 × 105 = 216 exceeds the 210 mm width and 6 + 5 × 59.4 = 303 exceeds 297, so both
  // margins are clamped to 0 instead of going 6 mm negative.
  EXPECT_EQ(at(cardprop::kPrintPosition, 3), 0);
  EXPECT_EQ(at(cardprop::kPrintPosition, 4), 0);
  EXPECT_FALSE(cardSheetHasPreset(store, id, p));
  // A layout within a tenth of a millimetre counts as the sheet's.
  store.letInit(cardprop::kPrintPosition, id, Value::list({Value(), Value::dbl(20.3 * k + 3), Value::dbl(1151)}));
  store.letInit(cardprop::kCardSize, id, Value::list({Value(), Value::dbl(4751), Value::dbl(2398)}));
  store.letInit(cardprop::kLabelLayout, id,
                Value::list({Value::int16(0), Value::int16(2), Value::int16(6), Value::dbl(4967), Value::dbl(2398)}));
  // A match is expected even though the print position holds no margins and element 0 of the
  // layout is 0 rather than the kept text.
  EXPECT_TRUE(cardSheetHasPreset(store, id, p));
}
