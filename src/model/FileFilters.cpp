#include "model/FileFilters.h"

#include <QStringList>

namespace qy {

namespace {
QString pairs(std::initializer_list<std::pair<const char16_t*, const char16_t*>> list) {
  QStringList parts;
  for (const auto& [text, pattern] : list) parts << QString::fromUtf16(text) << QString::fromUtf16(pattern);
  return parts.join(u'|');
}
}  // namespace

QString openDialogFilter() {
  return pairs({
      {u"Quillory (*.qyp)", u"*.qyp"},
      {u"SQLite ﾃﾞｰﾀﾍﾞｰｽ (*.sqlite)", u"*.sqlite"},
      {u"すべてのﾃﾞｰﾀﾍﾞｰｽ",
       u"*.mdb;*.xls;*.htm;*.html;*.wk*;*.db;*.dbf;*.txt;*.csv;*.doc;*.rtf;*.sqlite;*.accdb;*.xlsx;*.docx"},
      {u"すべてのﾌｧｲﾙ ", u"*.*"},
      {u"Microsoft Access (*.mdb)", u"*.mdb;*.accdb"},
      {u"ﾃｷｽﾄ ﾌｧｲﾙ (*.csv;*.txt)", u"*.csv;*.txt"},
      {u"Microsoft Excel (*.xls)", u"*.xls"},
      {u"Lotus 1-2-3 (*.wk*)", u"*.wk*"},
      {u"HTML ﾄﾞｷｭﾒﾝﾄ (*.html;*.htm)", u"*.htm;*.html"},
      {u"OfficeLink Word97 表組み (*.doc;*.rtf)", u"*.doc;*.rtf"},
      {u"dBASE (*.dbf)", u"*.dbf"},
      {u"Paradox (*.db)", u"*.db"},
  });
}

QString saveAsDialogFilter() {
  return pairs({
      {u"Quillory (*.qyp)", u"*.qyp"},
      {u"SQLite ﾃﾞｰﾀﾍﾞｰｽ (*.sqlite)", u"*.sqlite"},
      {u"CSVﾃｷｽﾄ ﾌｧｲﾙ (*.csv)", u"*.csv"},
      {u"HTML ﾄﾞｷｭﾒﾝﾄ (*.html;*.htm)", u"*.htm;*.html"},
      {u"dBASE (*.dbf)", u"*.dbf"},
      {u"Microsoft Excel (*.xlsx)", u"*.xlsx"},
      {u"すべてのﾌｧｲﾙ ", u"*.*"},
  });
}

}  // namespace qy
