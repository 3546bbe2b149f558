#include "ui/document/FieldControls.h"

#include "model/FieldTypes.h"
#include "ui/controls/TextBoxW.h"

#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QApplication>
#include <QPainter>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace qy {

namespace {

// The dotted focus rectangle a field's box shows inside its edge while it
// (or, for a group of yes/no boxes, one of its boxes) holds the focus.
void paintFocusFrame(QWidget* w) {
  QPainter p(w);
  QPen pen(w->palette().color(QPalette::WindowText), 1, Qt::DotLine);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawRect(w->contentsRect().adjusted(1, 1, -2, -2));
}

class FramedPictureBox : public QLabel {
 public:
  FramedPictureBox(bool framed, QWidget* parent) : QLabel(parent), m_framed(framed) {}

 protected:
  void paintEvent(QPaintEvent* e) override {
    QLabel::paintEvent(e);
    if (m_framed && hasFocus()) paintFocusFrame(this);
  }

 private:
  bool m_framed;
};

// A yes/no box: a click turns it on or off. The grey state stands for a
// record without a value and is only ever set from the record.
class YesNoBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  void nextCheckState() override { setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked); }
};

class FramedGroupBox : public QWidget {
 public:
  FramedGroupBox(bool framed, QWidget* parent) : QWidget(parent), m_framed(framed) {}
  void setFramed(bool framed) {
    m_framed = framed;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (m_framed && isAncestorOf(QApplication::focusWidget())) paintFocusFrame(this);
  }

 private:
  bool m_framed;
};

}  // namespace

FieldControl::~FieldControl() {
  // Taken off the form (a field deleted, the form built again): its widget
  // must not stay behind on the surface.
  delete m_widget;
}

void FieldControl::watchFocus(QWidget* w) {
  w->installEventFilter(this);
  w->setProperty("Tag", QStringLiteral("FID=%1").arg(m_fid));
}

bool FieldControl::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    if (QWidget* w = widget()) w->update();  // its focus frame
    Q_EMIT entered(m_fid, reason == Qt::MouseFocusReason);
  } else if (event->type() == QEvent::FocusOut) {
    if (QWidget* w = widget()) w->update();
    Q_EMIT left(m_fid);
  } else if (event->type() == QEvent::KeyPress && (m_form == 1 || m_form == 5) &&
             qobject_cast<QLineEdit*>(watched)) {
    // Esc and Enter typed into a single-line box are not its text (the
    // window's keys act on them).
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
  }
  return QObject::eventFilter(watched, event);
}

void FieldControl::setColours(const QColor& back, const QColor& fore) {
  QWidget* w = widget();
  QPalette p = w->palette();
  p.setColor(QPalette::Base, back);
  p.setColor(QPalette::Window, back);
  p.setColor(QPalette::Text, fore);
  p.setColor(QPalette::WindowText, fore);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

void FieldControl::setFieldFont(const QFont& font) { widget()->setFont(font); }

void FieldControl::setAccessibleTitle(const QString& title) {
  widget()->setAccessibleName(title);
  for (QWidget* w : focusWidgets()) w->setAccessibleName(title);
}

// --- text boxes

TextFieldControl::TextFieldControl(int fid, int form, bool multiLine, QWidget* parent) : FieldControl(fid, form) {
  if (multiLine) {
    m_multi = own(new QPlainTextEdit(parent));
    m_multi->setObjectName(QStringLiteral("txtmFD"));
    m_multi->setTabChangesFocus(true);
    m_multi->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    watchFocus(m_multi);
  } else {
    m_line = own(new QLineEdit(parent));
    m_line->setObjectName(QStringLiteral("txtsFD"));
    watchFocus(m_line);
  }
}

TextFieldControl::TextFieldControl(int fid, const WideStyle& style, QWidget* parent) : FieldControl(fid, 9) {
  m_wide = own(new TextBoxW(parent));
  m_wide->setObjectName(QStringLiteral("txwFD"));
  m_wide->setProperty("Tag", QStringLiteral("FID=%1").arg(fid));
  setWideStyle(style);
  // Entered from the keyboard the whole text is selected, as in the other
  // text boxes.
  m_wide->setEnterFieldBehavior(0);
  connect(m_wide, &TextBoxW::GotFocus, this, [this] { Q_EMIT entered(this->fid(), false); });
  connect(m_wide, &TextBoxW::LostFocus, this, [this] { Q_EMIT left(this->fid()); });
}

void TextFieldControl::setWideStyle(const WideStyle& style) {
  if (!m_wide) return;
  m_wide->setMultiLine(style.multiLine);
  m_wide->setSpecialEffect(style.specialEffect);
  m_wide->setBorderColor(style.borderColour);
  m_wide->setCodePage(style.codePage);
}

QWidget* TextFieldControl::widget() const {
  if (m_wide) return m_wide;
  return m_multi ? static_cast<QWidget*>(m_multi) : static_cast<QWidget*>(m_line);
}

QList<QWidget*> TextFieldControl::focusWidgets() const {
  // The wide text box takes the focus in its inner editor.
  if (m_wide) return {m_wide->hWnd()};
  return {widget()};
}

bool TextFieldControl::multiLine() const { return m_multi != nullptr || (m_wide && m_wide->MultiLine()); }

void TextFieldControl::setColours(const QColor& back, const QColor& fore) {
  if (!m_wide) {
    FieldControl::setColours(back, fore);
    return;
  }
  const auto stored = [](const QColor& c) { return quint32(c.red()) | quint32(c.green()) << 8 | quint32(c.blue()) << 16; };
  m_wide->setBackColor(stored(back));
  m_wide->setForeColor(stored(fore));
}

QString TextFieldControl::text() const {
  if (m_wide) return m_wide->Text();
  return m_multi ? m_multi->toPlainText() : m_line->text();
}

void TextFieldControl::setText(const QString& text) {
  if (m_wide) {
    m_wide->setText(text);
    m_wide->setSelStart(0);
  } else if (m_multi) {
    m_multi->setPlainText(text);
  } else {
    // A single line shows the first line of a value that holds several.
    m_line->setText(text);
    m_line->setCursorPosition(0);
  }
  clearDataChanged();
}

void TextFieldControl::selectAll() {
  if (m_wide)
    m_wide->SelAll(false);
  else if (m_multi)
    m_multi->selectAll();
  else
    m_line->selectAll();
}

void TextFieldControl::caretToStart() {
  if (m_wide) {
    m_wide->setSelStart(0);
  } else if (m_multi) {
    QTextCursor c = m_multi->textCursor();
    c.movePosition(QTextCursor::Start);
    m_multi->setTextCursor(c);
  } else {
    m_line->deselect();
    m_line->setCursorPosition(0);
  }
}

void TextFieldControl::insertText(const QString& text) {
  if (m_wide)
    m_wide->setSelText(text);
  else if (m_multi)
    m_multi->insertPlainText(text);
  else
    m_line->insert(text);
}

void TextFieldControl::selectInText(const QString& text, qsizetype start, qsizetype length) {
  const auto at = [&](qsizetype p) {
    qsizetype n = p;
    if (!m_line)
      for (qsizetype i = 0; i + 1 < p && i + 1 < text.size(); ++i)
        if (text[i] == u'\r' && text[i + 1] == u'\n') --n;
    return int(n);
  };
  const int from = at(start);
  const int to = at(start + length);
  if (m_wide) {
    m_wide->setSelStart(from);
    m_wide->setSelLength(to - from);
  } else if (m_multi) {
    QTextCursor c = m_multi->textCursor();
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    m_multi->setTextCursor(c);
  } else {
    m_line->setSelection(from, to - from);
  }
}

qsizetype TextFieldControl::caretInText() const {
  if (m_multi) return m_multi->textCursor().position();
  if (m_line) return m_line->cursorPosition();
  // The wide box counts CR LF as one character; text() holds both.
  const QString t = text();
  qsizetype at = 0;
  for (int editor = 0; editor < m_wide->SelStart() && at < t.size(); ++editor)
    at += t[at] == u'\r' && at + 1 < t.size() && t[at + 1] == u'\n' ? 2 : 1;
  return at;
}

QString TextFieldControl::selectedText() const {
  if (m_wide) return m_wide->SelText();
  if (m_multi) return m_multi->textCursor().selectedText().replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
  return m_line->selectedText();
}

void TextFieldControl::setLocked(bool locked) {
  if (m_wide)
    m_wide->setLocked(locked);
  else if (m_multi)
    m_multi->setReadOnly(locked);
  else
    m_line->setReadOnly(locked);
}

bool TextFieldControl::dataChanged() const {
  if (m_wide) return m_wide->DataChanged();
  return m_multi ? m_multi->document()->isModified() : m_line->isModified();
}

void TextFieldControl::clearDataChanged() { setDataChanged(false); }

void TextFieldControl::setDataChanged(bool on) {
  if (m_wide)
    m_wide->setDataChanged(on);
  else if (m_multi)
    m_multi->document()->setModified(on);
  else
    m_line->setModified(on);
}

// --- check boxes

CheckFieldControl::CheckFieldControl(int fid, int count, bool captions, const QStringList& names, QWidget* parent)
    : FieldControl(fid, 7), m_captions(captions), m_names(names) {
  m_box = own(new FramedGroupBox(!captions, parent));
  m_box->setObjectName(QStringLiteral("picFD"));
  m_box->setProperty("Tag", QStringLiteral("FID=%1").arg(fid));
  for (int i = 0; i < count; ++i) {
    auto* c = new YesNoBox(m_box);
    c->setObjectName(QStringLiteral("chkFD"));
    c->setTristate(true);
    watchFocus(c);
    m_checks << c;
  }
  m_box->installEventFilter(this);
  setCaptions(captions);
}

void CheckFieldControl::setCaptions(bool captions) {
  m_captions = captions;
  // Without captions the group shows where the focus is by a frame.
  static_cast<FramedGroupBox*>(m_box)->setFramed(!captions);
  for (int i = 0; i < m_checks.size(); ++i) m_checks[i]->setText(captions ? m_names.value(i) : QString());
  stack();
}

bool CheckFieldControl::eventFilter(QObject* watched, QEvent* event) {
  // The boxes are centred in the group: its width is set after they are made.
  if (watched == m_box && event->type() == QEvent::Resize) stack();
  return FieldControl::eventFilter(watched, event);
}

void CheckFieldControl::stack() {
  // Stacked from the top, 2 pixels apart; boxes without captions are 13
  // pixels wide and centred, captioned ones take the box's width.
  int top = 2;
  for (QCheckBox* c : m_checks) {
    const int h = c->sizeHint().height();
    if (m_captions)
      c->setGeometry(2, top, qMax(13, m_box->width() - 2), h);
    else
      c->setGeometry(qMax(0, (m_box->width() - 13) / 2), top, 13 + 4, h);
    top += h + 2;
  }
  m_box->setFixedHeight(top + 4 - 2);
}

QList<QWidget*> CheckFieldControl::focusWidgets() const {
  QList<QWidget*> out;
  for (QCheckBox* c : m_checks) out << c;
  return out;
}

int CheckFieldControl::value(int i) const {
  switch (m_checks.value(i) ? m_checks[i]->checkState() : Qt::PartiallyChecked) {
    case Qt::Checked:
      return 1;
    case Qt::Unchecked:
      return 0;
    default:
      return 2;
  }
}

void CheckFieldControl::setValue(int i, int value) {
  if (QCheckBox* c = m_checks.value(i))
    c->setCheckState(value == 1 ? Qt::Checked : value == 0 ? Qt::Unchecked : Qt::PartiallyChecked);
}

void CheckFieldControl::setLocked(bool locked) {
  for (QCheckBox* c : m_checks) c->setEnabled(!locked);
}

void CheckFieldControl::setColours(const QColor& back, const QColor& fore) {
  FieldControl::setColours(back, fore);
  for (QCheckBox* c : m_checks) c->setPalette(m_box->palette());
}

void CheckFieldControl::setAccessibleTitle(const QString& title) {
  // One box says the title; each of several also says its data field.
  m_box->setAccessibleName(title);
  for (int i = 0; i < m_checks.size(); ++i)
    m_checks[i]->setAccessibleName(m_checks.size() == 1 ? title : title + QStringLiteral(" ") + m_names.value(i));
}

void CheckFieldControl::setFieldFont(const QFont& font) {
  for (QCheckBox* c : m_checks) c->setFont(font);
  stack();
}

// --- picture boxes

PictureFieldControl::PictureFieldControl(int fid, int form, QWidget* parent) : FieldControl(fid, form) {
  m_box = own(new FramedPictureBox(form == 3 || form == 4 || form == 8, parent));
  m_box->setObjectName(QStringLiteral("picFD"));
  m_box->setFrameShape(QFrame::Box);
  m_box->setAlignment(Qt::AlignCenter);
  m_box->setFocusPolicy(Qt::StrongFocus);
  watchFocus(m_box);
  const int labels = form == 4 ? 2 : form == 8 ? 3 : 0;
  for (int i = 0; i < labels; ++i) {
    auto* l = new QLabel(m_box);
    l->setObjectName(QStringLiteral("lblFD"));
    m_labels << l;
  }
  if (form == 8 && !m_labels.isEmpty()) {
    // The display text of a link stands inside the box, underlined.
    QFont f = m_labels[0]->font();
    f.setUnderline(true);
    m_labels[0]->setFont(f);
    m_labels[0]->move(1, 1);
    for (int i = 1; i < m_labels.size(); ++i) m_labels[i]->hide();
  } else {
    for (int i = 0; i < m_labels.size(); ++i) {
      m_labels[i]->move(2, 2 + i * 16);
      // An album's path and date stand over the picture: on a pale band,
      // so that they stay readable over a dark photograph.
      QPalette pal = m_labels[i]->palette();
      QColor band = pal.color(QPalette::Window);
      band.setAlpha(200);
      pal.setColor(QPalette::Window, band);
      m_labels[i]->setPalette(pal);
      m_labels[i]->setAutoFillBackground(true);
    }
  }
}

void PictureFieldControl::setAccessibleTitle(const QString& title) {
  m_box->setAccessibleName(title);
  describe();
}

void PictureFieldControl::describe() {
  // What the box holds, as a screen reader says it: the link or the
  // picture's file and date, or whether there is a picture at all.
  QStringList parts;
  for (QLabel* l : m_labels)
    if (!l->text().isEmpty() && !parts.contains(l->text())) parts << l->text();
  if (parts.isEmpty()) parts << QString::fromUtf16(m_image.isNull() ? u"画像なし" : u"画像");
  m_box->setAccessibleDescription(parts.join(QStringLiteral(" ")));
}

void PictureFieldControl::setPicture(const QImage& image) {
  m_image = image;
  describe();
  render();
}

void PictureFieldControl::setSizeMode(int mode) {
  if (mode == m_sizeMode) return;
  m_sizeMode = mode;
  render();
}

void PictureFieldControl::render() {
  if (m_image.isNull()) {
    m_box->setPixmap(QPixmap());
    return;
  }
  const QSize inner = (m_box->size() - QSize(4, 4)).expandedTo(QSize(1, 1));
  if (displayForm() == displayform::kAlbum) {
    for (QLabel* l : m_labels) fitLabel(l);
    // A thumbnail is never enlarged: one smaller than the box (an icon, a
    // small picture) shows at its own size.
    if (m_sizeMode == kZoom && m_image.width() <= inner.width() && m_image.height() <= inner.height()) {
      m_box->setAlignment(Qt::AlignCenter);
      m_box->setPixmap(QPixmap::fromImage(m_image));
      return;
    }
  }
  switch (m_sizeMode) {
    case kStretch:
      m_box->setAlignment(Qt::AlignCenter);
      m_box->setPixmap(QPixmap::fromImage(m_image.scaled(inner, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
      break;
    case kClip:
    case kAutoSize:
      // At its own size; what does not fit is cut off at the right and the
      // bottom.
      m_box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      m_box->setPixmap(QPixmap::fromImage(m_image));
      break;
    default:
      m_box->setAlignment(Qt::AlignCenter);
      m_box->setPixmap(QPixmap::fromImage(m_image.scaled(inner, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
      break;
  }
}

void PictureFieldControl::setLinkColour(const QColor& colour) {
  if (m_labels.isEmpty()) return;
  QPalette p = m_labels[0]->palette();
  p.setColor(QPalette::WindowText, colour);
  m_labels[0]->setPalette(p);
}

QStringList PictureFieldControl::labels() const {
  QStringList out;
  for (QLabel* l : m_labels) {
    const QVariant full = l->property("fullText");
    out << (full.isValid() ? full.toString() : l->text());
  }
  return out;
}

void PictureFieldControl::setLabel(int i, const QString& text) {
  if (QLabel* l = m_labels.value(i)) {
    if (displayForm() == displayform::kAlbum) {
      // A long path shows its end, the file's name, within the box.
      l->setProperty("fullText", text);
      l->setToolTip(text);
      fitLabel(l);
    } else {
      l->setText(text);
      l->adjustSize();
    }
    describe();
  }
}

void PictureFieldControl::fitLabel(QLabel* l) {
  const int room = std::max(8, m_box->width() - 6);
  l->setText(l->fontMetrics().elidedText(l->property("fullText").toString(), Qt::ElideLeft, room));
  l->adjustSize();
}

}  // namespace qy
