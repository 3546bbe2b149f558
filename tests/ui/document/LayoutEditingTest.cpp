// Arranging the card's fields with the mouse, as a user does it: presses,
// drags and releases on the form surface at the fields' titles, Shift, Esc,
// the right button's menus and the Edit menu's selection commands.
#include "ui/UiTest.h"
#include "ui/document/RecordEditingSupport.h"

#include "model/LayoutSelection.h"
#include "ui/document/FormPopupMenus.h"
#include "ui/document/FormSurface.h"
#include "ui/document/LayoutEditor.h"
#include "ui/controls/TextBoxW.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>

#include <set>

using namespace qy;
using namespace qy::uitest;

namespace {

// Five text fields A B C D E, the field ids 1 to 5 in this order.
frmMain* openFive(UiFixture& f) {
  return openFields(f,
                    {{"A", fieldtype::kText, 20},
                     {"B", fieldtype::kText, 20},
                     {"C", fieldtype::kText, 20},
                     {"D", fieldtype::kText, 20},
                     {"E", fieldtype::kText, 20}},
                    2);
}

QWidget* surface(frmMain& doc) { return doc.formSurface(); }

// The middle of a field's title, where the user takes hold of it.
QPoint titleOf(frmMain& doc, int fid) {
  const Value r = doc.document().model().fields().xField(fieldcol::kTitleRect, fid);
  return QPoint(twipsToPixels(r.at(0).toInt() + r.at(2).toInt() / 2, surface(doc)),
                twipsToPixels(r.at(1).toInt() + r.at(3).toInt() / 2, surface(doc)));
}

// A place on the surface outside every field.
QPoint emptySpace(frmMain& doc) {
  const QPoint p(surface(doc)->width() - 4, 4);
  const double x = pixelsToTwips(p.x(), surface(doc));
  const double y = pixelsToTwips(p.y(), surface(doc));
  if (doc.FieldHitTest(x, y) != 0) qWarning("the corner of the surface is not empty");
  return p;
}

void press(frmMain& doc, const QPoint& at, Qt::KeyboardModifiers keys = {}) {
  QTest::mousePress(surface(doc), Qt::LeftButton, keys, at);
}
void moveTo(frmMain& doc, const QPoint& at) { QTest::mouseMove(surface(doc), at); }
void release(frmMain& doc, const QPoint& at) { QTest::mouseRelease(surface(doc), Qt::LeftButton, {}, at); }

const LayoutSelection& selection(frmMain& doc) { return doc.document().model().layoutSelection(); }
std::vector<int> selected(frmMain& doc) { return selection(doc).fields(); }
std::vector<int> layoutOrder(frmMain& doc) { return doc.document().model().fields().chain(); }

// The table's columns, in their order.
// The fields in the order Tab walks through them.
std::vector<int> tabOrder(frmMain& doc) {
  const std::vector<int> fields = layoutOrder(doc);
  std::vector<int> order;
  QWidget* w = doc.fieldControl(fields.front())->widget();
  for (int steps = 0; steps < 400 && order.size() < fields.size(); ++steps, w = w->nextInFocusChain())
    for (int fid : fields) {
      QWidget* field = doc.fieldControl(fid)->widget();
      if ((w == field || field->isAncestorOf(w)) && std::find(order.begin(), order.end(), fid) == order.end())
        order.push_back(fid);
    }
  return order;
}

// Whether a field's block is painted in the highlight colour (below its
// title, in the spacing after the field).
bool highlighted(frmMain& doc, int fid) {
  QImage shot(surface(doc)->size(), QImage::Format_RGB32);
  surface(doc)->render(&shot);
  QWidget* w = doc.fieldControl(fid)->widget();
  return shot.pixel(w->x() - 20, w->y() + w->height() + 3) ==
         doc.palette().color(QPalette::Active, QPalette::Highlight).rgb();
}

QMenu* openPopup() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

QAction* entry(QMenu* menu, const char* name) { return menu->findChild<QAction*>(QString::fromLatin1(name)); }

}  // namespace

class LayoutEditingTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    ModalSeam::clear();
    MessageSeam::clear();
  }

  void clickSelectsAFieldAndDraggingSelectsARange() {
    UiFixture f;
    frmMain* doc = openFive(f);
    QVERIFY(doc);
    press(*doc, titleOf(*doc, 3));
    QCOMPARE(selected(*doc), (std::vector<int>{3}));
    QCOMPARE(selection(*doc).current, 3);
    QVERIFY(surface(*doc)->hasFocus());
    QVERIFY(highlighted(*doc, 3));
    // The range follows the mouse, either way from where it began.
    moveTo(*doc, titleOf(*doc, 5));
    QCOMPARE(selected(*doc), (std::vector<int>{3, 4, 5}));
    QCOMPARE(selection(*doc).current, 5);
    moveTo(*doc, titleOf(*doc, 1));
    QCOMPARE(selected(*doc), (std::vector<int>{1, 2, 3}));
    QVERIFY(!highlighted(*doc, 5));
    // Over empty space the last range stays.
    moveTo(*doc, emptySpace(*doc));
    QCOMPARE(selected(*doc), (std::vector<int>{1, 2, 3}));
    QCOMPARE(selection(*doc).current, 1);
    release(*doc, emptySpace(*doc));
    QCOMPARE(layoutOrder(*doc), (std::vector<int>{1, 2, 3, 4, 5}));
    QVERIFY(!doc->document().dirty());
    // A click on empty space clears the selection.
    press(*doc, emptySpace(*doc));
    release(*doc, emptySpace(*doc));
    QVERIFY(selected(*doc).empty());
    QCOMPARE(selection(*doc).current, 0);
    QVERIFY(!highlighted(*doc, 1));
    // A drag begun on empty space selects from the first field it reaches.
    press(*doc, emptySpace(*doc));
    moveTo(*doc, titleOf(*doc, 4));
    moveTo(*doc, titleOf(*doc, 2));
    release(*doc, titleOf(*doc, 2));
    QCOMPARE(selected(*doc), (std::vector<int>{2, 3, 4}));
    // Entering a field's control ends the selection.
    f.focus(doc->fieldControl(5)->widget());
    QVERIFY(selected(*doc).empty());
  }

  void hitsOnlyStrictlyInsideABlock() {
    UiFixture f;
    frmMain* doc = openFive(f);
    QVERIFY(doc);
    const Value r = doc->document().model().fields().xField(fieldcol::kRect, 2);
    const double left = r.at(0).toDouble(), top = r.at(1).toDouble(), right = r.at(2).toDouble(),
                 bottom = r.at(3).toDouble();
    const double midY = (top + bottom) / 2;
    QCOMPARE(doc->FieldHitTest(left + 1, midY), 2);
    QCOMPARE(doc->FieldHitTest(right - 1, midY), 2);
    for (const double x : {left, right}) QCOMPARE(doc->FieldHitTest(x, midY), 0);
    QCOMPARE(doc->FieldHitTest(left + 1, top), 0);
    // The bottom edge of B touches the top of C: neither takes it.
    QCOMPARE(doc->FieldHitTest(left + 1, bottom), 0);
    // Where its control lies the field is the control's: a press there that
    // reaches the surface selects nothing.
    QWidget* control = doc->fieldControl(2)->widget();
    QTest::mousePress(surface(*doc), Qt::LeftButton, {}, control->geometry().center());
    QTest::mouseRelease(surface(*doc), Qt::LeftButton, {}, control->geometry().center());
    QVERIFY(selected(*doc).empty());
  }

  void shiftClickRangesFromTheAnchorOrTheFirstField() {
    UiFixture f;
    frmMain* doc = openFive(f);
    QVERIFY(doc);
    // No anchor yet: from the first field of the layout.
    press(*doc, titleOf(*doc, 4), Qt::ShiftModifier);
    release(*doc, titleOf(*doc, 4));
    QCOMPARE(selected(*doc), (std::vector<int>{1, 2, 3, 4}));
    QCOMPARE(selection(*doc).current, 4);
    // A plain click sets the anchor; Shift+click ranges from it.
    press(*doc, titleOf(*doc, 5));
    release(*doc, titleOf(*doc, 5));
    press(*doc, titleOf(*doc, 2), Qt::ShiftModifier);
    release(*doc, titleOf(*doc, 2));
    QCOMPARE(selected(*doc), (std::vector<int>{2, 3, 4, 5}));
    QCOMPARE(selection(*doc).current, 2);
    // The first field is the layout's first, not the lowest id (the anchor
    // forgotten as after a drag).
    doc->xFieldPosition(4, PositionMode::Move, 1, 0);
    doc->FormDraw();
    doc->document().model().layoutSelection().anchor = 0;
    press(*doc, titleOf(*doc, 2), Qt::ShiftModifier);
    release(*doc, titleOf(*doc, 2));
    QCOMPARE(selected(*doc), (std::vector<int>{1, 2, 4}));
    // Shift+click on empty space clears it.
    press(*doc, emptySpace(*doc), Qt::ShiftModifier);
    release(*doc, emptySpace(*doc));
    QVERIFY(selected(*doc).empty());
  }

  void selectionDroppedBeforeAFieldKeepsItsOrder() {
    UiFixture f;
    frmMain* doc = openFive(f);
    QVERIFY(doc);
    doc->setLayoutSelection({1, 3, 5}, 1);
    press(*doc, titleOf(*doc, 3));
    QCOMPARE(selection(*doc).mode, LayoutMouseMode::Move);
    // Over B the drag pointer and B highlighted as the drop target.
    moveTo(*doc, titleOf(*doc, 2));
    QCOMPARE(surface(*doc)->cursor().shape(), Qt::BitmapCursor);
    QCOMPARE(selection(*doc).anchor, 2);
    QVERIFY(highlighted(*doc, 2));
    // Over one of the dragged fields: no drop.
    moveTo(*doc, titleOf(*doc, 5));
    QCOMPARE(surface(*doc)->cursor().shape(), Qt::ForbiddenCursor);
    QVERIFY(!highlighted(*doc, 2));
    QCOMPARE(selection(*doc).anchor, 0);
    moveTo(*doc, titleOf(*doc, 2));
    release(*doc, titleOf(*doc, 2));
    QCOMPARE(layoutOrder(*doc), (std::vector<int>{1, 3, 5, 2, 4}));
    QCOMPARE(selected(*doc), (std::vector<int>{1, 3, 5}));
    QVERIFY(!surface(*doc)->testAttribute(Qt::WA_SetCursor));
    QCOMPARE(selection(*doc).mode, LayoutMouseMode::Idle);
    // The table's columns and the tab order follow; the card is laid out.
    QCOMPARE(columns(*doc), (QStringList{"A", "C", "E", "B", "D"}));
    QCOMPARE(tabOrder(*doc), (std::vector<int>{1, 3, 5, 2, 4}));
    QVERIFY(doc->fieldControl(5)->widget()->y() < doc->fieldControl(2)->widget()->y());
    QVERIFY(doc->document().dirty());
    // The record is shown again from the record source.
    QCOMPARE(shownText(*doc, 2), QStringLiteral("B1"));
  }

  void droppedOnEmptySpaceGoesToTheEndAndIsSaved() {
    UiFixture f;
    frmMain* doc = openFive(f);
    QVERIFY(doc);
    press(*doc, titleOf(*doc, 1));
    moveTo(*doc, titleOf(*doc, 2));
    release(*doc, titleOf(*doc, 2));
    QCOMPARE(selected(*doc), (std::vector<int>{1, 2}));
    press(*doc, titleOf(*doc, 1));
    moveTo(*doc, emptySpace(*doc));
    QCOMPARE(surface(*doc)->cursor().shape(), Qt::BitmapCursor);
    release(*doc, emptySpace(*doc));
    QCOMPARE(layoutOrder(*doc), (std::vector<int>{3, 4, 5, 1, 2}));
    QCOMPARE(doc->store().Init(prop::kFirstField, kFormSheetId).toInt(), 3);
    QCOMPARE(columns(*doc), (QStringList{"C", "D", "E", "A", "B"}));
    QCOMPARE(tabOrder(*doc), (std::vector<int>{3, 4, 5, 1, 2}));
    const QString path = f.path(QStringLiteral("並べ替え.qyp"));
    QVERIFY(doc->menuFileSaveAs(path));
    f.closeAll();

    UiFixture g;
    frmMain* again = MenuFileOpen(path);
    QVERIFY(again);
    again->runPendingTasks();
    QCOMPARE(layoutOrder(*again), (std::vector<int>{3, 4, 5, 1, 2}));
    QCOMPARE(columns(*again), (QStringList{"C", "D", "E", "A", "B"}));
    QCOMPARE(tabOrder(*again), (std::vector<int>{3, 4, 5, 1, 2}));
    QVERIFY(again->fieldControl(2)->widget()->y() > again->fieldControl(5)->widget()->y());
  }

  void aFieldClickedAndAtOnceDraggedMoves() {
    UiFixture f;
    frmMain* doc = openFive(f);
    QVERIFY(doc);
    press(*doc, titleOf(*doc, 1));
    release(*doc, titleOf(*doc, 1));
    // The second press comes as a double click.
    const QPoint at = titleOf(*doc, 1);
    QMouseEvent second(QEvent::MouseButtonDblClick, at, surface(*doc)->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(surface(*doc), &second);
    QCOMPARE(selection(*doc).mode, LayoutMouseMode::Move);
    release(*doc, titleOf(*doc, 4));
    QCOMPARE(layoutOrder(*doc), (std::vector<int>{2, 3, 1, 4, 5}));
  }

  void aClickOnTheSelectionMovesNothing() {
    UiFixture f;
    frmMain* doc = openFive(f);
    QVERIFY(doc);
    press(*doc, titleOf(*doc, 2));
    moveTo(*doc, titleOf(*doc, 4));
    release(*doc, titleOf(*doc, 4));
    // Released where it was pressed, or over another selected field.
    for (const int to : {3, 4}) {
      press(*doc, titleOf(*doc, 3));
      moveTo(*doc, titleOf(*doc, to));
      release(*doc, titleOf(*doc, to));
      QCOMPARE(layoutOrder(*doc), (std::vector<int>{1, 2, 3, 4, 5}));
      QCOMPARE(selected(*doc), (std::vector<int>{2, 3, 4}));
      QCOMPARE(selection(*doc).current, 4);
    }
    QVERIFY(!doc->document().dirty());
  }

  void escapeEndsTheDragWithoutMoving() {
    UiFixture f;
    frmMain* doc = openFive(f);
    QVERIFY(doc);
    press(*doc, titleOf(*doc, 1));
    release(*doc, titleOf(*doc, 1));
    press(*doc, titleOf(*doc, 1));
    moveTo(*doc, titleOf(*doc, 4));
    QVERIFY(highlighted(*doc, 4));
    QTest::keyClick(surface(*doc), Qt::Key_Escape);
    QVERIFY(!highlighted(*doc, 4));
    QCOMPARE(selected(*doc), (std::vector<int>{1}));
    QVERIFY(!surface(*doc)->testAttribute(Qt::WA_SetCursor));
    // The release that follows moves nothing either.
    release(*doc, titleOf(*doc, 4));
    QCOMPARE(layoutOrder(*doc), (std::vector<int>{1, 2, 3, 4, 5}));
    QCOMPARE(columns(*doc), (QStringList{"A", "B", "C", "D", "E"}));
    QVERIFY(!doc->document().dirty());
  }

  void anEditIsStoredBeforeTheFieldsMove() {
    UiFixture f;
    frmMain* doc = openFive(f);
    QVERIFY(doc);
    typeInto(f, *doc, 4, QStringLiteral("dd"));
    press(*doc, titleOf(*doc, 4));
    release(*doc, titleOf(*doc, 4));
    press(*doc, titleOf(*doc, 4));
    moveTo(*doc, titleOf(*doc, 1));
    release(*doc, titleOf(*doc, 1));
    QCOMPARE(layoutOrder(*doc), (std::vector<int>{4, 1, 2, 3, 5}));
    QCOMPARE(storedText(*doc, 1, QStringLiteral("D")), QStringLiteral("dd"));
    QCOMPARE(shownText(*doc, 4), QStringLiteral("dd"));
    QVERIFY(surface(*doc)->hasFocus());
  }

  void aRecordThatCannotBeStoredKeepsTheLayout() {
    UiFixture f;
    frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 20}, {"番号", fieldtype::kLong, 0}}, 2);
    QVERIFY(doc);
    typeInto(f, *doc, 2, QStringLiteral("abc"));
    press(*doc, titleOf(*doc, 1));
    release(*doc, titleOf(*doc, 1));
    press(*doc, titleOf(*doc, 1));
    moveTo(*doc, emptySpace(*doc));
    MessageSeam::answerNext(1);  // Cancel: stay on the record as it is
    release(*doc, emptySpace(*doc));
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{19});
    QCOMPARE(layoutOrder(*doc), (std::vector<int>{1, 2}));
    QCOMPARE(columns(*doc), (QStringList{QStringLiteral("名前"), QStringLiteral("番号")}));
    QCOMPARE(selected(*doc), (std::vector<int>{1}));
    QCOMPARE(shownText(*doc, 2), QStringLiteral("abc"));
    QVERIFY(!surface(*doc)->testAttribute(Qt::WA_SetCursor));
  }

  void rightButtonOpensTheFieldOrTheFormMenu() {
    UiFixture f;
    frmMain* doc = openFive(f);
    QVERIFY(doc);
    // With fields selected: the field menu. Its entries follow the menu
    // bar's commands; one the program has is enabled and runs it.
    press(*doc, titleOf(*doc, 2));
    release(*doc, titleOf(*doc, 2));
    QAction* del = doc->menuAction(QStringLiteral("mnuEditDel"));
    const bool hadDelete = del->isEnabled();
    del->setEnabled(true);
    QSignalSpy deleted(del, &QAction::triggered);
    QTest::mousePress(surface(*doc), Qt::RightButton, {}, titleOf(*doc, 2));
    QMenu* menu = openPopup();
    QVERIFY(menu);
    QCOMPARE(menu, doc->layoutEditor().popups().mnuPopFd());
    QVERIFY(entry(menu, "mnuPopFdDel")->isEnabled());
    // Text fields can be sorted.
    QVERIFY(entry(menu, "mnuPopFdSortAsc")->isEnabled());
    QVERIFY(entry(menu, "mnuPopFdSortDsc")->isEnabled());
    // Pasting needs field definitions on the clipboard.
    QVERIFY(!entry(menu, "mnuPopFdPaste")->isEnabled());
    // The Insert menu's field entries, in the same state as there.
    QAction* insertText = entry(menu, "mnuPopFdInsFdQuick1");
    QVERIFY(insertText);
    QCOMPARE(insertText->text(), doc->menuAction(QStringLiteral("mnuInsFdQuick1"))->text());
    QCOMPARE(insertText->isEnabled(), doc->menuAction(QStringLiteral("mnuInsFdQuick1"))->isEnabled());
    QCOMPARE(menu->findChild<QMenu*>(QStringLiteral("mnuPopFdInsFd"))->menuAction()->isEnabled(),
             doc->menuAction(QStringLiteral("mnuInsField"))->isEnabled());
    entry(menu, "mnuPopFdDel")->trigger();
    menu->close();
    QTest::mouseRelease(surface(*doc), Qt::RightButton, {}, titleOf(*doc, 2));
    QCOMPARE(deleted.count(), 1);
    del->setEnabled(hadDelete);
    // An entry whose menu bar command is greyed is greyed too.
    QAction* format = doc->menuAction(QStringLiteral("mnuFormFieldFormat"));
    format->setEnabled(false);
    doc->layoutEditor().popups().mnuPopFdClick();
    QVERIFY(!entry(menu, "mnuPopFdFormat")->isEnabled());
    format->setEnabled(true);

    // Without a selection: the form menu, wrapping checked as the form is.
    press(*doc, emptySpace(*doc));
    release(*doc, emptySpace(*doc));
    QTest::mousePress(surface(*doc), Qt::RightButton, {}, emptySpace(*doc));
    menu = openPopup();
    QVERIFY(menu);
    QCOMPARE(menu, doc->layoutEditor().popups().mnuPopFm());
    QVERIFY(entry(menu, "mnuPopFmWrap")->isChecked());
    QVERIFY(entry(menu, "mnuPopFmSheetName")->isEnabled());
    menu->close();
    QTest::mouseRelease(surface(*doc), Qt::RightButton, {}, emptySpace(*doc));
    // The menu key opens it too.
    doc->setLayoutSelection({4}, 4);
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), surface(*doc)->mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(surface(*doc), &key);
    menu = openPopup();
    QCOMPARE(menu, doc->layoutEditor().popups().mnuPopFd());
    menu->close();
  }

  void wrappingAtTheBottomIsSwitchedFromTheFormMenu() {
    UiFixture f;
    frmMain* doc = openFive(f);
    QVERIFY(doc);
    // Fields taller than the card is high fall into columns.
    FieldTable& t = doc->document().model().fields();
    const int tall = qRound(pixelsToTwips(surface(*doc)->parentWidget()->height(), doc) / 3);
    for (int fid = 1; fid <= 5; ++fid) {
      t.setXField(28, fid, Value::int32(tall));
      doc->FieldControlBuild(fid, BuildMode::Reapply);
    }
    doc->FormDraw();
    doc->document().model().setDirty(false);
    const auto columnsUsed = [&] {
      std::set<int> lefts;
      for (int fid = 1; fid <= 5; ++fid) lefts.insert(doc->fieldControl(fid)->widget()->x());
      return lefts.size();
    };
    QVERIFY(columnsUsed() > 1);
    QTest::mousePress(surface(*doc), Qt::RightButton, {}, emptySpace(*doc));
    QMenu* menu = openPopup();
    QVERIFY(menu);
    entry(menu, "mnuPopFmWrap")->trigger();
    menu->close();
    QTest::mouseRelease(surface(*doc), Qt::RightButton, {}, emptySpace(*doc));
    QVERIFY(!doc->store().Init(prop::kWrap, kFormSheetId).toBool());
    QCOMPARE(columnsUsed(), size_t(1));
    QVERIFY(doc->document().dirty());
    QVERIFY(doc->verticalBar()->isVisible());  // the card now reaches below the pane
    doc->layoutEditor().popups().mnuPopFmClick();
    QVERIFY(!entry(menu, "mnuPopFmWrap")->isChecked());
  }

  void pasteIsOfferedForFieldDefinitions() {
    UiFixture f;
    frmMain* doc = openFive(f);
    QVERIFY(doc);
    f.focus(surface(*doc));
    FormPopupMenus& popups = doc->layoutEditor().popups();
    QApplication::clipboard()->setText(QStringLiteral("ただの文字"));
    popups.mnuPopFmClick();
    QVERIFY(!entry(popups.mnuPopFm(), "mnuPopFmPaste")->isEnabled());
    auto* data = new QMimeData;
    data->setData(QStringLiteral("application/x-qyd-field-items"), QByteArray(8, '\0'));
    QApplication::clipboard()->setMimeData(data);
    popups.mnuPopFmClick();
    QVERIFY(entry(popups.mnuPopFm(), "mnuPopFmPaste")->isEnabled());
    QApplication::clipboard()->clear();
  }

  void editMenuSelectsTheActiveFieldOrEverything() {
    UiFixture f;
    frmMain* doc = openFive(f);
    QVERIFY(doc);
    QAction* selField = doc->menuAction(QStringLiteral("mnuEditSelField"));
    QAction* selAll = doc->menuAction(QStringLiteral("mnuEditSelAll"));
    // In a text field: Ctrl+D takes its field into the selection.
    enter(f, *doc, 3);
    doc->updateMenuStates();
    QVERIFY(selField->isEnabled());
    QVERIFY(selAll->isEnabled());
    selField->trigger();
    QVERIFY(surface(*doc)->hasFocus());
    QCOMPARE(selected(*doc), (std::vector<int>{3}));
    QCOMPARE(selection(*doc).current, 3);
    QVERIFY(highlighted(*doc, 3));
    // On the surface: everything, the first field current.
    doc->updateMenuStates();
    QVERIFY(!selField->isEnabled());
    QVERIFY(selAll->isEnabled());
    selAll->trigger();
    QCOMPARE(selected(*doc), (std::vector<int>{1, 2, 3, 4, 5}));
    QCOMPARE(selection(*doc).current, 1);
    // In a text field "all" is its text, and the layout selection ends.
    enter(f, *doc, 2);
    auto* text = dynamic_cast<TextFieldControl*>(doc->fieldControl(2));
    QVERIFY(text && text->wideBox());
    text->caretToStart();
    QCOMPARE(text->wideBox()->SelLength(), 0);
    selAll->trigger();
    QVERIFY(selected(*doc).empty());
    QVERIFY(!surface(*doc)->hasFocus());
    QCOMPARE(text->wideBox()->SelText(), QStringLiteral("B1"));
    // In the heading list neither applies, menu open or not.
    enter(f, *doc, 0);
    QVERIFY(!selField->isEnabled());
    QVERIFY(!selAll->isEnabled());
    QTest::keyClick(doc->headingList(), Qt::Key_A, Qt::ControlModifier);
    QVERIFY(selected(*doc).empty());
    // The shortcut works in a field after a menu was prepared elsewhere.
    press(*doc, titleOf(*doc, 1));
    release(*doc, titleOf(*doc, 1));
    QTest::mousePress(surface(*doc), Qt::RightButton, {}, titleOf(*doc, 1));
    QTest::mouseRelease(surface(*doc), Qt::RightButton, {}, titleOf(*doc, 1));
    QVERIFY(openPopup());
    openPopup()->close();
    enter(f, *doc, 4);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(selected(*doc), (std::vector<int>{4}));
    QVERIFY(surface(*doc)->hasFocus());
  }

  void selectingAllInAFieldWithoutTextSelectsEveryField() {
    UiFixture f;
    frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 20}, {"済", fieldtype::kBoolean, 0}}, 1);
    QVERIFY(doc);
    enter(f, *doc, 2);
    doc->menuAction(QStringLiteral("mnuEditSelAll"))->trigger();
    QCOMPARE(selected(*doc), (std::vector<int>{1, 2}));
    QCOMPARE(selection(*doc).current, 1);
    QVERIFY(surface(*doc)->hasFocus());
  }
};

QY_UI_TEST(LayoutEditingTest)
#include "LayoutEditingTest.moc"
