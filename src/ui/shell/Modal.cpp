#include "ui/shell/Modal.h"

#include "model/WindowGeometry.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <deque>

namespace qy {

namespace {

std::deque<ModalHook>& hooks() {
  static std::deque<ModalHook> h;
  return h;
}

QStringList& titles() {
  static QStringList t;
  return t;
}

QPointer<QWidget>& frame() {
  static QPointer<QWidget> f;
  return f;
}

int logicalDpi(const QWidget* widget) {
  if (widget) return widget->logicalDpiY();
  if (const QScreen* s = QGuiApplication::primaryScreen()) return qRound(s->logicalDotsPerInchY());
  return 96;
}

bool& unattended() {
  static bool u = false;
  return u;
}

QStringList& acceptedUnattended() {
  static QStringList names;
  return names;
}

// A window just shown is drawn only once the window system has mapped it,
// which takes turns of the event loop: a box announcing long work, shown and
// then left while the work holds the program, would stay empty until the work
// ends. Turns of the loop wait for the mapping, half a second at most,
// without the user's input, which the command showing the box is not ready
// for.
void waitUntilExposed(QWidget& form) {
  const QPointer<QWindow> window = form.windowHandle();
  QElapsedTimer waited;
  waited.start();
  while (window && !window->isExposed() && waited.elapsed() < 500) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (window && !window->isExposed()) QThread::msleep(2);
  }
}

}  // namespace

void ModalSeam::push(ModalHook hook) { hooks().push_back(std::move(hook)); }
int ModalSeam::pending() { return int(hooks().size()); }
void ModalSeam::clear() {
  hooks().clear();
  titles().clear();
}
QStringList ModalSeam::shownTitles() { return titles(); }

void ModalSeam::setUnattended(bool u) { unattended() = u; }
void ModalSeam::acceptUnattended(const QString& objectName) { acceptedUnattended() << objectName; }

int execModal(QDialog& dialog) {
  titles() << dialog.windowTitle();
  if (hooks().empty() && !unattended()) {
    // The window the dialog came over takes the keyboard back, also where
    // no window manager hands it back.
    const QPointer<QWidget> was = QApplication::activeWindow();
    const int result = dialog.exec();
    if (was && was->isVisible() && !QApplication::activeModalWidget()) was->activateWindow();
    return result;
  }
  ModalHook hook;
  if (!hooks().empty()) {
    hook = std::move(hooks().front());
    hooks().pop_front();
  } else if (acceptedUnattended().contains(dialog.objectName())) {
    hook = [](QDialog& d) { d.accept(); };
  } else {
    hook = [](QDialog& d) { d.reject(); };
  }
  dialog.setResult(QDialog::Rejected);
  dialog.show();
  QPointer<QDialog> guard(&dialog);
  hook(dialog);
  if (guard && dialog.isVisible()) dialog.reject();
  return guard ? dialog.result() : QDialog::Rejected;
}

QWidget* frameWindow() { return frame().data(); }
void setFrameWindow(QWidget* f) { frame() = f; }

int ShowCentered(QWidget& form, int modal) {
  QWidget* owner = frameWindow();
  form.adjustSize();
  const QRect formRect(QPoint(0, 0), form.frameGeometry().size().expandedTo(form.size()));
  QRect frameRect;
  QRect screenRect;
  if (owner) {
    frameRect = owner->frameGeometry();
    if (const QScreen* s = owner->screen()) screenRect = s->availableGeometry();
  }
  if (screenRect.isEmpty())
    if (const QScreen* s = QGuiApplication::primaryScreen()) screenRect = s->availableGeometry();
  if (frameRect.isEmpty()) frameRect = screenRect;
  form.move(centeredOver(formRect, frameRect, screenRect).topLeft());
  setHourglass(false);
  if (modal == 1) {
    if (auto* d = qobject_cast<QDialog*>(&form)) return execModal(*d);
  }
  form.show();
  waitUntilExposed(form);
  form.repaint();
  return 0;
}

void setHourglass(bool on) {
  static bool shown = false;
  if (on == shown) return;
  shown = on;
  if (on)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

int twipsToPixels(double twips, const QWidget* widget) { return qRound(twips * logicalDpi(widget) / 1440.0); }

double pixelsToTwips(int pixels, const QWidget* widget) { return pixels * 1440.0 / logicalDpi(widget); }

}  // namespace qy
