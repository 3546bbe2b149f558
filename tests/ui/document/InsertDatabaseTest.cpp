// Inserting the records of another database's table: the column assignment,
// the sources of every kind, and what a failure leaves.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"
#include "ui/document/RecordEditingSupport.h"

#include "document/DatabaseOpen.h"
#include "model/Settings.h"
#include "support/TestData.h"
#include "ui/document/EditHistory.h"
#include "ui/document/dlgInsData.h"
#include "ui/shell/Native.h"

#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

using namespace qy;
using namespace qy::uitest;

namespace {

// A database of two tables: 住所録 (氏名, 番) with two people, and 予備.
QString makeSourceDatabase(UiFixture& f) {
  const QString path = f.path(QStringLiteral("他.sqlite"));
  auto db = Database::create(path);
  const auto field = [](const char16_t* name, int type, int size) {
    FieldDef d;
    d.name = QString::fromUtf16(name);
    d.type = type;
    d.size = size;
    d.attributes = fieldattr::forType(type);
    return d;
  };
  db->createTable(TableDef{QStringLiteral("住所録"), 0, {}, {}, {field(u"氏名", fieldtype::kText, 20), field(u"番", fieldtype::kLong, 0)}, {}});
  db->createTable(TableDef{QStringLiteral("予備"), 0, {}, {}, {field(u"x", fieldtype::kText, 5)}, {}});
  db->execute(QStringLiteral("INSERT INTO [住所録] VALUES (\"田中\", 7)"));
  db->execute(QStringLiteral("INSERT INTO [住所録] VALUES (\"鈴木\", 8)"));
  db->close();
  return path;
}

// The same two people in a workbook of one sheet.
QString makeWorkbook(UiFixture& f) {
  const QString path = f.path(QStringLiteral("他.xlsx"));
  auto db = Database::open(makeSourceDatabase(f));
  db->exportTable(QStringLiteral("住所録"), foreignParts(path, format::kExcel, true).connectString(),
                  QStringLiteral("住所録"));
  db->close();
  return path;
}

// The same two people in the first table of a Word document.
QString makeRtf(UiFixture& f) {
  f.writeFile(QStringLiteral("他.rtf"),
              "{\\rtf1\\ansi\\uc0"
              "\\pard\\intbl \\u27663\\u21517\\cell \\u30058\\cell \\u20182\\cell\\row"
              "\\pard\\intbl \\u30000\\u20013\\cell 7\\cell x\\cell\\row"
              "\\pard\\intbl \\u37428\\u26408\\cell 8\\cell y\\cell\\row}");
  return f.path(QStringLiteral("他.rtf"));
}

QString makeCsv(UiFixture& f, const QByteArray& rows) {
  f.writeFile(QStringLiteral("他.csv"), "氏名,番,他\r\n" + rows);
  return f.path(QStringLiteral("他.csv"));
}

// Chooses the table of that name when the table picker asks.
void pickTable(const QString& name) {
  ModalSeam::push([name](QDialog& d) {
    auto* list = d.findChild<QListWidget*>();
    QVERIFY(list);
    const auto found = list->findItems(name, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    list->setCurrentItem(found.first());
    d.accept();
  });
}

// 氏名 to 名前 and 番 to 番号 (名簿: 名前, 住所, 番号).
InsertAssignment nameAndNumber(InsertAssignment a) {
  a.assign(int(a.sources().indexOf(QStringLiteral("氏名"))), 0);
  a.assign(int(a.sources().indexOf(QStringLiteral("番"))), 2);
  return a;
}

// The records of 名簿 as "名前/住所/番号" lines.
QStringList records(frmMain& doc) {
  auto rs = doc.document().database()->openRecordset(QStringLiteral("SELECT * FROM [名簿]"));
  QStringList lines;
  for (; !rs->isEOF(); rs->moveNext())
    lines << QStringLiteral("%1/%2/%3").arg(rs->value(0).toText(), rs->value(1).toText(), rs->value(2).toText());
  return lines;
}

const QStringList kBefore = {QStringLiteral("名前1/住所1/"), QStringLiteral("名前2/住所2/")};

}  // namespace

class InsertDatabaseTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    ModalSeam::clear();
    MessageSeam::clear();
  }

  void assignmentMovesSourcesBetweenTargets() {
    InsertAssignment a({"a", "b", "c"}, {"X", "Y", "Z"});
    a.assign(0, 0);
    a.assign(0, 1);  // the same source to a second target moves it
    QCOMPARE(a.sourceOf(0), -1);
    QCOMPARE(a.sourceOf(1), 0);
    QCOMPARE(a.line(0), QStringLiteral("X\t(なし)"));
    QCOMPARE(a.line(1), QStringLiteral("Y\ta"));
    a.assign(2, 0);
    a.assign(1, 1);  // a target given another source lets its own go
    QCOMPARE(a.freeSources(), QList<int>({0}));
    QCOMPARE(a.targetFields(), QStringList({"X", "Y"}));
    QCOMPARE(a.sourceColumns(), QStringList({"c", "b"}));
    a.releaseAll();
    QCOMPARE(a.count(), 0);
    QCOMPARE(a.freeSources(), QList<int>({0, 1, 2}));
  }

  void assignmentDialogFollowsItsButtons() {
    dlgInsDataAlloc d(InsertAssignment({"a", "b", "c"}, {"X", "Y", "Z"}), QStringLiteral("src"),
                      QStringLiteral("tar"));
    QCOMPARE(d.windowTitle(), QStringLiteral("ﾌｨｰﾙﾄﾞの割り当て"));
    const auto sources = [&] {
      QStringList s;
      for (int i = 0; i < d.sourceList()->count(); ++i) s << d.sourceList()->item(i)->text();
      return s;
    };
    d.targetList()->setCurrentRow(1);
    d.sourceList()->setCurrentRow(1);  // b
    d.addButton()->click();
    // Y has b; on to Z, which waits for a source; b leaves the source list.
    QCOMPARE(d.targetList()->item(1)->text(), QStringLiteral("Y\tb"));
    QCOMPARE(d.targetList()->currentRow(), 2);
    QCOMPARE(sources(), QStringList({"a", "c"}));
    // Onto an assigned line the selection stays.
    d.targetList()->setCurrentRow(0);
    d.addButton()->click();  // a to X; Y is taken
    QCOMPARE(d.targetList()->currentRow(), 0);
    // b comes back at its place in table order.
    d.targetList()->setCurrentRow(1);
    d.removeButton()->click();
    QCOMPARE(d.targetList()->item(1)->text(), QStringLiteral("Y\t(なし)"));
    QCOMPARE(sources(), QStringList({"b", "c"}));
    d.clearButton()->click();
    QCOMPARE(d.assignment().count(), 0);
    QCOMPARE(sources(), QStringList({"a", "b", "c"}));
  }

  void insertsFromEveryKindOfSource_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("table");  // the one picked, when there are several
    QTest::addColumn<QStringList>("columns");  // to 名前 and to 番号
    QTest::addColumn<QStringList>("added");
    const QStringList people = {QStringLiteral("田中//7"), QStringLiteral("鈴木//8")};
    const QStringList nameNumber = {QStringLiteral("氏名"), QStringLiteral("番")};
    QTest::newRow("csv") << QStringLiteral("csv") << QString() << nameNumber << people;
    QTest::newRow("another document's database") << QStringLiteral("sqlite") << QStringLiteral("住所録") << nameNumber
                                                 << people;
    QTest::newRow("workbook") << QStringLiteral("xlsx") << QString() << nameNumber << people;
    QTest::newRow("Word table") << QStringLiteral("rtf") << QString() << nameNumber << people;
    QTest::newRow("Access") << QStringLiteral("mdb") << QStringLiteral("Table1") << QStringList({"A", "E"})
                            << QStringList({"a//0", "abcdefg//333333333"});
  }
  void insertsFromEveryKindOfSource() {
    QFETCH(QString, kind);
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, added);
    UiFixture f;
    frmMain* doc = openNameAddressNumber(f, 2);
    QVERIFY(doc);
    const QString path = kind == QLatin1String("csv")    ? makeCsv(f, "田中,7,x\r\n鈴木,8,y\r\n")
                         : kind == QLatin1String("xlsx") ? makeWorkbook(f)
                         : kind == QLatin1String("rtf")  ? makeRtf(f)
                         : kind == QLatin1String("mdb")  ? test::testData(QStringLiteral("mdb/jackcess_testV1997.mdb"))
                                                         : makeSourceDatabase(f);
    bool inserted = false;
    ModalSeam::push([&](QDialog& dialog) {
      auto& d = dynamic_cast<dlgInsData&>(dialog);
      QCOMPARE(d.windowTitle(), QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽの挿入"));
      QVERIFY(!d.allocButton()->isEnabled() && !d.insertButton()->isEnabled());
      // Of several tables the user picks one.
      if (!table.isEmpty()) pickTable(table);
      QVERIFY(d.useDatabase(path));
      QVERIFY(d.fileLabel()->text().startsWith(QStringLiteral("ﾃﾞｰﾀﾌｧｲﾙ : ") + QFileInfo(path).fileName()));
      QVERIFY(d.allocButton()->isEnabled() && !d.insertButton()->isEnabled());
      InsertAssignment a = d.assignment();
      a.assign(int(a.sources().indexOf(columns[0])), 0);
      a.assign(int(a.sources().indexOf(columns[1])), 2);
      d.setAssignment(a);
      QCOMPARE(d.allocLabel()->text(), QStringLiteral("2 ﾌｨｰﾙﾄﾞが割り当てられました。"));
      d.insertButton()->click();
      inserted = !d.isVisible() && d.result() == QDialog::Accepted;
    });
    mnuInsDatabase(*doc);
    QVERIFY(inserted);
    QCOMPARE(records(*doc), kBefore + added);
    QVERIFY(doc->records() && doc->records()->isOpen());
    QCOMPARE(doc->records()->recordCount(), 4);
    // One step takes them away again.
    QVERIFY(doc->history().undo());
    QCOMPARE(records(*doc), kBefore);
  }

  void aRefusedRecordLeavesTheTableAndTheDialog() {
    UiFixture f;
    frmMain* doc = openNameAddressNumber(f, 2);
    QVERIFY(doc);
    // The second name is longer than 名前 holds.
    const QString path = makeCsv(f, "田中,7,x\r\n" + QByteArray(30, 'n') + ",8,y\r\n");
    bool kept = false;
    ModalSeam::push([&](QDialog& dialog) {
      auto& d = dynamic_cast<dlgInsData&>(dialog);
      QVERIFY(d.useDatabase(path));
      d.setAssignment(nameAndNumber(d.assignment()));
      d.insertButton()->click();
      kept = d.isVisible();
    });
    mnuInsDatabase(*doc);
    QVERIFY(kept);
    QCOMPARE(MessageSeam::shownNumbers().last(), 54);
    QCOMPARE(records(*doc), kBefore);
    QVERIFY(doc->records() && doc->records()->isOpen());
  }

  void aFileWithoutTablesOrNoFileAtAll_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("message");
    QTest::newRow("missing") << QStringLiteral("ない.csv") << QByteArray() << 4;
    QTest::newRow("database without tables") << QStringLiteral("空.sqlite") << QByteArray() << 29;
    QTest::newRow("page without tables") << QStringLiteral("空.html") << QByteArray("<html><body>x</body></html>") << 29;
  }
  void aFileWithoutTablesOrNoFileAtAll() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, message);
    UiFixture f;
    frmMain* doc = openNameAddressNumber(f, 2);
    QVERIFY(doc);
    if (name.endsWith(QLatin1String(".sqlite")))
      Database::create(f.path(name))->close();
    else if (!bytes.isEmpty())
      f.writeFile(name, bytes);
    dlgInsData d(*doc);
    QVERIFY(!d.useDatabase(f.path(name)));
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>({message}));
    QVERIFY(!d.allocButton()->isEnabled());
  }

  void stepsThroughTheFileDialogAndTheAssignmentDialog() {
    UiFixture f;
    frmMain* doc = openNameAddressNumber(f, 2);
    QVERIFY(doc);
    const QString path = makeSourceDatabase(f);
    doc->store().letInit(setting::kDirMain, kDocumentId, Value(QStringLiteral("/")));
    ModalSeam::push([&](QDialog& d) {
      auto& fd = dynamic_cast<QFileDialog&>(d);
      QCOMPARE(fd.windowTitle(), QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽの指定"));
      QCOMPARE(fd.directory().absolutePath(), QStringLiteral("/"));
      QCOMPARE(fd.selectedNameFilter(), QStringLiteral("SQLite ﾃﾞｰﾀﾍﾞｰｽ (*.sqlite)"));
      fd.selectFile(path);
      d.accept();
    });
    pickTable(QStringLiteral("予備"));
    dlgInsData d(*doc);
    d.databaseButton()->click();
    QCOMPARE(d.fileLabel()->text(), QStringLiteral("ﾃﾞｰﾀﾌｧｲﾙ : 他.sqlite - 予備"));
    QCOMPARE(f.frame->setting(setting::kDirMain).toText(), QFileInfo(path).absolutePath());
    QCOMPARE(d.assignment().sources(), QStringList({"x"}));
    // Step 2: OK keeps the assignment, "ｷｬﾝｾﾙ" the one before.
    ModalSeam::push([](QDialog& dialog) {
      auto& a = dynamic_cast<dlgInsDataAlloc&>(dialog);
      a.addButton()->click();
      a.accept();
    });
    d.allocButton()->click();
    QCOMPARE(d.allocLabel()->text(), QStringLiteral("1 ﾌｨｰﾙﾄﾞが割り当てられました。"));
    QVERIFY(d.insertButton()->isEnabled());
    ModalSeam::push([](QDialog& dialog) {
      dynamic_cast<dlgInsDataAlloc&>(dialog).clearButton()->click();
      dialog.reject();
    });
    d.allocButton()->click();
    QCOMPARE(d.assignment().targetFields(), QStringList({"名前"}));
    // Another file starts the assignment afresh.
    pickTable(QStringLiteral("住所録"));
    QVERIFY(d.useDatabase(path));
    QCOMPARE(d.assignment().count(), 0);
    QVERIFY(!d.insertButton()->isEnabled());
  }
};

QY_UI_TEST(InsertDatabaseTest)
#include "InsertDatabaseTest.moc"
