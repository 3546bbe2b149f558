// ToolTip: tool tips over rectangles of a control (the tally band's
// segments, the histogram's bars, the album's pictures). Each tool is a
// text over a rectangle of the target in pixels; resting the pointer on one
// shows its text in a small window of its own, also while the target's
// window is not the active one.
#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <vector>

class QLabel;
class QWidget;

namespace qy {

class ToolTip : public QObject {
  Q_OBJECT
 public:
  explicit ToolTip(QObject* parent = nullptr);
  ~ToolTip() override;

  // Attaches to the target (dropping any tools of an earlier one).
  void Create(QWidget* target);
  void Destroy();
  // Adds a tool over a rectangle of the target; returns its number (from 1).
  int AddTool(const QString& text, const QRect& rect);

  int MaxWidth() const { return m_maxWidth; }
  void setMaxWidth(int pixels);
  QColor BackColor() const { return m_back; }
  void setBackColor(const QColor& c);
  QColor ForeColor() const { return m_fore; }
  void setForeColor(const QColor& c);
  // True once a tool was added.
  bool fAdded() const { return !m_tools.empty(); }

  QWidget* target() const { return m_target; }
  int toolCount() const { return int(m_tools.size()); }
  QString toolText(int number) const;
  QRect toolRect(int number) const;
  // The tool under a point of the target; 0 for none.
  int toolAt(const QPoint& pos) const;
  // Shows the tool under a point of the target, hides the tip elsewhere.
  void showAt(const QPoint& pos);
  void hide();
  // The tip's window, while one was made (for the tests).
  QLabel* tipWindow() const { return m_tip; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void applyLook();

  struct Tool {
    QString text;
    QRect rect;
  };
  QPointer<QWidget> m_target;
  std::vector<Tool> m_tools;
  QLabel* m_tip = nullptr;
  int m_shown = 0;
  int m_maxWidth = 0;  // 0: as wide as the text
  QColor m_back, m_fore;
};

}  // namespace qy
