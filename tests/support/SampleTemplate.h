// Template chunks made by the tests: a small database of their own and the
// store of a document on it, as a template file holds them.
#pragma once

#include "model/NewDocument.h"
#include "model/TemplateFile.h"
#include "support/SampleDatabase.h"

#include <QFile>

namespace qy::test {

// A chunk whose database (made at `scratch`) has the table "名簿" with the
// fields 氏名 and 住所 and one record per name, and whose store is a new
// document's on it at the given model version.
inline TemplateChunk makeTemplateChunk(const QString& scratch, const TemplateHeader& header,
                                       const QStringList& names, const Value& modelVersion = Value::dbl(1.02)) {
  const QString table = QStringLiteral("名簿");
  makeDatabase(scratch, table, {QStringLiteral("氏名"), QStringLiteral("住所")}, names);
  MemorySheetTabs tabs;
  DocumentModel doc(tabs);
  PropertyStore& s = doc.store();
  ApplyDocumentDefaults(s);
  s.letInit(prop::kMainTable, kDocumentId, Value(table));
  s.letInit(prop::kHeadingField, kDocumentId, Value(QStringLiteral("氏名")));
  ApplyFormSheetDefaults(doc, {{QStringLiteral("氏名"), fieldtype::kText, false},
                               {QStringLiteral("住所"), fieldtype::kText, false}});
  ApplyTableSheetDefaults(doc, table);
  doc.storeFieldTable();
  s.letInit(prop::kModelVersion, kDocumentId, modelVersion);
  QFile f(scratch);
  f.open(QIODevice::ReadOnly);
  return TemplateChunk{header, s.toTable(), f.readAll()};
}

}  // namespace qy::test
