// Where a hyperlink field's address leads. Addresses are typed by people:
// "www.example.jp", "taro@example.jp", "/home/taro/memo.txt",
// "https://example.jp/". Only what the desktop opens as a web page, a mail,
// a download or a local file is followed; anything else (a script, a
// command scheme, another machine's share) is refused.
#pragma once

#include <QString>
#include <QUrl>

namespace qy {

// The address completed as the program opens it: an absolute path is a
// local file; an address without ":" gets "mailto:" when it holds "@",
// "http://" otherwise. An invalid URL for an address that is refused (or
// empty).
QUrl linkTarget(const QString& address);

}  // namespace qy
