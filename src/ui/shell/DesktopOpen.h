// Opening a file or an address with the program the desktop chooses for it
// (never a command line). Tests put their own opener in its place.
#pragma once

#include <QUrl>

#include <functional>

namespace qy {

// True when the desktop took it.
bool openOnDesktop(const QUrl& url);

// Tests: the opener used instead of the desktop service; empty restores it.
using DesktopOpener = std::function<bool(const QUrl&)>;
void setDesktopOpener(DesktopOpener opener);

}  // namespace qy
