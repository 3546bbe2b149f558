// A document store with a bit of everything, for tests and fuzz seeds: three
// fields on the form, the main table sheet, a card sheet, a query sheet, a
// deleted sheet, a wallpaper and Japanese texts.
#pragma once

#include "model/DocumentModel.h"
#include "model/NewDocument.h"

namespace qy::test {

inline void fillSampleDocument(DocumentModel& doc) {
  PropertyStore& s = doc.store();
  ApplyDocumentDefaults(s);
  s.letInit(prop::kSourcePath, kDocumentId, Value(QStringLiteral("/home/花子/住所録.sqlite")));
  s.letInit(prop::kMainTable, kDocumentId, Value(QStringLiteral("Main")));
  s.letInit(prop::kHeadingField, kDocumentId, Value(QStringLiteral("氏名")));
  s.letInit(prop::kSourceFormat, kDocumentId, Value::int16(0));
  ApplyFormSheetDefaults(doc, {{QStringLiteral("氏名"), fieldtype::kText, false},
                               {QStringLiteral("誕生日"), fieldtype::kDate, false},
                               {QStringLiteral("写真"), fieldtype::kLongBinary, false}});
  s.letInit(prop::kWallpaperBytes, kFormSheetId, Value::bytes(QByteArray("\x89PNG\r\n\x1a\n\0\xff", 10)));
  ApplyTableSheetDefaults(doc, QStringLiteral("Main"));

  const int card = s.InitNewID();
  s.letInit(prop::kKind, card, Value::int16(sheetkind::kCard));
  s.letInit(prop::kName, card, Value(QStringLiteral("Card1")));
  doc.AddSheet(card, QStringLiteral("Card1"));

  const int query = s.InitNewID();
  s.letInit(prop::kKind, query, Value::int16(sheetkind::kQuery));
  s.letInit(prop::kName, query, Value(QStringLiteral("Sheet1")));
  s.letInit(prop::kSql, query, Value(QStringLiteral("SELECT * FROM [Main] WHERE [氏名] Like \"山*\"")));
  s.letInit(prop::kSortOrder, query, Value(QStringLiteral("[誕生日] DESC")));
  doc.AddSheet(query, QStringLiteral("Sheet1"));

  const int gone = s.InitNewID();
  s.letInit(prop::kKind, gone, Value::int16(sheetkind::kQuery));
  s.letInit(prop::kName, gone, Value(QStringLiteral("Sheet2")));
  doc.AddSheet(gone, QStringLiteral("Sheet2"));
  doc.DeleteSheet(gone);

  doc.storeFieldTable();
}

}  // namespace qy::test
