// The table design of a new document: its list, each command, and what
// finishing or cancelling it does to the new document.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"

#include "model/FieldTable.h"
#include "ui/document/EditHistory.h"
#include "ui/document/dlgFormFdDesign.h"
#include "ui/document/dlgInsFd.h"
#include "ui/document/dlgTolDesignTd.h"
#include "ui/shell/Native.h"


#include <QLineEdit>
#include <QPushButton>
#include <QListWidget>

using namespace qy;
using namespace qy::uitest;

namespace {

// Runs `work` on the design dialog of a new document, then leaves it with
// "完了" (or "ｷｬﾝｾﾙ").
frmMain* newDocument(const std::function<void(dlgTolDesignTd&, frmMain&)>& work, bool done = true) {
  ModalSeam::push([work, done](QDialog& d) {
    auto& design = dynamic_cast<dlgTolDesignTd&>(d);
    QCOMPARE(design.windowTitle(), QStringLiteral("ﾃｰﾌﾞﾙのﾃﾞｻﾞｲﾝ"));
    if (work) work(design, design.xForm());
    done ? d.accept() : d.reject();
  });
  return MenuFileNew(QString());
}

QStringList lines(const dlgTolDesignTd& d) {
  QStringList l;
  for (int i = 0; i < d.fieldList()->count(); ++i) l << d.fieldList()->item(i)->text();
  return l;
}

QStringList titles(frmMain& doc) {
  QStringList l;
  const FieldTable& t = doc.document().model().fields();
  for (int fid : t.chain()) l << t.xField(fieldcol::kTitle, fid).toText();
  return l;
}

QStringList columns(frmMain& doc) { return doc.document().mainTableFieldNames(); }

// Inserts a text field named `name` through the insert dialog.
void insertNamed(dlgTolDesignTd& d, const QString& name) {
  ModalSeam::push([name](QDialog& dialog) {
    auto& ins = dynamic_cast<dlgInsFd&>(dialog);
    ins.nameBox()->setText(name);
    ins.accept();
  });
  d.insertButton()->click();
}

}  // namespace

class TableDesignTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    ModalSeam::clear();
    MessageSeam::clear();
  }

  void insertingAndDeletingFollowTheSelectedLine() {
    UiFixture f;
    frmMain* doc = newDocument([](dlgTolDesignTd& d, frmMain& w) {
      QCOMPARE(lines(d), QStringList({"ﾃｷｽﾄ型\tフィールド 1", "ﾃｷｽﾄ型\tフィールド 2", "ﾃｷｽﾄ型\tフィールド 3", ""}));
      QCOMPARE(d.fieldList()->currentRow(), 3);
      // The end line appends at the end of the chain.
      insertNamed(d, QStringLiteral("末尾"));
      QCOMPARE(titles(w).last(), QStringLiteral("末尾"));
      QCOMPARE(d.fieldList()->currentRow(), 3);
      QCOMPARE(d.fieldList()->item(3)->text(), QStringLiteral("ﾃｷｽﾄ型\t末尾"));
      QCOMPARE(d.fieldList()->item(4)->text(), QString());
      // A field's line inserts before it.
      d.fieldList()->setCurrentRow(1);
      insertNamed(d, QStringLiteral("中"));
      QCOMPARE(titles(w), QStringList({"フィールド 1", "中", "フィールド 2", "フィールド 3", "末尾"}));
      QCOMPARE(d.fieldList()->currentRow(), 1);
      QVERIFY(columns(w).contains(QStringLiteral("中")));
      // Deleting takes the field and its data; the index stays selected.
      d.deleteButton()->click();
      QCOMPARE(titles(w), QStringList({"フィールド 1", "フィールド 2", "フィールド 3", "末尾"}));
      QVERIFY(!columns(w).contains(QStringLiteral("中")));
      QCOMPARE(d.fieldList()->currentRow(), 1);
      QCOMPARE(d.fieldList()->currentItem()->text(), QStringLiteral("ﾃｷｽﾄ型\tフィールド 2"));
      // The end line stays.
      d.fieldList()->setCurrentRow(4);
      d.deleteButton()->click();
      QCOMPARE(d.fieldList()->count(), 5);
      // A double click shows the field's properties; its line follows them.
      ModalSeam::push([](QDialog& dialog) {
        auto& design = dynamic_cast<dlgFormFdDesign&>(dialog);
        design.titleBox()->setText(QStringLiteral("改名"));
        design.accept();
      });
      emit d.fieldList()->itemDoubleClicked(d.fieldList()->item(0));
      QCOMPARE(d.fieldList()->item(0)->text(), QStringLiteral("ﾃｷｽﾄ型\t改名"));
      QCOMPARE(titles(w).first(), QStringLiteral("改名"));
      d.fieldList()->setCurrentRow(0);
      d.propertiesButton()->click();  // closed without OK: nothing changes
      QCOMPARE(d.fieldList()->item(0)->text(), QStringLiteral("ﾃｷｽﾄ型\t改名"));
    });
    QVERIFY(doc);
    QCOMPARE(titles(*doc), QStringList({"改名", "フィールド 2", "フィールド 3", "末尾"}));
    // The design is where the document starts: nothing to undo.
    QVERIFY(!doc->history().canUndo());
    QVERIFY(!MessageSeam::shownNumbers().contains(43));
  }

  void deletingEverythingAsksFirst() {
    UiFixture f;
    frmMain* doc = newDocument([](dlgTolDesignTd& d, frmMain& w) {
      MessageSeam::answerNext(1);  // ｷｬﾝｾﾙ
      d.deleteAllButton()->click();
      QCOMPARE(titles(w).size(), 3);
      QCOMPARE(MessageSeam::shown().last().number, 35);
      QCOMPARE(MessageSeam::shown().last().text, QStringLiteral("すべてのﾌｨｰﾙﾄﾞを削除します。"));
      MessageSeam::answerNext(0);  // OK
      d.deleteAllButton()->click();
      QVERIFY(titles(w).isEmpty());
      QCOMPARE(lines(d), QStringList({""}));
      // The table keeps the one field it cannot do without.
      QCOMPARE(columns(w), QStringList({"フィールド 3"}));
      // Inserting into the empty list appends.
      insertNamed(d, QStringLiteral("唯一"));
      QCOMPARE(titles(w), QStringList({"唯一"}));
      QCOMPARE(lines(d), QStringList({"ﾃｷｽﾄ型\t唯一", ""}));
      QCOMPARE(columns(w), QStringList({"フィールド 3", "唯一"}));
      MessageSeam::answerNext(0);
      d.deleteAllButton()->click();
    });
    QVERIFY(doc);
    // Finished without fields: message 43.
    QCOMPARE(MessageSeam::shownNumbers().last(), 43);
  }

  void cancelThrowsTheNewDocumentAwayWithoutAsking() {
    UiFixture f;
    QString workingCopy;
    frmMain* doc = newDocument(
        [&](dlgTolDesignTd& d, frmMain& w) {
          workingCopy = w.store().Init(prop::kWorkingCopy, kDocumentId).toText();
          insertNamed(d, QStringLiteral("追加"));
        },
        false);
    QVERIFY(!doc);
    QVERIFY(f.frame->documents().isEmpty());
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>());
    QVERIFY(!workingCopy.isEmpty());
    QVERIFY(!QFileInfo::exists(workingCopy));
  }
};

QY_UI_TEST(TableDesignTest)
#include "TableDesignTest.moc"
