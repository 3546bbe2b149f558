/*
 * Holds the list of field types as a static vector built on the first call, and finds a row by its
 * type code with a linear search.
 */
#include "model/FieldTypeTable.h"

namespace qy {

namespace {
// Joins a type's two description sentences. The second defaults to empty for types that have only
// one.
QString t(const char16_t* a, const char16_t* b = u"") { return QString::fromUtf16(a) + QString::fromUtf16(b); }
}  // namespace

const std::vector<FieldTypeRow>& fieldTypeRows() {
  // A function-local static is built once, its initialisation is thread-safe, and references to it
  // stay valid until the program ends.
  static const std::vector<FieldTypeRow> rows = {
      {9010, t(u"ﾃｷｽﾄ型"), kDefaultLength,
       t(u"最大255文字までのﾃｷｽﾄを格納します。", u"ﾌｨｰﾙﾄﾞの長さは後から変更することができます。")},
      {9012, t(u"ﾒﾓ型"), 0, t(u"1.2Gまでの任意の長さのﾃｷｽﾄを格納できます。", u"感想など長いﾃｷｽﾄを格納するのに適しています。")},
      {9008, t(u"日付/時刻型"), 8, t(u"日付と時刻が格納できます。西暦と和暦など日付のさまざまな形式を認識します。")},
      {7001, t(u"Yes/No型"), 1,
       t(u"True/False, Yes/No など、二つの状態のどちらかの値を格納します。", u"ﾁｪｯｸ項目に適しています。")},
      {9003, t(u"整数型"), 2, t(u"32,000までの整数を格納できます。")},
      {9004, t(u"長整数型"), 4,
       t(u"2億までの整数を格納できます。自動ｶｳﾝﾀ値の入力先として", u"使うにはﾌｨｰﾙﾄﾞの挿入時にｵﾌﾟｼｮﾝ を設定してください。")},
      {9005, t(u"通貨型"), 8, t(u"固定小数点の数値を格納できます。", u"正確さを重視する金額計算などに使います。")},
      {9006, t(u"Single型"), 4,
       t(u"32ﾋﾞｯﾄ精度の浮動小数点数値を格納できます。", u"科学技術計算の結果などを格納するのに適しています。")},
      {9007, t(u"Double型"), 8,
       t(u"64ﾋﾞｯﾄ精度の浮動小数点数値を格納できます。", u"科学技術計算の結果などを格納するのに適しています。")},
      {9002, t(u"ﾊﾞｲﾄ型"), 1, t(u"0から255までの小さな数値を格納します。")},
      {3011, t(u"ﾛﾝｸﾞ ﾊﾞｲﾅﾘ型"), 0, t(u"主に OLE2 ｵﾌﾞｼﾞｪｸﾄを格納します。")},
      {4000, t(u"ｱﾙﾊﾞﾑ型"), 0,
       t(u"ﾌｧｲﾙへのﾘﾝｸを格納します。ｻﾑﾈｲﾙやｱｲｺﾝを表示できます。", u"OLEより高速に動作し、画像ｱﾙﾊﾞﾑの作成に使います。")},
      {9011, t(u"Unicode ﾃｷｽﾄ型"), 0, t(u"Unicode ﾃｷｽﾄを格納します。", u"中国語やﾊﾝｸﾞﾙなどの他国語に対応します。")},
  };
  return rows;
}

const FieldTypeRow* fieldTypeRow(int code) {
  for (const FieldTypeRow& row : fieldTypeRows())
    if (row.code == code) return &row;
  return nullptr;
}

}  // namespace qy
