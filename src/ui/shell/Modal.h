// Showing the program's windows: every modal dialog goes through execModal,
// and every dialog that belongs to the frame is placed by ShowCentered.
//
// execModal is also the seam through which tests answer dialogs: a test
// queues a hook, and the next modal dialog is shown (without an event loop
// of its own) and handed to the hook, which fills it in and closes it the way
// a person would (accept(), a click on a button, reject()). A dialog the hook
// leaves open is rejected, so a test never hangs on a window.
#pragma once

#include <QRect>
#include <QStringList>

#include <functional>

class QDialog;
class QWidget;

namespace qy {

using ModalHook = std::function<void(QDialog& dialog)>;

class ModalSeam {
 public:
  // The hook for the next modal dialog; hooks are used in the order queued.
  static void push(ModalHook hook);
  static int pending();
  static void clear();
  // The window titles of the modal dialogs shown through the seam so far.
  static QStringList shownTitles();
  // Unattended (tests): a modal dialog shown without a queued hook is
  // rejected at once instead of waiting for a person.
  static void setUnattended(bool unattended);
  // Unattended, a dialog of this object name shown without a queued hook is
  // accepted as it stands instead: one that every run of a command passes
  // through (the table design of a new document).
  static void acceptUnattended(const QString& objectName);
};

// Runs the dialog modally and returns its result code (QDialog::exec's).
int execModal(QDialog& dialog);

// The window every dialog of the program is placed over and owned by: the
// application frame once it exists.
QWidget* frameWindow();
void setFrameWindow(QWidget* frame);

// Places the form centred over the frame and inside the screen, then shows
// it: modal = 1 runs it modally (the result code is returned), otherwise it
// is shown modeless and painted at once (0 is returned).
int ShowCentered(QWidget& form, int modal);

// The hourglass pointer while work runs; off restores the default pointer.
// Nested calls do not stack: one call switches it off.
void setHourglass(bool on);
// The hourglass for a scope, whichever way it ends.
struct Hourglass {
  Hourglass() { setHourglass(true); }
  ~Hourglass() { setHourglass(false); }
  Hourglass(const Hourglass&) = delete;
  Hourglass& operator=(const Hourglass&) = delete;
};

// Twips (1/1440 inch) in pixels of a widget or of the screen, and back.
int twipsToPixels(double twips, const QWidget* widget = nullptr);
double pixelsToTwips(int pixels, const QWidget* widget = nullptr);

}  // namespace qy
