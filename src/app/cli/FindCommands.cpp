#include "app/cli/FindCommands.h"

#include "app/cli/CliSupport.h"
#include "document/Document.h"
#include "document/RecordSearch.h"
#include "engine/Recordset.h"
#include "model/SheetTabs.h"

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

// The command run on the document opened; its exit code.
int onDocument(const Options& o, const std::function<int(Document&, Recordset&, const std::vector<SearchField>&)>& run) {
  MemorySheetTabs tabs;
  CliUi ui;
  Document doc(tabs, ui);
  if (!doc.open(QFileInfo(o.texts[0]).absoluteFilePath())) return 1;
  const auto fields = chosenFields(doc.model().fields(), o.fields);
  if (!fields) return 1;
  try {
    auto rs = doc.database()->openRecordset(doc.mainTable());
    return run(doc, *rs, *fields);
  } catch (const EngineError& e) {
    ui.ShowMessage(54, Value(e.messageText()));
    return 1;
  }
}

}  // namespace

int findCommand(const QStringList& args) {
  const Options o = parse(args);
  if (!o.ok || o.texts.size() != 2)
    return usageError(QStringLiteral("find takes DOC.qyp TEXT [--field F] [--mode 0|1] [--whole]"));
  return onDocument(o, [&](Document& doc, Recordset& rs, const std::vector<SearchField>& fields) {
    const TextMatch match(expandSearchCodes(o.texts[1]), o.mode, o.whole);
    QTextStream out(stdout);
    QStringList header{QStringLiteral("record")};
    for (const SearchField& f : fields) header << doc.model().fields().xField(fieldcol::kTitle, f.fid).toText();
    out << header.join(u'\t') << '\n';
    for (SearchHit h = findText(rs, fields, match, 0, false); h.found(); h = findText(rs, fields, match, h.index + 1, false)) {
      QStringList row{QString::number(h.index + 1)};
      for (const SearchField& f : fields) row << cellText(fieldTextAt(rs, h.index, f));
      out << row.join(u'\t') << '\n';
    }
    return 0;
  });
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
