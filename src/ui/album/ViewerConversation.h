// The conversation with the image viewer helper, quillory-gv: the program
// starts it, waits until it says it is ready, sends it one command at a
// time and closes it again. Thumbnails of pictures the program cannot decode
// itself are made through it. There is one conversation per program.
#pragma once

#include <QImage>
#include <QString>

namespace qy {

class ViewerConversation {
 public:
  virtual ~ViewerConversation() = default;
  // Starts the helper and opens the conversation. With a folder the helper
  // is looked for there (and that command line is kept); without one the
  // kept command line is used. False, after message 27, when it cannot be
  // started or does not answer.
  virtual bool ViewerStart(const QString& folder = QString()) = 0;
  // Sends one command ("FileOpen(\"/path\")", "ClipCopyViewImage()") once
  // the helper reports it is ready. A cancel, by the user in the progress
  // window or in one of the time-out questions, is left in the progress
  // window's cancel flag; the caller learns of it there.
  virtual void ViewerSend(const QString& command) = 0;
  // Tells the helper to quit, ends the conversation and removes the
  // progress window. Harmless when no conversation is open.
  virtual void ViewerClose() = 0;
  // The picture the helper sent back for the last "ClipCopyViewImage()",
  // handed out once; null when it sent none (the file could not be read).
  virtual QImage takeViewImage() = 0;
};

// The program's conversation: the real one, unless a test put another in
// its place with setViewerConversation (null puts the real one back).
ViewerConversation& viewerConversation();
void setViewerConversation(ViewerConversation* conversation);

}  // namespace qy
