// The languages a field's text (and the text boxes of the search dialogs)
// may be meant for: the name the lists show and the code page kept.
#pragma once

#include <QString>

#include <vector>

namespace qy {

struct Language {
  QString name;
  int codePage;
};

// In the order the lists show them; "(ｼｽﾃﾑ既定の言語)" (0) first.
const std::vector<Language>& languageList();

}  // namespace qy
