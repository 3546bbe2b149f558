#include "document/FieldDefinitions.h"
#include "engine/Recordset.h"
#include "model/DocumentModel.h"
#include "model/FieldTypeTable.h"
#include "support/PrintValue.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qy;

namespace {

const QString kTable = QStringLiteral("名簿");

// 名前 (text 10, indexed alone), 番号 (counter), 備考 (text 10); three records.
std::shared_ptr<Database> makeTable(const QString& path) {
  auto db = Database::create(path);
  TableDef t;
  t.name = kTable;
  FieldDef name;
  name.name = QStringLiteral("名前");
  name.size = 10;
  FieldDef number;
  number.name = QStringLiteral("番号");
  number.type = fieldtype::kLong;
  number.size = 4;
  number.attributes = fieldattr::forType(fieldtype::kLong) | fieldattr::kCounter;
  FieldDef note;
  note.name = QStringLiteral("備考");
  note.size = 10;
  t.fields = {name, number, note};
  t.indexes.push_back(indexOver(QStringLiteral("名前"), {QStringLiteral("名前")}));
  t.indexes.push_back(indexOver(QStringLiteral("二つ"), {QStringLiteral("名前"), QStringLiteral("備考")}));
  db->createTable(t);
  for (const char* n : {"あいう", "かき", "さ"})
    db->execute(QStringLiteral("INSERT INTO [名簿] ([名前], [備考]) VALUES ('%1', 'x')").arg(QString::fromUtf8(n)));
  return db;
}

QStringList column(Database& db, const QString& field) {
  QStringList out;
  auto rs = db.openRecordset(kTable, Database::kSnapshot);
  for (; !rs->isEOF(); rs->moveNext()) out << rs->value(field).toText();
  return out;
}

QStringList fieldNames(Database& db) {
  QStringList out;
  for (const FieldDef& f : db.tableDef(kTable).fields) out << f.name;
  return out;
}

class FieldDefinitions : public ::testing::Test {
 protected:
  void SetUp() override { db = makeTable(dir.filePath(QStringLiteral("t.sqlite"))); }
  QTemporaryDir dir;
  std::shared_ptr<Database> db;
};

}  // namespace

TEST(FieldTypeTable, ThirteenRowsInTheListOrderNamedAsTheirCodes) {
  const std::vector<FieldTypeRow>& rows = fieldTypeRows();
  const std::vector<int> codes = {9010, 9012, 9008, 7001, 9003, 9004, 9005, 9006, 9007, 9002, 3011, 4000, 9011};
  ASSERT_EQ(rows.size(), codes.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].code, codes[i]);
    // The list and the messages name a type alike.
    EXPECT_EQ(rows[i].name, typeCodeName(rows[i].code)) << rows[i].code;
    EXPECT_FALSE(rows[i].description.isEmpty());
    const int fixed = fixedTypeSize(rows[i].code % 1000);
    if (rows[i].code == 9010) {
      EXPECT_EQ(rows[i].length, kDefaultLength);
    } else if (rows[i].code / 1000 != displayform::kAlbum) {
      EXPECT_EQ(rows[i].length, fixed) << rows[i].code;
    }
  }
  // Album and Unicode text are offered only for new fields.
  EXPECT_EQ(rows[kEditableTypeRows].code, 4000);
  EXPECT_EQ(fieldTypeRow(9010)->description,
            QString::fromUtf16(u"最大255文字までのﾃｷｽﾄを格納します。ﾌｨｰﾙﾄﾞの長さは後から変更することができます。"));
  EXPECT_EQ(fieldTypeRow(1234), nullptr);
}

TEST(UnicodeText, RoundTripsEveryCharacterAsLittleEndianPairs) {
  const QString text = QString::fromUtf16(u"中文 한글 \U0001F600 ﾃｽﾄ");
  const QByteArray bytes = unicodeTextBytes(text);
  EXPECT_EQ(bytes.size(), text.size() * 2);
  EXPECT_EQ(bytes.left(2), QByteArray("\x2d\x4e", 2));  // 中 U+4E2D
  EXPECT_EQ(unicodeTextOf(bytes), text);
  EXPECT_EQ(unicodeTextOf(bytes + 'x'), text);  // an odd last byte is left out
}

TEST_F(FieldDefinitions, ReadingAndApplyingCarryEveryProperty) {
  db->setFieldProperty(kTable, QStringLiteral("備考"), QStringLiteral("PrintCheck"), Value::boolean(true));
  const FieldDef note = *db->tableDef(kTable).field(QStringLiteral("備考"));
  const FieldPropertyVector v = readFieldProperties(note);
  EXPECT_EQ(v.name, QStringLiteral("備考"));
  EXPECT_EQ(v.size, 10);
  EXPECT_EQ(v.type, fieldtype::kText);
  EXPECT_EQ(v.printCheck, true);
  EXPECT_EQ(readFieldProperties(*db->tableDef(kTable).field(QStringLiteral("名前"))).printCheck, false);

  FieldDef copy;
  applyFieldProperties(copy, v);
  EXPECT_EQ(readFieldProperties(copy), v);
  // Nothing given changes nothing.
  FieldDef untouched = note;
  applyFieldProperties(untouched, FieldPropertyVector{});
  EXPECT_EQ(readFieldProperties(untouched), v);
}

TEST_F(FieldDefinitions, OnlyChangesKeepWhatDiffersAsText) {
  FieldPropertyVector before;
  before.name = QStringLiteral("名前");
  before.size = 10;
  before.required = false;
  before.defaultValue = QString();
  FieldPropertyVector now = before;
  now.size = 20;
  now.required = true;
  const FieldPropertyVector changes = onlyChanges(now, before);
  EXPECT_FALSE(changes.name);
  EXPECT_FALSE(changes.defaultValue);
  EXPECT_EQ(changes.size, 20);
  EXPECT_EQ(changes.required, true);
}

TEST_F(FieldDefinitions, AnAlbumFieldMakesItsThreeColumnsInOrder) {
  FieldPropertyVector v;
  v.name = QStringLiteral("写真");
  const QStringList names = appendDataFields(*db, kTable, v, displayform::kAlbum, 20);
  const QStringList expected = {QString::fromUtf16(u"写真のサムネイル"), QString::fromUtf16(u"写真のリンク"),
                                QString::fromUtf16(u"写真の更新日")};
  EXPECT_EQ(names, expected);
  const TableDef t = db->tableDef(kTable);
  EXPECT_EQ(fieldNames(*db).mid(3), expected);
  EXPECT_EQ(t.field(expected[0])->type, fieldtype::kLongBinary);
  EXPECT_EQ(t.field(expected[1])->type, fieldtype::kText);
  EXPECT_EQ(t.field(expected[1])->size, 255);
  EXPECT_EQ(t.field(expected[2])->type, fieldtype::kDate);
}

TEST_F(FieldDefinitions, NewFieldsTakeTheVectorOrTheDefaultTextSize) {
  FieldPropertyVector text;
  text.name = QStringLiteral("住所");
  text.type = fieldtype::kText;
  appendDataFields(*db, kTable, text, displayform::kWideText, 20);
  FieldPropertyVector wide = text;
  wide.name = QStringLiteral("長い");
  wide.size = 300;
  wide.printCheck = true;
  wide.attributes = 0;  // the dialog's attributes, updatable bit cleared
  appendDataFields(*db, kTable, wide, displayform::kWideText, 20);
  FieldPropertyVector counter;
  counter.name = QStringLiteral("連番");
  counter.type = fieldtype::kLong;
  counter.attributes = fieldattr::kCounter;
  appendDataFields(*db, kTable, counter, displayform::kWideText, 20);
  const TableDef t = db->tableDef(kTable);
  EXPECT_EQ(t.field(QStringLiteral("住所"))->size, 20);
  EXPECT_EQ(t.field(QStringLiteral("長い"))->size, 255);
  EXPECT_TRUE(t.field(QStringLiteral("長い"))->attributes & fieldattr::kUpdatable);
  EXPECT_TRUE(t.field(QStringLiteral("長い"))->properties.value(QStringLiteral("PrintCheck")).toBool());
  EXPECT_TRUE(t.field(QStringLiteral("連番"))->isCounter());
  EXPECT_EQ(column(*db, QStringLiteral("連番")), (QStringList{"1", "2", "3"}));
}

TEST_F(FieldDefinitions, NamesTheEngineRefusesAddNothing) {
  const struct {
    const char16_t* name;
    int form;
    int number;
  } cases[] = {
      {u"名前", displayform::kWideText, 3191},         // a column of that name exists
      {u"名.前", displayform::kWideText, 3125},        // a character names cannot hold
      {u"", displayform::kWideText, 3125},             // empty
      {u"名前", displayform::kAlbum, 3191},            // the album's second column clashes
  };
  FieldDef link;
  link.name = QString::fromUtf16(u"名前のリンク");
  db->appendField(kTable, link);
  const QStringList before = fieldNames(*db);
  for (const auto& c : cases) {
    FieldPropertyVector v;
    v.name = QString::fromUtf16(c.name);
    try {
      appendDataFields(*db, kTable, v, c.form, 20);
      ADD_FAILURE() << "accepted " << v.name->toStdString();
    } catch (const EngineError& e) {
      EXPECT_EQ(e.number(), c.number) << v.name->toStdString();
    }
    EXPECT_EQ(fieldNames(*db), before);
  }
  FieldPropertyVector tooLong;
  tooLong.name = QString(65, u'長');
  EXPECT_THROW(appendDataFields(*db, kTable, tooLong, displayform::kWideText, 20), EngineError);
  EXPECT_EQ(fieldNames(*db), before);
}

TEST_F(FieldDefinitions, AlteringSizesKeepsTheData) {
  // size asked -> size made ("あいう" is six bytes)
  const std::pair<int, int> cases[] = {{100, 100}, {300, 255}, {6, 6}};
  for (const auto& [asked, made] : cases) {
    FieldPropertyVector v;
    v.size = asked;
    ASSERT_EQ(alterDataField(*db, kTable, QStringLiteral("名前"), v), AlterResult::Done) << asked;
    EXPECT_EQ(db->tableDef(kTable).field(QStringLiteral("名前"))->size, made);
    EXPECT_EQ(column(*db, QStringLiteral("名前")), (QStringList{QStringLiteral("あいう"), QStringLiteral("かき"), QStringLiteral("さ")}));
  }
}

TEST_F(FieldDefinitions, AFailedConversionLeavesTheFieldAsItWas) {
  const TableDef before = db->tableDef(kTable);
  const struct {
    std::optional<int> type;
    std::optional<int> size;
  } cases[] = {{fieldtype::kLong, std::nullopt}, {std::nullopt, 2}};
  for (const auto& c : cases) {
    FieldPropertyVector v;
    v.name = QStringLiteral("氏名");  // the rename goes back too
    v.required = true;
    v.type = c.type;
    v.size = c.size;
    EXPECT_EQ(alterDataField(*db, kTable, QStringLiteral("名前"), v), AlterResult::ConversionFailed);
    const TableDef after = db->tableDef(kTable);
    EXPECT_EQ(fieldNames(*db), (QStringList{QStringLiteral("名前"), QStringLiteral("番号"), QStringLiteral("備考")}));
    EXPECT_EQ(after.field(QStringLiteral("名前"))->type, fieldtype::kText);
    EXPECT_EQ(after.field(QStringLiteral("名前"))->size, 10);
    EXPECT_FALSE(after.field(QStringLiteral("名前"))->required);
    EXPECT_EQ(after.indexes.size(), before.indexes.size());
    EXPECT_EQ(column(*db, QStringLiteral("名前")).first(), QStringLiteral("あいう"));
  }
}

TEST_F(FieldDefinitions, RenamingAndBecomingMemoKeepIndexesAndPlace) {
  FieldPropertyVector v;
  v.name = QStringLiteral("氏名");
  v.type = fieldtype::kMemo;
  v.printCheck = true;
  ASSERT_EQ(alterDataField(*db, kTable, QStringLiteral("名前"), v), AlterResult::Done);
  const TableDef t = db->tableDef(kTable);
  EXPECT_EQ(fieldNames(*db), (QStringList{QStringLiteral("氏名"), QStringLiteral("番号"), QStringLiteral("備考")}));
  EXPECT_EQ(t.field(QStringLiteral("氏名"))->type, fieldtype::kMemo);
  EXPECT_TRUE(t.field(QStringLiteral("氏名"))->properties.value(QStringLiteral("PrintCheck")).toBool());
  EXPECT_EQ(indexesOver(t, {QStringLiteral("氏名")}, false).size(), 2u);
  EXPECT_EQ(column(*db, QStringLiteral("氏名")).last(), QStringLiteral("さ"));
}

TEST_F(FieldDefinitions, RenumberingACounterNumbersTheRecordsAfresh) {
  db->execute(QStringLiteral("DELETE FROM [名簿] WHERE [名前] = 'かき'"));
  EXPECT_EQ(column(*db, QStringLiteral("番号")), (QStringList{"1", "3"}));
  renumberDataField(*db, kTable, QStringLiteral("番号"));
  EXPECT_EQ(column(*db, QStringLiteral("番号")), (QStringList{"1", "2"}));
  EXPECT_TRUE(db->tableDef(kTable).field(QStringLiteral("番号"))->isCounter());
  EXPECT_EQ(fieldNames(*db), (QStringList{QStringLiteral("名前"), QStringLiteral("番号"), QStringLiteral("備考")}));
  // Any other field is made empty, its indexes and place kept.
  renumberDataField(*db, kTable, QStringLiteral("名前"));
  EXPECT_EQ(column(*db, QStringLiteral("名前")), (QStringList{QString(), QString()}));
  EXPECT_EQ(fieldNames(*db), (QStringList{QStringLiteral("名前"), QStringLiteral("番号"), QStringLiteral("備考")}));
  EXPECT_EQ(db->tableDef(kTable).indexes.size(), 2u);
}

TEST_F(FieldDefinitions, IndexesOverFieldsCountOncePerDataField) {
  const TableDef t = db->tableDef(kTable);
  const auto names = [](const std::vector<IndexDef>& v) {
    QStringList out;
    for (const IndexDef& i : v) out << i.name;
    return out;
  };
  EXPECT_EQ(names(indexesOver(t, {QStringLiteral("名前")}, false)), (QStringList{QStringLiteral("名前"), QStringLiteral("二つ")}));
  EXPECT_EQ(names(indexesOver(t, {QStringLiteral("名前")}, true)), QStringList{QStringLiteral("名前")});
  EXPECT_EQ(names(indexesOver(t, {QStringLiteral("名前"), QStringLiteral("備考")}, false)),
            (QStringList{QStringLiteral("名前"), QStringLiteral("二つ"), QStringLiteral("二つ")}));
  EXPECT_TRUE(indexesOver(t, {QStringLiteral("番号")}, false).empty());
}

TEST_F(FieldDefinitions, DeletingSkipsWhatIsGoneAndOnFailureDeletesNothing) {
  const TableDef t = db->tableDef(kTable);
  deleteDataFields(*db, kTable, indexesOver(t, {QStringLiteral("名前"), QStringLiteral("消えた")}, false),
                   {QStringLiteral("名前"), QStringLiteral("消えた")});
  EXPECT_EQ(fieldNames(*db), (QStringList{QStringLiteral("番号"), QStringLiteral("備考")}));
  EXPECT_TRUE(db->tableDef(kTable).indexes.empty());

  db->connection().exec(QStringLiteral(
      "CREATE TEMP TRIGGER refuse BEFORE DELETE ON QySysFields WHEN old.name = '備考' "
      "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"));
  EXPECT_THROW(deleteDataFields(*db, kTable, {}, {QStringLiteral("番号"), QStringLiteral("備考")}), EngineError);
  EXPECT_EQ(fieldNames(*db), (QStringList{QStringLiteral("番号"), QStringLiteral("備考")}));
}

TEST(FieldRename, BracketedNamesChangeWithoutRegardToCase) {
  EXPECT_EQ(renameBracketed(QStringLiteral("SELECT [Name], [name2] FROM [T] WHERE [NAME] = 'Name'"), QStringLiteral("name"),
                            QStringLiteral("氏名")),
            QStringLiteral("SELECT [氏名], [name2] FROM [T] WHERE [氏名] = 'Name'"));
}
