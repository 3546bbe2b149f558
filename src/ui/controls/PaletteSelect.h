// PaletteSelect: the colour palette of the format dialogs. A wide swatch
// captioned "なし" (the default colour) over eight rows of five colours, and
// the "その他の色 ..." button one gap under them. A click or a drag over the
// swatches chooses a colour; the chosen swatch is framed in the highlight
// colour.
//
// Swatches are numbered 1 (the default) to 41; -1 stands for a colour that
// is not in the palette. Colours are stored colours (ColourResolve.h).
#pragma once

#include <QWidget>

#include <array>

class QPushButton;

namespace qy {

class PaletteSelect : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSwatches = 41;
  // The forty colours of swatches 2 to 41, row by row.
  static const std::array<quint32, 40> kColours;

  // `swatch` is the size of one colour swatch, in pixels; the gap between
  // swatches is a tenth of its width.
  explicit PaletteSelect(QSize swatch, QWidget* parent = nullptr);

  // The default colour the window background, swatch 1 selected.
  void initialise();
  // Selects swatch i (1..41) and answers the colour it stands for.
  quint32 select(int swatch);
  // Selects the first swatch of 2..41 that has the colour, else none (-1);
  // the colour becomes the chosen one either way.
  void setColour(quint32 colour);
  void setDefaultColour(quint32 colour);

  int selected() const { return m_selected; }
  quint32 colour() const { return m_colour; }
  quint32 defaultColour() const { return m_default; }
  // The swatch under a point of the widget, 0 for none.
  int swatchAt(QPoint at) const;
  QRect swatchRect(int swatch) const;
  QPushButton* otherButton() const { return m_other; }

 signals:
  // The user chose a colour (a click or a drag over the swatches).
  void colourChosen(quint32 colour);
  // "その他の色 ..." was pressed: the dialog shows the colour dialog.
  void otherColourRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // A user's choice of a swatch (0: none): selected and told.
  void choose(int swatch);

  QSize m_swatch;
  int m_gap;
  int m_selected = 1;
  quint32 m_colour;
  quint32 m_default;
  bool m_dragging = false;
  QPushButton* m_other = nullptr;
};

}  // namespace qy
