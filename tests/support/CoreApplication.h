// The application object that sockets and queued calls need in a test
// program without windows: made on first use, kept until the program ends.
#pragma once

#include <QCoreApplication>

namespace qy::test {

inline QCoreApplication& coreApplication() {
  static int argc = 1;
  static char name[] = "tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  return *QCoreApplication::instance();
}

}  // namespace qy::test
