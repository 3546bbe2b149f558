/*
 * Builds a reading, in kana, of text typed into one field and appends it to another, such as a
 * name field feeding its reading field. Only one source–target pair exists at a time, held in
 * s_pair; Attach replaces it and Release ends it. The pair filters events of the source's editor
 * widget: input-method events give the reading through ruby attributes or the kana of the last
 * composition, plain key presses append printable characters, and Backspace or Delete that empties
 * the source also empties the target. When either widget is destroyed, the pair is released.
 */
#include "ui/controls/Imecomp.h"

#include "ui/controls/TextBoxW.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextEdit>

namespace qy {

namespace {

// The single active pair; Attach and Release are the only code that sets it.
Imecomp* s_pair = nullptr;

// Kanji, as the reading field must never receive them.
bool hasIdeograph(const QString& s) {
  for (char32_t u : s.toUcs4()) {
    if ((u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) ||
        (u >= 0x20000 && u <= 0x3FFFF) || u == 0x3005)
      return true;
  }
  return false;
}

QString rubyOf(const QInputMethodEvent* e) {
  QString ruby;
  for (const auto& a : e->attributes())
    if (a.type == QInputMethodEvent::Ruby) ruby += a.value.toString();
  return ruby;
}

bool isReadOnly(const QWidget* w) {
  if (auto* t = qobject_cast<const TextBoxW*>(w)) return t->Locked();
  if (auto* l = qobject_cast<const QLineEdit*>(w)) return l->isReadOnly();
  if (auto* p = qobject_cast<const QPlainTextEdit*>(w)) return p->isReadOnly();
  if (auto* t = qobject_cast<const QTextEdit*>(w)) return t->isReadOnly();
  // Widgets of any other type count as read-only, so key presses in them are never copied.
  return true;
}

}  // namespace

QString Imecomp::textOf(const QWidget* w) {
  if (auto* t = qobject_cast<const TextBoxW*>(w)) return t->Text();
  if (auto* l = qobject_cast<const QLineEdit*>(w)) return l->text();
  if (auto* p = qobject_cast<const QPlainTextEdit*>(w)) return p->toPlainText();
  if (auto* t = qobject_cast<const QTextEdit*>(w)) return t->toPlainText();
  return {};
}

void Imecomp::setTextOf(QWidget* w, const QString& text) {
  if (auto* t = qobject_cast<TextBoxW*>(w)) t->setText(text);
  else if (auto* l = qobject_cast<QLineEdit*>(w)) l->setText(text);
  else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) p->setPlainText(text);
  else if (auto* t = qobject_cast<QTextEdit*>(w)) t->setPlainText(text);
}

void Imecomp::Attach(QWidget* source, QWidget* target, Conversion conversion) {
  // The previous pair is released first; a null source or target simply leaves no pair.
  Release();
  if (source && target) s_pair = new Imecomp(source, target, std::move(conversion));
}

void Imecomp::Release() {
  if (!s_pair) return;
  Imecomp* pair = s_pair;
  // s_pair is cleared before the work begins, so a Release reached again during it, for example
  // through a destroyed signal, returns at once.
  s_pair = nullptr;
  // A source left empty takes its reading away with it.
  if (pair->m_source && pair->m_target && textOf(pair->m_source).isEmpty()) setTextOf(pair->m_target, {});
  delete pair;
}

QWidget* Imecomp::source() { return s_pair ? s_pair->m_source.data() : nullptr; }
QWidget* Imecomp::target() { return s_pair ? s_pair->m_target.data() : nullptr; }

Imecomp::Imecomp(QWidget* source, QWidget* target, Conversion conversion)
    : m_source(source), m_target(target), m_conversion(std::move(conversion)) {
  if (auto* box = qobject_cast<TextBoxW*>(source)) {
    // A TextBoxW is watched through its inner editor, and watching follows hWndChanged when that
    // editor is replaced.
    watch(box->hWnd());
    connect(box, &TextBoxW::hWndChanged, this, &Imecomp::watch);
  } else {
    watch(source);
  }
  // A pair whose field goes away is over.
  connect(source, &QObject::destroyed, this, [] { Release(); });
  connect(target, &QObject::destroyed, this, [] { Release(); });
}

Imecomp::~Imecomp() {
  if (m_editor) m_editor->removeEventFilter(this);
}

void Imecomp::watch(QWidget* editor) {
  if (m_editor) m_editor->removeEventFilter(this);
  m_editor = editor;
  if (m_editor) m_editor->installEventFilter(this);
}

bool Imecomp::eventFilter(QObject* watched, QEvent* e) {
  // m_busy blocks re-entry while this filter is writing to the target.
  if (watched != m_editor || m_busy || !m_target) return false;
  QScopedValueRollback guard(m_busy, true);
  switch (e->type()) {
    case QEvent::InputMethod:
      inputMethod(static_cast<QInputMethodEvent*>(e));
      break;
    case QEvent::KeyPress: {
      // Typed without the input method: the character is its own reading.
      auto* k = static_cast<QKeyEvent*>(e);
      const QString text = k->text();
      if (!TextBoxW::imeComposing() && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
          !text.isEmpty() && text.at(0).isPrint() && !isReadOnly(m_source))
        append(text);
      break;
    }
    case QEvent::KeyRelease:
      keyReleased(static_cast<QKeyEvent*>(e));
      break;
    default:
      break;
  }
  // Returns false, so the editor still receives every event.
  return false;
}

void Imecomp::inputMethod(const QInputMethodEvent* e) {
  const QString commit = e->commitString();
  const QString preedit = e->preeditString();
  const QString ruby = rubyOf(e);
  if (commit.isEmpty()) {
    // A composition that is still open records its kana, preferring ruby, and skips preedit text
    // that already contains kanji.
    if (preedit.isEmpty()) m_kana.clear();  // the composition was given up
    else if (!ruby.isEmpty()) m_kana = ruby;
    else if (!hasIdeograph(preedit)) m_kana = preedit;
    return;
  }
  QString reading;
  if (!ruby.isEmpty()) {
    reading = ruby;
  } else if (!m_kana.isEmpty()) {
    reading = m_kana;
    // Part of the composition may stay open: its kana are not this result's.
    if (!preedit.isEmpty() && !hasIdeograph(preedit) && reading.endsWith(preedit) && reading != preedit)
      reading.chop(preedit.size());
  } else if (!hasIdeograph(commit)) {
    reading = commit;
  }
  append(reading);
  m_kana = hasIdeograph(preedit) ? QString() : preedit;
}

void Imecomp::keyReleased(const QKeyEvent* e) {
  if ((e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete) && textOf(m_source).isEmpty())
    setTextOf(m_target, {});
}

void Imecomp::append(const QString& reading) {
  if (reading.isEmpty()) return;
  // The conversion, when one is set, is applied to each piece before it is appended, never to the
  // whole target.
  setTextOf(m_target, textOf(m_target) + (m_conversion ? m_conversion(reading) : reading));
}

}  // namespace qy
