#include "app/cli/CardCommands.h"

#include "app/cli/CliSupport.h"
#include "model/CardConnections.h"
#include "document/Document.h"
#include "engine/EngineErrors.h"
#include "engine/Recordset.h"
#include "model/CardDesignFile.h"
#include "model/SheetTabs.h"
#include "render/CardDesignSource.h"
#include "render/CardDraw.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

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

struct DrawOptions {
  QString document, sheet, designFile, designName, out;
  qint64 record = 1;
  double dpi = 300;
  bool ok = true;
};

DrawOptions parseDraw(const QStringList& args) {
  DrawOptions o;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == u"--sheet" && hasValue)
      o.sheet = args[++i];
    else if (a == u"--design" && hasValue)
      o.designFile = args[++i];
    else if (a == u"--name" && hasValue)
      o.designName = args[++i];
    else if (a == u"--record" && hasValue)
      o.record = args[++i].toLongLong(&o.ok);
    else if (a == u"--scale" && hasValue)
      o.dpi = args[++i].toDouble(&o.ok);
    else if (a == u"-o" && hasValue)
      o.out = args[++i];
    else if (a.startsWith(u'-') || !o.document.isEmpty())
      o.ok = false;
    else
      o.document = a;
    if (!o.ok) break;
  }
  const bool bySheet = !o.sheet.isEmpty() && o.designFile.isEmpty() && o.designName.isEmpty();
  const bool byDesign = o.sheet.isEmpty() && !o.designFile.isEmpty() && !o.designName.isEmpty();
  const bool image = o.out.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ||
                     o.out.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
  o.ok = o.ok && (bySheet || byDesign) && image && o.record >= 1 && o.dpi >= 10 && o.dpi <= 2400 &&
         o.document.endsWith(QLatin1String(".qyp"), Qt::CaseInsensitive);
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
  if (!doc.open(QFileInfo(o.document).absoluteFilePath())) return 1;
  const int sheet = o.sheet.isEmpty() ? loadedDesign(doc, o.designFile, o.designName, ui)
                                      : namedCardSheet(doc, o.sheet, ui);
  if (sheet <= 0) return 1;
  const QSizeF size = cardSize(doc.store(), sheet);
  if (size.isEmpty()) return failWith(QStringLiteral("the card sheet has no card size"));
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

}  // namespace qy::cli
