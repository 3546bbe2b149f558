// quillory-cli: work on Quillory documents without a display.
#include "app/cli/AlbumCommands.h"
#include "app/cli/CliSupport.h"
#include "app/cli/DocumentCommands.h"
#include "app/cli/CardCommands.h"
#include "app/cli/FindCommands.h"
#include "app/cli/LayoutJson.h"
#include "app/cli/ServerCommands.h"
#include "app/cli/StatisticsCommands.h"
#include "app/cli/TemplateCommands.h"
#include "engine/Database.h"
#include "engine/Recordset.h"
#include "model/CardDesignFile.h"
#include "model/DocumentModel.h"
#include "model/DocumentPaths.h"
#include "model/FieldTypes.h"
#include "model/LayoutFile.h"
#include "model/MessageCatalogue.h"
#include "model/ValueJson.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <cstring>
#include <memory>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <optional>

using namespace qy;

namespace {

using cli::cardFailureText;
using cli::failWith;
using cli::failureText;

const char* const kHelp =
    "Usage: quillory-cli COMMAND ...\n"
    "\n"
    "Commands:\n"
    "  layout to-json FILE.qyp            print a layout file as JSON: its version and every\n"
    "                                     cell of its store with kind and value\n"
    "  layout from-json FILE.json OUT.qyp write a layout file from such JSON, at the version it names\n"
    "  card list FILE.qyc                 list the designs of a card-design file, one name a line\n"
    "  card to-json FILE.qyc              print every design of a card-design file as JSON: its\n"
    "                                     chunk number, header values and sheet properties\n"
    "  card make FILE.json OUT.qyc        write a card-design file from such JSON, at the version\n"
    "                                     it names (100 when it names none), or from a design\n"
    "                                     source (\"format\": \"quillory-card-design-source\"),\n"
    "                                     with previews drawn\n"
    "  card draw DOC.qyp (--sheet NAME | --design FILE.qyc --name DESIGN) [--record N]\n"
    "            -o OUT.png|OUT.svg [--scale DPI]\n"
    "                                     draw one record's card (record 1 unless given) from a\n"
    "                                     card sheet of the document, or from a design connected\n"
    "                                     to the document's fields as the card wizard proposes\n"
    "  print DOC.qyp (--sheet NAME | --design FILE.qyc --name DESIGN) [--pages F-T]\n"
    "        [--label-start N] [--copies N] [--record N] [--paper A4|B5|A5|Letter|postcard]\n"
    "        [--records SHEET] [--label-sheet NAME] -o OUT.pdf\n"
    "                                     print a card sheet's labels to PDF, one page a label\n"
    "                                     page (all pages, or pages F to T); --label-start and\n"
    "                                     --copies print copies of one record's card (record 1\n"
    "                                     unless given) from that label on, across each row;\n"
    "                                     A4 paper unless given (B5 is JIS B5); the form sheet\n"
    "                                     (--sheet Form) prints one record a page; --label-sheet\n"
    "                                     prints on a label sheet (ﾗﾍﾞﾙ用紙) the program knows,\n"
    "                                     laid out as its name says and on its paper (the\n"
    "                                     document keeps its own layout); --records prints the\n"
    "                                     records of a table or query sheet, in its order\n"
    "  template make OUT.qyt --chunk DOC.qyp NAME CATEGORY DESCRIPTION CONTENT [AUTHOR] ...\n"
    "                                     write a template file: one chunk (a template of the\n"
    "                                     new-document dialog) for each --chunk, made from the\n"
    "                                     document DOC.qyp (its layout and a consistent copy of\n"
    "                                     its database), shown under NAME on the tab CATEGORY\n"
    "                                     with its DESCRIPTION, CONTENT and AUTHOR notes; each\n"
    "                                     --chunk may be followed by --card FILE.qyc NUMBER (a card\n"
    "                                     sheet from that design of a card-design file, repeatable)\n"
    "                                     and after it --connect FIELD PLACEHOLDER (the form field\n"
    "                                     whose text fills [PLACEHOLDER] on the card, repeatable)\n"
    "  template list FILE.qyt             list the chunks of a template file: name TAB category\n"
    "  sql DB \"JET SQL\"                   run a statement on a database (a .sqlite file, or a\n"
    "                                     .qyp whose database is used): the rows as tab-separated\n"
    "                                     text with a header, or the number of records affected\n"
    "  tables DB                          list the tables (hidden and system ones marked)\n"
    "  fields DB TABLE                    list a table's fields: name, type, size, attributes,\n"
    "                                     required, default value, validation rule\n"
    "  import SOURCE [--table NAME] OUT.qyp\n"
    "                                     make a document (OUT.qyp and OUT.sqlite) from a database\n"
    "                                     or a foreign file (Access, Excel, Lotus 1-2-3, dBASE,\n"
    "                                     Paradox, HTML, CSV/text, Word table)\n"
    "  import postgresql://USER@HOST:PORT/DATABASE?table=NAME OUT.qyp\n"
    "                                     make a document from a table on a PostgreSQL server:\n"
    "                                     its fields as the server's catalogue (or its column\n"
    "                                     types) say, and its records\n"
    "  export DOC.qyp OUT.(csv|html|dbf|xlsx)\n"
    "                                     write the document's main table to a foreign file\n"
    "  publish DOC.qyp postgresql://USER@HOST:PORT/DATABASE[?table=NAME] [-o OUT.qyp]\n"
    "                                     copy the document's main table to a new table of the\n"
    "                                     server (named NAME, else as the main table), with its\n"
    "                                     catalogue and records, all or nothing, and print the\n"
    "                                     URI a document uses for it; a table without a key of\n"
    "                                     one integer field gets the counter ID as its key; the\n"
    "                                     heading field gets an index in Japanese order; -o\n"
    "                                     writes a layout that opens the server's table with the\n"
    "                                     document's card (no password in it); the document's\n"
    "                                     files are only read. The password: the\n"
    "                                     URI's (used once, never kept), else ~/.pgpass, else\n"
    "                                     asked for when standard input is a terminal\n"
    "  find DOC.qyp TEXT [--field F] [--mode M] [--whole]\n"
    "                                     print the records of the main table whose card fields\n"
    "                                     show TEXT: the record's number and those fields' texts;\n"
    "                                     --field (repeatable) names the fields searched (all of\n"
    "                                     them without it), --mode 1 (the default) compares as\n"
    "                                     text (case, width and kana type ignored), 0 by codes,\n"
    "                                     --whole finds fields that show TEXT alone; ^p ^t ^n ^c\n"
    "                                     stand for a line break, a tab, two line breaks, a CR\n"
    "  query DOC.qyp NAME [--field F]     print the records of the query sheet NAME as find prints\n"
    "                                     them: the record's number in the sheet and the fields'\n"
    "                                     texts, in the sheet's sort when one is in force\n"
    "  replace DOC.qyp FIND REPLACEMENT [--field F] [--mode M] [--whole]\n"
    "                                     replace FIND in every record, print how many were\n"
    "                                     replaced and save the document\n"
    "  sort DOC.qyp FIELD [--desc]        sort the document's table sheet by a field, ascending or\n"
    "                                     descending, as the program's sort commands do: the sort\n"
    "                                     is saved in DOC.qyp (the records stay as they are)\n"
    "  tally DOC.qyp FIELD [--sheet NAME] [-o OUT.png|OUT.svg]\n"
    "                                     count each value of a field of the main table as the\n"
    "                                     tally graph does: value, count, share and the value's\n"
    "                                     place in the band (hundredths of a percent) when it is\n"
    "                                     charted (4 % or more), then the rest (その他); --sheet\n"
    "                                     counts the records of a query sheet; -o draws the band\n"
    "  stats DOC.qyp FIELD [--sheet NAME] [-o OUT.png|OUT.svg]\n"
    "                                     the statistics report of a yes/no or number field: the\n"
    "                                     number of values, maximum, minimum, mean, sum,\n"
    "                                     population variance and standard deviation, then the\n"
    "                                     histogram's intervals (start and number of values);\n"
    "                                     -o draws the histogram\n"
    "  album add DOC.qyp FOLDER [--pattern P] [--field NAME]\n"
    "                                     add one record a file of FOLDER and its subfolders\n"
    "                                     (symbolic links to folders not followed) that the album\n"
    "                                     field does not link to yet, in the scan's order: the\n"
    "                                     file's path, its date and its thumbnail, fitted into\n"
    "                                     the field's box; --pattern \"*.JPG;*.PNG\" chooses the\n"
    "                                     files (case ignored; else the document's album\n"
    "                                     settings, else the standard pictures), --field the\n"
    "                                     album field (else the one of the settings, else the\n"
    "                                     first), made with its three columns when the card has\n"
    "                                     no field of that name (写真 unless given); the document\n"
    "                                     is saved with the settings used, all or nothing\n"
    "  help                               show this text\n";

int usage() {
  std::fputs(kHelp, stderr);
  return 2;
}


int writeToStdout(const QByteArray& bytes) {
  QFile out;
  if (!out.open(stdout, QIODevice::WriteOnly)) return failWith(QStringLiteral("cannot write to standard output"));
  out.write(bytes);
  return 0;
}

int layoutToJson(const QString& path) {
  LayoutFailure failure;
  const auto contents = LoadLayoutFile(path, &failure);
  if (!contents) return failWith(failureText(failure));
  return writeToStdout(cli::layoutToJson(*contents).toJson(QJsonDocument::Indented));
}

int cardList(const QString& path) {
  LayoutFailure failure;
  const auto catalog = ReadCatalog(path, &failure);
  if (!catalog) return failWith(cardFailureText(path, failure));
  QByteArray lines;
  for (const CardDesignHeader& h : *catalog) lines += h.name.toText().toUtf8() + '\n';
  return writeToStdout(lines);
}

int cardToJson(const QString& path) {
  LayoutFailure failure;
  const auto contents = LoadCardDesignFile(path, &failure);
  if (!contents) return failWith(cardFailureText(path, failure));
  return writeToStdout(cli::cardDesignsToJson(*contents).toJson(QJsonDocument::Indented));
}

// What `fromJson` makes of the JSON file, or nothing when the file cannot be
// read or is refused (the reason said on standard error).
template <typename FromJson>
auto readJsonFile(const QString& jsonPath, FromJson fromJson) -> std::optional<decltype(fromJson(QJsonDocument()))> {
  QFile in(jsonPath);
  if (!in.open(QIODevice::ReadOnly)) {
    failWith(QStringLiteral("%1: %2").arg(jsonPath, in.errorString()));
    return std::nullopt;
  }
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(in.readAll(), &parseError);
  if (doc.isNull()) {
    failWith(QStringLiteral("%1: not JSON at offset %2: %3")
                 .arg(jsonPath)
                 .arg(parseError.offset)
                 .arg(parseError.errorString()));
    return std::nullopt;
  }
  try {
    return fromJson(doc);
  } catch (const JsonFormatError& e) {
    failWith(QStringLiteral("%1: %2").arg(jsonPath, QString::fromUtf8(e.what())));
    return std::nullopt;
  }
}

int cardMake(const QString& jsonPath, const QString& outPath) {
  const auto contents = readJsonFile(jsonPath, cli::cardDesignsFromJson);
  if (!contents) return 1;
  LayoutFailure failure;
  // The design at fault is named; the file's reader would refuse it.
  for (size_t i = 0; i < contents->designs.size(); ++i)
    if (!CheckDesignProperties(contents->designs[i].properties, &failure))
      return failWith(QStringLiteral("%1: designs[%2].properties: %3").arg(jsonPath).arg(i).arg(failureText(failure)));
  if (!WriteCardDesignFile(outPath, contents->designs, contents->version, &failure))
    return failWith(outPath + QLatin1Char(' ') + failureText(failure));
  return 0;
}

int layoutFromJson(const QString& jsonPath, const QString& outPath) {
  const auto contents = readJsonFile(jsonPath, cli::layoutFromJson);
  if (!contents) return 1;
  LayoutFailure failure;
  if (!WriteLayoutBytes(outPath, SerializeLayout(*contents), &failure))
    return failWith(outPath + QLatin1Char(' ') + failureText(failure));
  return 0;
}

// The database a command names: a database file, or a layout file's.
std::shared_ptr<Database> openDatabaseArgument(const QString& path, bool readOnly) {
  if (path.endsWith(QLatin1String(".qyp"), Qt::CaseInsensitive)) {
    LayoutFailure failure;
    const auto contents = LoadLayoutFile(path, &failure);
    if (!contents) throw EngineError(0, failureText(failure));
    PropertyStore store;
    store.replaceTable(contents->table);
    const QString recorded = store.Init(prop::kSourcePath, kDocumentId).toText();
    const QString found = findCompanionDatabase(path, recorded);
    if (found.isEmpty()) {
      const MessageSpec m = messageSpec(4, Value(recorded.isEmpty() ? path : recorded));
      throw EngineError(0, QString(m.text).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified());
    }
    return Database::open(found, readOnly);
  }
  return Database::open(path, readOnly);
}

// A value as one cell of tab-separated output.
QString cellText(const Value& v) {
  if (v.isNull() || v.isEmpty()) return QString();
  if (v.isArray()) return QStringLiteral("(%1 bytes)").arg(v.byteArray().size());
  return cli::cellText(v.toText());
}

int engineFailure(const EngineError& e) {
  return failWith(e.number() ? e.messageText() : e.description());
}

int runSql(const QString& dbPath, const QString& sql) {
  static const QRegularExpression select(QStringLiteral("^\\s*(SELECT|TRANSFORM|PARAMETERS)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression into(QStringLiteral("\\bINTO\\b"), QRegularExpression::CaseInsensitiveOption);
  QTextStream out(stdout);
  try {
    const bool query = select.match(sql).hasMatch() && !into.match(sql).hasMatch();
    auto db = openDatabaseArgument(dbPath, query);
    if (!query) {
      out << db->execute(sql) << Qt::endl;
      return 0;
    }
    auto rs = db->openRecordset(sql, Database::kSnapshot);
    QStringList header;
    for (int i = 0; i < rs->fieldCount(); ++i) header << rs->field(i).name;
    out << header.join(QLatin1Char('\t')) << '\n';
    for (; !rs->isEOF(); rs->moveNext()) {
      QStringList row;
      for (int i = 0; i < rs->fieldCount(); ++i) row << cellText(rs->value(i));
      out << row.join(QLatin1Char('\t')) << '\n';
    }
    return 0;
  } catch (const EngineError& e) {
    out.flush();
    return engineFailure(e);
  }
}

int listTables(const QString& dbPath) {
  try {
    auto db = openDatabaseArgument(dbPath, true);
    QTextStream out(stdout);
    for (const QString& name : db->tableNames()) {
      const qint32 attributes = db->tableDef(name).attributes;
      out << name << ((attributes & kHiddenSystemTable) ? QStringLiteral("\t(hidden)") : QString()) << '\n';
    }
    return 0;
  } catch (const EngineError& e) {
    return engineFailure(e);
  }
}

int listFields(const QString& dbPath, const QString& table) {
  try {
    auto db = openDatabaseArgument(dbPath, true);
    const TableDef t = db->tableDef(table);
    QTextStream out(stdout);
    out << "name\ttype\tsize\tattributes\trequired\tdefault\trule\n";
    for (const FieldDef& f : t.fields) {
      const int code = displayFormForType(f.type) * 1000 + f.type;
      out << f.name << '\t' << typeCodeName(code) << '\t' << f.size << '\t' << f.attributes << '\t'
          << (f.required ? "Yes" : "No") << '\t' << f.defaultValue << '\t' << f.validationRule << '\n';
    }
    return 0;
  } catch (const EngineError& e) {
    return engineFailure(e);
  }
}

}  // namespace

// Commands that draw need the fonts of a GUI application, without a display.
bool drawingCommand(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "print") == 0) return true;
  // Thumbnails of drawings (metafiles) are played with their texts.
  if (argc >= 2 && std::strcmp(argv[1], "album") == 0) return true;
  // tally and stats draw only with -o.
  if (argc >= 2 && (std::strcmp(argv[1], "tally") == 0 || std::strcmp(argv[1], "stats") == 0))
    return std::any_of(argv + 2, argv + argc, [](const char* a) { return std::strcmp(a, "-o") == 0; });
  return argc >= 3 && std::strcmp(argv[1], "card") == 0 &&
         (std::strcmp(argv[2], "draw") == 0 || std::strcmp(argv[2], "make") == 0);
}

int main(int argc, char** argv) {
  std::unique_ptr<QCoreApplication> application;
  if (drawingCommand(argc, argv)) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    application = std::make_unique<QGuiApplication>(argc, argv);
  } else {
    application = std::make_unique<QCoreApplication>(argc, argv);
  }
  QCoreApplication& app = *application;
  QCoreApplication::setApplicationName(QStringLiteral("Quillory"));
  const QStringList args = app.arguments().mid(1);
  if (args.isEmpty()) return usage();
  const QString& cmd = args[0];
  if (cmd == QLatin1String("help") || cmd == QLatin1String("--help") || cmd == QLatin1String("-h")) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (cmd == QLatin1String("layout") && args.size() == 3 && args[1] == QLatin1String("to-json"))
    return layoutToJson(args[2]);
  if (cmd == QLatin1String("layout") && args.size() == 4 && args[1] == QLatin1String("from-json"))
    return layoutFromJson(args[2], args[3]);
  if (cmd == QLatin1String("card") && args.size() == 3 && args[1] == QLatin1String("list")) return cardList(args[2]);
  if (cmd == QLatin1String("card") && args.size() == 3 && args[1] == QLatin1String("to-json"))
    return cardToJson(args[2]);
  if (cmd == QLatin1String("card") && args.size() == 4 && args[1] == QLatin1String("make")) {
    const int fromSource = cli::cardMakeFromSource(args[2], args[3]);
    return fromSource >= 0 ? fromSource : cardMake(args[2], args[3]);
  }
  if (cmd == QLatin1String("card") && args.size() >= 2 && args[1] == QLatin1String("draw"))
    return cli::cardDrawCommand(args.mid(2));
  if (cmd == QLatin1String("print")) return cli::printCommand(args.mid(1));
  if (cmd == QLatin1String("template") && args.size() >= 2 && args[1] == QLatin1String("make"))
    return cli::templateMakeCommand(args.mid(2));
  if (cmd == QLatin1String("template") && args.size() >= 2 && args[1] == QLatin1String("list"))
    return cli::templateListCommand(args.mid(2));
  if (cmd == QLatin1String("import")) return cli::importCommand(args.mid(1));
  if (cmd == QLatin1String("export")) return cli::exportCommand(args.mid(1));
  if (cmd == QLatin1String("publish")) return cli::publishCommand(args.mid(1));
  if (cmd == QLatin1String("find")) return cli::findCommand(args.mid(1));
  if (cmd == QLatin1String("query")) return cli::queryCommand(args.mid(1));
  if (cmd == QLatin1String("replace")) return cli::replaceCommand(args.mid(1));
  if (cmd == QLatin1String("sort")) return cli::sortCommand(args.mid(1));
  if (cmd == QLatin1String("tally")) return cli::tallyCommand(args.mid(1));
  if (cmd == QLatin1String("stats")) return cli::statsCommand(args.mid(1));
  if (cmd == QLatin1String("album")) return cli::albumCommand(args.mid(1));
  if (cmd == QLatin1String("sql") && args.size() == 3) return runSql(args[1], args[2]);
  if (cmd == QLatin1String("tables") && args.size() == 2) return listTables(args[1]);
  if (cmd == QLatin1String("fields") && args.size() == 3) return listFields(args[1], args[2]);
  return usage();
}
