#include "render/FontSubstitutes.h"

#include <QFont>
#include <QStringList>

namespace qy {

void registerFontSubstitutes() {
  static const bool done = [] {
    // Proportional and fixed-pitch faces each get the same kind: a card's
    // columns of digits rely on the fixed pitch.
    const QStringList gothic = {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP"),
                                QStringLiteral("IPAGothic")};
    for (const char16_t* name : {u"ＭＳ Ｐゴシック", u"MS PGothic", u"MS UI Gothic"})
      QFont::insertSubstitutions(QString::fromUtf16(name), gothic);
    const QStringList fixedGothic = {QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans Mono CJK JP"),
                                     QStringLiteral("IPAPGothic")};
    for (const char16_t* name : {u"ＭＳ ゴシック", u"MS Gothic"})
      QFont::insertSubstitutions(QString::fromUtf16(name), fixedGothic);
    const QStringList mincho = {QStringLiteral("IPAPMincho"), QStringLiteral("Noto Serif CJK JP"),
                                QStringLiteral("IPAMincho")};
    for (const char16_t* name : {u"ＭＳ Ｐ明朝", u"MS PMincho"})
      QFont::insertSubstitutions(QString::fromUtf16(name), mincho);
    const QStringList fixedMincho = {QStringLiteral("IPAMincho"), QStringLiteral("IPAPMincho"),
                                     QStringLiteral("Noto Serif CJK JP")};
    for (const char16_t* name : {u"ＭＳ 明朝", u"MS Mincho"})
      QFont::insertSubstitutions(QString::fromUtf16(name), fixedMincho);
    return true;
  }();
  (void)done;
}

}  // namespace qy
