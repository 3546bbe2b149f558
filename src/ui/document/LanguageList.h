// The language lists of the language dialog and of the search and replace
// dialogs: a list or combo box shows the names of languageList() and keeps
// each code page as the item's data.
#pragma once

#include "model/LanguageList.h"

class QComboBox;
class QListWidget;

namespace qy {

void fillLanguageList(QComboBox& box);
void fillLanguageList(QListWidget& list);

}  // namespace qy
