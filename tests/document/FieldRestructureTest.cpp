#include "document/FieldRestructure.h"
#include "engine/Recordset.h"
#include "support/PrintValue.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qy;

namespace {

// A table of three fields with an index over the middle one and two records.
std::shared_ptr<Database> makeTable(const QString& path) {
  auto db = Database::create(path);
  TableDef t;
  t.name = QStringLiteral("名簿");
  for (const char* name : {"番号", "名前", "備考"}) {
    FieldDef f;
    f.name = QString::fromUtf8(name);
    f.size = 10;
    t.fields.push_back(f);
  }
  t.indexes.push_back(IndexDef{QStringLiteral("名前順"), {QStringLiteral("名前")}, {}, false, true});
  db->createTable(t);
  db->setFieldProperty(t.name, QStringLiteral("名前"), QStringLiteral("PrintCheck"), Value::boolean(true));
  db->execute(QStringLiteral("INSERT INTO [名簿] ([番号], [名前], [備考]) VALUES ('1', 'あいうえお', 'x')"));
  db->execute(QStringLiteral("INSERT INTO [名簿] ([番号], [名前], [備考]) VALUES ('2', 'かきくけこ', 'y')"));
  return db;
}

QStringList column(Database& db, const QString& field) {
  QStringList out;
  auto rs = db.openRecordset(QStringLiteral("名簿"), Database::kSnapshot);
  for (; !rs->isEOF(); rs->moveNext()) out << rs->value(field).toText();
  return out;
}

}  // namespace

TEST(FieldRestructure, TextBecomesMemoWithItsDataPlaceIndexAndProperties) {
  QTemporaryDir dir;
  auto db = makeTable(dir.filePath(QStringLiteral("t.sqlite")));
  FieldDef memo = *db->tableDef(QStringLiteral("名簿")).field(QStringLiteral("名前"));
  memo.type = fieldtype::kMemo;
  memo.size = 0;
  ASSERT_TRUE(restructureField(*db, QStringLiteral("名簿"), QStringLiteral("名前"), memo));

  const TableDef t = db->tableDef(QStringLiteral("名簿"));
  ASSERT_EQ(t.fields.size(), 3u);
  EXPECT_EQ(t.fields[1].name, QStringLiteral("名前"));
  EXPECT_EQ(t.fields[1].type, fieldtype::kMemo);
  EXPECT_TRUE(t.fields[1].properties.value(QStringLiteral("PrintCheck")).toBool());
  ASSERT_EQ(t.indexes.size(), 1u);
  EXPECT_EQ(t.indexes[0].name, QStringLiteral("名前順"));
  EXPECT_EQ(t.indexes[0].fields, QStringList{QStringLiteral("名前")});
  EXPECT_TRUE(t.indexes[0].unique);
  EXPECT_EQ(column(*db, QStringLiteral("名前")), (QStringList{QStringLiteral("あいうえお"), QStringLiteral("かきくけこ")}));
  // A memo takes what the text field could not.
  db->execute(QStringLiteral("UPDATE [名簿] SET [名前] = '") + QString(300, u'長') + QStringLiteral("' WHERE [番号] = '1'"));
  EXPECT_EQ(column(*db, QStringLiteral("名前")).first().size(), 300);
}

TEST(FieldRestructure, ALargerTextSizeIsSetInPlace) {
  QTemporaryDir dir;
  auto db = makeTable(dir.filePath(QStringLiteral("t.sqlite")));
  FieldDef wider = *db->tableDef(QStringLiteral("名簿")).field(QStringLiteral("名前"));
  wider.size = 40;
  ASSERT_TRUE(restructureField(*db, QStringLiteral("名簿"), QStringLiteral("名前"), wider));
  EXPECT_EQ(db->tableDef(QStringLiteral("名簿")).field(QStringLiteral("名前"))->size, 40);
  EXPECT_EQ(column(*db, QStringLiteral("名前")).size(), 2);
}

TEST(FieldRestructure, AValueThatCannotBeConvertedChangesNothing) {
  QTemporaryDir dir;
  auto db = makeTable(dir.filePath(QStringLiteral("t.sqlite")));
  FieldDef number = *db->tableDef(QStringLiteral("名簿")).field(QStringLiteral("名前"));
  number.type = fieldtype::kLong;
  EXPECT_FALSE(restructureField(*db, QStringLiteral("名簿"), QStringLiteral("名前"), number));
  const TableDef t = db->tableDef(QStringLiteral("名簿"));
  ASSERT_EQ(t.fields.size(), 3u);
  EXPECT_EQ(t.fields[1].name, QStringLiteral("名前"));
  EXPECT_EQ(t.fields[1].type, fieldtype::kText);
  EXPECT_EQ(t.indexes.size(), 1u);
  EXPECT_EQ(column(*db, QStringLiteral("名前")), (QStringList{QStringLiteral("あいうえお"), QStringLiteral("かきくけこ")}));
  // The numbers of the first field convert.
  FieldDef first = *t.field(QStringLiteral("番号"));
  first.type = fieldtype::kLong;
  EXPECT_TRUE(restructureField(*db, QStringLiteral("名簿"), QStringLiteral("番号"), first));
  EXPECT_EQ(db->tableDef(QStringLiteral("名簿")).fields[0].name, QStringLiteral("番号"));
  EXPECT_EQ(db->tableDef(QStringLiteral("名簿")).fields[0].type, fieldtype::kLong);
}
