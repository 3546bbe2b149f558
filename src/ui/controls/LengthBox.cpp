#include "ui/controls/LengthBox.h"

#include <QFocusEvent>
#include <QLineEdit>

namespace qy {

namespace {

class SelectOnKeyboardFocus : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (auto* box = qobject_cast<QLineEdit*>(watched); box && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason))
        // After the box's own handling, which would place the caret.
        QMetaObject::invokeMethod(box, &QLineEdit::selectAll, Qt::QueuedConnection);
    }
    return false;
  }
};

}  // namespace

QLineEdit* makeLengthBox(QWidget* parent, const QString& rule) {
  auto* box = new QLineEdit(parent);
  box->setProperty("Tag", rule);
  box->installEventFilter(new SelectOnKeyboardFocus(box));
  return box;
}

}  // namespace qy
