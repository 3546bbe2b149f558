// The field property dialog: a field's title carried into every reference
// to it, the data fields it shows (added, moved, released, changed,
// renumbered), the separator and the heading field.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"
#include "ui/document/RecordEditingSupport.h"

#include "model/DocumentModel.h"
#include "ui/controls/CommandButtonCT.h"
#include "ui/document/FormPopupMenus.h"
#include "ui/document/FormSurface.h"
#include "ui/document/HeadingListModel.h"
#include "ui/document/LayoutEditor.h"
#include "ui/document/SheetDialogs.h"
#include "ui/document/dlgFormFdDesign.h"
#include "ui/document/dlgInsFd.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

using namespace qy;
using namespace qy::uitest;

namespace {

// Opens the field property dialog on a three-field document and checks how its edits reach the
// field table, the database table and the property store. onField makes one field both selected
// and active, queues the handler and opens the dialog, then asserts that the queue is empty, so a
// dialog that never opened fails the test. Inside the handler, nested handlers are pushed just
// before the button or menu entry that opens a picker or a data field dialog. Questions are
// answered in advance with MessageSeam::answerNext, one answer per question, in the order they are
// asked.
const QString kTable = QStringLiteral("名簿");

// Turns a UTF-16 literal into a QString for the half-width dialog texts compared below.
QString t(const char16_t* s) { return QString::fromUtf16(s); }

frmMain* openThree(UiFixture& f) {
  // Two 20-character text fields and a memo field, numbered 1 to 3 in that order.
  return openFields(f, {{"名前", fieldtype::kText, 20}, {"読み", fieldtype::kText, 20}, {"備考", fieldtype::kMemo, 0}}, 2);
}

QStringList entries(dlgFormFdDesign& d) {
  QStringList out;
  // Each row reads as the data field's name, a tab, then its type name.
  for (int i = 0; i < d.dataList()->count(); ++i) out << d.dataList()->item(i)->text();
  return out;
}

// The dialog on field `fid` (made the active field), handed to `work`.
void onField(frmMain& doc, int fid, const std::function<void(dlgFormFdDesign&)>& work) {
  doc.setLayoutSelection({fid}, fid);
  ModalSeam::push([work](QDialog& d) { work(dynamic_cast<dlgFormFdDesign&>(d)); });
  doc.showFieldProperties();
  // Zero pending handlers proves the dialog opened and its handler ran, along with any handlers
  // pushed inside work.
  QCOMPARE(ModalSeam::pending(), 0);
}

Value names(const QStringList& list) {
  std::vector<Value> items;
  for (const QString& n : list) items.push_back(Value(n));
  // Builds a list Value of names, the form in which the data-names column is set below.
  return Value::list(items);
}

}  // namespace

class FieldPropertyDialogTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    ModalSeam::clear();
    MessageSeam::clear();
  }

  void okWritesTheFieldAndCarriesItsNewTitleEverywhere() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    PropertyStore& s = doc->store();
    FieldTable& fields = doc->document().model().fields();
    // The heading field names 名前, so the test can watch it follow the reordering.
    s.letInit(prop::kHeadingField, kDocumentId, Value(QStringLiteral("名前")));
    // What names the field by its title: a sort list, a card's placeholder
    // map, another field's reading target.
    Value sort = Value::table(2, 1, 0, 1);
    sort.setAt(0, 1, Value(QStringLiteral("名前")));
    sort.setAt(1, 1, Value(QStringLiteral("0")));
    s.letInit(9, kMainTableSheetId, sort);
    const int card = s.InitNewID();
    s.letInit(prop::kKind, card, Value::int16(sheetkind::kCard));
    s.letInit(prop::kName, card, Value(QStringLiteral("Card1")));
    doc->document().model().AddSheet(card, QStringLiteral("Card1"));
    // The card's table holds the old title at (1,1), another name at (2,1) and another field's
    // title at (1,2); only the first of these must change.
    Value map = Value::table(2, 2, 1, 1);
    map.setAt(1, 1, Value(QStringLiteral("名前")));
    map.setAt(2, 1, Value(QStringLiteral("宛名")));
    map.setAt(1, 2, Value(QStringLiteral("備考")));
    s.letInit(9, card, map);
    fields.setXField(fieldcol::kReadingField, 3, Value(QStringLiteral("名前")));

    onField(*doc, 1, [](dlgFormFdDesign& d) {
      QCOMPARE(d.windowTitle(), t(u"ﾌｨｰﾙﾄﾞのﾌﾟﾛﾊﾟﾃｨ"));
      QCOMPARE(d.titleBox()->text(), QStringLiteral("名前"));
      QCOMPARE(entries(d), QStringList{t(u"名前\tﾃｷｽﾄ型")});
      QCOMPARE(d.separatorList()->currentText(), t(u"[改行]"));
      // The first data field is the heading field: that stays so.
      QVERIFY(d.headingCheck()->isChecked() && !d.headingCheck()->isEnabled());
      QVERIFY(!d.upButton()->isEnabled() && !d.counterButton()->isEnabled());
      d.titleBox()->setText(QStringLiteral("氏名"));
      // Queued before the insert entry is triggered, because that entry opens the field picker
      // modally.
      ModalSeam::push([](QDialog& p) {
        auto& picker = dynamic_cast<dlgSubFdSel&>(p);
        QCOMPARE(picker.windowTitle(), t(u"ﾌｨｰﾙﾄﾞの選択"));
        // Text fields only: no memo.
        QCOMPARE(picker.list()->count(), 2);
        picker.list()->setCurrentRow(1);
        picker.accept();
      });
      d.insertMenu()->actions().at(1)->trigger();
      QCOMPARE(entries(d), (QStringList{t(u"名前\tﾃｷｽﾄ型"), t(u"読み\tﾃｷｽﾄ型")}));
      QVERIFY(!d.cancelButton()->isEnabled());
      // Moving 読み up puts it first, and the checks below show it becomes the heading field as
      // well.
      d.upButton()->click();
      d.separatorList()->setCurrentIndex(3);  // "[カンマ]"
      d.accept();
    });
    QCOMPARE(fields.xField(fieldcol::kTitle, 1).toText(), QStringLiteral("氏名"));
    QCOMPARE(fields.dataNames(1), (QStringList{QStringLiteral("読み"), QStringLiteral("名前")}));
    QCOMPARE(fields.xField(fieldcol::kDataType, 1).toInt(), int(fieldtype::kText));
    QCOMPARE(fields.xField(fieldcol::kSeparator, 1).toText(), QStringLiteral(","));
    QCOMPARE(s.Init(prop::kHeadingField, kDocumentId).toText(), QStringLiteral("読み"));
    // Every reference by title is renamed: property 9 of both sheets and field 3's reading field.
    // The card's other two cells keep their text.
    QCOMPARE(s.Init(9, kMainTableSheetId).at(0, 1).toText(), QStringLiteral("氏名"));
    QCOMPARE(s.Init(9, card).at(1, 1).toText(), QStringLiteral("氏名"));
    QCOMPARE(s.Init(9, card).at(2, 1).toText(), QStringLiteral("宛名"));
    QCOMPARE(s.Init(9, card).at(1, 2).toText(), QStringLiteral("備考"));
    QCOMPARE(fields.xField(fieldcol::kReadingField, 3).toText(), QStringLiteral("氏名"));
    QVERIFY(doc->document().dirty());
    // The card shows both data fields again, joined.
    QCOMPARE(shownText(*doc, 1), QStringLiteral("読み1,名前1"));
    QCOMPARE(doc->headingModel()->index(0, 0).data().toString(), QStringLiteral("読み1"));
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{});
  }

  void releasingAsksWhetherTheDataGoesToo() {
    struct Case {
      int answer;  // 0 delete the data too, 1 from the list only, 2 nothing
      bool listed;
      bool inTable;
    };
    // One case per answer: 0 drops the column from the table too, 1 only unlists it, and 2 leaves
    // both. Cancel stays enabled only in the last case.
    const Case cases[] = {{0, false, false}, {1, false, true}, {2, true, true}};
    for (const Case& c : cases) {
      UiFixture f;
      frmMain* doc = openThree(f);
      QVERIFY(doc);
      FieldTable& fields = doc->document().model().fields();
      // Field 1 gets two data fields, so one can be released while the other remains.
      fields.setXField(fieldcol::kDataNames, 1, names({QStringLiteral("名前"), QStringLiteral("読み")}));
      doc->xTableNavi(NaviMode::Stay);
      onField(*doc, 1, [&c, doc](dlgFormFdDesign& d) {
        // Row 1 is 読み, the second data field.
        d.dataList()->setCurrentRow(1);
        // The answer is queued before the click, because the question is asked modally inside it.
        MessageSeam::answerNext(c.answer);
        d.releaseButton()->click();
        QCOMPARE(MessageSeam::shownNumbers(), QList<int>{32});
        QVERIFY(MessageSeam::shown().first().text.startsWith(t(u"ﾃﾞｰﾀﾌｨｰﾙﾄﾞ '読み' との接続を解除しますか? ")));
        QCOMPARE(d.dataList()->count(), c.listed ? 2 : 1);
        QCOMPARE(columns(*doc).contains(QStringLiteral("読み")), c.inTable);
        QCOMPARE(d.cancelButton()->isEnabled(), c.answer == 2);
        d.accept();
      });
      QCOMPARE(fields.dataNames(1).contains(QStringLiteral("読み")), c.listed);
      // While 読み is still listed, the two values are joined by the default line-break separator.
      QCOMPARE(shownText(*doc, 1), c.listed ? QStringLiteral("名前1\r\n読み1") : QStringLiteral("名前1"));
      QCOMPARE(doc->headingModel()->rowCount(), 2);
      QCOMPARE(MessageSeam::shownNumbers(), QList<int>{32});
      // Clearing here lets the next case, with its fresh fixture, start with no messages recorded.
      MessageSeam::clear();
    }
  }

  void releasingTheDataOfAnIndexedFieldAsksForTheIndexToo() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    // An index over 名前 adds a second question, number 36, after the release question.
    doc->document().database()->createIndex(kTable, indexOver(QStringLiteral("名前"), {QStringLiteral("名前")}));
    onField(*doc, 1, [doc](dlgFormFdDesign& d) {
      MessageSeam::answerNext(0);  // the data too
      MessageSeam::answerNext(1);  // but not the index
      d.releaseButton()->click();
      // Declining the index question undoes the whole release: the row stays, the column stays and
      // Cancel remains enabled.
      QCOMPARE(MessageSeam::shownNumbers(), (QList<int>{32, 36}));
      QCOMPARE(d.dataList()->count(), 1);
      QVERIFY(columns(*doc).contains(QStringLiteral("名前")));
      QVERIFY(d.cancelButton()->isEnabled());
      d.reject();
    });
    // Rejecting after a release that did not happen leaves the index in place.
    QCOMPARE(doc->document().database()->tableDef(kTable).indexes.size(), size_t(1));
  }

  void anEmptyListLeavesAPlaceholderDataField() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    onField(*doc, 2, [](dlgFormFdDesign& d) {
      // Answer 1 unlists field 2's only data field, which leaves the list empty.
      MessageSeam::answerNext(1);
      d.releaseButton()->click();
      QCOMPARE(d.dataList()->count(), 0);
      QVERIFY(!d.releaseButton()->isEnabled() && !d.propertiesButton()->isEnabled());
      d.accept();
    });
    const FieldTable& fields = doc->document().model().fields();
    // An empty list is not stored as empty: the field gets a text-type data field named Dummy
    // Field, the 読み column is kept, and the card shows (接続できません) instead.
    QCOMPARE(fields.dataNames(2), QStringList{QStringLiteral("Dummy Field")});
    QCOMPARE(fields.xField(fieldcol::kDataType, 2).toInt(), int(fieldtype::kText));
    QVERIFY(columns(*doc).contains(QStringLiteral("読み")));
    QCOMPARE(shownText(*doc, 2), t(u"(接続できません)"));
  }

  void aNewDataFieldIsMadeAtOnceAndCancelIsGone() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    const QString made = t(u"フィールド 1");
    onField(*doc, 1, [doc, made](dlgFormFdDesign& d) {
      // Entry 0 of the insert menu creates a text column of size 20 named フィールド 1 at once and
      // lists it last.
      d.insertMenu()->actions().at(0)->trigger();
      QCOMPARE(columns(*doc).last(), made);
      QCOMPARE(doc->document().database()->tableDef(kTable).field(made)->size, 20);
      QCOMPARE(entries(d).last(), made + t(u"\tﾃｷｽﾄ型"));
      // The table has changed: neither Cancel nor Esc leaves the field without it.
      QVERIFY(!d.cancelButton()->isEnabled());
      // With the table already altered, reject is refused and the dialog stays visible until
      // accept.
      d.reject();
      QVERIFY(d.isVisible());
      d.accept();
    });
    QCOMPARE(doc->document().model().fields().dataNames(1), (QStringList{QStringLiteral("名前"), made}));
    QCOMPARE(shownText(*doc, 1), QStringLiteral("名前1"));
  }

  void aDataFieldChangedThroughItsPropertiesShowsAsChanged() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    onField(*doc, 1, [doc](dlgFormFdDesign& d) {
      // The data field dialog is queued before the properties button opens it.
      ModalSeam::push([](QDialog& p) {
        auto& data = dynamic_cast<dlgInsFd&>(p);
        QCOMPARE(data.windowTitle(), t(u"ﾃﾞｰﾀ ﾌｨｰﾙﾄﾞのﾌﾟﾛﾊﾟﾃｨ"));
        QCOMPARE(data.typeList()->count(), 11);
        QCOMPARE(data.typeList()->currentItem()->text(), t(u"ﾃｷｽﾄ型"));
        data.nameBox()->setText(QStringLiteral("氏名"));
        data.accept();
      });
      d.propertiesButton()->click();
      QCOMPARE(entries(d), QStringList{t(u"氏名\tﾃｷｽﾄ型")});
      // The rename reaches the database table at once: its first column is now 氏名.
      QCOMPARE(columns(*doc).first(), QStringLiteral("氏名"));
      QVERIFY(!d.cancelButton()->isEnabled());
      d.accept();
    });
    QCOMPARE(doc->document().model().fields().dataNames(1), QStringList{QStringLiteral("氏名")});
    // Renaming the data field leaves the field's own title as it was.
    QCOMPARE(doc->document().model().fields().xField(fieldcol::kTitle, 1).toText(), QStringLiteral("名前"));
    QCOMPARE(shownText(*doc, 1), QStringLiteral("名前1"));
  }

  void aCounterIsNumberedAfresh() {
    UiFixture f;
    int fid = 0;
    // openCounterWithGap sets fid to the counter field; before renumbering, record 2 holds 3 in
    // 番号.
    frmMain* doc = openCounterWithGap(f, fid);
    QVERIFY(doc);
    QCOMPARE(storedText(*doc, 2, QStringLiteral("番号")), QStringLiteral("3"));
    onField(*doc, 1, [](dlgFormFdDesign& d) {
      // Made again, a field that is no counter would lose its values.
      QVERIFY(!d.counterButton()->isEnabled());
      d.reject();
    });
    onField(*doc, fid, [doc](dlgFormFdDesign& d) {
      QCOMPARE(entries(d), QStringList{t(u"番号\t長整数型")});
      // Renumbering closes the gap so record 2 holds 2, and because the table changed, Cancel is
      // greyed.
      d.counterButton()->click();
      QCOMPARE(storedText(*doc, 2, QStringLiteral("番号")), QStringLiteral("2"));
      QVERIFY(!d.cancelButton()->isEnabled());
      d.accept();
    });
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{});
  }

  void aTitleThatCannotBeGivenKeepsTheDialogOpen() {
    struct Case {
      QString title;
      int message;
      QString says;  // in the message
    };
    // Each refused title shows one message with the given number, and its text must contain the
    // given string.
    const Case cases[] = {
        {QString(), 28, QString()},
        {QStringLiteral("読み"), 54, QStringLiteral("3191")},  // another field's title
        {QStringLiteral("a.b"), 54, QStringLiteral("3125")},
    };
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    for (const Case& c : cases) {
      onField(*doc, 1, [&c](dlgFormFdDesign& d) {
        d.titleBox()->setText(c.title);
        d.accept();
        QCOMPARE(MessageSeam::shownNumbers(), QList<int>{c.message});
        QVERIFY(MessageSeam::shown().first().text.contains(c.says));
        // A refused title keeps the dialog open for another try; reject then leaves the title as
        // 名前.
        QVERIFY(d.isVisible());
        d.reject();
      });
      QCOMPARE(doc->document().model().fields().xField(fieldcol::kTitle, 1).toText(), QStringLiteral("名前"));
      MessageSeam::clear();
    }
    // Nothing changed: nothing is written.
    doc->document().model().setDirty(false);
    onField(*doc, 1, [](dlgFormFdDesign& d) { d.accept(); });
    QVERIFY(!doc->document().dirty());
  }

  void theFormatMenuOpensItOnTheActiveField() {
    UiFixture f;
    frmMain* doc = openThree(f);
    QVERIFY(doc);
    enter(f, *doc, 2);
    // Menu states are refreshed after field 2 takes the focus, before the entry's enabled state is
    // read.
    doc->updateMenuStates();
    QAction* entry = doc->menuAction(QStringLiteral("mnuFormFieldProp"));
    QVERIFY(entry->isEnabled());
    ModalSeam::push([](QDialog& d) {
      QCOMPARE(dynamic_cast<dlgFormFdDesign&>(d).titleBox()->text(), QStringLiteral("読み"));
      d.reject();
    });
    entry->trigger();
    QCOMPARE(ModalSeam::shownTitles(), QStringList{t(u"ﾌｨｰﾙﾄﾞのﾌﾟﾛﾊﾟﾃｨ")});
    // The field pop-up menu's entry on a field selected on the form.
    f.focus(doc->formSurface());
    doc->setLayoutSelection({1}, 1);
    FormPopupMenus& popups = doc->layoutEditor().popups();
    popups.mnuPopFdClick();
    QVERIFY(popups.mnuPopFd()->findChild<QAction*>(QStringLiteral("mnuPopFdProp"))->isEnabled());
  }
};

QY_UI_TEST(FieldPropertyDialogTest)
#include "FieldPropertyDialogTest.moc"
