// The windows' tests: QtTest classes run by one program under the offscreen
// platform. A test class registers itself with QY_UI_TEST(Class) and the
// program runs every registered class (or those named on its command line
// with -class Name, before the usual QtTest options).
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace qy::uitest {

struct Registration {
  const char* name;
  std::function<std::unique_ptr<QObject>()> make;
};

std::vector<Registration>& registry();

struct Registrar {
  Registrar(const char* name, std::function<std::unique_ptr<QObject>()> make) {
    registry().push_back({name, std::move(make)});
  }
};

}  // namespace qy::uitest

#define QY_UI_TEST(Class) \
  static ::qy::uitest::Registrar qyUiTestRegistrar##Class(#Class, [] { return std::make_unique<Class>(); });
