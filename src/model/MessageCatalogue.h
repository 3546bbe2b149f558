// The message and status catalogues: every message box the program shows and
// every status or progress text it puts up is chosen by number here. Callers
// pass a number and an argument (a text, a number or a small array) and never
// build these texts themselves; the windows that show them live in the shell
// and only ask this file what to show.
//
// All of the program's texts of these boxes are in MessageCatalogue.cpp and
// nowhere else.
#pragma once

#include "model/Value.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qy {

// Caption of every message box and of the simple progress box.
inline const QString kApplicationTitle = QStringLiteral("Quillory");

// Answers of the standard boxes. Custom boxes answer with the 0-based index
// of the pressed button instead.
constexpr int kAnswerOk = 1;
constexpr int kAnswerCancel = 2;
constexpr int kAnswerYes = 6;
constexpr int kAnswerNo = 7;

enum class MessageIcon { None, Question, Warning, Error, Information };

// The button sets of the standard boxes, buttons in this order.
enum class StandardButtons { Ok, OkCancel, YesNoCancel, YesNo };

// What ShowMessage answers.
enum class AnswerKind {
  Answer,       // the code of the pressed standard button
  Zero,         // always 0: the box only informs, its caller goes on regardless
  ButtonIndex,  // custom boxes: the index of the pressed button
};

// The answer codes of a standard set, in button order.
QList<int> standardButtonAnswers(StandardButtons buttons);

struct MessageSpec {
  bool shows = false;  // false: nothing is shown and the answer is 0
  QString text;        // lines joined with a single "\n"
  MessageIcon icon = MessageIcon::None;
  bool custom = false;                             // a custom box with the captions in `buttons`
  StandardButtons standard = StandardButtons::Ok;  // standard boxes only
  QStringList buttons;                             // custom boxes only
  // Button indexes (into `buttons`, or into the standard set's order) of the
  // button that Enter presses and of the one that Esc or closing the window
  // counts as.
  int defaultButton = 0;
  int cancelButton = 0;
  AnswerKind answer = AnswerKind::Zero;

  int buttonCount() const;
  // The value ShowMessage returns when the button with this index was pressed.
  int answerForButton(int index) const;
  // The value ShowMessage returns when the box was closed or Esc pressed.
  int answerOnClose() const { return answerForButton(cancelButton); }
};

// The box of message `number` for `argument`. Numbers outside the catalogue
// (and 51, which never shows a box) give shows = false.
MessageSpec messageSpec(int number, const Value& argument);

// The box the options show when the image viewer is not in its folder.
MessageSpec gvFolderMessageSpec();

// The file name part of a path (the text after the last separator), or "無題"
// for an empty path: how a document that was never saved is named.
QString messageFileName(const QString& path);
// The path without its file name part; the trailing separator stays.
QString messageFolder(const QString& path);

// Captions shared by the catalogue's windows and the program's dialogs.
QString okCaption();
QString cancelCaption();
QString yesCaption();
QString noCaption();
// The captions of a standard set's buttons, in the order of its answers.
QStringList standardButtonCaptions(StandardButtons buttons);
QString customBoxDesignCaption();  // caption of the custom box before it is given a title
QString inputBoxDesignCaption();   // caption of the one-line input box before it is given one
QString statusMessagePanel();      // key of the status bar panel that shows status texts

// How a status text is shown.
enum class StatusMode {
  StatusBar = 1,  // status bar panel, hourglass pointer
  SimpleBox = 2,  // the modeless simple box, hourglass pointer
  Clear = 3,      // closes the simple box, default pointer, text into the status bar panel
  Progress = 4,   // the progress window with the cancel button
};

struct StatusSpec {
  bool acts = false;  // false for numbers outside the catalogue
  QString text;
  StatusMode mode = StatusMode::StatusBar;
  // Acts only while the progress window is on screen; otherwise nothing at all.
  bool onlyWhenProgressVisible = false;
  // The status bar panel is emptied before the progress window comes up.
  bool clearPanelFirst = false;
  // For the progress statuses: the array (title, item now worked on, bar value
  // 0..100, bar enabled) that replaces the caller's argument and fills the
  // progress window.
  std::optional<Value> replacedArgument;
};

StatusSpec statusSpec(int number, const Value& argument);

}  // namespace qy
