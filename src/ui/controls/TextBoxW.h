// TextBoxW: the program's own text box. It holds one inner editor (a line
// edit, or a plain-text edit when MultiLine is set) inside a frame drawn in
// one of the card fields' frame styles, and adds what card fields and the
// search dialogs need on top of Qt's editors: the whole text selected when
// the field is entered from the keyboard, moving between fields with Tab,
// Enter and the arrow keys (with a Validation event that can stop the move),
// menu shortcuts left to the host, the input method opened or closed on
// entry, and a Japanese context menu.
//
// Key, focus and mouse handling, in the order the inner editor sees them:
//
//   focus in   -> entry (unless the focus only comes back from a pop-up or
//                 from another window): select all when EnterFieldBehavior
//                 is 0 and the mouse did not bring the focus, apply IMEMode,
//                 GotFocus
//   key press  -> navigation test (Tab, Enter, arrows); a navigation key is
//                 swallowed, raises Validation and, unless cancelled, moves
//                 the focus; any other key raises KeyDown, then KeyPress for
//                 its character; either handler can swallow it
//   key release-> KeyUp, only for keys pressed in this field
//   focus out  -> leaving: the selection collapses for EnterFieldBehavior 0
//                 with HideSelection; LostFocus
//
// Text() gives line breaks as CR LF, the program's own convention, while
// SelStart and SelLength count a line break as one character, as the editor
// holds it.
#pragma once

#include "render/FramePaint.h"

#include <QFont>
#include <QSet>
#include <QVariantMap>
#include <QWidget>

class QAction;
class QLineEdit;
class QMenu;
class QPlainTextEdit;

namespace qy {

class TextBoxW : public QWidget {
  Q_OBJECT

 public:
  // The shift state the key and mouse events report.
  static constexpr int kShiftMask = 1;
  static constexpr int kCtrlMask = 2;
  static constexpr int kAltMask = 4;

  explicit TextBoxW(QWidget* parent = nullptr);
  ~TextBoxW() override;

  // The property bag. InitProperties gives a new instance its defaults (the
  // text is the control's object name); ReadProperties takes what a bag
  // holds and the default for what it lacks; WriteProperties writes every
  // persistent property under its own name (the font only when it is the
  // control's own, not the container's).
  void InitProperties();
  void ReadProperties(const QVariantMap& bag);
  QVariantMap WriteProperties() const;

  bool MultiLine() const { return m_multiLine; }
  void setMultiLine(bool on);
  bool SelectionMargin() const { return m_selectionMargin; }
  void setSelectionMargin(bool on);
  // Kept and saved; the text runs horizontally either way.
  bool UpToDown() const { return m_upToDown; }
  void setUpToDown(bool on);
  // 0: the whole text is selected when the field is entered from the keyboard.
  qint32 EnterFieldBehavior() const { return m_enterFieldBehavior; }
  void setEnterFieldBehavior(qint32 v) { m_enterFieldBehavior = v; }
  // 1: while the whole text is selected, Enter and Down move to the next
  // field and Up to the previous one.
  qint32 TabBehavior() const { return m_tabBehavior; }
  void setTabBehavior(qint32 v) { m_tabBehavior = v; }
  // Ctrl+C, Ctrl+V and Ctrl+X are left to the host's shortcuts.
  bool IgnoreShortcut() const { return m_ignoreShortcut; }
  void setIgnoreShortcut(bool on) { m_ignoreShortcut = on; }
  // On entry: 1 opens the input method, 2 closes it, 0 leaves it.
  qint32 IMEMode() const { return m_imeMode; }
  void setIMEMode(qint32 mode);
  bool HideSelection() const { return m_hideSelection; }
  void setHideSelection(bool on);
  bool Locked() const { return m_locked; }
  void setLocked(bool on);
  // Text() hands out the bytes of CodePage, one character per byte, when the
  // code page is not 932 (see Text()).
  bool NeedVbConv() const { return m_needVbConv; }
  void setNeedVbConv(bool on) { m_needVbConv = on; }
  // Stored colours (RGB with red in the low byte, or a system colour).
  quint32 BackColor() const { return m_backColor; }
  void setBackColor(quint32 c);
  quint32 ForeColor() const { return m_foreColor; }
  void setForeColor(quint32 c);
  quint32 BorderColor() const { return m_borderColor; }
  void setBorderColor(quint32 c);
  // The frame style drawn around the inner editor.
  qint32 SpecialEffect() const { return m_specialEffect; }
  void setSpecialEffect(qint32 style);
  // The font is the widget's own (setFont), the container's until set.
  QFont Font() const { return font(); }
  // The character set the text is meant for; kept, saved and used by Text()
  // with NeedVbConv. Fonts here cover every script, so the font stays.
  qint32 CodePage() const { return m_codePage; }
  void setCodePage(qint32 cp) { m_codePage = cp; }
  QString Text() const;
  void setText(const QString& text);
  // The menu of a right click: the built-in one until set; none when null.
  QMenu* PopupMenu() const { return m_popupMenu; }
  void setPopupMenu(QMenu* menu) { m_popupMenu = menu; }
  QMenu* builtInMenu() const { return m_menu; }

  qint32 SelStart() const;
  void setSelStart(qint32 start);  // the caret, nothing selected
  qint32 SelLength() const;
  void setSelLength(qint32 length);  // from SelStart on
  QString SelText() const;
  void setSelText(const QString& text);  // replaces the selection, Locked or not
  bool CanUndo() const;
  // Qt offers no way to hand a selection to the input method for
  // reconversion, so this stays false and Reconvert does nothing.
  bool CanReconvert() const { return false; }
  bool DataChanged() const { return m_dataChanged; }
  void setDataChanged(bool on) { m_dataChanged = on; }
  TextBoxW* Control() { return this; }
  // The inner editor; a new one after MultiLine, SelectionMargin or
  // UpToDown changed (hWndChanged tells).
  QWidget* hWnd() const;
  // 0: the editor holds Unicode text. Qt's editors always do.
  qint32 Style() const { return 0; }

  void Cut();
  void Copy();
  void Paste();
  void Del();  // deletes the selection, nothing else
  void Undo();
  // Selects the whole text; with fScroll the caret ends at the end,
  // without it at the start so that the view stays at the beginning.
  void SelAll(bool fScroll);
  void Reconvert() {}
  void Refresh();
  void SetFocus();

  // The input method's state as the text boxes track it: opened or closed by
  // IMEMode and the context menu, and found open when it composes.
  static bool imeOpen();
  static void setImeOpen(bool open);
  static bool imeComposing();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // keyCode is a Qt::Key; a handler that sets it to 0 swallows the key.
  void KeyDown(int& keyCode, int shift);
  void KeyUp(int& keyCode, int shift);
  // The character typed (a UTF-16 unit); 0 swallows it, another value types
  // that character instead.
  void KeyPress(int& keyAscii);
  // button 1 left, 2 right.
  void MouseDown(int button, int shift);
  void MouseUp(int button, int shift);
  void Click();
  // The text changed, by the user or by setText.
  void Change();
  // Raised before a navigation key moves the focus; cancel keeps it here.
  void Validation(bool& cancel);
  // Before a menu of the host's own is shown; the handler may set it up or
  // replace it (null shows nothing).
  void InitPopup(QMenu*& menu);
  void GotFocus();
  void LostFocus();
  void hWndChanged(QWidget* inner);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  template <class Base>
  class Editor;
  class LineEditor;
  class PlainEditor;
  enum class Move { None, Forward, Backward };

  void buildEditor();
  void rebuild();
  void layoutEditor();
  void applyPalette();
  void applyIme();
  QString editorText() const;
  void onEditorText();
  void entered(QWidget* editor, Qt::FocusReason reason);
  void left(QWidget* editor, Qt::FocusReason reason);
  bool mouseEvent(QMouseEvent* e);
  bool keyPressed(QKeyEvent* e);
  bool keyReleased(QKeyEvent* e);
  Move navigationTest(int key, int shift) const;
  bool wholeTextSelected() const;
  void showMenu(const QPoint& globalPos);
  void prepareBuiltInMenu();
  void selectRange(int anchor, int position);
  void replaceSelection(const QString& text);

  QLineEdit* m_line = nullptr;
  QPlainTextEdit* m_plain = nullptr;
  QMenu* m_menu = nullptr;
  QMenu* m_popupMenu = nullptr;
  struct MenuItems {
    QAction *undo, *cut, *copy, *paste, *del, *selectAll, *ime, *reconvert;
  } m_items{};

  bool m_multiLine = false;
  bool m_selectionMargin = false;
  bool m_upToDown = false;
  qint32 m_enterFieldBehavior = 1;
  qint32 m_tabBehavior = 0;
  bool m_ignoreShortcut = false;
  qint32 m_imeMode = 0;
  bool m_hideSelection = true;
  bool m_locked = false;
  bool m_needVbConv = false;
  quint32 m_backColor = 0;
  quint32 m_foreColor = 0;
  quint32 m_borderColor = 0;
  qint32 m_specialEffect = frame::kControl3D;
  qint32 m_codePage = 932;
  bool m_dataChanged = false;

  QString m_lastText;          // as the editor holds it, for Change
  bool m_inside = false;       // entered and not left
  bool m_mouseDown = false;    // a button went down in the field
  bool m_wholeSelected = false;
  int m_suppressedKey = 0;     // a navigation key that was consumed
  QSet<int> m_pressedKeys;     // keys whose press this field saw
  bool m_rebuilding = false;   // focus moves between old and new editor
  bool m_validating = false;   // inside a Validation handler
};

}  // namespace qy
