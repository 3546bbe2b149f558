#include "ui/document/LanguageList.h"
#include "ui/shell/UiText.h"

#include <QComboBox>
#include <QListWidget>

namespace qy {

const std::vector<Language>& languageList() {
  static const std::vector<Language> list = {
      {t(u"(ｼｽﾃﾑ既定の言語)"), 0}, {t(u"ﾀｲ語"), 874},          {t(u"日本語"), 932},
      {t(u"中国語(中国)"), 936},    {t(u"韓国語"), 949},         {t(u"中国語(台湾)"), 950},
      {QStringLiteral("Unicode"), 1200}, {t(u"中央ﾖｰﾛｯﾊﾟ言語"), 1250}, {t(u"ｷﾘﾙ語"), 1251},
      {t(u"欧文"), 1252},             {t(u"ｷﾞﾘｼｱ語"), 1253},       {t(u"ﾄﾙｺ文字"), 1254},
      {t(u"ﾊﾞﾙﾄ文字"), 1257},         {t(u"ﾕｰｻﾞｰ定義"), 50000},
  };
  return list;
}

void fillLanguageList(QComboBox& box) {
  for (const Language& l : languageList()) box.addItem(l.name, l.codePage);
}

void fillLanguageList(QListWidget& list) {
  for (const Language& l : languageList()) {
    auto* item = new QListWidgetItem(l.name, &list);
    item->setData(Qt::UserRole, l.codePage);
  }
}

}  // namespace qy
