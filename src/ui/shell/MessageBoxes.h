// ShowMessage and ShowStatus: the program's numbered messages and status
// texts (their texts come from the catalogue in model/MessageCatalogue), shown
// in the program's own boxes, the status bar and the progress windows.
//
// Tests answer message boxes through the modal seam (Modal.h); MessageSeam
// adds the numbers and texts of the boxes shown, and a short way to queue
// the button a box is answered with.
#pragma once

#include "model/Value.h"

#include <QList>
#include <QString>

#include <functional>

namespace qy {

class dlgSubMsgEnhance;
class EngineError;

// Shows message `number` and answers what its kind answers: the code of the
// standard button pressed, the index of a custom box's button, or 0.
int ShowMessage(int number, const Value& argument = Value());
// The warning of the image viewer's settings when the viewer is not in the
// folder given; it has no number (ShownMessage::number 0).
void ShowGvFolderWarning();
// Message 54: an engine failure with its description and number.
void ShowEngineError(const EngineError& e);

// Puts up status `number`. For the progress statuses the argument is replaced
// by the values the progress window was given.
void ShowStatus(int number, Value& argument);
void ShowStatus(int number, const Value& argument = Value());

// Where status texts go (the frame's "Msg" panel); the frame sets it.
void setStatusPanelWriter(std::function<void(const QString&)> writer);

// The progress window while one is up (status mode 4), else null.
dlgSubMsgEnhance* progressWindow();
// Puts up the progress window (modeless) with a prompt of the caller's own,
// or gives the one that is up these texts; its cancel flag is cleared when
// it appears. closeProgressWindows() removes it.
dlgSubMsgEnhance* showProgressWindow(const QString& prompt, const QString& title, const QString& nowOn,
                                     bool barEnabled);
// Whether the simple box is up.
bool simpleBoxShown();
// Closes the simple box or the progress window, whichever is up.
void closeProgressWindows();

struct ShownMessage {
  int number;
  QString text;
};

class MessageSeam {
 public:
  // The next message box is answered by pressing its button `index` (0-based,
  // in the box's order: OK; OK, Cancel; Yes, No, Cancel; or the custom ones).
  static void answerNext(int buttonIndex);
  static QList<ShownMessage> shown();
  static QList<int> shownNumbers();
  static void clear();
};

}  // namespace qy
