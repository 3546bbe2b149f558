/*
 * Builds the form surface, whose painting is left entirely to the `painter` callback, and the
 * navigation bar: five tool buttons around a record-number label, each reporting press and release
 * through the bar's signals.
 */
#include "ui/document/FormSurface.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPaintEvent>
#include <QToolButton>

namespace qy {

FormSurface::FormSurface(QWidget* parent) : QWidget(parent) {}

void FormSurface::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  // With no painter set nothing is drawn here; the callback gets only the rectangle that needs
  // repainting.
  if (painter) painter(p, event->rect());
}

NavigationBar::NavigationBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("picNavi"));
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  // First, previous, (number), next, last, new.
  static const std::pair<Qt::ArrowType, const char16_t*> kButtons[] = {
      {Qt::NoArrow, u"|◀"}, {Qt::LeftArrow, nullptr}, {Qt::RightArrow, nullptr}, {Qt::NoArrow, u"▶|"},
      {Qt::NoArrow, u"▶*"}};
  // What a screen reader says of each button and of the number.
  static const char16_t* const kNames[] = {u"最初のﾚｺｰﾄﾞ", u"前のﾚｺｰﾄﾞ", u"次のﾚｺｰﾄﾞ", u"最後のﾚｺｰﾄﾞ", u"新しいﾚｺｰﾄﾞ"};
  for (int i = 0; i < 5; ++i) {
    auto* b = new QToolButton(this);
    b->setObjectName(QStringLiteral("imgNavi(%1)").arg(i + 1));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAccessibleName(QString::fromUtf16(kNames[i]));
    // An entry with text shows that text; an entry without text shows its arrow instead.
    if (kButtons[i].second)
      b->setText(QString::fromUtf16(kButtons[i].second));
    else
      b->setArrowType(kButtons[i].first);
    // The signals carry i + 1, so their indexes match button(), which counts from 1.
    connect(b, &QToolButton::pressed, this, [this, i] { Q_EMIT pressed(i + 1); });
    connect(b, &QToolButton::released, this, [this, i] { Q_EMIT released(i + 1); });
    m_buttons << b;
  }
  m_lblRec = new QLabel(this);
  m_lblRec->setObjectName(QStringLiteral("lblRec"));
  m_lblRec->setAlignment(Qt::AlignCenter);
  m_lblRec->setAccessibleName(QString::fromUtf16(u"ﾚｺｰﾄﾞ番号"));
  // Wide enough for seven digits before any number is shown.
  m_lblRec->setMinimumWidth(m_lblRec->fontMetrics().horizontalAdvance(QStringLiteral("0000000")));
  m_lblRec->setFrameShape(QFrame::StyledPanel);
  // The label is created after every button but placed between previous and next.
  l->addWidget(m_buttons[0]);
  l->addWidget(m_buttons[1]);
  l->addWidget(m_lblRec);
  l->addWidget(m_buttons[2]);
  l->addWidget(m_buttons[3]);
  l->addWidget(m_buttons[4]);
}

}  // namespace qy
