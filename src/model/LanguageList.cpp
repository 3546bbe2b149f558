#include "model/LanguageList.h"

namespace qy {

const std::vector<Language>& languageList() {
  static const std::vector<Language> list = {
      {QString::fromUtf16(u"(ｼｽﾃﾑ既定の言語)"), 0}, {QString::fromUtf16(u"ﾀｲ語"), 874},
      {QString::fromUtf16(u"日本語"), 932},           {QString::fromUtf16(u"中国語(中国)"), 936},
      {QString::fromUtf16(u"韓国語"), 949},           {QString::fromUtf16(u"中国語(台湾)"), 950},
      {QString::fromUtf16(u"Unicode"), 1200},         {QString::fromUtf16(u"中央ﾖｰﾛｯﾊﾟ言語"), 1250},
      {QString::fromUtf16(u"ｷﾘﾙ語"), 1251},           {QString::fromUtf16(u"欧文"), 1252},
      {QString::fromUtf16(u"ｷﾞﾘｼｱ語"), 1253},         {QString::fromUtf16(u"ﾄﾙｺ文字"), 1254},
      {QString::fromUtf16(u"ﾊﾞﾙﾄ文字"), 1257},        {QString::fromUtf16(u"ﾕｰｻﾞｰ定義"), 50000},
  };
  return list;
}

}  // namespace qy
