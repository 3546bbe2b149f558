// Address labels printed to PDF: 1,000 records (郵便番号, 住所, 住所2, 氏名)
// on A4 sheets of 44 labels (4 columns x 11 rows of 48.3 x 25.4 mm, 23
// pages), a card design made like the shipped "宛名ラベル" (postal code,
// address with its second line attached below, name + "様"; the label's
// outline not printed), its placeholders connected as the card wizard
// proposes. Ours: the label page drawing in print mode, page after page, on
// a QPdfWriter set up as quillory-cli print sets it up. The anchor: a plain
// loop drawing the same texts in the same fonts at the same places straight
// onto the same kind of writer (the records' texts read beforehand). For
// comparison, the card renderer drawing the same cards straight onto the
// page, without the picture each card is recorded into and played from.
//   - time: medians of several runs of each, taken in turn;
//   - memory: each count of labels (250, 500, 1,000) printed by a process of
//     its own; the peak RSS above the RSS the process had before printing,
//     and what each page further adds.
// Offscreen platform.
//   build/bin/LabelPrintBench [folder for the data and the PDFs]
//   build/bin/LabelPrintBench --only ours|anchor|none [folder]  (for a profiler)
#include "BenchShell.h"
#include "BenchTables.h"
#include "app/cli/CliSupport.h"
#include "document/CardText.h"
#include "document/Document.h"
#include "engine/Database.h"
#include "engine/Recordset.h"
#include "model/CardConnections.h"
#include "model/CardDesignFile.h"
#include "model/SheetTabs.h"
#include "render/CardDesignSource.h"
#include "render/CardPagePrint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <vector>

using namespace qy;

namespace {

constexpr int kRecords = 1000;
constexpr int kRuns = 7;
constexpr double kTwipsPerMm = 1440 / 25.4;

// The label, in millimetres as the design source has it; the anchor draws
// from the same figures.
constexpr double kLabelW = 48.3, kLabelH = 25.4, kLeft = 8.4, kTop = 8.8;
constexpr int kColumns = 4, kRows = 11;
struct TextBox {
  double x, y, w, h, points;
};
constexpr TextBox kZip{3, 2, 42, 4, 8}, kAddress{4, 6.5, 41, 4, 8}, kName{3, 17, 42, 6, 12};
constexpr double kAddress2Gap = 0.3;

QString boxJson(const TextBox& b) {
  return QStringLiteral("[%1, %2, %3, %4], \"points\": %5").arg(b.x).arg(b.y).arg(b.w).arg(b.h).arg(b.points);
}

QByteArray designSource() {
  return QStringLiteral(R"({"format": "quillory-card-design-source", "unit": "mm", "designs": [{
    "name": "宛名ラベル 44面", "size": [%1, %2], "position": [%3, %4],
    "labels": {"columns": %5, "rows": %6, "pitch": [%1, %2]},
    "placeholders": [
      {"name": "郵便番号", "patterns": ["*郵便番号*", "*〒*"], "sample": "100-8994"},
      {"name": "住所", "patterns": ["住所", "*住所1*", "*住所*"], "sample": "東京都千代田区丸の内2-7-2"},
      {"name": "住所2", "patterns": ["*住所2*", "*建物*"], "sample": "ＪＰタワー"},
      {"name": "氏名", "patterns": ["氏名", "*氏名*"], "sample": "日本 太郎"}],
    "items": [
      {"kind": "text", "box": %7, "text": "〒[郵便番号]", "font": "ＭＳ ゴシック"},
      {"id": "address", "kind": "text", "box": %8, "text": "[住所]", "font": "ＭＳ 明朝", "autoSize": true},
      {"kind": "text", "box": %8, "text": "[住所2]", "font": "ＭＳ 明朝", "autoSize": true,
       "attach": {"to": "address", "mode": "below", "gap": %9}},
      {"kind": "text", "box": %10, "text": "[氏名]　様", "font": "ＭＳ 明朝", "align": "end"},
      {"kind": "shape", "shape": "rounded", "box": [0, 0, %1, %2], "pen": "#a0a0a0", "printable": false}]}]})")
      .arg(kLabelW)
      .arg(kLabelH)
      .arg(kLeft)
      .arg(kTop)
      .arg(kColumns)
      .arg(kRows)
      .arg(boxJson(kZip), boxJson(kAddress))
      .arg(kAddress2Gap)
      .arg(boxJson(kName))
      .toUtf8();
}

// The address book opened as a document, with the label sheet loaded from
// the design and connected to its fields as quillory-cli print does it.
struct LabelDocument {
  MemorySheetTabs tabs;
  cli::CliUi ui;
  Document doc{tabs, ui};
  int sheet = 0;
  std::shared_ptr<Recordset> rs;
  CardRecords records;
  UserTexts user;

  explicit LabelDocument(const QString& path) {
    if (!doc.open(path)) bench::fail(path + QStringLiteral(": not opened"));
    QString error;
    const auto designs =
        cardDesignsFromSource(QJsonDocument::fromJson(designSource()).object(), QDir::current(), &error);
    if (!designs || designs->designs.size() != 1) bench::fail(QStringLiteral("the label design: ") + error);
    PropertyStore& store = doc.store();
    sheet = store.InitNewID();
    LayoutFailure failure;
    if (!ApplyCardDesign(store, sheet, designs->designs.front().properties, &failure))
      bench::fail(QStringLiteral("the label design was not applied"));
    std::vector<CardConnection> connections = cardConnections(store.Init(cardprop::kPlaceholders, sheet));
    proposeFields(connections, doc.model().fields());
    for (const CardConnection& c : connections)
      if (c.field != c.item) bench::fail(QStringLiteral("the placeholder ") + c.item + QStringLiteral(" got ") + c.field);
    store.letInit(cardprop::kPlaceholders, sheet, connectionMap(store.Init(cardprop::kPlaceholders, sheet), connections));
    rs = doc.database()->openRecordset(doc.mainTable(), Database::kSnapshot);
    records = recordsetRecords(*rs, doc.model().fields());
    user = userTexts(store);
    const LabelLayout layout = labelLayout(store, sheet);
    if (layout.perPage() != kColumns * kRows) bench::fail(QStringLiteral("the labels are not 4 x 11 a page"));
  }
};

// One record's texts as the anchor draws them.
struct Address {
  QString zip, address, address2, name;
};

std::vector<Address> addresses(LabelDocument& d, int count) {
  std::vector<Address> out;
  for (int i = 0; i < count; ++i) {
    const FieldTextReader read = d.records.texts(i);
    out.push_back({QStringLiteral("〒") + read(QStringLiteral("郵便番号")), read(QStringLiteral("住所")),
                   read(QStringLiteral("住所2")), read(QStringLiteral("氏名")) + QStringLiteral("　様")});
  }
  return out;
}

qint64 pagesFor(int labels) { return (labels + kColumns * kRows - 1) / (kColumns * kRows); }

// A4 PDF pages as quillory-cli print writes them: no margins, printable to
// the edges, antialiased.
void writePdf(const QString& path, qint64 pages, const std::function<void(qint64, const PaperGeometry&, QPainter&)>& draw) {
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) bench::fail(path + QStringLiteral(": not written"));
  QPdfWriter pdf(&out);
  pdf.setCreator(QStringLiteral("Quillory"));
  pdf.setPageSize(QPageSize(QPageSize::A4));
  pdf.setPageMargins(QMarginsF());
  const QSizeF paper = QPageSize(QPageSize::A4).size(QPageSize::Inch) * 1440;
  const PaperGeometry geometry = PaperGeometry::edgeToEdge(paper);
  QPainter painter(&pdf);
  painter.setRenderHint(QPainter::Antialiasing);
  for (qint64 page = 1; page <= pages; ++page) {
    if (page > 1) pdf.newPage();
    draw(page, geometry, painter);
  }
  if (!painter.end()) bench::fail(path + QStringLiteral(": the PDF was not finished"));
}

// Ours: the label pages of the first `labels` records.
void printOurs(LabelDocument& d, int labels, const QString& path) {
  CardRecords records = d.records;
  records.count = [labels] { return qint64(labels); };
  int drawn = 0;
  writePdf(path, pagesFor(labels), [&](qint64 page, const PaperGeometry& paper, QPainter& painter) {
    drawn += CardPagePrint({CardPageMode::Print, page}, d.doc.store(), d.sheet, records, d.user, paper, painter);
  });
  if (drawn != labels) bench::fail(QStringLiteral("ours drew %1 labels, not %2").arg(drawn).arg(labels));
}

// For comparison: the same cards drawn by the card renderer alone straight
// onto the page, as printing now draws them, without the label page around
// it (the items as drawn are not written back).
void printStraight(LabelDocument& d, int labels, const QString& path) {
  PropertyStore& store = d.doc.store();
  const QSizeF size = cardSize(store, d.sheet);
  const LabelLayout layout = labelLayout(store, d.sheet);
  const QPointF first = printPosition(store, d.sheet);
  writePdf(path, pagesFor(labels), [&](qint64 page, const PaperGeometry& paper, QPainter& painter) {
    const PageMapping mapping = printerPage(painter, paper);
    const qint64 from = (page - 1) * layout.perPage();
    for (qint64 index = from; index < std::min<qint64>(from + layout.perPage(), labels); ++index) {
      const qint64 label = index - from;
      const QRectF target = mapping.map(first + QPointF(double(label % layout.columns) * layout.pitchX,
                                                        double(label / layout.columns) * layout.pitchY),
                                        size);
      painter.save();
      painter.setClipRect(target, Qt::IntersectClip);
      painter.translate(target.topLeft());
      painter.scale(target.width() / size.width(), target.height() / size.height());
      CardRenderer(store, d.sheet, CardTexts{d.records.texts(index), d.user}, true).drawAll(painter);
      painter.restore();
    }
  });
}

QFont font(const QString& family, double points) {
  QFont f(family);
  f.setPixelSize(int(points * 20));  // twips
  return f;
}

QRectF mm(double x, double y, double w, double h) {
  return {x * kTwipsPerMm, y * kTwipsPerMm, w * kTwipsPerMm, h * kTwipsPerMm};
}

// The anchor: the same texts in twips, each label moved to its place; the
// second address line starts below the lines the first took.
void printPlain(const std::vector<Address>& list, int labels, const QString& path) {
  const QFont gothic = font(QStringLiteral("IPAGothic"), kZip.points);
  const QFont mincho = font(QStringLiteral("IPAMincho"), kAddress.points);
  const QFont name = font(QStringLiteral("IPAMincho"), kName.points);
  const QFontMetricsF minchoMetrics(mincho);
  const int wrap = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
  writePdf(path, pagesFor(labels), [&](qint64 page, const PaperGeometry&, QPainter& painter) {
    const double scale = painter.device()->logicalDpiX() / 1440.0;
    const int perPage = kColumns * kRows;
    for (int label = 0; label < perPage; ++label) {
      const int index = int(page - 1) * perPage + label;
      if (index >= labels) break;
      const Address& a = list[size_t(index)];
      painter.save();
      painter.scale(scale, scale);
      painter.translate(mm(kLeft + (label % kColumns) * kLabelW, kTop + (label / kColumns) * kLabelH, 0, 0).topLeft());
      painter.setPen(Qt::black);
      painter.setFont(gothic);
      painter.drawText(mm(kZip.x, kZip.y, kZip.w, kZip.h), Qt::AlignLeft | Qt::AlignTop, a.zip);
      painter.setFont(mincho);
      const QRectF address = mm(kAddress.x, kAddress.y, kAddress.w, kAddress.h);
      const QRectF used = minchoMetrics.boundingRect(QRectF(address.topLeft(), QSizeF(address.width(), 1e6)), wrap, a.address);
      painter.drawText(address.adjusted(0, 0, 0, used.height()), wrap, a.address);
      painter.drawText(address.translated(0, used.height() + kAddress2Gap * kTwipsPerMm).adjusted(0, 0, 0, address.height()),
                       wrap, a.address2);
      painter.setFont(name);
      painter.drawText(mm(kName.x, kName.y, kName.w, kName.h), Qt::AlignRight | Qt::AlignTop, a.name);
      painter.restore();
    }
  });
}

// kB from a line of /proc/self/status.
qint64 statusKb(const char* key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(qstrlen(key)).trimmed().split(' ').front().toLongLong();
  return -1;
}

// The child's part: prints `labels` labels once (ours or the anchor) and
// writes "RSS-before peak-after" in kB. The peak is reset first where the
// kernel allows it, so that setting up does not count.
int memoryChild(const QString& path, const QString& which, int labels, const QString& pdf) {
  LabelDocument d(path);
  const std::vector<Address> list = addresses(d, labels);
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
  clear.close();
  const qint64 before = statusKb("VmRSS:");
  if (which == u"ours")
    printOurs(d, labels, pdf);
  else
    printPlain(list, labels, pdf);
  std::printf("%lld %lld\n", before, statusKb("VmHWM:"));
  return 0;
}

struct Memory {
  qint64 before = 0, peak = 0;
  qint64 growth() const { return peak - before; }
};

Memory memoryOf(const QString& path, const QString& which, int labels, const QString& pdf) {
  QProcess p;
  p.start(QCoreApplication::applicationFilePath(),
          {QStringLiteral("--memory"), path, which, QString::number(labels), pdf});
  p.waitForFinished(-1);
  const QList<QByteArray> figures = p.readAllStandardOutput().trimmed().split(' ');
  if (p.exitCode() != 0 || figures.size() != 2)
    bench::fail(QStringLiteral("the memory run failed: ") + QString::fromLocal8Bit(p.readAllStandardError()));
  return {figures[0].toLongLong(), figures[1].toLongLong()};
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() == 6 && args[1] == u"--memory") return memoryChild(args[2], args[3], args[4].toInt(), args[5]);

  // --only ours|anchor|none [folder]: that side alone, printed 20 times, for
  // a profiler (none: the setting up alone).
  const bool only = args.size() > 2 && args[1] == u"--only";
  const QString folder = args.size() > (only ? 3 : 1) ? args[only ? 3 : 1]
                                                      : QDir::temp().filePath(QStringLiteral("labelprintbench"));
  QDir().mkpath(folder);
  const QString path = QDir(folder).filePath(QStringLiteral("addresses-1000.sqlite"));
  if (!QFile::exists(path)) bench::makeAddressTable(path, kRecords);
  const QString oursPdf = QDir(folder).filePath(QStringLiteral("ours.pdf"));
  const QString plainPdf = QDir(folder).filePath(QStringLiteral("plain.pdf"));

  LabelDocument d(path);
  const std::vector<Address> list = addresses(d, kRecords);
  if (only) {
    for (int run = 0; run < 20; ++run) {
      if (args[2] == u"ours")
        printOurs(d, kRecords, oursPdf);
      else if (args[2] == u"anchor")
        printPlain(list, kRecords, plainPdf);
    }
    return 0;
  }
  // Warm up both (fonts found, glyphs cached), then take turns.
  printOurs(d, kRecords, oursPdf);
  printPlain(list, kRecords, plainPdf);
  // The anchor's faces are the ones the design's faces came to.
  if (QFontInfo(QFont(QStringLiteral("ＭＳ ゴシック"))).family() != QFontInfo(QFont(QStringLiteral("IPAGothic"))).family() ||
      QFontInfo(QFont(QStringLiteral("ＭＳ 明朝"))).family() != QFontInfo(QFont(QStringLiteral("IPAMincho"))).family())
    bench::fail(QStringLiteral("the design's faces are not IPAGothic and IPAMincho here"));
  const QString straightPdf = QDir(folder).filePath(QStringLiteral("straight.pdf"));
  printStraight(d, kRecords, straightPdf);
  std::vector<double> ours, plain, straight;
  for (int run = 0; run < kRuns; ++run) {
    ours.push_back(bench::msOf([&] { printOurs(d, kRecords, oursPdf); }));
    plain.push_back(bench::msOf([&] { printPlain(list, kRecords, plainPdf); }));
    straight.push_back(bench::msOf([&] { printStraight(d, kRecords, straightPdf); }));
  }
  const double oursMs = bench::median(ours), plainMs = bench::median(plain), straightMs = bench::median(straight);

  std::printf("%d address labels, 4 x 11 on A4 (%lld pages), PDF of %lld kB (ours) / %lld kB (anchor), %d runs each\n",
              kRecords, pagesFor(kRecords), QFileInfo(oursPdf).size() / 1024, QFileInfo(plainPdf).size() / 1024, kRuns);
  std::printf("%-52s %9s %9s %7s %8s\n", "measure", "ours", "anchor", "ratio", "limit");
  std::printf("%-52s %9.1f %9.1f %7.2f %8s\n", "1,000 labels to PDF, median ms", oursMs, plainMs, oursMs / plainMs,
              "1.5");
  std::printf("%-52s %9.1f %9.1f %7s %8s\n", "  fastest run, ms", *std::min_element(ours.begin(), ours.end()),
              *std::min_element(plain.begin(), plain.end()), "", "");
  std::printf("%-52s %9.2f %9.2f %7s %8s\n", "  per page, ms", oursMs / double(pagesFor(kRecords)),
              plainMs / double(pagesFor(kRecords)), "", "");
  std::printf("%-52s %9.1f %9.1f %7.2f %8s\n", "  for comparison: cards drawn straight, no picture", straightMs,
              plainMs, straightMs / plainMs, "");

  std::printf("-- memory: a process for each count; peak RSS over the RSS before printing, kB\n");
  std::printf("%-52s %9s %9s %7s %8s\n", "labels (pages)", "ours", "anchor", "", "");
  std::array<std::array<Memory, 2>, 3> memory;
  const std::array<int, 3> counts{250, 500, 1000};
  for (size_t c = 0; c < counts.size(); ++c) {
    memory[c][0] = memoryOf(path, QStringLiteral("ours"), counts[c], oursPdf);
    memory[c][1] = memoryOf(path, QStringLiteral("plain"), counts[c], plainPdf);
    std::printf("%-52s %9lld %9lld\n",
                QByteArray(QByteArray::number(counts[c]) + " (" + QByteArray::number(pagesFor(counts[c])) + ")").constData(),
                memory[c][0].growth(), memory[c][1].growth());
  }
  for (size_t c = 1; c < counts.size(); ++c) {
    const double pages = double(pagesFor(counts[c]) - pagesFor(counts[c - 1]));
    std::printf("%-52s %9.1f %9.1f %7s %8s\n",
                QByteArray("  kB a page further, " + QByteArray::number(counts[c - 1]) + " to " +
                           QByteArray::number(counts[c]))
                    .constData(),
                double(memory[c][0].growth() - memory[c - 1][0].growth()) / pages,
                double(memory[c][1].growth() - memory[c - 1][1].growth()) / pages, "", c == 2 ? "no climb" : "");
  }
  return 0;
}
