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

}  // namespace qy::bench
