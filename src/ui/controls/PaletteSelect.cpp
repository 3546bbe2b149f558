#include "ui/controls/PaletteSelect.h"

#include "render/ColourResolve.h"
#include "render/FramePaint.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace qy {

// Written as stored colours: blue in the high byte, red in the low one.
const std::array<quint32, 40> PaletteSelect::kColours = {
    0xFFFFFF, 0xE0E0E0, 0xC0C0FF, 0xC0E0FF, 0xE0FFFF,  //
    0xC0FFC0, 0xFFFFC0, 0xFFC0C0, 0xFFC0FF, 0x0000C0,  //
    0x0040C0, 0x00C0C0, 0x00C000, 0xC0C000, 0xC00000,  //
    0xC000C0, 0xC0C0C0, 0x404040, 0x8080FF, 0x80C0FF,  //
    0x80FFFF, 0x80FF80, 0xFFFF80, 0xFF8080, 0xFF80FF,  //
    0x000080, 0x004080, 0x008080, 0x008000, 0x808000,  //
    0x800000, 0x800080, 0x808080, 0x000000, 0x0000FF,  //
    0x0080FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000,
};

namespace {
constexpr int kColumns = 5, kRows = 8;
}

PaletteSelect::PaletteSelect(QSize swatch, QWidget* parent)
    : QWidget(parent), m_swatch(swatch), m_gap(std::max(1, swatch.width() / 10)), m_colour(syscolour::kWindow),
      m_default(syscolour::kWindow) {
  setAccessibleName(QString::fromUtf16(u"色"));
  m_other = new QPushButton(QString::fromUtf16(u"その他の色 ..."), this);
  const QRect grid = swatchRect(1).united(swatchRect(kSwatches));
  const QSize button = m_other->sizeHint();
  m_other->setGeometry(grid.right() + 1 - button.width(), grid.bottom() + 1 + m_gap, button.width(), button.height());
  setFixedSize(grid.width(), grid.height() + m_gap + button.height());
  connect(m_other, &QPushButton::clicked, this, &PaletteSelect::otherColourRequested);
}

QRect PaletteSelect::swatchRect(int swatch) const {
  const int w = m_swatch.width(), h = m_swatch.height();
  if (swatch == 1) return QRect(0, 0, kColumns * w + (kColumns - 1) * m_gap, h);
  if (swatch < 2 || swatch > kSwatches) return {};
  const int i = swatch - 2;
  return QRect((i % kColumns) * (w + m_gap), (i / kColumns + 1) * (h + m_gap), w, h);
}

int PaletteSelect::swatchAt(QPoint at) const {
  for (int i = 1; i <= kSwatches; ++i)
    if (swatchRect(i).contains(at)) return i;
  return 0;
}

void PaletteSelect::initialise() {
  m_default = syscolour::kWindow;
  select(1);
}

quint32 PaletteSelect::select(int swatch) {
  if (swatch < 1 || swatch > kSwatches) return m_colour;
  m_selected = swatch;
  m_colour = swatch == 1 ? m_default : kColours[size_t(swatch - 2)];
  update();
  return m_colour;
}

void PaletteSelect::setColour(quint32 colour) {
  const auto at = std::find(kColours.begin(), kColours.end(), colour);
  m_selected = at == kColours.end() ? -1 : int(at - kColours.begin()) + 2;
  m_colour = colour;
  update();
}

void PaletteSelect::setDefaultColour(quint32 colour) {
  m_default = colour;
  if (m_selected == 1) m_colour = colour;
  update();
}

void PaletteSelect::choose(int swatch) {
  if (swatch != 0) emit colourChosen(select(swatch));
}

void PaletteSelect::paintEvent(QPaintEvent*) {
  QPainter p(this);
  for (int i = 1; i <= kSwatches; ++i) {
    const QRect r = swatchRect(i);
    const quint32 colour = i == 1 ? syscolour::kButtonFace : kColours[size_t(i - 2)];
    if (i == m_selected) {
      FramePaint(p, r, frame::kInside, syscolour::kHighlight, i != 1, colour);
    } else {
      FramePaint(p, r, frame::kSunken, 0, true, colour);
    }
    if (i == 1) {
      p.setPen(palette().color(QPalette::ButtonText));
      p.drawText(r, Qt::AlignCenter, QString::fromUtf16(u"なし"));
    }
  }
}

void PaletteSelect::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  m_dragging = true;
  choose(swatchAt(event->position().toPoint()));
}

void PaletteSelect::mouseMoveEvent(QMouseEvent* event) {
  // Dragging chooses the swatch under the pointer when it changes.
  const int swatch = swatchAt(event->position().toPoint());
  if (m_dragging && swatch != m_selected) choose(swatch);
}

void PaletteSelect::mouseReleaseEvent(QMouseEvent*) { m_dragging = false; }

}  // namespace qy
