#include "model/Clock.h"

#include <QElapsedTimer>

namespace qy::clock {

namespace {
std::function<qint64()>& source() {
  static std::function<qint64()> s;
  return s;
}
}  // namespace

qint64 msecs() {
  if (source()) return source()();
  static QElapsedTimer real = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return real.elapsed();
}

void setSource(std::function<qint64()> s) { source() = std::move(s); }

}  // namespace qy::clock
