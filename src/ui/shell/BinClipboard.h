// BinClipboard: the system clipboard as the commands of the program use it:
// emptied, asked whether it holds a format, given a private block (with a
// text beside it when there is one) and read back. Formats are MIME types;
// the private ones travel between running copies of the program as the
// bytes they were written as. File lists are the desktop's text/uri-list.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace qy {

class BinClipboard {
 public:
  static void clear();
  // Whether the clipboard holds the format; "text/plain" for text.
  static bool available(const QString& format);
  static bool hasText();
  static QString text();
  // Replaces what the clipboard holds: the block under `format`, and the
  // text when one is given.
  static void put(const QString& format, const QByteArray& block, const QString& text = QString());
  static void putText(const QString& text);
  // The block of a format with a list of files beside it, for programs that
  // take files rather than the program's own format.
  static void putWithFiles(const QString& format, const QByteArray& block, const QStringList& paths);
  // The local files of a file list on the clipboard, in its order.
  static QStringList files();
  // The block of a format; nothing when the clipboard does not hold it.
  static std::optional<QByteArray> get(const QString& format);
};

}  // namespace qy
