// The languages a field's text can be shown in, as code pages: the list of
// the language dialog and of the search and replace dialogs. A list or
// combo box shows the names and keeps each code page as the item's data.
#pragma once

#include <QString>

#include <vector>

class QComboBox;
class QListWidget;

namespace qy {

struct Language {
  QString name;
  int codePage;
};

// In the order the lists show them; "(ｼｽﾃﾑ既定の言語)" (code page 0) first.
const std::vector<Language>& languageList();

void fillLanguageList(QComboBox& box);
void fillLanguageList(QListWidget& list);

}  // namespace qy
