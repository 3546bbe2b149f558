#include "app/cli/TemplateCommands.h"
#include "app/cli/CliSupport.h"

#include "document/WorkingCopy.h"
#include "engine/JetSql.h"
#include "engine/Sqlite.h"
#include "model/CardConnections.h"
#include "model/CardSheetBuild.h"
#include "model/DocumentModel.h"
#include "model/DocumentPaths.h"
#include "model/LayoutFile.h"
#include "model/TemplateFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>

namespace qy::cli {

namespace {

const QString kMakeUsage = QStringLiteral(
    "template make takes OUT.qyt followed by one or more\n"
    "  --chunk DOC.qyp NAME CATEGORY DESCRIPTION CONTENT [AUTHOR]\n"
    "each followed by any number of\n"
    "  --card FILE.qyc NUMBER [--connect FIELD PLACEHOLDER ...]");

// A card sheet a chunk's document gets: a design of a card-design file and
// the form fields its placeholders show.
struct CardSource {
  QString path;
  int chunk = 0;
  std::vector<std::pair<QString, QString>> connections;
};

// One --chunk of the command line, with its cards.
struct ChunkSource {
  QString document;
  TemplateHeader header;
  std::vector<CardSource> cards;
};

// The words of a --chunk: five or six.
std::optional<ChunkSource> chunkSource(const QStringList& words) {
  if (words.size() < 5 || words.size() > 6) return std::nullopt;
  ChunkSource c;
  c.document = QFileInfo(words[0]).absoluteFilePath();
  c.header.name = words[1];
  c.header.category = words[2];
  c.header.description = words[3];
  c.header.content = words[4];
  if (words.size() == 6) c.header.authorship = words[5];
  return c;
}

// The chunks the arguments after OUT.qyt describe; nothing for a mistake.
std::optional<std::vector<ChunkSource>> parseChunks(const QStringList& args) {
  std::vector<ChunkSource> chunks;
  for (qsizetype i = 0; i < args.size();) {
    const QString& option = args[i];
    qsizetype end = i + 1;
    while (end < args.size() && !args[end].startsWith(QLatin1String("--"))) ++end;
    const QStringList words = args.mid(i + 1, end - i - 1);
    i = end;
    if (option == QLatin1String("--chunk")) {
      const auto source = chunkSource(words);
      if (!source) return std::nullopt;
      chunks.push_back(*source);
    } else if (option == QLatin1String("--card") && !chunks.empty() && words.size() == 2) {
      bool ok = false;
      const int number = words[1].toInt(&ok);
      if (!ok || number < 1) return std::nullopt;
      chunks.back().cards.push_back(CardSource{QFileInfo(words[0]).absoluteFilePath(), number, {}});
    } else if (option == QLatin1String("--connect") && !chunks.empty() && !chunks.back().cards.empty() &&
               words.size() == 2) {
      chunks.back().cards.back().connections.emplace_back(words[0], words[1]);
    } else {
      return std::nullopt;
    }
  }
  if (chunks.empty()) return std::nullopt;
  return chunks;
}

// The document's database as one consistent file, read through one
// transaction (VACUUM INTO): another program may have it open, and nothing
// is written beside it. Throws EngineError.
QByteArray databaseBytes(const QString& database) {
  // Made as a working copy is: private, 0600, under a name nobody else has.
  struct Scratch {
    QString path = MakeWorkingCopyName();
    ~Scratch() { removeWorkingCopy(path); }
  } scratchFile;
  const QString& scratch = scratchFile.path;
  {
    Connection from(database, true, false);
    from.exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
    from.exec(QStringLiteral("VACUUM INTO ") + sqliteText(scratch));
  }
  QFile in(scratch);
  if (!in.open(QIODevice::ReadOnly)) throw EngineError(0, QStringLiteral("%1: %2").arg(scratch, in.errorString()));
  // The template file could hold no more.
  if (in.size() > kMaxTemplateBytes)
    throw EngineError(0, QStringLiteral("%1: the database is too large for a template").arg(database));
  return in.readAll();
}

// A chunk made from a document: its table as its layout file holds it,
// brought up to the current model, without the paths and the recovery key
// of the machine it was made on; and its database's bytes.
std::optional<TemplateChunk> chunkOf(const ChunkSource& source, CliUi& ui) {
  LayoutFailure failure;
  const auto contents = LoadLayoutFile(source.document, &failure);
  if (!contents) {
    ui.ShowMessage(failure.message, failure.argument);
    return std::nullopt;
  }
  MemorySheetTabs tabs;
  DocumentModel doc(tabs);
  PropertyStore& s = doc.store();
  if (!ReplaceStoreTable(s, contents->table, contents->version, &failure)) {
    ui.ShowMessage(failure.message, failure.argument);
    return std::nullopt;
  }
  // The card sheets' placeholders get the fields the card wizard would
  // propose; --connect chooses others.
  doc.loadFieldTable();
  for (const CardSource& card : source.cards) {
    const int sheet = BuildCardSheet(doc, 0, card.path, card.chunk, Value(), &failure);
    if (!sheet) {
      failWith(cardFailureText(card.path, failure));
      ui.failed = true;
      return std::nullopt;
    }
    std::vector<CardConnection> connections = cardConnections(s.Init(cardprop::kPlaceholders, sheet));
    for (const auto& [field, placeholder] : card.connections) {
      const auto c = std::find_if(connections.begin(), connections.end(),
                                  [&](const CardConnection& k) { return k.item == placeholder; });
      if (c == connections.end()) {
        failWith(QStringLiteral("%1: design %2 has no placeholder [%3]").arg(card.path).arg(card.chunk).arg(placeholder));
        ui.failed = true;
        return std::nullopt;
      }
      c->field = field;
    }
    s.letInit(cardprop::kPlaceholders, sheet, connectionMap(s.Init(cardprop::kPlaceholders, sheet), connections));
  }
  s.letInit(prop::kModelVersion, kDocumentId, Value::dbl(1.02));
  const QString recorded = s.Init(prop::kSourcePath, kDocumentId).toText();
  for (int p : {prop::kLayoutPath, prop::kSourcePath, prop::kWorkingCopy})
    s.letInit(p, kDocumentId, Value(QString()));
  s.setCell(prop::kRecoveryKey, kDocumentId, Value());
  const QString database = findCompanionDatabase(source.document, recorded);
  if (database.isEmpty()) {
    ui.ShowMessage(4, Value(recorded.isEmpty() ? source.document : recorded));
    return std::nullopt;
  }
  try {
    return TemplateChunk{source.header, s.toTable(), databaseBytes(database)};
  } catch (const EngineError& e) {
    failWith(e.number() ? e.messageText() : e.description());
    ui.failed = true;
    return std::nullopt;
  }
}

}  // namespace

int templateMakeCommand(const QStringList& args) {
  if (args.isEmpty() || args[0].startsWith(QLatin1String("--")) ||
      !args[0].endsWith(QLatin1String(".qyt"), Qt::CaseInsensitive))
    return usageError(kMakeUsage);
  const QString out = QFileInfo(args[0]).absoluteFilePath();
  const auto sources = parseChunks(args.mid(1));
  if (!sources) return usageError(kMakeUsage);

  CliUi ui;
  std::vector<TemplateChunk> chunks;
  for (const ChunkSource& source : *sources) {
    std::optional<TemplateChunk> chunk = chunkOf(source, ui);
    if (!chunk) return 1;
    chunks.push_back(std::move(*chunk));
  }
  LayoutFailure failure;
  if (!WriteTemplateFile(out, chunks, &failure)) {
    ui.ShowMessage(failure.message, failure.argument);
    return 1;
  }
  return 0;
}

int templateListCommand(const QStringList& args) {
  if (args.size() != 1) return usageError(QStringLiteral("template list takes FILE.qyt"));
  CliUi ui;
  LayoutFailure failure;
  const auto headers = ReadTemplateHeaders(args[0], &failure);
  if (!headers) {
    ui.ShowMessage(failure.message, failure.argument);
    return 1;
  }
  QTextStream out(stdout);
  for (const TemplateHeader& h : *headers) out << cellText(h.name) << '\t' << cellText(h.category) << '\n';
  return 0;
}

}  // namespace qy::cli
