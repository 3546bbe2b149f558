#include "ui/shell/DesktopOpen.h"

#include <QDesktopServices>

namespace qy {

namespace {

DesktopOpener& opener() {
  static DesktopOpener o;
  return o;
}

}  // namespace

bool openOnDesktop(const QUrl& url) { return opener() ? opener()(url) : QDesktopServices::openUrl(url); }

void setDesktopOpener(DesktopOpener o) { opener() = std::move(o); }

}  // namespace qy
