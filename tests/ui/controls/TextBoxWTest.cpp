/*
 * Exercises TextBoxW, a framed wrapper whose editor widget is hWnd(): a QLineEdit, or a
 * QPlainTextEdit when multi-line, and the editor is rebuilt when certain settings change. Form
 * sets the box between two line edits in an active window, so keys sent to the focused widget
 * travel the way a user's keys would and tab order can be checked. The tests cover how entering
 * the field selects text, which keys move the focus and when Validation can refuse the move, and
 * what the host sees of keys, mouse buttons and shortcuts. They also cover text comparison, byte
 * conversion, the rebuild, the context menu, the input-method state, Imecomp reading capture, the
 * property bag and frame geometry. The input-method state and the Imecomp pair are static, so init
 * closes the input method and cleanup releases any pair between tests.
 */
#include "ui/UiTest.h"

#include "render/ColourResolve.h"
#include "render/FramePaint.h"
#include "ui/controls/Imecomp.h"
#include "ui/controls/TextBoxW.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace qy;

namespace {

// A window with a line edit before and after the text box, made active so
// that the focus follows.
struct Form {
  QWidget window;
  QLineEdit* before;
  TextBoxW* box;
  QLineEdit* after;

  // Widgets are laid out and created in the order before, box, after, which gives the focus chain
  // that the Tab checks expect.
  Form() {
    auto* layout = new QVBoxLayout(&window);
    before = new QLineEdit(&window);
    box = new TextBoxW(&window);
    after = new QLineEdit(&window);
    layout->addWidget(before);
    layout->addWidget(box);
    layout->addWidget(after);
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);
  }

  // Keys go where a user's keys go: to the focused widget.
  static void key(Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(QApplication::focusWidget(), k, m); }
  // Focusing the field in front first and then tabbing makes the entry a keyboard one. That is the
  // case in which EnterFieldBehavior 0 selects the whole text.
  void tabIn() const {
    before->setFocus(Qt::OtherFocusReason);
    key(Qt::Key_Tab);
  }
  // Maps a row's "lands" name to a widget; any name other than before or after means the box's
  // editor.
  QWidget* widgetNamed(const QString& name) const {
    return name == u"before" ? static_cast<QWidget*>(before) : name == u"after" ? after : box->hWnd();
  }
};

// Sends a mouse-reason context-menu event straight to the editor at (3, 3), as a right click there
// would.
void openContextMenu(TextBoxW* box) {
  QWidget* e = box->hWnd();
  QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(3, 3), e->mapToGlobal(QPoint(3, 3)));
  QApplication::sendEvent(e, &ev);
}

// Shifts each hiragana code point from U+3041 to U+3096 up by 0x60, giving the matching katakana,
// and keeps every other character. For example, "かんじ" becomes "カンジ" and "ab" stays "ab".
QString katakana(const QString& s) {
  QString out = s;
  for (QChar& c : out)
    if (c.unicode() >= 0x3041 && c.unicode() <= 0x3096) c = QChar(char16_t(c.unicode() + 0x60));
  return out;
}

}  // namespace

class TextBoxWTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { TextBoxW::setImeOpen(false); }
  void cleanup() { Imecomp::Release(); }

  // behavior is EnterFieldBehavior. With 0, entering by Tab, Shift+Tab or SetFocus selects the
  // whole text but a click does not; with 1, entering never selects.
  void entrySelectsAllOnlyFromTheKeyboard_data() {
    QTest::addColumn<int>("behavior");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("selectsAll");
    QTest::newRow("0, Tab") << 0 << QStringLiteral("tab") << true;
    QTest::newRow("0, Shift+Tab") << 0 << QStringLiteral("backtab") << true;
    QTest::newRow("0, SetFocus") << 0 << QStringLiteral("setfocus") << true;
    QTest::newRow("0, click") << 0 << QStringLiteral("click") << false;
    QTest::newRow("1, Tab") << 1 << QStringLiteral("tab") << false;
    QTest::newRow("1, click") << 1 << QStringLiteral("click") << false;
  }
  void entrySelectsAllOnlyFromTheKeyboard() {
    QFETCH(int, behavior);
    QFETCH(QString, entry);
    QFETCH(bool, selectsAll);
    Form f;
    QVERIFY(f.window.isActiveWindow());
    // 300 characters run far past the editor's width, so the caret check below can show that the
    // start of the text is kept in view.
    const QString text = QString(300, u'x') + QStringLiteral("終わり");
    f.box->setEnterFieldBehavior(behavior);
    f.box->setText(text);
    // A starting selection point of 3 means a later SelStart of 0 can only come from entering the
    // field.
    f.box->setSelStart(3);
    int entries = 0;
    // Counted to show that every route into the field raises GotFocus exactly once.
    connect(f.box, &TextBoxW::GotFocus, [&] { ++entries; });

    if (entry == u"tab") {
      f.tabIn();
    } else if (entry == u"backtab") {
      f.after->setFocus(Qt::OtherFocusReason);
      Form::key(Qt::Key_Tab, Qt::ShiftModifier);
    } else if (entry == u"click") {
      QTest::mouseClick(f.box->hWnd(), Qt::LeftButton, {}, QPoint(4, 4));
    } else {
      // SetFocus is the wrapper's own method, and it selects like a keyboard entry.
      f.box->SetFocus();
    }
    QVERIFY(f.box->hasFocus());
    QCOMPARE(entries, 1);
    if (selectsAll) {
      QCOMPARE(f.box->SelStart(), 0);
      QCOMPARE(f.box->SelLength(), text.size());
      // The caret at the start keeps a long text's beginning in view.
      QCOMPARE(qobject_cast<QLineEdit*>(f.box->hWnd())->cursorPosition(), 0);
    } else {
      QCOMPARE(f.box->SelLength(), 0);
    }

    f.after->setFocus(Qt::TabFocusReason);
    QCOMPARE(f.box->SelLength(), 0);  // collapsed on leaving (or never selected)
  }

  // Each row gives where the focus ends up after one key. With tabBehavior 0, Tab, Shift+Tab and
  // single-line Enter move the focus while multi-line Enter and Down stay in the editor. With
  // tabBehavior 1, Up and Down, and Enter in a multi-line box, also move between fields. Ctrl+Tab
  // and Shift+Down are left to the editor. The keyFirst rows show that once a key has been typed
  // in the field, Down and Enter stay in it even after the whole text is selected again by code.
  void navigationKeys_data() {
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<int>("tabBehavior");
    QTest::addColumn<bool>("keyFirst");  // a key before, then the whole text selected by code
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("lands");
    const int none = 0, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
    QTest::newRow("Tab") << false << 0 << false << int(Qt::Key_Tab) << none << QStringLiteral("after");
    QTest::newRow("Shift+Tab") << false << 0 << false << int(Qt::Key_Tab) << shift << QStringLiteral("before");
    QTest::newRow("Ctrl+Tab is the host's") << false << 0 << false << int(Qt::Key_Tab) << ctrl << QStringLiteral("box");
    QTest::newRow("Enter, single line") << false << 0 << false << int(Qt::Key_Return) << none << QStringLiteral("after");
    QTest::newRow("Enter, multi-line") << true << 0 << false << int(Qt::Key_Return) << none << QStringLiteral("box");
    QTest::newRow("Down, multi-line") << true << 0 << false << int(Qt::Key_Down) << none << QStringLiteral("box");
    QTest::newRow("1: Down, single line") << false << 1 << false << int(Qt::Key_Down) << none << QStringLiteral("after");
    QTest::newRow("1: Up, single line") << false << 1 << false << int(Qt::Key_Up) << none << QStringLiteral("before");
    QTest::newRow("1: Enter, multi-line") << true << 1 << false << int(Qt::Key_Return) << none << QStringLiteral("after");
    QTest::newRow("1: Down, multi-line") << true << 1 << false << int(Qt::Key_Down) << none << QStringLiteral("after");
    QTest::newRow("1: Up, multi-line") << true << 1 << false << int(Qt::Key_Up) << none << QStringLiteral("before");
    QTest::newRow("1: Down after a key") << true << 1 << true << int(Qt::Key_Down) << none << QStringLiteral("box");
    QTest::newRow("1: Enter after a key") << true << 1 << true << int(Qt::Key_Return) << none << QStringLiteral("box");
    QTest::newRow("1: Shift+Down is the host's") << true << 1 << false << int(Qt::Key_Down) << shift << QStringLiteral("box");
  }
  void navigationKeys() {
    QFETCH(bool, multiLine);
    QFETCH(int, tabBehavior);
    QFETCH(bool, keyFirst);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, lands);
    Form f;
    f.box->setMultiLine(multiLine);
    f.box->setTabBehavior(tabBehavior);
    f.box->setEnterFieldBehavior(0);
    // Two lines joined by CRLF, so that Down and Enter have somewhere to go inside the multi-line
    // editor.
    f.box->setText(QStringLiteral("一行目\r\n二行目"));
    int keyDowns = 0, validations = 0;
    // Presses of Shift and Control are not counted, so a key with a modifier counts once, just
    // like a plain key.
    connect(f.box, &TextBoxW::KeyDown, [&](int& code, int) {
      if (code != Qt::Key_Shift && code != Qt::Key_Control) ++keyDowns;
    });
    connect(f.box, &TextBoxW::Validation, [&](bool&) { ++validations; });
    f.tabIn();
    QVERIFY(f.box->hasFocus());
    // End is typed first and then SelAll(false) selects by code. keyDowns is reset afterwards so
    // that only the key under test is counted.
    if (keyFirst) {
      Form::key(Qt::Key_End);
      f.box->SelAll(false);
      keyDowns = 0;
    }

    Form::key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(f.widgetNamed(lands)->hasFocus());
    // A key that moves the focus raises Validation once and never reaches KeyDown. A key that
    // stays in the box reaches the host once.
    const bool moved = lands != u"box";
    QCOMPARE(validations, moved ? 1 : 0);
    QCOMPARE(keyDowns, moved ? 0 : 1);  // a navigation key is not the host's
    // Tab is never inserted as text, not even in the multi-line editor.
    QVERIFY(!f.box->Text().contains(u'\t'));
  }

  void validationCanKeepTheFocus_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("lands");
    QTest::newRow("Tab") << int(Qt::Key_Tab) << 0 << QStringLiteral("after");
    QTest::newRow("Shift+Tab") << int(Qt::Key_Tab) << int(Qt::ShiftModifier) << QStringLiteral("before");
    QTest::newRow("Enter") << int(Qt::Key_Return) << 0 << QStringLiteral("after");
  }
  // Validation's bool argument is a cancel flag. Set to true, it refuses the move: LostFocus is
  // not raised and the key inserts nothing. Set to false on the second try, it lets the focus move
  // and LostFocus fire once.
  void validationCanKeepTheFocus() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, lands);
    Form f;
    f.box->setText(QStringLiteral("abc"));
    bool cancel = true;
    int validations = 0, leaves = 0;
    connect(f.box, &TextBoxW::Validation, [&](bool& c) {
      ++validations;
      c = cancel;
    });
    connect(f.box, &TextBoxW::LostFocus, [&] { ++leaves; });
    f.tabIn();

    Form::key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(f.box->hasFocus());
    QCOMPARE(validations, 1);
    QCOMPARE(leaves, 0);
    QCOMPARE(f.box->Text(), QStringLiteral("abc"));  // the key is swallowed
    // The field still takes keys after a refused move.
    Form::key(Qt::Key_End);
    Form::key(Qt::Key_D);
    QCOMPARE(f.box->Text(), QStringLiteral("abcd"));

    cancel = false;
    Form::key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(f.widgetNamed(lands)->hasFocus());
    QCOMPARE(validations, 2);
    QCOMPARE(leaves, 1);
  }

  // hostRuns counts triggers of a window action bound to the same Ctrl key. When ignore is set,
  // the action runs and both the text and the clipboard are left untouched. Otherwise the editor
  // handles the key itself, acting on the whole text selected on entry: Ctrl+V turns "abc" into
  // "clip", and Ctrl+X leaves "" and puts "abc" on the clipboard.
  void ignoreShortcutLeavesClipboardKeysToTheHost_data() {
    QTest::addColumn<bool>("ignore");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("hostRuns");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("clipboard");
    QTest::newRow("ignored Ctrl+C") << true << int(Qt::Key_C) << 1 << QStringLiteral("abc") << QStringLiteral("clip");
    QTest::newRow("ignored Ctrl+V") << true << int(Qt::Key_V) << 1 << QStringLiteral("abc") << QStringLiteral("clip");
    QTest::newRow("ignored Ctrl+X") << true << int(Qt::Key_X) << 1 << QStringLiteral("abc") << QStringLiteral("clip");
    QTest::newRow("own Ctrl+C") << false << int(Qt::Key_C) << 0 << QStringLiteral("abc") << QStringLiteral("abc");
    QTest::newRow("own Ctrl+V") << false << int(Qt::Key_V) << 0 << QStringLiteral("clip") << QStringLiteral("clip");
    QTest::newRow("own Ctrl+X") << false << int(Qt::Key_X) << 0 << QStringLiteral("") << QStringLiteral("abc");
  }
  void ignoreShortcutLeavesClipboardKeysToTheHost() {
    QFETCH(bool, ignore);
    QFETCH(int, key);
    QFETCH(int, hostRuns);
    QFETCH(QString, text);
    QFETCH(QString, clipboard);
    Form f;
    auto* action = new QAction(&f.window);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(key)));
    f.window.addAction(action);
    int runs = 0;
    connect(action, &QAction::triggered, [&] { ++runs; });
    QApplication::clipboard()->setText(QStringLiteral("clip"));
    f.box->setIgnoreShortcut(ignore);
    // EnterFieldBehavior 0 selects all of "abc" when tabIn runs, which gives copy and cut
    // something to act on.
    f.box->setEnterFieldBehavior(0);
    f.box->setText(QStringLiteral("abc"));
    f.tabIn();

    Form::key(Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(runs, hostRuns);
    QCOMPARE(f.box->Text(), text);
    QCOMPARE(QApplication::clipboard()->text(), clipboard);
  }

  // KeyDown and KeyPress pass their codes by reference so the host can change them. Setting 0
  // swallows A and b is typed as B, so the keys A, B, C give "Bc".
  void keyAndMouseEventsReachTheHost() {
    Form f;
    QList<int> downs, ups;
    connect(f.box, &TextBoxW::KeyDown, [&](int& code, int) {
      downs << code;
      if (code == Qt::Key_A) code = 0;  // swallowed
    });
    connect(f.box, &TextBoxW::KeyPress, [&](int& ch) {
      if (ch == u'b') ch = u'B';  // typed as another character
    });
    connect(f.box, &TextBoxW::KeyUp, [&](int& code, int) { ups << code; });
    // The Tab that brings the focus is released in the field; that release
    // is not the field's.
    f.before->setFocus(Qt::OtherFocusReason);
    QTest::keyPress(f.before, Qt::Key_Tab);
    QVERIFY(f.box->hasFocus());
    QTest::keyRelease(f.box->hWnd(), Qt::Key_Tab);
    for (Qt::Key k : {Qt::Key_A, Qt::Key_B, Qt::Key_C}) Form::key(k);
    QCOMPARE(f.box->Text(), QStringLiteral("Bc"));
    // A, although swallowed, is still reported both down and up; changing the code affects only
    // what reaches the text.
    QCOMPARE(downs, QList<int>({Qt::Key_A, Qt::Key_B, Qt::Key_C}));
    QCOMPARE(ups, QList<int>({Qt::Key_A, Qt::Key_B, Qt::Key_C}));

    QList<QPair<int, int>> mouse;  // (button, +1 down / -1 up)
    int clicks = 0;
    connect(f.box, &TextBoxW::MouseDown, [&](int button, int) { mouse.append({button, 1}); });
    connect(f.box, &TextBoxW::MouseUp, [&](int button, int) { mouse.append({button, -1}); });
    connect(f.box, &TextBoxW::Click, [&] { ++clicks; });
    // With a null popup menu a right click shows no menu, leaving only its press and release to
    // record.
    f.box->setPopupMenu(nullptr);
    QTest::mouseClick(f.box->hWnd(), Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseClick(f.box->hWnd(), Qt::RightButton, {}, QPoint(4, 4));
    // Buttons are numbered 1 for left and 2 for right, and only the left button's press and
    // release make a Click.
    QCOMPARE(mouse, (QList<QPair<int, int>>{{1, 1}, {1, -1}, {2, 1}, {2, -1}}));
    QCOMPARE(clicks, 1);
  }

  void textChangesOnlyWhenDifferent_data() {
    QTest::addColumn<bool>("multiLine");
    QTest::newRow("single line") << false;
    QTest::newRow("multi-line") << true;
  }
  // Line endings are normalised before comparing: "\n", "\r" and "\r\n" between the same
  // characters count as the same text. So only the first set and the clear raise Change, and
  // Text() returns CRLF in both kinds of editor.
  void textChangesOnlyWhenDifferent() {
    QFETCH(bool, multiLine);
    TextBoxW box;
    box.setMultiLine(multiLine);
    int changes = 0;
    connect(&box, &TextBoxW::Change, [&] { ++changes; });
    box.setText(QStringLiteral("上\r\n下"));
    QCOMPARE(changes, 1);
    // DataChanged is true after a set that changed the text, whereas a fresh box in propertyBag
    // reports false.
    QVERIFY(box.DataChanged());
    QCOMPARE(box.Text(), QStringLiteral("上\r\n下"));
    for (const char* same : {"上\n下", "上\r下", "上\r\n下"}) box.setText(QString::fromUtf8(same));
    QCOMPARE(changes, 1);
    box.setText({});
    QCOMPARE(changes, 2);
    QCOMPARE(box.Text(), QString());
  }

  // With NeedVbConv on and a code page other than 932, Text() returns each encoded byte as one
  // QChar. For example, é comes back as 0xE9 under 1252, and あ, which 1252 cannot hold, comes back
  // as the two bytes of U+3042, low first: 0x42, then 0x30.
  void needVbConvHandsOutBytes_data() {
    QTest::addColumn<int>("codePage");
    QTest::addColumn<bool>("conv");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("read");
    QTest::newRow("932 is left alone") << 932 << true << QStringLiteral("Aあ") << QStringLiteral("Aあ");
    QTest::newRow("one byte") << 1252 << true << QStringLiteral("Aé") << QStringLiteral("A\u00E9");
    QTest::newRow("two bytes, low first") << 1252 << true << QStringLiteral("あ") << QString(QChar(0x42)) + QChar(0x30);
    QTest::newRow("switched off") << 1252 << false << QStringLiteral("あ") << QStringLiteral("あ");
  }
  void needVbConvHandsOutBytes() {
    QFETCH(int, codePage);
    QFETCH(bool, conv);
    QFETCH(QString, text);
    QFETCH(QString, read);
    TextBoxW box;
    box.setCodePage(codePage);
    box.setNeedVbConv(conv);
    box.setText(text);
    QCOMPARE(box.Text(), read);
  }

  void rebuildKeepsTextAndSettings_data() {
    QTest::addColumn<QString>("property");
    QTest::newRow("MultiLine") << QStringLiteral("MultiLine");
    QTest::newRow("SelectionMargin") << QStringLiteral("SelectionMargin");
    QTest::newRow("UpToDown") << QStringLiteral("UpToDown");
  }
  // Each of these three setters rebuilds the editor, so hWndChanged fires once with the new
  // widget, which is a QPlainTextEdit only for MultiLine. The text, the focus, Locked (as
  // read-only) and BackColor carry over without a Change, but the selection does not.
  void rebuildKeepsTextAndSettings() {
    QFETCH(QString, property);
    Form f;
    f.box->setText(QStringLiteral("ことば abc"));
    // 0x0000FF later reads back as QColor(255, 0, 0): the low byte holds red.
    f.box->setBackColor(0x0000FF);
    f.box->setLocked(true);
    f.box->setEnterFieldBehavior(0);
    f.tabIn();
    // Seven characters, made of three kana, a space and "abc", all selected on keyboard entry.
    QCOMPARE(f.box->SelLength(), 7);
    QWidget* old = f.box->hWnd();
    int changes = 0;
    connect(f.box, &TextBoxW::Change, [&] { ++changes; });
    QSignalSpy rebuilt(f.box, &TextBoxW::hWndChanged);

    if (property == u"MultiLine") f.box->setMultiLine(true);
    else if (property == u"SelectionMargin") f.box->setSelectionMargin(true);
    else f.box->setUpToDown(true);

    QCOMPARE(rebuilt.size(), 1);
    QVERIFY(f.box->hWnd() != old);
    QCOMPARE(rebuilt.at(0).at(0).value<QWidget*>(), f.box->hWnd());
    QCOMPARE(bool(qobject_cast<QPlainTextEdit*>(f.box->hWnd())), property == u"MultiLine");
    QCOMPARE(f.box->Text(), QStringLiteral("ことば abc"));
    QCOMPARE(changes, 0);
    // The text is put in anew: the caret at its start, nothing selected.
    QCOMPARE(f.box->SelStart(), 0);
    QCOMPARE(f.box->SelLength(), 0);
    QVERIFY(f.box->hasFocus());
    QVERIFY(f.box->hWnd()->property("readOnly").toBool());
    QCOMPARE(f.box->hWnd()->palette().color(QPalette::Base), QColor(255, 0, 0));
    // The new editor keeps the old one's place in the tab order.
    Form::key(Qt::Key_Tab);
    QVERIFY(f.after->hasFocus());
    Form::key(Qt::Key_Tab, Qt::ShiftModifier);
    QVERIFY(f.box->hasFocus());
  }

  // The enabled list follows the eight non-separator items. Undo needs an edit in an unlocked
  // field; Cut and Delete need a selection in an unlocked field; Copy needs only a selection, even
  // when locked; Paste needs clipboard text and an unlocked field. In every row Select All and the
  // input-method item are on and reconvert is off.
  void contextMenuFollowsTheField_data() {
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("clipText");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<bool>("locked");
    // undo, cut, copy, paste, delete, select all, input method, reconvert
    QTest::addColumn<QList<bool>>("enabled");
    QTest::newRow("nothing to act on") << false << false << false << false
                                       << QList<bool>{false, false, false, false, false, true, true, false};
    QTest::newRow("a selection, text to paste") << true << true << false << false
                                                << QList<bool>{false, true, true, true, true, true, true, false};
    QTest::newRow("after an edit") << false << true << true << false
                                   << QList<bool>{true, false, false, true, false, true, true, false};
    QTest::newRow("locked") << true << true << true << true
                            << QList<bool>{false, false, true, false, false, true, true, false};
  }
  void contextMenuFollowsTheField() {
    QFETCH(bool, selected);
    QFETCH(bool, clipText);
    QFETCH(bool, edited);
    QFETCH(bool, locked);
    QFETCH(QList<bool>, enabled);
    Form f;
    f.box->setText(QStringLiteral("abc"));
    f.tabIn();
    // Typing Z replaces the text selected on entry, and that edit is what makes Undo available.
    if (edited) Form::key(Qt::Key_Z);
    // SelAll(true) selects the whole text; otherwise the caret is put at 1, which leaves nothing
    // selected.
    if (selected) f.box->SelAll(true);
    else f.box->setSelStart(1);
    f.box->setLocked(locked);
    if (clipText) QApplication::clipboard()->setText(QStringLiteral("x"));
    else QApplication::clipboard()->clear();

    openContextMenu(f.box);
    // builtInMenu is the menu the box shows when no popup menu of its own is set.
    QMenu* menu = f.box->builtInMenu();
    QVERIFY(menu->isVisible());
    QStringList captions;
    QList<bool> states;
    for (QAction* a : menu->actions()) {
      captions << a->text();
      // Separators still add empty captions, but only real items add a state, which matches the
      // eight columns.
      if (!a->isSeparator()) states << a->isEnabled();
    }
    QCOMPARE(captions, QStringList({"元に戻す(&U)", "", "切り取り(&T)", "コピー(&C)", "貼り付け(&P)", "削除(&D)", "",
                                    "すべて選択(&A)", "", "日本語入力 - オン(&O)", "再変換(&V)"}));
    QCOMPARE(states, enabled);
    menu->close();
    // The menu took the focus for a while; the selection is still there.
    QVERIFY(f.box->hasFocus());
    QCOMPARE(f.box->SelLength(), selected ? f.box->Text().size() : 0);
  }

  // Item 9, counting separators, is the input-method item. Its caption and data say what choosing
  // it will do, so with the method closed it offers ON, and triggering it flips the static state.
  void contextMenuChoices() {
    Form f;
    f.tabIn();
    QMenu* builtIn = f.box->builtInMenu();
    // The input-method item reads what choosing it will do.
    for (bool open : {false, true}) {
      openContextMenu(f.box);
      QAction* ime = builtIn->actions().at(9);
      QCOMPARE(ime->text(), open ? QStringLiteral("日本語入力 - オフ(&L)") : QStringLiteral("日本語入力 - オン(&O)"));
      QCOMPARE(ime->data().toString(), open ? QStringLiteral("OFF") : QStringLiteral("ON"));
      ime->trigger();
      builtIn->close();
      QCOMPARE(TextBoxW::imeOpen(), !open);
    }

    QMenu own;
    own.addAction(QStringLiteral("独自"));
    int inits = 0;
    // InitPopup hands the host, by reference, the menu about to be shown; once a popup menu is
    // set, that menu is shown instead of the built-in one.
    connect(f.box, &TextBoxW::InitPopup, [&](QMenu*& menu) {
      ++inits;
      QCOMPARE(menu, &own);
    });
    f.box->setPopupMenu(&own);
    openContextMenu(f.box);
    QCOMPARE(inits, 1);
    QVERIFY(own.isVisible());
    QVERIFY(!builtIn->isVisible());
    own.close();

    // Clearing it again shows neither menu and raises no InitPopup.
    f.box->setPopupMenu(nullptr);
    openContextMenu(f.box);
    QVERIFY(!own.isVisible() && !builtIn->isVisible());
    QCOMPARE(inits, 1);
  }

  // IMEMode acts on entering the field: 0 leaves the shared state as it was, 1 opens the input
  // method and 2 closes it. The editor prefers Latin input only while the input method is closed.
  void imeModeOnEntry_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("openBefore");
    QTest::addColumn<bool>("open");
    QTest::newRow("0 leaves it closed") << 0 << false << false;
    QTest::newRow("0 leaves it open") << 0 << true << true;
    QTest::newRow("1 opens") << 1 << false << true;
    QTest::newRow("2 closes") << 2 << true << false;
  }
  void imeModeOnEntry() {
    QFETCH(int, mode);
    QFETCH(bool, openBefore);
    QFETCH(bool, open);
    Form f;
    f.box->setIMEMode(mode);
    TextBoxW::setImeOpen(openBefore);
    f.tabIn();
    QCOMPARE(TextBoxW::imeOpen(), open);
    QCOMPARE(bool(f.box->hWnd()->inputMethodHints() & Qt::ImhPreferLatin), !open);
  }

  // While a composition is open, Down belongs to the input method even with tabBehavior 1, so the
  // focus stays. A preedit also marks the input method as open, and the commit replaces the
  // composition with its result.
  void arrowsBelongToTheInputMethodWhileItComposes() {
    Form f;
    f.box->setEnterFieldBehavior(0);
    f.box->setTabBehavior(1);
    f.tabIn();
    QInputMethodEvent preedit(QStringLiteral("かな"), {});
    QApplication::sendEvent(f.box->hWnd(), &preedit);
    QVERIFY(TextBoxW::imeComposing());
    QVERIFY(TextBoxW::imeOpen());
    Form::key(Qt::Key_Down);
    QVERIFY(f.box->hasFocus());
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("仮名"));
    QApplication::sendEvent(f.box->hWnd(), &commit);
    QVERIFY(!TextBoxW::imeComposing());
    QCOMPARE(f.box->Text(), QStringLiteral("仮名"));
  }

  // Imecomp::Attach pairs the box with after, which collects the reading of what is entered. The
  // reading is the last kana preedit before a conversion, or a ruby attribute from the input
  // method, or plain keys typed directly. A Conversion, when given, maps the reading, here into
  // katakana, which leaves "ab" as it is. An empty preedit drops the pending reading, and emptying
  // the source with Backspace empties the reading too.
  void readingCapture_data() {
    // Steps: "p:x" composition shows x, "r:x|y" composition x with the ruby
    // y, "c:x" result x, "c:x|y" result x with y still composing, "k:x" key x
    // typed without the input method, "bs" Backspace.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("toKatakana");
    QTest::addColumn<QString>("reading");
    QTest::newRow("converted word") << QStringList{"p:か", "p:かん", "p:かんじ", "p:漢字", "c:漢字"} << false << QStringLiteral("かんじ");
    QTest::newRow("through the conversion") << QStringList{"p:かんじ", "p:漢字", "c:漢字"} << true << QStringLiteral("カンジ");
    QTest::newRow("kana kept as kana") << QStringList{"p:ひらがな", "c:ひらがな"} << false << QStringLiteral("ひらがな");
    QTest::newRow("ruby from the input method") << QStringList{"r:漢|かん", "c:漢"} << false << QStringLiteral("かん");
    QTest::newRow("committed in two parts")
        << QStringList{"p:かんじへんかん", "p:漢字へんかん", "c:漢字|へんかん", "p:変換", "c:変換"} << false
        << QStringLiteral("かんじへんかん");
    QTest::newRow("given up, then kanji without reading") << QStringList{"p:かん", "p:", "c:漢"} << false << QStringLiteral("");
    QTest::newRow("typed directly") << QStringList{"k:a", "k:b"} << true << QStringLiteral("ab");
    QTest::newRow("source emptied") << QStringList{"p:かんじ", "p:漢字", "c:漢字", "bs", "bs"} << false << QStringLiteral("");
  }
  void readingCapture() {
    QFETCH(QStringList, steps);
    QFETCH(bool, toKatakana);
    QFETCH(QString, reading);
    Form f;
    Imecomp::Attach(f.box, f.after, toKatakana ? Imecomp::Conversion(katakana) : Imecomp::Conversion());
    f.tabIn();
    for (const QString& step : steps) {
      if (step == u"bs") {
        Form::key(Qt::Key_Backspace);
        continue;
      }
      // arg is whatever follows the two-character prefix; a "|" splits it into the text and either
      // the ruby or the part still composing.
      const QString arg = step.mid(2);
      if (step.startsWith(u"k:")) {
        QTest::keyClick(f.box->hWnd(), arg.at(0).toLatin1());
        continue;
      }
      const QString text = arg.section(u'|', 0, 0), extra = arg.section(u'|', 1);
      QList<QInputMethodEvent::Attribute> attrs;
      if (step.startsWith(u"r:")) attrs << QInputMethodEvent::Attribute(QInputMethodEvent::Ruby, 0, text.size(), extra);
      // For a commit, the preedit string is the part still composing (empty when there is none)
      // and the commit string is the result.
      QInputMethodEvent ev(step.startsWith(u"c:") ? extra : text, attrs);
      if (step.startsWith(u"c:")) ev.setCommitString(text);
      QApplication::sendEvent(f.box->hWnd(), &ev);
    }
    QCOMPARE(f.after->text(), reading);
  }

  // A pair's reading grows across commits and survives the source rebuilding its editor. After a
  // release it stops following, and the release keeps or clears the reading depending on whether
  // the source has text. Attaching a new pair replaces the current one, so source() is the box
  // again.
  void readingPairLifecycle() {
    Form f;
    Imecomp::Attach(f.box, f.after);
    QCOMPARE(Imecomp::source(), f.box);
    f.tabIn();
    // A kana preedit followed by its commit, the smallest composition that leaves a reading.
    auto commit = [&](const QString& kana, const QString& result) {
      QInputMethodEvent pre(kana, {});
      QApplication::sendEvent(f.box->hWnd(), &pre);
      QInputMethodEvent done;
      done.setCommitString(result);
      QApplication::sendEvent(f.box->hWnd(), &done);
    };
    commit(QStringLiteral("やま"), QStringLiteral("山"));
    // The pair follows the source's new editor.
    f.box->setMultiLine(true);
    commit(QStringLiteral("かわ"), QStringLiteral("川"));
    QCOMPARE(f.after->text(), QStringLiteral("やまかわ"));

    // Releasing keeps the reading of a field that has text...
    Imecomp::Release();
    QCOMPARE(f.after->text(), QStringLiteral("やまかわ"));
    commit(QStringLiteral("た"), QStringLiteral("田"));
    QCOMPARE(f.after->text(), QStringLiteral("やまかわ"));
    // ...and empties it for one that has none; a new pair replaces the old.
    QLineEdit other;
    Imecomp::Attach(&other, f.before);
    Imecomp::Attach(f.box, f.after);
    QCOMPARE(Imecomp::source(), f.box);
    f.box->setText({});
    Imecomp::Release();
    QCOMPARE(f.after->text(), QString());
    QVERIFY(!Imecomp::source());
  }

  // WriteProperties reports every setting; Text defaults to the object name and the colours
  // default to system colours. After InitProperties, a fresh box writes exactly the defaults and
  // is not DataChanged. Changing every setting must alter every entry, and ReadProperties of that
  // bag reproduces it, including the multi-line editor and the font. An empty bag restores the
  // defaults.
  void propertyBag() {
    TextBoxW fresh;
    fresh.setObjectName(QStringLiteral("txwFD"));
    fresh.InitProperties();
    const QVariantMap defaults{
        {"MultiLine", false},          {"SelectionMargin", false},   {"UpToDown", false},
        {"EnterFieldBehavior", 1},     {"TabBehavior", 0},           {"IgnoreShortcut", false},
        {"IMEMode", 0},                {"HideSelection", true},      {"Locked", false},
        {"NeedVbConv", false},         {"CodePage", 932},            {"Text", QStringLiteral("txwFD")},
        {"BackColor", syscolour::kWindow},
        {"ForeColor", syscolour::kWindowText},
        {"BorderColor", syscolour::kButtonShadow},
        {"SpecialEffect", frame::kControl3D},
    };
    QCOMPARE(fresh.WriteProperties(), defaults);
    QVERIFY(!fresh.DataChanged());

    TextBoxW a;
    a.setMultiLine(true);
    a.setSelectionMargin(true);
    a.setUpToDown(true);
    a.setEnterFieldBehavior(0);
    a.setTabBehavior(1);
    a.setIgnoreShortcut(true);
    a.setIMEMode(2);
    a.setHideSelection(false);
    a.setLocked(true);
    a.setNeedVbConv(true);
    a.setBackColor(0x00FFEE);
    a.setForeColor(0x112233);
    a.setBorderColor(0x445566);
    a.setSpecialEffect(frame::kShadow);
    a.setCodePage(1252);
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPointSizeF(10.5);
    font.setBold(true);
    font.setItalic(true);
    a.setFont(font);
    a.setText(QStringLiteral("一\r\nニ"));
    const QVariantMap bag = a.WriteProperties();
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
      QVERIFY2(bag.value(it.key()) != it.value(), qPrintable(it.key()));
    QVERIFY(bag.contains(QStringLiteral("Font")));

    TextBoxW b;
    b.ReadProperties(bag);
    QCOMPARE(b.WriteProperties(), bag);
    QVERIFY(qobject_cast<QPlainTextEdit*>(b.hWnd()));
    QCOMPARE(b.Font().bold(), true);
    QCOMPARE(b.Font().pointSizeF(), 10.5);
    // An empty bag is a new instance's defaults.
    b.setObjectName(QStringLiteral("txwFD"));
    b.ReadProperties({});
    QCOMPARE(b.WriteProperties(), defaults);
  }

  // Each frame style sets the editor's inset inside a 100×30 box. Solid leaves 2 on every side,
  // giving 96×26. Underline leaves 1 on the sides and top but 3 at the bottom, giving 98×26.
  // Shadow leaves 2 at the top left and 4 at the bottom right, giving 94×24. The unknown style 5
  // gets the borderless inset.
  void frameStylesPlaceTheEditor_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<QRect>("inner");
    QTest::newRow("1 borderless") << frame::kBorderless << QRect(1, 1, 98, 28);
    QTest::newRow("2 solid") << frame::kSolid << QRect(2, 2, 96, 26);
    QTest::newRow("6 inside") << frame::kInside << QRect(4, 4, 92, 22);
    QTest::newRow("7 3D") << frame::kControl3D << QRect(3, 3, 94, 24);
    QTest::newRow("9 underline") << frame::kUnderline << QRect(1, 1, 98, 26);
    QTest::newRow("10 shadow") << frame::kShadow << QRect(2, 2, 94, 24);
    QTest::newRow("5 none") << 5 << QRect(1, 1, 98, 28);
  }
  void frameStylesPlaceTheEditor() {
    QFETCH(int, style);
    QFETCH(QRect, inner);
    TextBoxW box;
    box.resize(100, 30);
    box.setSpecialEffect(style);
    QCOMPARE(box.hWnd()->geometry(), inner);
  }

  // Samples the middle of the left and right edges and of the bottom edge of the 100×30 box, where
  // the solid frame is drawn in the border colour.
  void frameIsPaintedInTheBorderColour() {
    TextBoxW box;
    box.resize(100, 30);
    box.setSpecialEffect(frame::kSolid);
    box.setBorderColor(0x0000FF);  // red
    const QImage shot = box.grab().toImage();
    QCOMPARE(shot.pixelColor(0, 15), QColor(255, 0, 0));
    QCOMPARE(shot.pixelColor(99, 15), QColor(255, 0, 0));
    QCOMPARE(shot.pixelColor(50, 29), QColor(255, 0, 0));
  }
};

QY_UI_TEST(TextBoxWTest)
#include "TextBoxWTest.moc"
