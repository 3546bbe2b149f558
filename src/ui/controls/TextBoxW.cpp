#include "ui/controls/TextBoxW.h"

#include "render/ColourResolve.h"
#include "render/FramePaint.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>

namespace qy {

namespace {

// The built-in context menu's captions.
namespace menutext {
const QString kUndo = QStringLiteral("元に戻す(&U)");
const QString kCut = QStringLiteral("切り取り(&T)");
const QString kCopy = QStringLiteral("コピー(&C)");
const QString kPaste = QStringLiteral("貼り付け(&P)");
const QString kDelete = QStringLiteral("削除(&D)");
const QString kSelectAll = QStringLiteral("すべて選択(&A)");
const QString kImeOff = QStringLiteral("日本語入力 - オフ(&L)");
const QString kImeOn = QStringLiteral("日本語入力 - オン(&O)");
const QString kReconvert = QStringLiteral("再変換(&V)");
}  // namespace menutext

// The width of the selection bar at the left of each line.
constexpr int kSelectionBar = 8;

// The room the frame of a style takes on each side; the inner editor sits
// one more pixel inside.
QMargins frameWidths(int style) {
  switch (style) {
    case frame::kSolid: return {1, 1, 1, 1};
    case frame::kSunken:
    case frame::kRaised:
    case frame::kControl3D:
    case frame::kEtched: return {2, 2, 2, 2};
    case frame::kInside: return {3, 3, 3, 3};
    case frame::kUnderline: return {0, 0, 0, 2};
    case frame::kShadow: return {1, 1, 3, 3};
    default: return {0, 0, 0, 0};
  }
}

// Shared by all text boxes: the input method belongs to the program, not to
// one field, so a field with IMEMode 0 finds it as the last one left it.
bool s_imeOpen = false;
bool s_composing = false;
QPointer<TextBoxW> s_focused;

int shiftOf(Qt::KeyboardModifiers m) {
  return (m & Qt::ShiftModifier ? TextBoxW::kShiftMask : 0) | (m & Qt::ControlModifier ? TextBoxW::kCtrlMask : 0) |
         (m & Qt::AltModifier ? TextBoxW::kAltMask : 0);
}

// Line breaks as the editors hold them.
QString toEditorText(QString s) {
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(u'\r', u'\n');
  return s;
}

// Each UTF-16 unit as its low byte and, when not zero, its high byte, one
// character per byte: how callers that keep text as byte strings of another
// code page want it.
QString splitIntoBytes(const QString& s) {
  QString out;
  out.reserve(s.size() * 2);
  for (QChar c : s) {
    out += QChar(char16_t(c.unicode() & 0xFF));
    if (c.unicode() >> 8) out += QChar(char16_t(c.unicode() >> 8));
  }
  return out;
}

bool isArrowOrTab(int key) {
  return key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Left || key == Qt::Key_Right ||
         key == Qt::Key_Up || key == Qt::Key_Down;
}

bool isModifier(int key) {
  return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
         key == Qt::Key_AltGr;
}

bool isClipboardKey(int key) { return key == Qt::Key_C || key == Qt::Key_V || key == Qt::Key_X; }

// Qt's editors select everything on a Tab entry and drop the selection on
// leaving; the text box decides both itself, so they see neutral reasons.
Qt::FocusReason neutralIn(Qt::FocusReason r) {
  return r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::ShortcutFocusReason
             ? Qt::OtherFocusReason
             : r;
}
Qt::FocusReason neutralOut(Qt::FocusReason r) {
  return r == Qt::PopupFocusReason ? r : Qt::ActiveWindowFocusReason;
}

// An inner editor's link to its text box, cut while the box is destroyed:
// the focus that leaves the editor then has no box left to tell.
struct OwnedEditor {
  TextBoxW* owner = nullptr;
};

}  // namespace

// What both inner editors share: the focus reaches the owner after the
// editor's own handling, which sees only neutral reasons.
template <class Base>
class TextBoxW::Editor : public Base, public OwnedEditor {
 public:
  Editor(TextBoxW* owner, bool selectionBar) : Base(owner), m_bar(selectionBar) { this->owner = owner; }

 protected:
  void focusInEvent(QFocusEvent* e) override {
    QFocusEvent neutral(QEvent::FocusIn, neutralIn(e->reason()));
    Base::focusInEvent(&neutral);
    if (owner) owner->entered(this, e->reason());
  }
  void focusOutEvent(QFocusEvent* e) override {
    QFocusEvent neutral(QEvent::FocusOut, neutralOut(e->reason()));
    Base::focusOutEvent(&neutral);
    if (owner) owner->left(this, e->reason());
  }

  bool m_bar;
};

class TextBoxW::LineEditor : public Editor<QLineEdit> {
 public:
  LineEditor(TextBoxW* owner, bool selectionBar) : Editor(owner, selectionBar) {
    setFrame(false);
    if (m_bar) setTextMargins(kSelectionBar, 0, 0, 0);
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    // A click on the selection bar selects the line, which here is all.
    if (m_bar && e->button() == Qt::LeftButton && e->position().x() < kSelectionBar) {
      setSelection(0, int(text().size()));
      return;
    }
    QLineEdit::mousePressEvent(e);
  }
};

class TextBoxW::PlainEditor : public Editor<QPlainTextEdit> {
 public:
  PlainEditor(TextBoxW* owner, bool selectionBar) : Editor(owner, selectionBar) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    if (m_bar) setViewportMargins(kSelectionBar, 0, 0, 0);
  }

 protected:
  bool event(QEvent* e) override {
    // The selection bar lies outside the viewport: a click there selects
    // the line beside it.
    if (m_bar && e->type() == QEvent::MouseButtonPress) {
      auto* m = static_cast<QMouseEvent*>(e);
      if (m->button() == Qt::LeftButton && m->position().x() < kSelectionBar) {
        QTextCursor c = cursorForPosition(QPoint(0, int(m->position().y()) - viewport()->y()));
        c.movePosition(QTextCursor::StartOfBlock);
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        setTextCursor(c);
        setFocus(Qt::MouseFocusReason);
        return true;
      }
    }
    return QPlainTextEdit::event(e);
  }
};

TextBoxW::TextBoxW(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);  // the inner editor takes the focus (focus proxy)
  setAttribute(Qt::WA_InputMethodEnabled);

  // The menu is a window of its own: made as a child it would join the
  // focus chain of the card and Tab would go round between box and menu.
  m_menu = new QMenu(nullptr);
  m_items.undo = m_menu->addAction(menutext::kUndo, this, &TextBoxW::Undo);
  m_menu->addSeparator();
  m_items.cut = m_menu->addAction(menutext::kCut, this, &TextBoxW::Cut);
  m_items.copy = m_menu->addAction(menutext::kCopy, this, &TextBoxW::Copy);
  m_items.paste = m_menu->addAction(menutext::kPaste, this, &TextBoxW::Paste);
  m_items.del = m_menu->addAction(menutext::kDelete, this, &TextBoxW::Del);
  m_menu->addSeparator();
  m_items.selectAll = m_menu->addAction(menutext::kSelectAll, this, [this] { SelAll(true); });
  m_menu->addSeparator();
  m_items.ime = m_menu->addAction(menutext::kImeOn, this, [this] {
    setImeOpen(m_items.ime->data().toString() == QLatin1String("ON"));
  });
  m_items.reconvert = m_menu->addAction(menutext::kReconvert, this, &TextBoxW::Reconvert);

  InitProperties();
}

TextBoxW::~TextBoxW() {
  if (s_focused == this) s_focused = nullptr;
  for (QWidget* editor : {static_cast<QWidget*>(m_line), static_cast<QWidget*>(m_plain)})
    if (auto* owned = dynamic_cast<OwnedEditor*>(editor)) owned->owner = nullptr;
  delete m_menu;
}

// ---- properties ------------------------------------------------------------

void TextBoxW::InitProperties() {
  m_popupMenu = m_menu;
  ReadProperties({});
}

void TextBoxW::ReadProperties(const QVariantMap& bag) {
  auto flag = [&](const char* name, bool def) { return bag.value(QLatin1String(name), def).toBool(); };
  auto number = [&](const char* name, qint32 def) { return bag.value(QLatin1String(name), def).toInt(); };
  auto colour = [&](const char* name, quint32 def) { return bag.value(QLatin1String(name), def).toUInt(); };

  const bool multiLine = flag("MultiLine", false);
  const bool margin = flag("SelectionMargin", false);
  const bool upToDown = flag("UpToDown", false);
  const bool structural = !hWnd() || multiLine != m_multiLine || margin != m_selectionMargin || upToDown != m_upToDown;
  m_multiLine = multiLine;
  m_selectionMargin = margin;
  m_upToDown = upToDown;

  m_enterFieldBehavior = number("EnterFieldBehavior", 1);
  m_tabBehavior = number("TabBehavior", 0);
  m_ignoreShortcut = flag("IgnoreShortcut", false);
  m_imeMode = number("IMEMode", 0);
  m_hideSelection = flag("HideSelection", true);
  m_locked = flag("Locked", false);
  m_needVbConv = flag("NeedVbConv", false);
  m_backColor = colour("BackColor", syscolour::kWindow);
  m_foreColor = colour("ForeColor", syscolour::kWindowText);
  m_borderColor = colour("BorderColor", syscolour::kButtonShadow);
  m_specialEffect = number("SpecialEffect", frame::kControl3D);
  m_codePage = number("CodePage", 932);

  const QVariantMap f = bag.value(QStringLiteral("Font")).toMap();
  if (f.isEmpty()) {
    setFont(QFont());  // back to the container's
  } else {
    QFont font(f.value(QStringLiteral("Name")).toString());
    font.setPointSizeF(f.value(QStringLiteral("Size"), 9.0).toDouble());
    font.setWeight(QFont::Weight(f.value(QStringLiteral("Weight"), 400).toInt()));
    font.setItalic(f.value(QStringLiteral("Italic")).toBool());
    font.setUnderline(f.value(QStringLiteral("Underline")).toBool());
    font.setStrikeOut(f.value(QStringLiteral("Strikethrough")).toBool());
    setFont(font);
  }

  if (structural) rebuild();
  setLocked(m_locked);
  applyPalette();
  layoutEditor();
  update();
  setText(bag.value(QStringLiteral("Text"), objectName()).toString());
  // What a bag holds is where the data starts, not a change of it.
  m_dataChanged = false;
}

QVariantMap TextBoxW::WriteProperties() const {
  QVariantMap bag{
      {QStringLiteral("MultiLine"), m_multiLine},
      {QStringLiteral("SelectionMargin"), m_selectionMargin},
      {QStringLiteral("UpToDown"), m_upToDown},
      {QStringLiteral("EnterFieldBehavior"), m_enterFieldBehavior},
      {QStringLiteral("TabBehavior"), m_tabBehavior},
      {QStringLiteral("IgnoreShortcut"), m_ignoreShortcut},
      {QStringLiteral("IMEMode"), m_imeMode},
      {QStringLiteral("HideSelection"), m_hideSelection},
      {QStringLiteral("Locked"), m_locked},
      {QStringLiteral("NeedVbConv"), m_needVbConv},
      {QStringLiteral("BackColor"), m_backColor},
      {QStringLiteral("ForeColor"), m_foreColor},
      {QStringLiteral("BorderColor"), m_borderColor},
      {QStringLiteral("SpecialEffect"), m_specialEffect},
      {QStringLiteral("CodePage"), m_codePage},
      // What the editor holds, without the byte splitting of NeedVbConv, so
      // that reading it back gives the same text.
      {QStringLiteral("Text"), QString(editorText()).replace(u'\n', QStringLiteral("\r\n"))},
  };
  if (testAttribute(Qt::WA_SetFont)) {
    const QFont f = font();
    bag.insert(QStringLiteral("Font"), QVariantMap{
                                           {QStringLiteral("Name"), f.family()},
                                           {QStringLiteral("Size"), f.pointSizeF()},
                                           {QStringLiteral("Weight"), int(f.weight())},
                                           {QStringLiteral("Italic"), f.italic()},
                                           {QStringLiteral("Underline"), f.underline()},
                                           {QStringLiteral("Strikethrough"), f.strikeOut()},
                                       });
  }
  return bag;
}

void TextBoxW::setMultiLine(bool on) {
  if (on == m_multiLine) return;
  m_multiLine = on;
  rebuild();
}

void TextBoxW::setSelectionMargin(bool on) {
  if (on == m_selectionMargin) return;
  m_selectionMargin = on;
  rebuild();
}

void TextBoxW::setUpToDown(bool on) {
  if (on == m_upToDown) return;
  m_upToDown = on;
  rebuild();
}

void TextBoxW::setIMEMode(qint32 mode) {
  m_imeMode = mode;
  if (s_focused == this) applyIme();
}

void TextBoxW::setHideSelection(bool on) {
  m_hideSelection = on;
  applyPalette();
}

void TextBoxW::setLocked(bool on) {
  m_locked = on;
  if (m_line) m_line->setReadOnly(on);
  if (m_plain) {
    m_plain->setReadOnly(on);
    // A read-only plain edit would lose the keyboard caret; a locked field
    // keeps it for selecting and copying.
    m_plain->setTextInteractionFlags(on ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                        : Qt::TextEditorInteraction);
  }
}

void TextBoxW::setBackColor(quint32 c) {
  m_backColor = c;
  applyPalette();
}

void TextBoxW::setForeColor(quint32 c) {
  m_foreColor = c;
  applyPalette();
}

void TextBoxW::setBorderColor(quint32 c) {
  m_borderColor = c;
  update();
}

void TextBoxW::setSpecialEffect(qint32 style) {
  m_specialEffect = style;
  layoutEditor();
  update();
}

QString TextBoxW::editorText() const {
  if (m_line) return m_line->text();
  if (m_plain) return m_plain->toPlainText();
  return {};
}

QString TextBoxW::Text() const {
  QString t = editorText();
  const qsizetype zero = t.indexOf(QChar(0));
  if (zero >= 0) t.truncate(zero);
  t.replace(u'\n', QStringLiteral("\r\n"));
  if (m_needVbConv && m_codePage != 932) t = splitIntoBytes(t);
  return t;
}

void TextBoxW::setText(const QString& text) {
  const QString t = toEditorText(text);
  if (t == editorText()) return;
  if (m_line) m_line->setText(t);
  else m_plain->setPlainText(t);
  m_dataChanged = true;
}

void TextBoxW::onEditorText() {
  if (m_rebuilding) return;
  const QString t = editorText();
  if (t == m_lastText) return;
  m_lastText = t;
  // Typed, pasted or set: the text is no longer the one its host put there.
  m_dataChanged = true;
  emit Change();
}

// ---- the inner editor ---------------------------------------------------------

QWidget* TextBoxW::hWnd() const {
  if (m_line) return m_line;
  return m_plain;
}

void TextBoxW::buildEditor() {
  QWidget* e = nullptr;
  if (m_multiLine) {
    m_plain = new PlainEditor(this, m_selectionMargin);
    m_plain->viewport()->installEventFilter(this);
    connect(m_plain, &QPlainTextEdit::textChanged, this, &TextBoxW::onEditorText);
    e = m_plain;
  } else {
    m_line = new LineEditor(this, m_selectionMargin);
    connect(m_line, &QLineEdit::textChanged, this, &TextBoxW::onEditorText);
    e = m_line;
  }
  e->installEventFilter(this);
  // The inner editor is what takes the focus: it carries the box's name for
  // assistive technology (a new editor after a rebuild too).
  e->setAccessibleName(accessibleName());
  setFocusProxy(e);
  setLocked(m_locked);
  applyPalette();
  e->setInputMethodHints(s_imeOpen ? Qt::ImhNone : Qt::ImhPreferLatin);
  layoutEditor();
  e->show();
}

void TextBoxW::rebuild() {
  QWidget* old = hWnd();
  const QString text = editorText();
  const bool hadFocus = old && old->hasFocus();
  {
    QScopedValueRollback guard(m_rebuilding, true);
    m_line = nullptr;
    m_plain = nullptr;
    buildEditor();
    // A new child joins the end of the window's tab chain; it takes the old
    // editor's place instead.
    if (old) QWidget::setTabOrder(old, hWnd());
    if (m_line) {
      m_line->setText(text);
      m_line->setCursorPosition(0);
    } else {
      m_plain->setPlainText(text);
    }
    // The new editor takes the focus before the old one goes, so that the
    // focus does not wander off to the next field meanwhile.
    if (hadFocus) hWnd()->setFocus(Qt::OtherFocusReason);
    if (old) {
      old->removeEventFilter(this);
      old->disconnect(this);
      old->hide();
      old->deleteLater();
    }
  }
  m_lastText = editorText();
  emit hWndChanged(hWnd());
}

void TextBoxW::layoutEditor() {
  QWidget* e = hWnd();
  if (!e) return;
  const QMargins m = frameWidths(m_specialEffect) + QMargins(1, 1, 1, 1);
  e->setGeometry(rect().marginsRemoved(m));
}

void TextBoxW::applyPalette() {
  QWidget* e = hWnd();
  if (!e) return;
  QPalette pal = palette();
  const QColor back = resolvedColour(m_backColor, pal);
  const QColor fore = resolvedColour(m_foreColor, pal);
  // With HideSelection the selection stays but is not shown while another
  // control has the focus.
  const bool showSelection = !m_hideSelection || e->hasFocus();
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    pal.setColor(group, QPalette::Base, back);
    pal.setColor(group, QPalette::Text, fore);
    if (!showSelection) {
      pal.setColor(group, QPalette::Highlight, back);
      pal.setColor(group, QPalette::HighlightedText, fore);
    }
  }
  e->setPalette(pal);
}

void TextBoxW::paintEvent(QPaintEvent*) {
  QPainter p(this);
  FramePaint(p, QRectF(rect()), m_specialEffect, m_borderColor, true, syscolour::kButtonFace, 1, 1, palette());
}

void TextBoxW::resizeEvent(QResizeEvent*) { layoutEditor(); }

void TextBoxW::changeEvent(QEvent* e) {
  if (e->type() == QEvent::PaletteChange) applyPalette();
  QWidget::changeEvent(e);
}

QSize TextBoxW::sizeHint() const {
  const QMargins m = frameWidths(m_specialEffect) + QMargins(1, 1, 1, 1);
  const QWidget* e = hWnd();
  const QSize inner = e ? e->sizeHint() : QSize(100, 20);
  return inner.grownBy(m);
}

QSize TextBoxW::minimumSizeHint() const {
  const QMargins m = frameWidths(m_specialEffect) + QMargins(1, 1, 1, 1);
  return QSize(m.left() + m.right() + 4, m.top() + m.bottom() + fontMetrics().height());
}

// ---- selection and editing ---------------------------------------------------

qint32 TextBoxW::SelStart() const {
  if (m_line) return m_line->hasSelectedText() ? m_line->selectionStart() : m_line->cursorPosition();
  return m_plain->textCursor().selectionStart();
}

qint32 TextBoxW::SelLength() const {
  if (m_line) return qint32(m_line->selectedText().size());
  const QTextCursor c = m_plain->textCursor();
  return c.selectionEnd() - c.selectionStart();
}

QString TextBoxW::SelText() const {
  QString t = m_line ? m_line->selectedText() : m_plain->textCursor().selectedText();
  t.replace(QChar::ParagraphSeparator, u'\n');
  return t.replace(u'\n', QStringLiteral("\r\n"));
}

void TextBoxW::selectRange(int anchor, int position) {
  if (m_line) {
    m_line->setSelection(anchor, position - anchor);
    if (anchor == position) m_line->setCursorPosition(position);
    return;
  }
  QTextCursor c = m_plain->textCursor();
  c.setPosition(anchor);
  c.setPosition(position, QTextCursor::KeepAnchor);
  m_plain->setTextCursor(c);
}

void TextBoxW::setSelStart(qint32 start) {
  const int s = qBound(0, start, int(editorText().size()));
  selectRange(s, s);
}

void TextBoxW::setSelLength(qint32 length) {
  const int s = SelStart();
  const int n = qBound(0, length, int(editorText().size()) - s);
  selectRange(s, s + n);
}

void TextBoxW::replaceSelection(const QString& text) {
  const QString t = toEditorText(text);
  if (m_line) {
    const bool ro = m_line->isReadOnly();
    m_line->setReadOnly(false);
    m_line->insert(t);
    m_line->setReadOnly(ro);
    return;
  }
  QTextCursor c = m_plain->textCursor();
  c.insertText(t);
  m_plain->setTextCursor(c);
}

void TextBoxW::setSelText(const QString& text) { replaceSelection(text); }

bool TextBoxW::CanUndo() const {
  return m_line ? m_line->isUndoAvailable() : m_plain->document()->isUndoAvailable();
}

// A locked field is read-only for the menu and the host's edit commands
// alike: they copy from it but change nothing.
void TextBoxW::Cut() {
  if (m_locked || SelLength() == 0) return;
  Copy();
  replaceSelection({});
}

void TextBoxW::Copy() {
  if (m_line) m_line->copy();
  else m_plain->copy();
}

void TextBoxW::Paste() {
  if (m_locked) return;
  if (m_line) m_line->paste();
  else m_plain->paste();
}

void TextBoxW::Del() {
  if (!m_locked && SelLength() > 0) replaceSelection({});
}

void TextBoxW::Undo() {
  if (m_locked) return;
  if (m_line) m_line->undo();
  else m_plain->undo();
}

void TextBoxW::SelAll(bool fScroll) {
  const int n = int(editorText().size());
  if (fScroll) selectRange(0, n);
  else selectRange(n, 0);
}

void TextBoxW::Refresh() {
  update();
  if (QWidget* e = hWnd()) e->update();
}

void TextBoxW::SetFocus() { hWnd()->setFocus(Qt::OtherFocusReason); }

// ---- input method ---------------------------------------------------------------

bool TextBoxW::imeOpen() { return s_imeOpen; }
bool TextBoxW::imeComposing() { return s_composing; }

// Qt has no call that switches an input method on or off, so a closed input
// method is asked for through the hint to prefer Latin input; the user's own
// switch key keeps working either way.
void TextBoxW::setImeOpen(bool open) {
  s_imeOpen = open;
  if (!s_focused) return;
  if (QWidget* e = s_focused->hWnd()) {
    e->setInputMethodHints(open ? Qt::ImhNone : Qt::ImhPreferLatin);
    if (e->hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImHints);
  }
}

void TextBoxW::applyIme() {
  if (m_imeMode == 1) setImeOpen(true);
  else if (m_imeMode == 2) setImeOpen(false);
  else setImeOpen(s_imeOpen);
}

// ---- focus, keys and mouse ------------------------------------------------------

void TextBoxW::entered(QWidget* editor, Qt::FocusReason reason) {
  if (m_rebuilding || editor != hWnd()) return;
  applyPalette();
  // The focus coming back from a pop-up menu or from another window is no
  // entry into the field.
  if (reason == Qt::PopupFocusReason || (reason == Qt::ActiveWindowFocusReason && m_inside)) return;
  m_inside = true;
  s_focused = this;
  m_wholeSelected = false;
  const bool byMouse = reason == Qt::MouseFocusReason || m_mouseDown;
  if (m_enterFieldBehavior == 0 && !byMouse) {
    SelAll(false);
    m_wholeSelected = true;
  }
  applyIme();
  m_suppressedKey = 0;
  m_pressedKeys.clear();
  emit GotFocus();
}

void TextBoxW::left(QWidget* editor, Qt::FocusReason reason) {
  if (m_rebuilding || editor != hWnd()) return;
  applyPalette();
  if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason || !m_inside) return;
  m_inside = false;
  s_composing = false;
  if (s_focused == this) s_focused = nullptr;
  if (m_enterFieldBehavior == 0 && m_hideSelection && !m_mouseDown) setSelStart(SelStart());
  m_wholeSelected = false;
  emit LostFocus();
}

bool TextBoxW::wholeTextSelected() const { return SelStart() == 0 && SelLength() == editorText().size(); }

TextBoxW::Move TextBoxW::navigationTest(int key, int shift) const {
  if (shift & (kCtrlMask | kAltMask)) return Move::None;
  if (key == Qt::Key_Tab) return shift & kShiftMask ? Move::Backward : Move::Forward;
  if (key == Qt::Key_Backtab) return Move::Backward;
  if (shift) return Move::None;
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  if (enter && !m_multiLine) return Move::Forward;
  if (m_tabBehavior == 1 && m_wholeSelected && wholeTextSelected()) {
    if (enter || key == Qt::Key_Down) return Move::Forward;
    if (key == Qt::Key_Up) return Move::Backward;
  }
  return Move::None;
}

bool TextBoxW::keyPressed(QKeyEvent* e) {
  if (s_composing) return false;  // the input method's own keys
  const int key = e->key();
  const int shift = shiftOf(e->modifiers());
  if (m_suppressedKey) {
    // The held navigation key repeats; it moves once.
    if (key == m_suppressedKey && e->isAutoRepeat()) return true;
    m_suppressedKey = 0;
  }
  m_pressedKeys.insert(key);

  const Move move = navigationTest(key, shift);
  if (move != Move::None) {
    m_suppressedKey = key;
    if (m_validating) return true;
    bool cancel = false;
    {
      QScopedValueRollback guard(m_validating, true);
      emit Validation(cancel);
    }
    if (!cancel) focusNextPrevChild(move == Move::Forward);
    return true;
  }

  // A modifier on its own changes nothing in the field: Down right after
  // Shift was let go still moves on.
  if (!isModifier(key)) m_wholeSelected = false;
  int code = key;
  emit KeyDown(code, shift);
  if (code == 0) return true;
  if (m_ignoreShortcut && (shift & kCtrlMask) && isClipboardKey(key)) return true;
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return true;  // tabs are never typed

  if (e->text().size() == 1) {
    const int typed = e->text().at(0).unicode();
    int ch = typed;
    emit KeyPress(ch);
    if (ch == 0) return true;
    if (ch != typed) {
      const QChar c(char16_t(ch & 0xFFFF));
      if (!m_locked && (c.isPrint() || (m_multiLine && (c == u'\r' || c == u'\n')))) replaceSelection(QString(c));
      return true;
    }
  }
  return false;
}

bool TextBoxW::keyReleased(QKeyEvent* e) {
  if (s_composing) return false;
  const int key = e->key();
  // The release of a key pressed before the focus came here (the Tab that
  // moved it here) belongs to the field it was pressed in.
  if (!m_pressedKeys.contains(key)) return true;
  if (e->isAutoRepeat()) return false;
  m_pressedKeys.remove(key);
  if (key == m_suppressedKey) {
    m_suppressedKey = 0;
    return true;
  }
  int code = key;
  emit KeyUp(code, shiftOf(e->modifiers()));
  return code == 0;
}

bool TextBoxW::mouseEvent(QMouseEvent* e) {
  const int button = e->button() == Qt::LeftButton ? 1 : e->button() == Qt::RightButton ? 2 : 0;
  if (!button) return false;
  const int shift = shiftOf(e->modifiers());
  if (e->type() == QEvent::MouseButtonPress) {
    m_mouseDown = true;
    emit MouseDown(button, shift);
  } else if (e->type() == QEvent::MouseButtonRelease) {
    m_mouseDown = false;
    emit MouseUp(button, shift);
    if (button == 1) emit Click();
  }
  return false;
}

void TextBoxW::keyPressEvent(QKeyEvent* e) {
  // Tab and the arrow keys that the editor left alone stop here: the
  // container's own navigation never sees them.
  if (isArrowOrTab(e->key())) e->accept();
  else QWidget::keyPressEvent(e);
}

bool TextBoxW::eventFilter(QObject* watched, QEvent* e) {
  QWidget* editor = hWnd();
  if (!editor || (watched != editor && !(m_plain && watched == m_plain->viewport())))
    return QWidget::eventFilter(watched, e);
  switch (e->type()) {
    case QEvent::KeyPress:
      return keyPressed(static_cast<QKeyEvent*>(e));
    case QEvent::KeyRelease:
      return keyReleased(static_cast<QKeyEvent*>(e));
    case QEvent::ShortcutOverride: {
      auto* k = static_cast<QKeyEvent*>(e);
      const int shift = shiftOf(k->modifiers());
      // Left unaccepted, the host's menu shortcut runs instead of the editor.
      if (m_ignoreShortcut && (shift & kCtrlMask) && isClipboardKey(k->key())) return true;
      // A navigation key belongs to the field, whatever shortcut the host has
      // on it.
      if (!s_composing && navigationTest(k->key(), shift) != Move::None) {
        k->accept();
        return true;
      }
      return false;
    }
    case QEvent::InputMethod: {
      const bool composing = !static_cast<QInputMethodEvent*>(e)->preeditString().isEmpty();
      s_composing = composing;
      if (composing) s_imeOpen = true;
      return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
      return mouseEvent(static_cast<QMouseEvent*>(e));
    case QEvent::ContextMenu:
      showMenu(static_cast<QContextMenuEvent*>(e)->globalPos());
      return true;
    default:
      return false;
  }
}

// ---- context menu -----------------------------------------------------------------

void TextBoxW::prepareBuiltInMenu() {
  const bool selected = SelLength() > 0;
  const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
  m_items.undo->setEnabled(!m_locked && CanUndo());
  m_items.cut->setEnabled(!m_locked && selected);
  m_items.copy->setEnabled(selected);
  m_items.paste->setEnabled(!m_locked && clip && clip->hasText());
  m_items.del->setEnabled(!m_locked && selected);
  m_items.reconvert->setEnabled(CanReconvert());
  m_items.ime->setText(s_imeOpen ? menutext::kImeOff : menutext::kImeOn);
  m_items.ime->setData(s_imeOpen ? QStringLiteral("OFF") : QStringLiteral("ON"));
}

void TextBoxW::showMenu(const QPoint& globalPos) {
  QMenu* menu = m_popupMenu;
  if (!menu) return;
  if (menu == m_menu) {
    prepareBuiltInMenu();
  } else {
    emit InitPopup(menu);
    if (!menu) return;
  }
  menu->popup(globalPos);
}

}  // namespace qy
