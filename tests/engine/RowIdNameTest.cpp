// Fields named rowid, _rowid_ or oid (the names SQLite gives a record's row
// id) hold data like any other field: the engine finds records by a name no
// field takes, so records read, edited, deleted and counted through record
// sets and statements stay apart, whoever made the table.
#include "EngineFixture.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

using namespace qy;
using namespace qy::test;

namespace {

class RowIdNameTest : public EngineTest {
 protected:
  // Five records: 名前 "名1" .. "名5", and in every other field 6 - n, so the
  // first record's values are the last one's row id.
  static constexpr int kRecords = 5;

  void fillByStatements(const QStringList& numberFields) {
    for (int n = 1; n <= kRecords; ++n) {
      QStringList values;
      for (qsizetype k = 0; k < numberFields.size(); ++k) values << QString::number(6 - n);
      db->execute(QStringLiteral("INSERT INTO [T] ([%1], [名前]) VALUES (%2, \"名%3\")")
                      .arg(numberFields.join(QStringLiteral("], [")), values.join(u','))
                      .arg(n));
    }
  }

  // A table made by another program, filled the same way.
  void otherProgramTable(const QString& createSql, const QStringList& numberFields) {
    db->close();
    {
      Connection c(path(QStringLiteral("test.sqlite")), false, false);
      c.exec(createSql);
      for (int n = 1; n <= kRecords; ++n) {
        QStringList values;
        for (qsizetype k = 0; k < numberFields.size(); ++k) values << QString::number(6 - n);
        c.exec(QStringLiteral("INSERT INTO T(%1, 名前) VALUES (%2, '名%3')")
                   .arg(numberFields.join(u','), values.join(u','))
                   .arg(n));
      }
    }
    db = Database::open(path(QStringLiteral("test.sqlite")));
  }

  QStringList names(const std::shared_ptr<Recordset>& rs, const QString& field = QStringLiteral("名前")) {
    QStringList out;
    if (rs->isBOF() && rs->isEOF()) return out;
    for (rs->moveFirst(); !rs->isEOF(); rs->moveNext()) out << rs->value(field).toText();
    return out;
  }
};

enum class Maker { Engine, CsvImport, OtherProgram };

struct Case {
  const char* what;
  Maker maker;
  const char* createSql;        // OtherProgram: the table
  QStringList numberFields;     // the fields holding 6 - n
  bool editable;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class RowIdNames : public RowIdNameTest, public ::testing::WithParamInterface<Case> {};

TEST_P(RowIdNames, RecordsStayApart) {
  const Case& c = GetParam();
  const QStringList numbers = c.numberFields;
  if (c.maker == Maker::Engine) {
    TableDef t;
    t.name = QStringLiteral("T");
    for (const QString& n : numbers) t.fields.push_back(field(n, fieldtype::kLong));
    t.fields.push_back(field(QStringLiteral("名前"), fieldtype::kText, 20));
    db->createTable(t);
    fillByStatements(numbers);
  } else if (c.maker == Maker::CsvImport) {
    QFile csv(path(QStringLiteral("t.csv")));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write((numbers.join(u',') + QStringLiteral(",名前\r\n")).toUtf8());
    for (int n = 1; n <= kRecords; ++n) {
      QStringList row;
      for (qsizetype k = 0; k < numbers.size(); ++k) row << QString::number(6 - n);
      csv.write((row.join(u',') + QStringLiteral(",名%1\r\n").arg(n)).toUtf8());
    }
    csv.close();
    EXPECT_EQ(db->importTable(ConnectString::parse(QStringLiteral("Text;HDR=Yes;CharacterSet=65001;DATABASE=%1/;").arg(dir.path())),
                              QStringLiteral("t#csv"), QStringLiteral("T")),
              kRecords);
  } else {
    otherProgramTable(QString::fromUtf8(c.createSql), numbers);
  }
  QStringList fieldNames;
  for (const FieldDef& f : db->tableDef(QStringLiteral("T")).fields) fieldNames << f.name;
  EXPECT_FALSE(fieldNames.contains(Database::kRowKeyColumn, Qt::CaseInsensitive)) << fieldNames.join(u',').toStdString();
  EXPECT_TRUE(fieldNames.contains(QStringLiteral("名前")));

  // Read in stored order, each record whole.
  auto rs = db->openRecordset(QStringLiteral("T"));
  EXPECT_EQ(rs->updatable(), c.editable);
  EXPECT_EQ(names(rs), (QStringList{"名1", "名2", "名3", "名4", "名5"}));
  for (const QString& n : numbers) EXPECT_EQ(names(rs, n), (QStringList{"5", "4", "3", "2", "1"})) << n.toStdString();
  rs->moveLast();
  EXPECT_EQ(rs->recordCount(), kRecords);
  // Bookmarks and positions find the same records again.
  rs->setAbsolutePosition(2);
  const QByteArray third = rs->bookmark();
  rs->moveFirst();
  rs->setBookmark(third);
  EXPECT_EQ(rs->value(QStringLiteral("名前")).toText(), QStringLiteral("名3"));
  // A sorted set and a condition on such a field.
  EXPECT_EQ(names(db->openRecordset(QStringLiteral("SELECT * FROM [T] ORDER BY [名前] DESC"))),
            (QStringList{"名5", "名4", "名3", "名2", "名1"}));
  EXPECT_EQ(names(db->openRecordset(QStringLiteral("SELECT * FROM [T] WHERE [%1] = 2").arg(numbers[0]))),
            QStringList{QStringLiteral("名4")});
  // A join is read from a copy: its fields are the tables' fields.
  auto joined = db->openRecordset(QStringLiteral("SELECT * FROM [T] INNER JOIN [T] AS [U] ON [T].[名前] = [U].[名前]"));
  EXPECT_EQ(joined->fieldCount(), 2 * fieldNames.size());
  EXPECT_EQ(names(joined).size(), kRecords);

  // A copy has the same fields.
  EXPECT_EQ(db->execute(QStringLiteral("SELECT * INTO [Copy] FROM [T]")), kRecords);
  QStringList copied;
  for (const FieldDef& f : db->tableDef(QStringLiteral("Copy")).fields) copied << f.name;
  EXPECT_EQ(copied, fieldNames);
  EXPECT_EQ(names(db->openRecordset(QStringLiteral("Copy")), numbers.last()), (QStringList{"5", "4", "3", "2", "1"}));
  // So has an export.
  EXPECT_EQ(db->execute(QStringLiteral("SELECT * INTO [Text;HDR=Yes;DATABASE=%1/;].[out#csv] FROM [T]").arg(dir.path())),
            kRecords);
  QFile out(path(QStringLiteral("out.csv")));
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(out.readLine()).trimmed(), fieldNames.join(u','));

  if (!c.editable) {
    EXPECT_EQ(engineErrorOf([&] { rs->edit(); }), 3027);
    return;
  }
  // Edited and deleted through the set: the record meant, no other.
  rs->setAbsolutePosition(1);
  rs->edit();
  rs->setValue(QStringLiteral("名前"), Value(u"変1"));
  rs->update();
  rs->moveFirst();
  rs->deleteRecord();
  EXPECT_EQ(rs->recordCount(), kRecords - 1);
  rs->requery();
  rs->moveLast();
  EXPECT_EQ(rs->recordCount(), kRecords - 1);
  EXPECT_EQ(names(rs), (QStringList{"変1", "名3", "名4", "名5"}));
  for (const QString& n : numbers) EXPECT_EQ(names(rs, n), (QStringList{"4", "3", "2", "1"})) << n.toStdString();
  // Added through the set: found by its bookmark.
  rs->addNew();
  rs->setValue(QStringLiteral("名前"), Value(u"追1"));
  rs->setValue(numbers[0], Value::int32(9));
  rs->update();
  rs->setBookmark(rs->lastModified());
  EXPECT_EQ(rs->value(QStringLiteral("名前")).toText(), QStringLiteral("追1"));
  // Statements address the fields, never the row ids.
  EXPECT_EQ(db->execute(QStringLiteral("UPDATE [T] SET [名前] = \"済\" WHERE [%1] = 2").arg(numbers.last())), 1);
  EXPECT_EQ(db->execute(QStringLiteral("DELETE FROM [T] WHERE [%1] = 1").arg(numbers[0])), 1);
  EXPECT_EQ(names(db->openRecordset(QStringLiteral("T"))), (QStringList{"変1", "名3", "済", "追1"}));
}

const Case kCases[] = {
    {"engine table with all three names", Maker::Engine, nullptr, {"rowid", "oid", "_rowid_"}, true},
    {"engine table with rowid", Maker::Engine, nullptr, {"ROWID"}, true},
    {"CSV with all three names", Maker::CsvImport, nullptr, {"rowid", "oid", "_rowid_"}, true},
    {"CSV with oid and rowid", Maker::CsvImport, nullptr, {"oid", "rowid"}, true},
    {"other program's table with rowid and oid", Maker::OtherProgram,
     "CREATE TABLE T(rowid INTEGER, oid INTEGER, 名前 TEXT)", {"rowid", "oid"}, true},
    {"other program's table with all three and a key", Maker::OtherProgram,
     "CREATE TABLE T(id INTEGER PRIMARY KEY, rowid INTEGER, oid INTEGER, _rowid_ INTEGER, 名前 TEXT)",
     {"rowid", "oid", "_rowid_"}, true},
    // No name is left for the row ids: read from a copy, not editable.
    {"other program's table with all three and no key", Maker::OtherProgram,
     "CREATE TABLE T(rowid INTEGER, oid INTEGER, _rowid_ INTEGER, 名前 TEXT)", {"rowid", "oid", "_rowid_"}, false},
};

INSTANTIATE_TEST_SUITE_P(Tables, RowIdNames, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name = info.param.what;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

TEST_F(RowIdNameTest, CountersAndStructureKeepTheRowIds) {
  TableDef t;
  t.name = QStringLiteral("T");
  FieldDef id = field(QStringLiteral("ID"), fieldtype::kLong);
  id.attributes |= fieldattr::kCounter;
  t.fields = {field(QStringLiteral("rowid"), fieldtype::kLong), field(QStringLiteral("oid"), fieldtype::kLong),
              field(QStringLiteral("_rowid_"), fieldtype::kLong), id, field(QStringLiteral("名前"), fieldtype::kText, 20)};
  db->createTable(t);
  fillByStatements({QStringLiteral("rowid"), QStringLiteral("oid"), QStringLiteral("_rowid_")});
  // Counters of records added by statements, and of a counter appended later,
  // follow the stored order.
  FieldDef seq = field(QStringLiteral("連番"), fieldtype::kLong);
  seq.attributes |= fieldattr::kCounter;
  db->appendField(QStringLiteral("T"), seq);
  auto rs = db->openRecordset(QStringLiteral("T"));
  EXPECT_EQ(names(rs, QStringLiteral("ID")), (QStringList{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(names(rs, QStringLiteral("連番")), (QStringList{"1", "2", "3", "4", "5"}));
  // The row ids' column is no field, and no field may take its name.
  EXPECT_EQ(engineErrorOf([&] { db->appendField(QStringLiteral("T"), field(Database::kRowKeyColumn, fieldtype::kLong)); }), 3125);
  EXPECT_EQ(engineErrorOf([&] { db->renameField(QStringLiteral("T"), QStringLiteral("名前"), QStringLiteral("qysysrowkey")); }), 3125);

  // A table made with two of the names keeps the third for its row ids.
  TableDef two{QStringLiteral("Two"), 0, {}, {},
               {field(QStringLiteral("rowid"), fieldtype::kLong), field(QStringLiteral("oid"), fieldtype::kLong),
                field(QStringLiteral("x"), fieldtype::kLong)},
               {}};
  db->createTable(two);
  EXPECT_EQ(engineErrorOf([&] { db->appendField(QStringLiteral("Two"), field(QStringLiteral("_rowid_"), fieldtype::kLong)); }), 3125);
  EXPECT_EQ(engineErrorOf([&] { db->renameField(QStringLiteral("Two"), QStringLiteral("x"), QStringLiteral("_ROWID_")); }), 3125);
  EXPECT_EQ(db->tableDef(QStringLiteral("Two")).fields.size(), 3u);
  EXPECT_EQ(db->tableDef(QStringLiteral("Two")).fields[2].name, QStringLiteral("x"));
  // Renaming one of them away and another in is fine.
  db->renameField(QStringLiteral("Two"), QStringLiteral("oid"), QStringLiteral("_rowid_"));
  EXPECT_EQ(db->rowKey(QStringLiteral("Two")), QStringLiteral("oid"));

  // The file stays a plain SQLite file: the sqlite3 shell reads the fields.
  if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) return;
  db->flush();
  QProcess p;
  p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-readonly"), path(QStringLiteral("test.sqlite")),
                                      QStringLiteral("SELECT rowid, oid, _rowid_, 名前 FROM T WHERE 名前 = '名1'")});
  p.waitForFinished(30000);
  EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QStringLiteral("5|5|5|名1"));
}

}  // namespace
