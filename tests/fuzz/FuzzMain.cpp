// The libFuzzer entry of one target, chosen when the program is built
// (QY_FUZZ_TARGET).
#include "FuzzTarget.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace {
const qy::fuzz::Target* target = nullptr;
QCoreApplication* application = nullptr;
int argc = 1;
char name[] = "fuzz";
char* argv[] = {name, nullptr};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  target = qy::fuzz::findTarget(QStringLiteral(QY_FUZZ_TARGET));
  if (!target) qy::fuzz::fail("no such target", QStringLiteral(QY_FUZZ_TARGET));
  // The application lives as long as the process: libFuzzer ends it with
  // exit(), after Qt's own globals may be gone.
  if (target->gui) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    application = new QGuiApplication(argc, argv);
  } else {
    application = new QCoreApplication(argc, argv);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return target->run(data, size); }
