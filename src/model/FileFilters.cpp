#include "model/FileFilters.h"

#include <QStringList>

#include <utility>

namespace qy {

namespace {
using Entry = std::pair<const char16_t*, const char16_t*>;

// The entries the lists share.
constexpr Entry kLayout{u"Quillory (*.qyp)", u"*.qyp"};
constexpr Entry kSqlite{u"SQLite ﾃﾞｰﾀﾍﾞｰｽ (*.sqlite)", u"*.sqlite"};
constexpr Entry kAccess{u"Microsoft Access (*.mdb)", u"*.mdb;*.accdb"};
constexpr Entry kText{u"ﾃｷｽﾄ ﾌｧｲﾙ (*.csv;*.txt)", u"*.csv;*.txt"};
constexpr Entry kExcel{u"Microsoft Excel (*.xls)", u"*.xls"};
constexpr Entry kLotus{u"Lotus 1-2-3 (*.wk*)", u"*.wk*"};
constexpr Entry kHtml{u"HTML ﾄﾞｷｭﾒﾝﾄ (*.html;*.htm)", u"*.htm;*.html"};
constexpr Entry kDbase{u"dBASE (*.dbf)", u"*.dbf"};
constexpr Entry kParadox{u"Paradox (*.db)", u"*.db"};
constexpr Entry kAllFiles{u"すべてのﾌｧｲﾙ ", u"*.*"};

QString pairs(std::initializer_list<Entry> list) {
  QStringList parts;
  for (const auto& [text, pattern] : list) parts << QString::fromUtf16(text) << QString::fromUtf16(pattern);
  return parts.join(u'|');
}
}  // namespace

QString openDialogFilter() {
  return pairs({
      kLayout,
      kSqlite,
      {u"すべてのﾃﾞｰﾀﾍﾞｰｽ",
       u"*.mdb;*.xls;*.htm;*.html;*.wk*;*.db;*.dbf;*.txt;*.csv;*.doc;*.rtf;*.sqlite;*.accdb;*.xlsx;*.docx"},
      kAllFiles,
      kAccess,
      kText,
      kExcel,
      kLotus,
      kHtml,
      {u"OfficeLink Word97 表組み (*.doc;*.rtf)", u"*.doc;*.rtf"},
      kDbase,
      kParadox,
  });
}

QString insertDataFilter() {
  return pairs({
      kSqlite,
      kAccess,
      kText,
      kExcel,
      kLotus,
      kHtml,
      kDbase,
      kParadox,
      {u"すべてのﾃﾞｰﾀﾍﾞｰｽ", u"*.mdb;*.xls;*.htm;*.html;*.wk*;*.db;*.dbf;*.txt;*.csv;*.sqlite;*.accdb;*.xlsx;*.docx"},
      kAllFiles,
  });
}

QString layoutDialogFilter() {
  return pairs({kLayout});
}

QString saveAsDialogFilter() {
  return pairs({
      kLayout,
      kSqlite,
      {u"CSVﾃｷｽﾄ ﾌｧｲﾙ (*.csv)", u"*.csv"},
      kHtml,
      kDbase,
      {u"Microsoft Excel (*.xlsx)", u"*.xlsx"},
      kAllFiles,
  });
}

}  // namespace qy
