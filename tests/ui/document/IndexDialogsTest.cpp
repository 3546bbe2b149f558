// The index dialogs: plain indexes switched on and off for card fields, and
// the list of the table's indexes.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"
#include "ui/document/RecordEditingSupport.h"

#include "ui/document/FieldCommands.h"
#include "ui/document/FormSurface.h"
#include "ui/document/dlgTolIndex.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace qy;
using namespace qy::uitest;

namespace {

const QString kTable = QStringLiteral("名簿");

frmMain* openIndexed(UiFixture& f) {
  frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 20}, {"住所", fieldtype::kText, 20}, {"電話", fieldtype::kText, 20}}, 3);
  if (!doc) return nullptr;
  Database& db = *doc->document().database();
  db.createIndex(kTable, indexOver(QStringLiteral("名前"), {QStringLiteral("名前")}));
  db.createIndex(kTable, indexOver(QStringLiteral("住所と電話"), {QStringLiteral("住所"), QStringLiteral("電話")}));
  return doc;
}

QStringList indexNames(frmMain& doc) {
  QStringList out;
  for (const IndexDef& i : doc.document().database()->tableDef(kTable).indexes) out << i.name;
  return out;
}

// The settings dialog for these fields, handed to `act` before it is closed.
void withSettings(UiFixture& f, frmMain& doc, std::vector<int> fids, const std::function<void(dlgTolIndex&)>& act) {
  f.focus(doc.formSurface());
  doc.setLayoutSelection(fids, fids.front());
  ModalSeam::push([act](QDialog& d) { act(static_cast<dlgTolIndex&>(d)); });
  doc.mnuTolIndex();
  QCOMPARE(ModalSeam::pending(), 0);
}

}  // namespace

class IndexDialogsTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    ModalSeam::clear();
    MessageSeam::clear();
  }

  void aGreyBoxIndexesTheOtherFieldAndAClearedOneRemovesOnlyPlainIndexes() {
    UiFixture f;
    frmMain* doc = openIndexed(f);
    QVERIFY(doc);
    withSettings(f, *doc, {1, 2}, [](dlgTolIndex& d) {
      QCOMPARE(d.windowTitle(), QString::fromUtf16(u"ｲﾝﾃﾞｯｸｽの設定"));
      // 名前 has a plain index, 住所 only one over two fields.
      QCOMPARE(d.checkBox()->checkState(), Qt::PartiallyChecked);
      d.checkBox()->click();
      QCOMPARE(d.checkBox()->checkState(), Qt::Checked);
      d.accept();
    });
    QCOMPARE(indexNames(*doc), (QStringList{QStringLiteral("名前"), QStringLiteral("住所と電話"), QStringLiteral("住所")}));
    withSettings(f, *doc, {1, 2}, [](dlgTolIndex& d) {
      QCOMPARE(d.checkBox()->checkState(), Qt::Checked);
      d.checkBox()->click();
      d.accept();
    });
    QCOMPARE(indexNames(*doc), QStringList{QStringLiteral("住所と電話")});
    // Left alone, OK changes nothing.
    withSettings(f, *doc, {3}, [](dlgTolIndex& d) {
      QCOMPARE(d.checkBox()->checkState(), Qt::Unchecked);
      d.accept();
    });
    QCOMPARE(indexNames(*doc), QStringList{QStringLiteral("住所と電話")});
    QVERIFY(doc->records() && doc->records()->isOpen());
  }

  void aFieldOfTwoColumnsGetsAnIndexForEach() {
    UiFixture f;
    frmMain* doc = openIndexed(f);
    QVERIFY(doc);
    doc->document().model().fields().setXField(fieldcol::kDataNames, 3,
                                                Value::list({Value(QStringLiteral("電話")), Value(QStringLiteral("住所"))}));
    withSettings(f, *doc, {3}, [](dlgTolIndex& d) {
      d.checkBox()->click();
      d.accept();
    });
    QCOMPARE(indexNames(*doc), (QStringList{QStringLiteral("名前"), QStringLiteral("住所と電話"), QStringLiteral("電話"),
                                            QStringLiteral("住所")}));
    QCOMPARE(doc->xFieldToIndexes(3, false).size(), size_t(4));  // 電話: two, 住所: two
  }

  void theListShowsDetailsAndAppliesOnlyWhatWasUpdated() {
    UiFixture f;
    frmMain* doc = openIndexed(f);
    QVERIFY(doc);
    {
      dlgTolIndexTable list(*doc);
      QCOMPARE(list.indexList()->count(), 2);
      QCOMPARE(list.indexList()->currentRow(), 0);
      QCOMPARE(list.detail()->toPlainText(),
               QString::fromUtf16(u"名前 : \t名前\nPrimary : \tFalse\n重複不可 : \tFalse\n外部ｷｰ : \tFalse\n\nﾌｨｰﾙﾄﾞ : \t名前"));
      list.indexList()->setCurrentRow(1);
      QVERIFY(list.detail()->toPlainText().endsWith(QString::fromUtf16(u"ﾌｨｰﾙﾄﾞ : \t住所 電話")));
      QVERIFY(!list.cancelButton()->isEnabled());
      // Deleted, then cancelled: the index stays.
      list.deleteButton()->click();
      QVERIFY(list.cancelButton()->isEnabled());
      list.cancelButton()->click();
    }
    QCOMPARE(indexNames(*doc).size(), 2);
    {
      dlgTolIndexTable list(*doc);
      list.fieldChoice()->setCurrentIndex(2);  // 電話
      list.addButton()->click();
      QCOMPARE(list.indexList()->currentItem()->text(), QStringLiteral("電話"));
      QVERIFY(list.detail()->toPlainText().startsWith(QString::fromUtf16(u"新規ｲﾝﾃﾞｯｸｽです。")));
      list.fieldChoice()->setCurrentIndex(0);  // 名前: there already
      list.addButton()->click();
      list.indexList()->setCurrentRow(1);  // 住所と電話
      list.deleteButton()->click();
      list.accept();
    }
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{22});
    QCOMPARE(indexNames(*doc), (QStringList{QStringLiteral("名前"), QStringLiteral("電話")}));
    QVERIFY(doc->records() && doc->records()->isOpen());
  }

  void theMenuEntryNeedsAnActiveField() {
    UiFixture f;
    frmMain* doc = openIndexed(f);
    QVERIFY(doc);
    f.focus(doc->formSurface());
    doc->setLayoutSelection({}, 0);
    doc->updateMenuStates();
    QVERIFY(!doc->menuAction(QStringLiteral("mnuTolIndex"))->isEnabled());
    enter(f, *doc, 2);
    doc->updateMenuStates();
    QVERIFY(doc->menuAction(QStringLiteral("mnuTolIndex"))->isEnabled());
  }
};

QY_UI_TEST(IndexDialogsTest)
#include "IndexDialogsTest.moc"
