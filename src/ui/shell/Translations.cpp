#include "ui/shell/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace qy {

namespace {

// Qt's Japanese texts, but for the names of font styles: the font dialog
// matches a font's translated style name against the styles the fonts
// themselves name (in English), and with the names translated it would
// choose the wrong style.
class QtJapanese : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool load() { return m_texts.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)); }
  bool isEmpty() const override { return m_texts.isEmpty(); }
  QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override {
    if (qstrcmp(context, "QFontDatabase") == 0) return QString();
    return m_texts.translate(context, sourceText, disambiguation, n);
  }

 private:
  QTranslator m_texts;
};

}  // namespace

bool installQtTranslations(QCoreApplication& app) {
  // One translator for the whole run; it lives as long as the application.
  auto* translator = new QtJapanese(&app);
  if (!translator->load()) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

}  // namespace qy
