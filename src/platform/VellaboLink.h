// VellaboLink: the client side of the conversation with Vellabo, the card
// editor, through which a card sheet's design is edited outside the program
// and comes back. One link per card sheet; the link carries the sheet's id.
//
// How an editor is started and found:
//
//   The program runs the editor with the one argument "/T:" + topic, where
//   the topic is the document window's number followed by the sheet's id,
//   both in decimal. The environment variable QUILLORY_VELLABO_FOLDER names
//   a folder that only this user can enter (mode 0700); in it the editor
//   finds the transfer file "~Qydde.tmp" and listens on the local (Unix
//   domain) socket "vellabo-" + uid + "-" + topic, uid being the user's
//   numeric id. The program connects as soon as the socket is there (it
//   tries again for a few seconds while the editor starts). Both ends talk
//   only to a peer that runs as the same user (SO_PEERCRED); an editor
//   should listen with access for its user alone.
//
// The transfer file holds one tagged value (the layout file's encoding): a
// two-dimensional array of values, property numbers 0..128 by rows 1..1;
// row 1 is the card sheet's properties. The program writes it before the
// editor is told to open it; the editor writes it back, whole, before it
// announces "Refresh".
//
// On the wire: lines of UTF-8 text, each ended by a line feed, at most
// 64 KiB; items and values hold no line feed. The program sends one command
// at a time and waits for its answer:
//
//   LINK State            start announcing changes of the item State  → OK
//   EXECUTE [DdeOpen()]   read the transfer file and show the design   → OK
//   EXECUTE [Activate()]  come to the front                            → OK
//   REQUEST State         the item's value                             → DATA <value>
//   POKE State <value>    set the item ("NG" busy, "OK" done)          → OK
//
// Any command may be refused with "ERR <text>". Between answers the editor
// may send, after LINK only,
//
//   ADVISE State          the item State changed
//
// whereupon the program requests State: "OK" means nothing to do;
// "Refresh" means the design in the transfer file is to be taken. The
// program pokes "NG" while it takes it and "OK" when done. Either end ends
// the conversation by closing the connection: the editor when the user
// closes the design, the program when the sheet is deleted or its window
// closed.
#pragma once

#include "platform/LinkError.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

class QLocalSocket;

namespace qy {

class VellaboLink : public QObject {
  Q_OBJECT
 public:
  explicit VellaboLink(int sheetId, QObject* parent = nullptr);
  ~VellaboLink() override;

  int sheetId() const { return m_sheetId; }
  // Whether the conversation is open (the link mode is not none).
  bool linked() const;

  // Connects to the editor serving the topic and starts the announcements of
  // State; the error otherwise (the link stays closed).
  std::optional<LinkError> open(const QString& topic);
  std::optional<LinkError> execute(const QString& command);
  std::optional<LinkError> poke(const QString& item, const QString& value);
  // The item's value, or the error.
  std::optional<QString> request(const QString& item, LinkError* error = nullptr);
  // Ends the conversation from this side (no closed() follows).
  void close();

  // The folder of the transfer file and the editor's socket, and the
  // environment variable that tells the editor of it.
  static QString folder();
  static const char* folderVariable() { return "QUILLORY_VELLABO_FOLDER"; }
  static QString socketPath(const QString& topic);
  // How long the editor is waited for: to listen after it was started, and
  // to answer a command (5 s; tests shorten it).
  static int timeoutMs();
  static void setTimeoutMs(int ms);

 Q_SIGNALS:
  // An item changed (sent after the call that met it has returned, never
  // while a command waits for its answer).
  void notified(const QString& item);
  // The editor ended the conversation.
  void closed();

 private:
  std::optional<LinkError> command(const QByteArray& line, QByteArray* answer);
  // Reads the lines that arrived: announcements are queued, the first other
  // line is an answer (returned when asked for).
  bool takeLines(QByteArray* answer);
  void readArrived();
  void dispatch();
  void lost();

  int m_sheetId;
  QLocalSocket* m_socket = nullptr;
  bool m_waiting = false;
  bool m_dispatching = false;
  std::vector<QString> m_announced;
};

}  // namespace qy
