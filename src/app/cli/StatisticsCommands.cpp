/*
 * Runs the tally and stats commands over one field of a document's main table. Both commands parse
 * the same arguments. onField opens the document, resolves the field and the optional sheet's
 * condition into a Target, and hands it to the command's lambda. tally prints each distinct value
 * with its count, percent and place in a TallyBand. stats prints the summary figures and, when
 * there are values, the histogram's bars. With -o, either command then draws its chart into a PNG
 * or SVG file through writePicture.
 */
#include "app/cli/StatisticsCommands.h"

#include "app/cli/CliSupport.h"
#include "document/Document.h"
#include "document/Statistics.h"
#include "engine/EngineErrors.h"
#include "model/NumberText.h"
#include "model/SheetSort.h"
#include "model/SheetTabs.h"
#include "render/FontSubstitutes.h"
#include "render/StatisticsChart.h"

#include <QFileInfo>
#include <QFont>
#include <QSaveFile>

#include <algorithm>

namespace qy::cli {

namespace {

// doc and field are set only when parsing succeeds; sheet and out stay empty when their options
// are not given.
struct Options {
  QString doc, field, sheet, out;
  bool ok = true;
};

Options parse(const QStringList& args) {
  Options o;
  QStringList words;
  for (qsizetype i = 0; i < args.size(); ++i) {
    // An option that takes a value needs a following argument: a trailing "--sheet" falls through
    // to the dash branch and fails the parse.
    if (args[i] == QLatin1String("--sheet") && i + 1 < args.size())
      o.sheet = args[++i];
    else if (args[i] == QLatin1String("-o") && i + 1 < args.size())
      o.out = args[++i];
    else if (args[i].startsWith(u'-'))
      o.ok = false;
    else
      words << args[i];
  }
  // There must be exactly two words. "doc.qyp Price" passes, while "doc.qyp" alone or three words
  // fails. -o must end in .png or .svg, in any letter case.
  o.ok = o.ok && words.size() == 2 && words[0].endsWith(QLatin1String(".qyp"), Qt::CaseInsensitive) &&
         (o.out.isEmpty() || o.out.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ||
          o.out.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive));
  if (o.ok) o.doc = words[0], o.field = words[1];
  return o;
}

// What a command works on: the field's column, the main table and the
// sheet's condition.
struct Target {
  // condition stays empty when no --sheet is given, so the statistics then cover the whole main
  // table.
  QString column, table, condition;
};

using Run = std::function<int(Document&, const Target&)>;

// Opens the document, finds the field (a field of the main table, of a
// type `listed` accepts) and the sheet (a table or query sheet by name; the
// main table sheet without one), and runs the command.
int onField(const Options& o, const std::function<bool(int)>& listed, const QString& refusal, const Run& run) {
  MemorySheetTabs tabs;
  CliUi ui;
  Document doc(tabs, ui);
  if (!doc.open(QFileInfo(o.doc).absoluteFilePath())) return 1;
  try {
    Target target;
    // The field is always looked up in the main table, even when a sheet is named; the sheet adds
    // only its condition.
    target.table = doc.mainTable();
    const TableDef table = doc.database()->tableDef(target.table);
    const FieldDef* def = table.field(o.field);
    if (!def) return failWith(QStringLiteral("the table \"%1\" has no field \"%2\"").arg(target.table, o.field));
    // The type test is the caller's: isSortableType for tally and isAnalysedType for stats, each
    // paired with its own refusal text.
    if (!listed(def->type)) return failWith(QStringLiteral("\"%1\" %2").arg(def->name, refusal));
    target.column = def->name;
    if (!o.sheet.isEmpty()) {
      const PropertyStore& s = doc.store();
      const std::vector<int> sheets = doc.model().sheetList();
      // The first sheet in sheetList order that is a table or query sheet with a
      // case-insensitively equal name wins, so among duplicates only the earliest is used.
      const auto it = std::find_if(sheets.begin(), sheets.end(), [&](int id) {
        const int kind = doc.model().kindOf(id);
        return (kind == sheetkind::kTable || kind == sheetkind::kQuery) &&
               s.Init(prop::kName, id).toText().compare(o.sheet, Qt::CaseInsensitive) == 0;
      });
      // Thrown rather than returned, so it is reported through the catch below like any engine
      // error.
      if (it == sheets.end()) throw engineError(Err::TableOrQueryNotFound, o.sheet);
      target.condition = sheetCondition(doc.model().kindOf(*it), s.Init(prop::kSql, *it).toText());
    }
    return run(doc, target);
  } catch (const EngineError& e) {
    ui.ShowMessage(54, Value(e.messageText()));
    return 1;
  }
}

// QSaveFile replaces the target only on commit, so a failed write leaves any existing file as it
// was. An .svg ending picks SVG; anything else is drawn as the other format, which the parse
// limits to .png.
int writePicture(const QString& path, const QSize& size, const std::function<void(QPainter&)>& paint) {
  registerFontSubstitutes();
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly)) return failWith(path + QStringLiteral(": ") + out.errorString());
  out.write(chartPicture(size, path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive), paint));
  if (!out.commit()) return failWith(path + QStringLiteral(": ") + out.errorString());
  return 0;
}

}  // namespace

int tallyCommand(const QStringList& args) {
  const Options o = parse(args);
  if (!o.ok) return usageError(QStringLiteral("tally takes DOC.qyp FIELD [--sheet NAME] [-o OUT.png|OUT.svg]"));
  return onField(o, isSortableType, QStringLiteral("is a memo, long binary or album field: it cannot be tallied"),
                 [&](Document& doc, const Target& t) {
                   // Rows arrive in batches of up to 1000 until the reader is at its end.
                   TallyReader reader(doc.database(), tallySql(t.column, t.table, t.condition));
                   TallyBand band;
                   QTextStream out(stdout);
                   // The list as the dialog shows it, and where each charted
                   // value lies in the band (hundredths of a percent).
                   out << "value\tcount\tpercent\tband\n";
                   while (!reader.atEnd()) {
                     for (const TallyReader::Row& row : reader.next(1000)) {
                       // A null segment means the value got no place in the band, and its band
                       // column is left empty.
                       const TallySegment* s = band.add(row.text.value, row.percent);
                       out << cellText(row.text.value) << '\t' << row.text.count << '\t' << row.text.percent << '\t'
                           << (s ? QStringLiteral("%1-%2").arg(s->left).arg(s->right) : QString()) << '\n';
                     }
                   }
                   // The band's remainder is printed last, after every value, with its count and
                   // percent columns left empty.
                   const TallySegment rest = band.rest();
                   out << rest.label << "\t\t\t" << QStringLiteral("%1-%2").arg(rest.left).arg(rest.right) << '\n';
                   // Flushed before any picture is written, so the table reaches standard output
                   // even when writing the picture fails.
                   out.flush();
                   if (o.out.isEmpty()) return 0;
                   QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
                   font.setPointSizeF(14.25);
                   const QSize size(640, 48);
                   return writePicture(o.out, size, [&](QPainter& p) { paintTallyBand(p, size, band, font); });
                 });
}

int statsCommand(const QStringList& args) {
  const Options o = parse(args);
  if (!o.ok) return usageError(QStringLiteral("stats takes DOC.qyp FIELD [--sheet NAME] [-o OUT.png|OUT.svg]"));
  return onField(o, isAnalysedType, QStringLiteral("is no yes/no or number field: it cannot be analysed"),
                 [&](Document& doc, const Target& t) {
                   const StatisticsFigures figures =
                       readStatistics(doc.database(), statisticsSql(t.column, t.table, t.condition));
                   // The captions are paired with figures.texts() by position.
                   static const char16_t* const kCaptions[] = {u"ﾃﾞｰﾀの個数", u"最大値", u"最小値", u"平均",
                                                               u"合計",       u"分散",   u"標準偏差"};
                   const QStringList texts = figures.texts();
                   QTextStream out(stdout);
                   for (qsizetype i = 0; i < texts.size(); ++i)
                     out << QString::fromUtf16(kCaptions[i]) << '\t' << texts[i] << '\n';
                   HistogramChart chart;
                   // Bars are read only when there is at least one value. Otherwise the histogram
                   // section is not printed and chart.axis keeps its default.
                   if (figures.countValue() > 0) chart.bars = readHistogram(doc.database(), t.column, t.table, t.condition, figures);
                   // The histogram's bars: each interval's start and its number of values.
                   if (!chart.bars.empty()) {
                     out << '\n' << QStringLiteral("区間\t値") << '\n';
                     double largest = 0;
                     for (const HistogramBar& b : chart.bars) {
                       out << generalNumber(b.start) << '\t' << generalNumber(b.count) << '\n';
                       largest = std::max(largest, b.count);
                     }
                     // The axis is sized from the largest bar count found in the loop above.
                     chart.axis = histogramAxis(largest);
                   }
                   out.flush();
                   if (o.out.isEmpty()) return 0;
                   const QSize size(480, 320);
                   // The font is built inside the paint callback, so it is made only when the
                   // picture is actually drawn.
                   return writePicture(o.out, size, [&](QPainter& p) {
                     QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
                     font.setPointSizeF(9);
                     paintHistogram(p, size, 15, chart, font);
                   });
                 });
}

}  // namespace qy::cli
