#include "app/cli/CardCommands.h"

#include "app/cli/CliSupport.h"
#include "model/CardConnections.h"
#include "document/Document.h"
#include "engine/EngineErrors.h"
#include "engine/Recordset.h"
#include "model/CardDesignFile.h"
#include "model/LabelPresets.h"
#include "model/SheetTabs.h"
#include "render/CardDesignSource.h"
#include "render/CardDraw.h"
#include "render/CardPagePrint.h"
#include "render/FormPagePrint.h"
#include "model/Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <functional>
#include <optional>

namespace qy::cli {

int cardMakeFromSource(const QString& jsonPath, const QString& outPath) {
  QFile in(jsonPath);
  if (!in.open(QIODevice::ReadOnly)) return -1;
  const QJsonDocument doc = QJsonDocument::fromJson(in.readAll());
  if (!doc.isObject() || doc.object().value(u"format").toString() != kCardDesignSourceFormat) return -1;
  QString error;
  const auto contents = cardDesignsFromSource(doc.object(), QFileInfo(jsonPath).absoluteDir(), &error);
  if (!contents) return failWith(jsonPath + QStringLiteral(": ") + error);
  LayoutFailure failure;
  if (!WriteCardDesignFile(outPath, contents->designs, contents->version, &failure))
    return failWith(outPath + QLatin1Char(' ') + messageLine(messageSpec(failure.message, failure.argument)));
  return 0;
}

namespace {

// Where the card comes from, and where it goes: the options of the drawing
// commands in common.
struct CardSource {
  QString document, sheet, designFile, designName, out;
  // Takes args[i] (and its value); anything else than these options is a
  // mistake.
  void take(const QStringList& args, qsizetype& i, bool& ok) {
    const QString& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == u"--sheet" && hasValue)
      sheet = args[++i];
    else if (a == u"--design" && hasValue)
      designFile = args[++i];
    else if (a == u"--name" && hasValue)
      designName = args[++i];
    else if (a == u"-o" && hasValue)
      out = args[++i];
    else if (a.startsWith(u'-') || !document.isEmpty())
      ok = false;
    else
      document = a;
  }
  // One card source, and a document.
  bool complete() const {
    const bool bySheet = !sheet.isEmpty() && designFile.isEmpty() && designName.isEmpty();
    const bool byDesign = sheet.isEmpty() && !designFile.isEmpty() && !designName.isEmpty();
    return (bySheet || byDesign) && document.endsWith(QLatin1String(".qyp"), Qt::CaseInsensitive);
  }
};

struct DrawOptions : CardSource {
  qint64 record = 1;
  double dpi = 300;
  bool ok = true;
};

DrawOptions parseDraw(const QStringList& args) {
  DrawOptions o;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == u"--record" && hasValue)
      o.record = args[++i].toLongLong(&o.ok);
    else if (a == u"--scale" && hasValue)
      o.dpi = args[++i].toDouble(&o.ok);
    else
      o.take(args, i, o.ok);
    if (!o.ok) break;
  }
  const bool image = o.out.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ||
                     o.out.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
  o.ok = o.ok && o.complete() && image && o.record >= 1 && o.dpi >= 10 && o.dpi <= 2400;
  return o;
}

// The card sheet of that name; 0 (and a message) when there is none.
int namedCardSheet(Document& doc, const QString& name, CliUi& ui) {
  for (int id : doc.model().sheetList())
    if (doc.model().kindOf(id) == sheetkind::kCard &&
        doc.store().Init(prop::kName, id).toText().compare(name, Qt::CaseInsensitive) == 0)
      return id;
  ui.ShowMessage(54, Value(engineError(Err::TableOrQueryNotFound, name).messageText()));
  return 0;
}

// The design of that name from the file, connected to the document's fields
// as the card wizard proposes; 0 when it cannot be loaded.
int loadedDesign(Document& doc, const QString& file, const QString& name, CliUi& ui) {
  LayoutFailure failure;
  const auto designs = LoadCardDesignFile(file, &failure);
  if (!designs) {
    ui.ShowMessage(failure.message, failure.argument);
    return 0;
  }
  for (const CardDesign& d : designs->designs) {
    if (d.header.name.toText() != name) continue;
    PropertyStore& store = doc.store();
    const int id = store.InitNewID();
    if (!ApplyCardDesign(store, id, d.properties, &failure)) {
      ui.ShowMessage(failure.message, failure.argument);
      return 0;
    }
    std::vector<CardConnection> connections = cardConnections(store.Init(cardprop::kPlaceholders, id));
    proposeFields(connections, doc.model().fields());
    store.letInit(cardprop::kPlaceholders, id, connectionMap(store.Init(cardprop::kPlaceholders, id), connections));
    return id;
  }
  QTextStream(stderr) << "quillory-cli: " << file << " holds no design \"" << name << "\"" << Qt::endl;
  return 0;
}

bool isFormSheet(Document& doc, const QString& name) {
  for (int id : doc.model().sheetList())
    if (doc.model().kindOf(id) == sheetkind::kForm &&
        doc.store().Init(prop::kName, id).toText().compare(name, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

// Opens the document and finds the card sheet or loads the design; 0 (and a
// message) when there is no card to draw. With `formSheet`, a form sheet is
// no mistake: its id is set there and 0 returned without a message.
int openedCardSheet(Document& doc, const CardSource& o, CliUi& ui, int* formSheet = nullptr) {
  if (!doc.open(QFileInfo(o.document).absoluteFilePath())) return 0;
  if (formSheet) *formSheet = 0;
  if (!o.sheet.isEmpty() && isFormSheet(doc, o.sheet)) {
    if (formSheet) {
      *formSheet = kFormSheetId;
      return 0;
    }
    failWith(o.sheet + QStringLiteral(" is a form sheet: only card sheets are drawn as cards"));
    return 0;
  }
  const int sheet = o.sheet.isEmpty() ? loadedDesign(doc, o.designFile, o.designName, ui)
                                      : namedCardSheet(doc, o.sheet, ui);
  if (sheet > 0 && cardSize(doc.store(), sheet).isEmpty()) {
    failWith(QStringLiteral("the card sheet has no card size"));
    return 0;
  }
  return sheet;
}

}  // namespace

int cardDrawCommand(const QStringList& args) {
  const DrawOptions o = parseDraw(args);
  if (!o.ok)
    return usageError(QStringLiteral(
        "card draw takes DOC.qyp (--sheet NAME | --design FILE.qyc --name DESIGN) [--record N] -o OUT.png|OUT.svg "
        "[--scale DPI]"));
  MemorySheetTabs tabs;
  CliUi ui;
  Document doc(tabs, ui);
  const int sheet = openedCardSheet(doc, o, ui);
  if (sheet <= 0) return 1;
  const QSizeF size = cardSize(doc.store(), sheet);
  try {
    auto rs = doc.database()->openRecordset(doc.mainTable(), Database::kSnapshot);
    rs->fetchKeys(o.record);
    if (o.record > rs->keyCount())
      return failWith(QStringLiteral("there is no record %1 (the table holds %2)").arg(o.record).arg(rs->keyCount()));
    rs->setAbsolutePosition(o.record - 1);
    CardTexts texts;
    texts.fieldText = recordFieldTexts(*rs, doc.model().fields());
    // The user's own data as the program keeps it.
    texts.user = userTexts(doc.store());
    const QPicture card = recordCard(doc.store(), sheet, texts, false);
    QSaveFile out(o.out);
    if (!out.open(QIODevice::WriteOnly)) return failWith(o.out + QStringLiteral(": ") + out.errorString());
    if (o.out.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
      out.write(cardSvg(card, size));
    } else {
      const QImage image = cardImage(card, size, o.dpi / 1440);
      if (!image.save(&out, "PNG")) return failWith(o.out + QStringLiteral(": the picture could not be written"));
    }
    if (!out.commit()) return failWith(o.out + QStringLiteral(": ") + out.errorString());
    return 0;
  } catch (const EngineError& e) {
    ui.ShowMessage(54, Value(e.messageText()));
    return 1;
  }
}

namespace {

struct PrintOptions : CardSource {
  qint64 from = 1, to = 0;  // 0: to the last page
  bool pages = false;
  int labelStart = 0, copies = 0;  // 0: not given
  qint64 record = 1;
  QPageSize paper{QPageSize::A4};
  bool paperGiven = false;
  QString labelSheet;  // a label sheet (ﾗﾍﾞﾙ用紙) to print on instead of the sheet's layout
  QString records;     // a table or query sheet whose records are printed; the table's when empty
  bool ok = true;
};

// The papers by name. B5 is the Japanese one, as Japanese printers name it.
std::optional<QPageSize> paperNamed(const QString& name) {
  const struct {
    const char* name;
    QPageSize::PageSizeId id;
  } papers[] = {{"A4", QPageSize::A4},
                {"B5", QPageSize::JisB5},
                {"A5", QPageSize::A5},
                {"Letter", QPageSize::Letter},
                {"postcard", QPageSize::Postcard}};
  for (const auto& p : papers)
    if (name.compare(QLatin1String(p.name), Qt::CaseInsensitive) == 0) return QPageSize(p.id);
  return std::nullopt;
}

PrintOptions parsePrint(const QStringList& args) {
  PrintOptions o;
  for (qsizetype i = 0; i < args.size() && o.ok; ++i) {
    const QString& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == u"--pages" && hasValue) {
      const QStringList range = args[++i].split(u'-');
      bool fromOk = false, toOk = range.size() == 1;
      o.from = range[0].toLongLong(&fromOk);
      o.to = range.size() == 2 ? range[1].toLongLong(&toOk) : o.from;
      o.pages = true;
      o.ok = fromOk && toOk && range.size() <= 2 && o.from >= 1 && o.to >= o.from;
    } else if (a == u"--label-start" && hasValue) {
      o.labelStart = args[++i].toInt(&o.ok);
      o.ok = o.ok && o.labelStart >= 1;
    } else if (a == u"--copies" && hasValue) {
      o.copies = args[++i].toInt(&o.ok);
      o.ok = o.ok && o.copies >= 1;
    } else if (a == u"--record" && hasValue) {
      o.record = args[++i].toLongLong(&o.ok);
      o.ok = o.ok && o.record >= 1;
    } else if (a == u"--paper" && hasValue) {
      const auto paper = paperNamed(args[++i]);
      o.ok = paper.has_value();
      o.paperGiven = true;
      if (paper) o.paper = *paper;
    } else if (a == u"--records" && hasValue) {
      o.records = args[++i];
      o.ok = !o.records.trimmed().isEmpty();
    } else if (a == u"--label-sheet" && hasValue) {
      o.labelSheet = args[++i];
      o.ok = !o.labelSheet.trimmed().isEmpty();
    } else {
      o.take(args, i, o.ok);
    }
  }
  // Copies of one record's card make one page; they take no page range.
  const bool copies = o.labelStart > 0 || o.copies > 0;
  o.ok = o.ok && o.complete() && !(copies && o.pages) && (copies || o.record == 1) &&
         o.out.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
  return o;
}

}  // namespace

namespace {

// Writes pages `from` to `to` as a PDF of the chosen paper, whole or not at
// all; `draw` puts one page on the painter.
int writePdf(const PrintOptions& o, qint64 from, qint64 to,
             const std::function<void(qint64 page, const PaperGeometry& paper, QPainter& painter)>& draw) {
  QSaveFile out(o.out);
  if (!out.open(QIODevice::WriteOnly)) return failWith(o.out + QStringLiteral(": ") + out.errorString());
  {
    QPdfWriter pdf(&out);
    pdf.setCreator(QStringLiteral("Quillory"));
    pdf.setPageSize(o.paper);
    pdf.setPageMargins(QMarginsF());
    // A PDF page is printable to its edges.
    const QSizeF paper = o.paper.size(QPageSize::Inch) * 1440;
    const PaperGeometry geometry = PaperGeometry::edgeToEdge(paper);
    QPainter painter(&pdf);
    painter.setRenderHint(QPainter::Antialiasing);
    for (qint64 page = from; page <= to; ++page) {
      if (page > from) pdf.newPage();
      draw(page, geometry, painter);
    }
    if (!painter.end()) return failWith(o.out + QStringLiteral(": the PDF could not be written"));
  }
  if (!out.commit()) return failWith(o.out + QStringLiteral(": ") + out.errorString());
  return 0;
}

// The last page of the range for `pages` pages, or -1 (and a message).
qint64 lastPage(const PrintOptions& o, qint64 pages) {
  if (pages == 0) {
    failWith(QStringLiteral("there are no records to print"));
    return -1;
  }
  if (o.from > pages) {
    failWith(QStringLiteral("there is no page %1 (the records fill %2)").arg(o.from).arg(pages));
    return -1;
  }
  // As a page range of the print dialog, one beyond the records ends with them.
  return o.pages ? std::min(o.to, pages) : pages;
}

// The records to print: those of the table, or of the table or query sheet
// named by --records, in its order; null (and a message) for a name that is
// no such sheet of the document.
std::shared_ptr<Recordset> printedRecords(Document& doc, const PrintOptions& o) {
  if (o.records.isEmpty()) return doc.database()->openRecordset(doc.mainTable(), Database::kSnapshot);
  for (int id : doc.model().sheetList()) {
    const int kind = doc.model().kindOf(id);
    if ((kind != sheetkind::kTable && kind != sheetkind::kQuery) ||
        doc.store().Init(prop::kName, id).toText().compare(o.records, Qt::CaseInsensitive) != 0)
      continue;
    // A query sheet's records come from the saved query of its name.
    return doc.database()->openRecordset(kind == sheetkind::kTable ? doc.mainTable() : doc.store().Init(prop::kName, id).toText(),
                                         Database::kSnapshot);
  }
  failWith(QStringLiteral("there is no table or query sheet named \"%1\"").arg(o.records));
  return nullptr;
}

// The form sheet: one record a page.
int printForm(Document& doc, const PrintOptions& o) {
  if (o.labelStart > 0 || o.copies > 0) return failWith(QStringLiteral("copies from a label position are for card sheets"));
  auto rs = printedRecords(doc, o);
  if (!rs) return 1;
  const FormRecords records = recordsetFormRecords(*rs);
  const qint64 to = lastPage(o, records.count());
  if (to < 0) return 1;
  // No settings here: hyperlinks in the program's own anchor colour.
  const quint32 anchor = quint32(settingDefault(setting::kAnchorColor, SettingsEnvironment{}).toInt());
  return writePdf(o, o.from, to, [&](qint64 page, const PaperGeometry& paper, QPainter& painter) {
    FormPagePrint({FormPageMode::Print, page}, doc.store(), doc.model().fields(), records, anchor, paper, painter);
  });
}

}  // namespace

int printCommand(const QStringList& args) {
  PrintOptions o = parsePrint(args);
  if (!o.ok)
    return usageError(QStringLiteral(
        "print takes DOC.qyp (--sheet NAME | --design FILE.qyc --name DESIGN) [--pages F-T | --label-start N "
        "--copies N --record N] [--records SHEET] [--paper A4|B5|A5|Letter|postcard] [--label-sheet NAME] -o OUT.pdf"));
  // The label sheet is looked up first: a name mistyped costs no document.
  const LabelPreset* labelSheet = nullptr;
  if (!o.labelSheet.isEmpty()) {
    labelSheet = findLabelPreset(programLabelPresets(), o.labelSheet);
    if (!labelSheet)
      return failWith(QStringLiteral("there is no label sheet named \"%1\" (the program knows %2)")
                          .arg(o.labelSheet)
                          .arg(programLabelPresets().size()));
    // On its own paper unless another is asked for.
    if (!o.paperGiven) o.paper = QPageSize(labelSheet->paperSize, QPageSize::Millimeter, labelSheet->paper);
  }
  MemorySheetTabs tabs;
  CliUi ui;
  Document doc(tabs, ui);
  int formSheet = 0;
  const int sheet = openedCardSheet(doc, o, ui, &formSheet);
  try {
    if (formSheet) {
      if (labelSheet) return failWith(QStringLiteral("label sheets are for card sheets"));
      return printForm(doc, o);
    }
    if (sheet <= 0) return 1;
    // Laid out for the label sheet in memory only: the document is not saved.
    if (labelSheet) applyLabelPreset(doc.store(), sheet, *labelSheet);
    const LabelLayout layout = labelLayout(doc.store(), sheet);
    auto rs = printedRecords(doc, o);
    if (!rs) return 1;
    const CardRecords records = recordsetRecords(*rs, doc.model().fields());
    const qint64 count = records.count();
    const bool copies = o.labelStart > 0 || o.copies > 0;
    CardPageRequest request;
    qint64 from = o.from, to = o.to;
    if (copies) {
      request = {CardPageMode::Copies, 1, o.record - 1, std::max(o.labelStart, 1), std::max(o.copies, 1)};
      if (o.record > count)
        return failWith(QStringLiteral("there is no record %1 (the table holds %2)").arg(o.record).arg(count));
      if (request.labelStart > layout.perPage())
        return failWith(QStringLiteral("label %1 is beyond the %2 labels of a page").arg(request.labelStart).arg(layout.perPage()));
      from = to = 1;
    } else {
      to = lastPage(o, labelPageCount(count, layout));
      if (to < 0) return 1;
    }
    const UserTexts user = userTexts(doc.store());
    return writePdf(o, from, to, [&](qint64 page, const PaperGeometry& paper, QPainter& painter) {
      if (!copies) request = {CardPageMode::Print, page};
      CardPagePrint(request, doc.store(), sheet, records, user, paper, painter);
    });
  } catch (const EngineError& e) {
    ui.ShowMessage(54, Value(e.messageText()));
    return 1;
  }
}

}  // namespace qy::cli
