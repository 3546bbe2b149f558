#include "app/cli/FindCommands.h"

#include "app/cli/CliSupport.h"
#include "document/Document.h"
#include "document/RecordSearch.h"
#include "engine/EngineErrors.h"
#include "engine/Recordset.h"
#include "model/SheetTabs.h"
#include "model/SqlClauses.h"

#include <QFileInfo>

namespace qy::cli {

namespace {

struct Options {
  QStringList texts;   // the document's path first
  QStringList fields;  // --field, by title or data field name
  int mode = TextMatch::Text;
  bool whole = false;
  bool ok = true;
};

Options parse(const QStringList& args) {
  Options o;
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--field") && i + 1 < args.size())
      o.fields << args[++i];
    else if (args[i] == QLatin1String("--mode") && i + 1 < args.size() &&
             (args[i + 1] == QLatin1String("0") || args[i + 1] == QLatin1String("1")))
      o.mode = args[++i].toInt();
    else if (args[i] == QLatin1String("--whole"))
      o.whole = true;
    else if (args[i].startsWith(QLatin1String("--")))
      o.ok = false;
    else
      o.texts << args[i];
  }
  o.ok = o.ok && !o.texts.isEmpty() && o.texts[0].endsWith(QLatin1String(".qyp"), Qt::CaseInsensitive);
  return o;
}

// The card's fields named (by title, else by a data field they show), or
// all of them in the card's order; nothing for a name no field has.
std::optional<std::vector<SearchField>> chosenFields(const FieldTable& t, const QStringList& names) {
  std::vector<int> fids;
  for (const QString& name : names) {
    int fid = t.xFieldToID(name, 1);
    if (fid <= 0) fid = t.xFieldToID(name, 2);
    if (fid <= 0) {
      QTextStream(stderr) << "quillory-cli: the card has no field \"" << name << "\"" << Qt::endl;
      return std::nullopt;
    }
    fids.push_back(fid);
  }
  return searchFields(t, names.isEmpty() ? t.chain() : fids);
}

using Run = std::function<int(Document&, Recordset&, const std::vector<SearchField>&)>;

// The command run on the document opened, over the records of `source`
// (the main table when empty); its exit code.
int onDocument(const Options& o, const Run& run,
               const std::function<std::optional<QString>(Document&, CliUi&)>& source = {}) {
  MemorySheetTabs tabs;
  CliUi ui;
  Document doc(tabs, ui);
  if (!doc.open(QFileInfo(o.texts[0]).absoluteFilePath())) return 1;
  const auto fields = chosenFields(doc.model().fields(), o.fields);
  if (!fields) return 1;
  try {
    const std::optional<QString> from = source ? source(doc, ui) : doc.mainTable();
    if (!from) return 1;
    auto rs = doc.database()->openRecordset(*from, source ? Database::kSnapshot : Database::kDynaset);
    return run(doc, *rs, *fields);
  } catch (const EngineError& e) {
    ui.ShowMessage(54, Value(e.messageText()));
    return 1;
  }
}

// The header ("record" and the fields' titles) and one line for each
// record the index walk gives: its number and the fields' texts.
void printRecords(Document& doc, Recordset& rs, const std::vector<SearchField>& fields,
                  const std::function<qint64(qint64)>& nextIndex) {
  QTextStream out(stdout);
  QStringList header{QStringLiteral("record")};
  for (const SearchField& f : fields) header << doc.model().fields().xField(fieldcol::kTitle, f.fid).toText();
  out << header.join(u'\t') << '\n';
  for (qint64 i = nextIndex(0); i >= 0; i = nextIndex(i + 1)) {
    QStringList row{QString::number(i + 1)};
    for (const SearchField& f : fields) row << cellText(fieldTextAt(rs, i, f));
    out << row.join(u'\t') << '\n';
  }
}

}  // namespace

int findCommand(const QStringList& args) {
  const Options o = parse(args);
  if (!o.ok || o.texts.size() != 2)
    return usageError(QStringLiteral("find takes DOC.qyp TEXT [--field F] [--mode 0|1] [--whole]"));
  return onDocument(o, [&](Document& doc, Recordset& rs, const std::vector<SearchField>& fields) {
    const TextMatch match(expandSearchCodes(o.texts[1]), o.mode, o.whole);
    printRecords(doc, rs, fields, [&](qint64 from) { return findText(rs, fields, match, from, false).index; });
    return 0;
  });
}

int queryCommand(const QStringList& args) {
  const Options o = parse(args);
  if (!o.ok || o.texts.size() != 2 || o.mode != TextMatch::Text || o.whole)
    return usageError(QStringLiteral("query takes DOC.qyp NAME [--field F]"));
  // The query sheet's records as the sheet shows them: its saved query, in
  // its sort when one is in force.
  const auto source = [&](Document& doc, CliUi& ui) -> std::optional<QString> {
    const PropertyStore& s = doc.store();
    for (int id : doc.model().sheetList()) {
      if (doc.model().kindOf(id) != sheetkind::kQuery ||
          s.Init(prop::kName, id).toText().compare(o.texts[1], Qt::CaseInsensitive) != 0)
        continue;
      const QString sort = s.Init(prop::kSortOrder, id).toText();
      if (s.Init(prop::kSortInForce, id).toBool() && !sort.isEmpty())
        return replaceOrderBy(s.Init(prop::kSql, id).toText(), sort);
      return s.Init(prop::kName, id).toText();
    }
    ui.ShowMessage(54, Value(engineError(Err::TableOrQueryNotFound, o.texts[1]).messageText()));
    return std::nullopt;
  };
  return onDocument(
      o,
      [&](Document& doc, Recordset& rs, const std::vector<SearchField>& fields) {
        printRecords(doc, rs, fields, [&](qint64 at) {
          rs.fetchKeys(at + 1);
          return at < rs.keyCount() ? at : -1;
        });
        return 0;
      },
      source);
}

int replaceCommand(const QStringList& args) {
  const Options o = parse(args);
  if (!o.ok || o.texts.size() != 3)
    return usageError(QStringLiteral("replace takes DOC.qyp FIND REPLACEMENT [--field F] [--mode 0|1] [--whole]"));
  return onDocument(o, [&](Document& doc, Recordset& rs, const std::vector<SearchField>& fields) {
    const ReplaceCount n = replaceText(rs, fields, TextMatch(expandSearchCodes(o.texts[1]), o.mode, o.whole),
                                       expandSearchCodes(o.texts[2]), 0, false);
    rs.close();
    if (n.skipped > 0) {
      // Said as the program says it, but no failure: the rest was replaced.
      printMessage(messageSpec(20, Value(QString::fromUtf16(u"置換"))));
    }
    if (n.replaced > 0 && !doc.save()) return 1;
    QTextStream(stdout) << n.replaced << Qt::endl;
    return 0;
  });
}

}  // namespace qy::cli
