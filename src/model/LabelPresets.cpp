#include "model/LabelPresets.h"

#include "model/DocumentModel.h"
#include "model/PropertyStore.h"
#include "model/TemplateFile.h"
#include "model/Units.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace qy {

namespace {

// Labels may reach the paper's edge by this much more than the paper (the
// makers' figures are rounded to hundredths of a millimetre).
constexpr double kFitTolerance = 0.05;
// Nothing printed on is larger than this many millimetres.
constexpr double kLongest = 2000;
// As many columns and rows as a card-design source allows.
constexpr int kMostLabels = 100;

std::optional<double> length(const QString& text, bool positive) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v) || v < 0 || v > kLongest || (positive && v == 0)) return std::nullopt;
  return v;
}

std::optional<int> count(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  if (!ok || v < 1 || v > kMostLabels) return std::nullopt;
  return v;
}

// Label sheets are measured paper: a millimetre is its true 1440 / 25.4
// twips here, as in the card designs, not the 56.7 that lengths typed in
// millimetres round to (over the height of an A4 sheet that rounding alone
// moves the last row by half a pixel of a 300 dpi printer).
double twips(double mm) { return mm * kTwipsPerPaperMm; }

// The array's element 0 as it was, so that what others keep there stays.
Value entryZero(const Value& old, const Value& fallback) {
  return old.isArray() && old.dimensions() == 1 && old.lowerBound() == 0 && old.upperBound() >= 0 ? old.at(0)
                                                                                                   : fallback;
}

}  // namespace

std::optional<QSizeF> labelPaperSize(const QString& paper) {
  static const struct {
    const char* name;
    double width, height;
  } papers[] = {{"A3", 297, 420}, {"A4", 210, 297}, {"A5", 148, 210},     {"B4", 257, 364},
                {"B5", 182, 257}, {"Letter", 215.9, 279.4}, {"postcard", 100, 148}};
  for (const auto& p : papers)
    if (paper.compare(QLatin1String(p.name), Qt::CaseInsensitive) == 0) return QSizeF(p.width, p.height);
  const QStringList sides = paper.split(u'x', Qt::KeepEmptyParts, Qt::CaseInsensitive);
  if (sides.size() != 2) return std::nullopt;
  const auto w = length(sides[0], true), h = length(sides[1], true);
  if (!w || !h) return std::nullopt;
  return QSizeF(*w, *h);
}

std::optional<LabelPreset> parseLabelPresetLine(const QString& line) {
  const QStringList f = line.split(u'\t');
  if (f.size() != 11) return std::nullopt;
  LabelPreset p;
  p.name = f[0].trimmed();
  p.paper = f[1].trimmed();
  const auto paper = labelPaperSize(p.paper);
  const auto width = length(f[2], true), height = length(f[3], true), radius = length(f[4], false);
  const auto columns = count(f[5]), rows = count(f[6]);
  const auto left = length(f[7], false), top = length(f[8], false);
  const auto pitchX = length(f[9], true), pitchY = length(f[10], true);
  if (p.name.isEmpty() || !paper || !width || !height || !radius || !columns || !rows || !left || !top || !pitchX ||
      !pitchY)
    return std::nullopt;
  p.paperSize = *paper;
  p.width = *width;
  p.height = *height;
  p.radius = *radius;
  p.columns = *columns;
  p.rows = *rows;
  p.left = *left;
  p.top = *top;
  p.pitchX = *pitchX;
  p.pitchY = *pitchY;
  // Labels lie side by side, never over each other, and all on the paper;
  // a rounded corner is at most half a side.
  if ((p.columns > 1 && p.pitchX < p.width) || (p.rows > 1 && p.pitchY < p.height)) return std::nullopt;
  if (p.left + (p.columns - 1) * p.pitchX + p.width > p.paperSize.width() + kFitTolerance ||
      p.top + (p.rows - 1) * p.pitchY + p.height > p.paperSize.height() + kFitTolerance)
    return std::nullopt;
  if (2 * p.radius > std::min(p.width, p.height)) return std::nullopt;
  return p;
}

std::vector<LabelPreset> parseLabelPresets(const QString& text, std::vector<int>* skipped) {
  std::vector<LabelPreset> out;
  QSet<QString> names;
  const QStringList lines = text.split(u'\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QString line = lines[i];
    if (line.endsWith(u'\r')) line.chop(1);
    if (line.trimmed().isEmpty() || line.startsWith(u'#')) continue;
    const std::optional<LabelPreset> p = parseLabelPresetLine(line);
    if (!p) {
      if (skipped) skipped->push_back(int(i + 1));
      continue;
    }
    if (names.contains(p->name.toCaseFolded())) continue;
    names.insert(p->name.toCaseFolded());
    out.push_back(*p);
  }
  return out;
}

std::vector<LabelPreset> readLabelPresets(const QStringList& files) {
  std::vector<LabelPreset> out;
  QSet<QString> names;
  for (const QString& path : files) {
    QFile file(path);
    // A label-sheet file is a few kilobytes; a huge one is not one.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 4 * 1024 * 1024) continue;
    for (LabelPreset& p : parseLabelPresets(QString::fromUtf8(file.readAll()))) {
      if (names.contains(p.name.toCaseFolded())) continue;
      names.insert(p.name.toCaseFolded());
      out.push_back(std::move(p));
    }
  }
  return out;
}

const std::vector<LabelPreset>& programLabelPresets() {
  // The program's own file first, so that its sheets win over a copy's.
  static const std::vector<LabelPreset> presets = [] {
    QStringList files = programDataFiles(QStringLiteral("*.labels.tsv"));
    std::stable_partition(files.begin(), files.end(),
                          [](const QString& f) { return f.endsWith(QLatin1String("/quillory.labels.tsv")); });
    return readLabelPresets(files);
  }();
  return presets;
}

const LabelPreset* findLabelPreset(const std::vector<LabelPreset>& presets, const QString& name) {
  for (const LabelPreset& p : presets)
    if (p.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0) return &p;
  return nullptr;
}

LabelSheetValues labelSheetValues(const LabelPreset& p, const PropertyStore& store, int sheetId) {
  const double right = std::max(0.0, p.paperSize.width() - p.left - p.columns * p.pitchX);
  const double bottom = std::max(0.0, p.paperSize.height() - p.top - p.rows * p.pitchY);
  LabelSheetValues v;
  v.cardSize = Value::list({entryZero(store.Init(cardprop::kCardSize, sheetId), Value()), Value::dbl(twips(p.width)),
                            Value::dbl(twips(p.height))});
  v.printPosition = Value::list({entryZero(store.Init(cardprop::kPrintPosition, sheetId), Value()),
                                 Value::dbl(twips(p.left)), Value::dbl(twips(p.top)), Value::dbl(twips(right)),
                                 Value::dbl(twips(bottom))});
  v.labelLayout = Value::list({entryZero(store.Init(cardprop::kLabelLayout, sheetId), Value::int16(0)),
                               Value::int16(qint16(p.columns)), Value::int16(qint16(p.rows)),
                               Value::dbl(twips(p.pitchX)), Value::dbl(twips(p.pitchY))});
  return v;
}

bool applyLabelPreset(PropertyStore& store, int sheetId, const LabelPreset& preset) {
  const LabelSheetValues v = labelSheetValues(preset, store, sheetId);
  if (store.Init(cardprop::kCardSize, sheetId) == v.cardSize &&
      store.Init(cardprop::kPrintPosition, sheetId) == v.printPosition &&
      store.Init(cardprop::kLabelLayout, sheetId) == v.labelLayout)
    return false;
  store.letInit(cardprop::kCardSize, sheetId, v.cardSize);
  store.letInit(cardprop::kPrintPosition, sheetId, v.printPosition);
  store.letInit(cardprop::kLabelLayout, sheetId, v.labelLayout);
  return true;
}

bool cardSheetHasPreset(const PropertyStore& store, int sheetId, const LabelPreset& preset) {
  const LabelSheetValues want = labelSheetValues(preset, store, sheetId);
  const double near = twips(0.1);
  const auto same = [&](int property, const Value& wanted, int last) {
    const Value have = store.Init(property, sheetId);
    if (!have.isArray()) return false;
    for (int i = 1; i <= last; ++i) {
      bool ok = false;
      const double h = have.at(i).toDouble(&ok);
      if (!ok || std::abs(h - wanted.at(i).toDouble()) > near) return false;
    }
    return true;
  };
  // The margins on the right and at the bottom are left out: a layout made
  // elsewhere may not keep them.
  return same(cardprop::kCardSize, want.cardSize, 2) && same(cardprop::kPrintPosition, want.printPosition, 2) &&
         same(cardprop::kLabelLayout, want.labelLayout, 4);
}

}  // namespace qy
