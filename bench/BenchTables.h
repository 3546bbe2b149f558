// The tables the benchmarks measure: a table "Main" of eight text fields,
// filled by SQLite itself so that making a million records takes seconds.
#pragma once

#include "engine/Database.h"

#include <QString>

namespace qy::bench {

// `firstColumn` is the SQL of the first field's value for record i (the
// names w(k, v) hold eight flower names).
inline void makeEightTextFieldTable(const QString& path, int rows, const QString& firstColumn) {
  auto db = Database::create(path);
  TableDef t;
  t.name = QStringLiteral("Main");
  for (int i = 1; i <= 8; ++i) {
    FieldDef f;
    f.name = QStringLiteral("文字%1").arg(i);
    f.size = 40;
    t.fields.push_back(f);
  }
  db->createTable(t);
  db->connection().exec(QStringLiteral(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1), "
      "w(k, v) AS (VALUES (0,'さくら'),(1,'アサガオ'),(2,'ｶﾞｰﾍﾞﾗ'),(3,'菊'),(4,'ばら'),(5,'Tulip'),(6,'ゆり'),(7,'梅')) "
      "INSERT INTO Main SELECT %2, '東京都' || (i % 23) || '区', 'text' || i, '電話' || (i % 1000), 'メモ', "
      "'〒' || (i % 997), 'note ' || (i % 31), '備考' || i FROM n").arg(rows).arg(firstColumn));
  db->close();
}

// A table "Main" of addresses: 郵便番号, 住所, 住所2 and 氏名, different in
// every record (digits written half width, as people type them).
inline void makeAddressTable(const QString& path, int rows) {
  auto db = Database::create(path);
  TableDef t;
  t.name = QStringLiteral("Main");
  for (const char16_t* name : {u"郵便番号", u"住所", u"住所2", u"氏名"}) {
    FieldDef f;
    f.name = QString::fromUtf16(name);
    f.size = 80;
    t.fields.push_back(f);
  }
  db->createTable(t);
  // Built by concatenation: the SQL's own % signs are no arguments.
  db->connection().exec(
      QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ") +
      QString::number(rows) + QStringLiteral("), "
      "p(k, v) AS (VALUES (0,'東京都新宿区'),(1,'大阪府大阪市北区'),(2,'北海道札幌市中央区'),(3,'福岡県福岡市博多区'),"
      "(4,'愛知県名古屋市中村区'),(5,'宮城県仙台市青葉区'),(6,'広島県広島市中区'),(7,'沖縄県那覇市')), "
      "s(k, v) AS (VALUES (0,'佐藤'),(1,'鈴木'),(2,'高橋'),(3,'田中'),(4,'伊藤'),(5,'渡辺'),(6,'山本'),(7,'中村')), "
      "g(k, v) AS (VALUES (0,'太郎'),(1,'花子'),(2,'一郎'),(3,'さくら'),(4,'健太'),(5,'由美'),(6,'翔'),(7,'あおい')) "
      "INSERT INTO Main SELECT printf('%03d-%04d', 100 + i % 900, i % 10000), "
      "(SELECT v FROM p WHERE k = i % 8) || '本町' || (1 + i % 9) || '丁目' || (1 + i % 40) || '番' || "
      "(1 + i % 20) || '号', 'コーポ' || (SELECT v FROM g WHERE k = i / 8 % 8) || ' ' || (100 + i % 500) || "
      "'号室', (SELECT v FROM s WHERE k = i % 8) || ' ' || (SELECT v FROM g WHERE k = i / 64 % 8) FROM n"));
  db->close();
}

}  // namespace qy::bench
