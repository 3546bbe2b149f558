// Changing a document's layout file between command runs, as the program
// would: loaded into a document model, changed, written back.
#pragma once

#include "model/DocumentModel.h"
#include "model/LayoutFile.h"
#include "model/SheetTabs.h"

#include <gtest/gtest.h>

namespace qy::test {

template <class Change>
void changeLayout(const QString& doc, Change change) {
  LayoutFailure failure;
  const auto contents = LoadLayoutFile(doc, &failure);
  ASSERT_TRUE(contents);
  MemorySheetTabs tabs;
  DocumentModel model(tabs);
  ASSERT_TRUE(model.store().replaceTable(contents->table));
  ASSERT_TRUE(model.loadFieldTable());
  change(model);
  ASSERT_TRUE(WriteLayoutBytes(doc, SerializeLayout(model.store()), &failure));
}

}  // namespace qy::test
