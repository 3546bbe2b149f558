// The form sheet's surface (`picFrm`) and the navigation bar under the card
// area: the surface paints its background and the fields' titles through
// its window; the bar's buttons move through the records.
#pragma once

#include <QLabel>
#include <QWidget>

#include <functional>

class QToolButton;

namespace qy {

class FormSurface : public QWidget {
  Q_OBJECT
 public:
  explicit FormSurface(QWidget* parent = nullptr);
  std::function<void(QPainter&, const QRect&)> painter;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class NavigationBar : public QWidget {
  Q_OBJECT
 public:
  explicit NavigationBar(QWidget* parent = nullptr);
  // Buttons 1 first, 2 previous, 3 next, 4 last, 5 new.
  QToolButton* button(int index) const { return m_buttons.value(index - 1); }
  QLabel* recordLabel() const { return m_lblRec; }

 Q_SIGNALS:
  void pressed(int index);
  void released(int index);

 private:
  QList<QToolButton*> m_buttons;
  QLabel* m_lblRec;
};

}  // namespace qy
