// How the program's conversations with helper programs (the card editor, the
// image viewer) fail: numbered and described as the original program's
// runtime reported failures of its DDE conversations, whose numbers users
// and the manual know.
#pragma once

#include <QString>

namespace qy {

struct LinkError {
  int number = 0;
  QString description;
};

LinkError linkFileNotFound();  // 53: the helper's program file is missing
LinkError linkNoAnswer();      // 282: nobody answered the start of the conversation
LinkError linkRefused();       // 285: the peer refused a command or answered nonsense
LinkError linkTimedOut();      // 286: no answer within the time-out
LinkError linkEscaped();       // 287: the user cancelled while a command waited
LinkError linkQuit();          // 291: the peer ended the conversation
LinkError linkNoChannel();     // 293: no conversation is open

}  // namespace qy
