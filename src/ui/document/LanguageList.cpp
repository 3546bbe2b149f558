/*
 * Fills a combo box or list widget with the names of languageList(), keeping each code page as the
 * item's data.
 */
#include "ui/document/LanguageList.h"

#include <QComboBox>
#include <QListWidget>

namespace qy {

void fillLanguageList(QComboBox& box) {
  for (const Language& l : languageList()) box.addItem(l.name, l.codePage);
}

void fillLanguageList(QListWidget& list) {
  for (const Language& l : languageList()) {
    auto* item = new QListWidgetItem(l.name, &list);
    // Stored under Qt::UserRole, the role QComboBox::addItem uses for its data.
    item->setData(Qt::UserRole, l.codePage);
  }
}

}  // namespace qy
