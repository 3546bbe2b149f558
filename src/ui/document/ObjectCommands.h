// ObjectCommands: the commands of object fields (display form 3). An object
// is a file kept whole in the field's long binary data field behind a header
// that names it (EmbeddedFile.h): "insert object" picks the file, the verbs
// open it with the desktop's application for its type or save a copy of it,
// and cut, copy, paste and delete move it as a whole.
//
// A command changes only the field's control (the new value waits there,
// shown at once); the record editor writes it with the rest of the record,
// so an object is stored, marked as an edit and given up with Esc as typed
// text is.
//
// Names are never taken as paths: whatever name a file comes with (a
// dialog, the clipboard, a record written by another program) is reduced to
// a safe base name before it is stored or written.
#pragma once

#include "model/EmbeddedFile.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace qy {

class frmMain;

class ObjectCommands {
 public:
  explicit ObjectCommands(frmMain& window) : m_w(window) {}

  // The largest file an object may hold.
  static constexpr qint64 kMaxFileSize = qint64(256) << 20;
  // The clipboard format of an object: its embedded-file bytes.
  static constexpr const char* kMime = "application/x-quillory-embedded-file";

  // The object field whose control has the focus; 0 when there is none.
  int focusedObjectField() const;
  // What the field holds now: the value a command left in its control, else
  // the current record's; none when it holds no object.
  std::optional<EmbeddedFile> objectOf(int fid) const;
  // The same, without copying the file (the menus ask as they open).
  bool hasObject(int fid) const;

  // "ｵﾌﾞｼﾞｪｸﾄ(&O)..." of the Insert menu: a file picked in the open dialog
  // becomes the focused object field's object.
  void mnuInsObject();
  // The file at `path` as the field's object; false (after message 54) when
  // it cannot be read or is too large, the field unchanged.
  bool embedFile(int fid, const QString& path);
  // The field's new value (none: Null), shown at once and kept as an edit.
  void setObject(int fid, const std::optional<EmbeddedFile>& file);

  // The clipboard: the object's bytes and, for other programs, a copy of
  // the file in the private folder as a file list.
  bool copy(int fid);
  // Our own format first, else the first local file of a file list.
  void paste(int fid);
  static bool pasteable();

  // The verbs, in the order of their menu entries (1-based numbers).
  static QStringList verbs();
  void doVerb(int verb);
  // Verb 1: a copy of the file in the private folder, owner-only, opened
  // by the desktop. The path written, empty when nothing was.
  QString openObject(int fid);
  // Verb 2: the file saved where the save dialog says.
  void saveObjectAs(int fid);

  // Tests intercept the desktop's open here; the default is
  // QDesktopServices::openUrl.
  using Opener = std::function<bool(const QUrl&)>;
  static void setOpener(Opener opener);

 private:
  // A copy of the object's file in the private folder under its safe name
  // (with a unique part); empty, after message 54, when it cannot be written.
  QString writePrivateCopy(const EmbeddedFile& file);
  // The field's value as it stands, before it is read as an embedded file.
  QByteArray valueOf(int fid) const;

  frmMain& m_w;
};

}  // namespace qy
