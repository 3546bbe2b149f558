// What the dBASE reader and writer share about shapelib: its error hook
// silenced (damaged files are reported by us, not printed), and table
// handles closed however a constructor ends.
#pragma once

#include <shapefil.h>

#include <memory>

namespace qy {

inline void quietShapelibError(const char*) {}

inline SAHooks quietHooks() {
  SAHooks hooks;
  SASetupDefaultHooks(&hooks);
  hooks.Error = quietShapelibError;
  return hooks;
}

struct DbfCloser {
  void operator()(DBFInfo* h) const { DBFClose(h); }
};
using DbfPtr = std::unique_ptr<DBFInfo, DbfCloser>;

}  // namespace qy
