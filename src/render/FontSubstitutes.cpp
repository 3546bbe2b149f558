#include "render/FontSubstitutes.h"

#include <QFont>
#include <QStringList>

namespace qy {

void registerFontSubstitutes() {
  static const bool done = [] {
    const QStringList japanese = {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP"),
                                  QStringLiteral("IPAGothic")};
    for (const char16_t* name : {u"ＭＳ Ｐゴシック", u"ＭＳ ゴシック", u"MS PGothic", u"MS Gothic", u"MS UI Gothic"})
      QFont::insertSubstitutions(QString::fromUtf16(name), japanese);
    const QStringList mincho = {QStringLiteral("IPAPMincho"), QStringLiteral("Noto Serif CJK JP"),
                                QStringLiteral("IPAMincho")};
    for (const char16_t* name : {u"ＭＳ Ｐ明朝", u"ＭＳ 明朝", u"MS PMincho", u"MS Mincho"})
      QFont::insertSubstitutions(QString::fromUtf16(name), mincho);
    return true;
  }();
  (void)done;
}

}  // namespace qy
