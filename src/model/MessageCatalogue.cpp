// The texts of the message and status catalogues and the rules that fill in
// their arguments.
#include "model/MessageCatalogue.h"

#include <algorithm>
#include <array>

namespace qy {

namespace {

constexpr char16_t kCancel[] = u"ｷｬﾝｾﾙ";

// The captions of a custom box, with the buttons that Enter and Esc press.
struct CustomButtons {
  std::array<const char16_t*, 3> captions;  // unused places are null
  int defaultButton;
  int cancelButton;
};

constexpr CustomButtons kConditionButtons{{u"条件を見直す(&R)", u"このまま開く(&O)"}, 0, 0};
constexpr CustomButtons kNoReplyButtons{{u"次のｺﾏﾝﾄﾞから再開(&N)", u"再接続(&R)", kCancel}, 0, 2};
constexpr CustomButtons kDeleteFieldButtons{{u"完全に削除(&A)", u"表示枠のみ消去(&D)", kCancel}, 0, 2};
constexpr CustomButtons kDetachFieldButtons{{u"完全に削除(&A)", u"ﾃﾞｰﾀは削除しない(&D)", kCancel}, 0, 2};
constexpr CustomButtons kVellaboButtons{{u"Vellabo のﾌｫﾙﾀﾞを指定する(&F)", kCancel}, 0, 1};
// Enter and Esc both stay with what was typed: neither answer that drops
// someone's change is given by accident.
constexpr CustomButtons kConflictButtons{{u"上書き(&O)", u"再読み込み(&R)", kCancel}, 2, 2};
constexpr CustomButtons kGoneButtons{{u"新しいﾚｺｰﾄﾞとして保存(&N)", u"破棄(&D)", kCancel}, 2, 2};
// Connecting again drops nothing: it is what Enter means.
constexpr CustomButtons kLostButtons{{u"再接続(&R)", u"破棄(&D)", kCancel}, 0, 2};

enum class Box { Ok, OkCancel, YesNoCancel, YesNo, Custom };

// A message text is a template: {A} is the argument as text, {A0} {A1} {A2}
// the elements of an array argument, {name} and {folder} the file name part
// and the folder of the argument taken as a path.
struct MessageRow {
  int number;
  MessageIcon icon;
  AnswerKind answer;
  Box box;
  const char16_t* text;
  const CustomButtons* custom = nullptr;
};

using enum MessageIcon;
using enum AnswerKind;
using enum Box;

// Numbers not listed here (38, and 51, which shows no box) show nothing and
// answer 0.
constexpr MessageRow kMessages[] = {
    {1, Question, Answer, YesNoCancel,
     u"{name}\n"
     u"このﾌｧｲﾙは変更されています。\n"
     u"\n"
     u"現在の内容を保存しますか?"},
    {2, Question, Answer, YesNoCancel,
     u"{name}\n"
     u"このﾌｧｲﾙには現在の形式では保存できない書式が設定されています。\n"
     u"\n"
     u"このまま保存しますか?"},
    {3, Warning, Answer, Ok,
     u"{A}\n"
     u"認識できない形式です。"},
    {4, Error, Answer, Ok,
     u"必要なﾌｧｲﾙ '{name}'が見つかりません。\n"
     u"\n"
     u"このﾌｧｲﾙを '{folder}' に移動またはｺﾋﾟｰしてください。"},
    {5, Warning, Answer, Ok, u"{A}ﾌｧｲﾙを開くことができません。"},
    {6, Warning, Answer, Ok,
     u"{A0}\n"
     u"{A1}このﾌｧｲﾙを開くことができません。"},
    {7, Warning, Zero, Ok,
     u"{A}\n"
     u"ﾌｧｲﾙに保存することができません。\n"
     u"\n"
     u"他のｱﾌﾟﾘｹｰｼｮﾝにﾛｯｸされているか、保存先に問題があります。"},
    {8, Warning, Zero, Ok,
     u"{A}\n"
     u"\n"
     u"ﾃﾞｰﾀは更新されませんでした。"},
    {9, Warning, Zero, Ok,
     u"[{A0}]\n"
     u"{A1}\n"
     u"\n"
     u"このﾌｨｰﾙﾄﾞのﾃﾞｰﾀは更新されませんでした。"},
    {10, Question, Answer, YesNoCancel, u"[{A}] ﾌｨｰﾙﾄﾞのｻｲｽﾞは小さすぎます。すべてのﾃﾞｰﾀが入るように拡張しますか?"},
    {11, Question, Answer, YesNoCancel,
     u"[{A}] ﾌｨｰﾙﾄﾞのｻｲｽﾞは小さすぎます。\n"
     u"\n"
     u"ﾌｨｰﾙﾄﾞのﾃﾞｰﾀをすべて格納するにはﾒﾓ型に変換する必要があります。ﾃﾞｰﾀ型をﾒﾓ型に変更しますか?"},
    {12, Information, Answer, Ok, u"ﾌｨｰﾙﾄﾞｻｲｽﾞの変更が完了しました。新しいｻｲｽﾞは {A}ﾊﾞｲﾄです。"},
    {13, Information, Answer, Ok, u"ﾃﾞｰﾀ型の変更が完了しました。現在のﾃﾞｰﾀ型はﾒﾓ型です。"},
    {14, Question, Answer, YesNoCancel, u"[{A}] の格納領域が足りません。新しいﾃﾞｰﾀ ﾌｨｰﾙﾄﾞを接続しますか?"},
    {15, Information, Answer, Ok,
     u"新しいﾃﾞｰﾀ ﾌｨｰﾙﾄﾞの接続が完了しました。\n"
     u"\n"
     u"接続状況は [編集] - [ﾌｨｰﾙﾄﾞの設定]で確認できます。"},
    {16, Warning, Zero, Ok, u"ﾚｺｰﾄﾞｾｯﾄの状態が正常ではありません。"},
    {17, Warning, Answer, Ok,
     u"ﾃﾞｰﾀの変換中にｴﾗｰが発生しました。\n"
     u"\n"
     u"ﾌﾟﾛﾊﾟﾃｨの設定が間違っています。変更を元に戻して復帰します。 "},
    {18, Warning, Answer, Ok,
     u"ﾌｨｰﾙﾄﾞ [{A}] が見つかりません。\n"
     u"\n"
     u"ﾌｨｰﾙﾄﾞ名をもう一度指定し直してください。"},
    {19, Warning, Answer, OkCancel,
     u"[{A0}]\n"
     u"このﾌｨｰﾙﾄﾞに入力した値は不正です。[{A1}]として解釈できません。\n"
     u"\n"
     u"ﾃﾞｰﾀは更新されませんでした。"},
    {20, Information, Answer, Ok,
     u"いくつかの項目は{A}されませんでした。\n"
     u"\n"
     u"ﾌｨｰﾙﾄﾞのｻｲｽﾞが十分ではありません。すべての項目を{A}するにはｻｲｽﾞを大きくしてください。"},
    {21, Warning, Zero, Ok,
     u"[{A1}]\n"
     u"{A0}\n"
     u"\n"
     u"ﾚｺｰﾄﾞを貼り付けることができませんでした。\n"},
    {22, Warning, Zero, Ok,
     u"{A}\n"
     u"\n"
     u"いくつかのｲﾝﾃﾞｯｸｽを追加できませんでした。"},
    {23, Warning, Zero, Ok,
     u"{A}\n"
     u"\n"
     u"いくつかのｲﾝﾃﾞｯｸｽを削除できませんでした。"},
    {24, Question, ButtonIndex, Custom, u"指定した条件に一致するﾚｺｰﾄﾞは見つかりませんでした。\n", &kConditionButtons},
    {25, Warning, ButtonIndex, Custom,
     u"DDEｺﾏﾝﾄﾞに応答がありません。\n"
     u"\n"
     u"GVがﾕｰｻﾞｰの入力を待っている可能性があります。\n"
     u"GVのﾀﾞｲｱﾛｸﾞが開いている場合は、閉じてから[次のｺﾏﾝﾄﾞ]を選択してください。",
     &kNoReplyButtons},
    {26, Warning, ButtonIndex, Custom, u"{A}", &kNoReplyButtons},
    {27, Warning, Zero, Ok,
     u"{A}\n"
     u"\n"
     u"GVとの接続を確立できませんでした｡ "},
    {28, Information, Zero, Ok, u"ﾌｨｰﾙﾄﾞ名を入力してください。"},
    {29, Warning, Answer, Ok,
     u"{A}\n"
     u"このﾄﾞｷｭﾒﾝﾄには表がありません。"},
    {30, Information, Zero, Ok, u"ﾚｺｰﾄﾞの検索が終了しました。"},
    {31, Question, ButtonIndex, Custom,
     u"{A} を削除しますか? \n"
     u"\n"
     u"ﾃﾞｰﾀを削除せずに、表示枠のみ消去することもできます。",
     &kDeleteFieldButtons},
    {32, Question, ButtonIndex, Custom,
     u"ﾃﾞｰﾀﾌｨｰﾙﾄﾞ {A} との接続を解除しますか? \n"
     u"\n"
     u"解除するだけでなく、ﾃﾞｰﾀ自体を削除することもできます。",
     &kDetachFieldButtons},
    {33, Question, Answer, OkCancel,
     u"{A} 件のﾚｺｰﾄﾞを貼り付けます。\n"
     u"\n"
     u"貼り付けたﾚｺｰﾄﾞは末尾に追加されます。"},
    {34, Question, Answer, OkCancel, u"' {A} ' を削除します。"},
    {35, Question, Answer, OkCancel, u"すべての{A}を削除します。"},
    {36, Question, Answer, OkCancel,
     u"ｲﾝﾃﾞｯｸｽも削除しますか?\n"
     u"\n"
     u"このまま削除すると、関連するｲﾝﾃﾞｯｸｽも削除されます。"},
    {37, Question, Answer, OkCancel,
     u"実行中の ﾊﾞｯｸｸﾞﾗｳﾝﾄﾞ ﾀｽｸ が終了しません。\n"
     u"ﾀｽｸ を切り離して終了しますか?"},
    {39, Information, Answer, OkCancel, u"{A0}を{A1}します。"},
    {40, Information, Zero, Ok, u"ﾚｺｰﾄﾞの検索が終了しました。{A} 件の項目が置換されました。"},
    {41, Information, Zero, Ok,
     u"最適化が終了しました。\n"
     u"\n"
     u"最適化前のｻｲｽﾞは {A0}Kbyte, 現在のｻｲｽﾞは {A1}KByteです。"},
    {42, Information, Zero, Ok, u"修復が完了しました。"},
    {43, Information, Zero, Ok,
     u"ﾌｨｰﾙﾄﾞが一つも定義されていません。\n"
     u"\n"
     u"ﾃﾞｰﾀの入力をはじめる前に、ﾌｨｰﾙﾄﾞを挿入してください。\n"
     u"ﾌｨ-ﾙﾄﾞを挿入するには、[挿入]-[ﾌｨｰﾙﾄﾞ]をｸﾘｯｸします。"},
    {44, Information, Zero, Ok,
     u"前回編集中のﾃﾞｰﾀを修復しました。\n"
     u"\n"
     u"ﾃﾞｰﾀ保護のため、書式は自動的には修復されません。"
     u"書式を復元するには、ﾍﾙﾌﾟの[付録]-[事故からのﾃﾞｰﾀ復元]を参照してください｡ "
     u"障害の原因については、ﾍﾙﾌﾟの[付録]-[確認されている問題]に情報があります｡ "},
    {45, Information, Zero, Ok, u"置換する文字列が選択されていません。"},
    {46, Warning, Answer, Ok, u"\"{A}\"の大きさは間違っています。"},
    {47, Warning, Answer, Ok,
     u"範囲外です : {A0}\n"
     u"{A1} から {A2} の数値を指定してください。"},
    {48, Warning, Zero, Ok, u"異なる型のﾌｨｰﾙﾄﾞは結合できません。"},
    {49, Warning, Zero, Ok,
     u"{A} を開くことができません。\n"
     u"ﾃﾞｨｽｸがｾｯﾄされていないか､このﾌｧｲﾙに対応したOLEｱﾌﾟﾘｹｰｼｮﾝがありません。"},
    {50, Warning, ButtonIndex, Custom,
     u"Vellaboが見つかりません。\n"
     u"\n"
     u"ｶｰﾄﾞを編集するには Vellabo が必要です。Vellabo は Quillory Plusset に付属しています。\n"
     u"すでに Vellabo をお持ちの場合は、ｲﾝｽﾄｰﾙしたﾌｫﾙﾀﾞを指定してください。",
     &kVellaboButtons},
    {52, Warning, Zero, Ok,
     u"ﾌﾟﾘﾝﾀ がｲﾝｽﾄｰﾙされていません。\n"
     u"ﾌﾟﾘﾝﾀをｲﾝｽﾄｰﾙするには、[ｽﾀｰﾄ]ﾒﾆｭｰで[設定]-[ﾌﾟﾘﾝﾀ]をｸﾘｯｸしてください。"},
    {53, Warning, Answer, OkCancel,
     u"操作を実行する前に、現在の内容を保存する必要があります。\n"
     u"\n"
     u"このまま保存しますか?"},
    {54, Warning, Zero, Ok, u"{A}"},
    {55, Error, Zero, Ok,
     u"{A1}\n"
     u"{A0}"},
    {56, Information, Zero, Ok, u"{A} 件のﾚｺｰﾄﾞを変更しました。"},
    // The program's own, after the numbers it shares with the older version.
    {57, Question, Answer, YesNo,
     u"印刷履歴をすべて消去します。\n"
     u"\n"
     u"よろしいですか?"},
    {58, Warning, ButtonIndex, Custom,
     u"このﾚｺｰﾄﾞは、表示したあとでほかのﾕｰｻﾞｰが変更しました。\n"
     u"\n"
     u"[上書き] 入力した内容で、ほかのﾕｰｻﾞｰの変更を置き換えます。\n"
     u"[再読み込み] 入力した内容を破棄して、ﾚｺｰﾄﾞを今の内容で表示します。\n"
     u"[ｷｬﾝｾﾙ] 入力した内容をそのままにして、このﾚｺｰﾄﾞにとどまります。",
     &kConflictButtons},
    {59, Warning, ButtonIndex, Custom,
     u"このﾚｺｰﾄﾞは、表示したあとでほかのﾕｰｻﾞｰが削除しました。\n"
     u"\n"
     u"[新しいﾚｺｰﾄﾞとして保存] ｶｰﾄﾞの内容を、入力した内容とともに新しいﾚｺｰﾄﾞとして保存します。\n"
     u"[破棄] 入力した内容を破棄します。\n"
     u"[ｷｬﾝｾﾙ] 入力した内容をそのままにして、このｶｰﾄﾞにとどまります。",
     &kGoneButtons},
    {60, Warning, ButtonIndex, Custom,
     u"ｻｰﾊﾞｰとの接続が切れました。入力した内容はまだ保存されていません。\n"
     u"\n"
     u"[再接続] ｻｰﾊﾞｰに接続し直して、入力した内容を保存します。\n"
     u"[破棄] 入力した内容を破棄します。\n"
     u"[ｷｬﾝｾﾙ] 入力した内容をｶｰﾄﾞに残したまま、このﾚｺｰﾄﾞにとどまります。",
     &kLostButtons},
    {61, Question, Answer, YesNo,
     u"ｻｰﾊﾞｰに公開しました。\n"
     u"\n"
     u"{A}\n"
     u"\n"
     u"公開した文書を開きますか?"},
    {62, Warning, Zero, Ok,
     u"ｻｰﾊﾞｰには、ﾃｰﾌﾞﾙ {A} がすでにあります。\n"
     u"\n"
     u"ﾃｰﾌﾞﾙは置き換えられません。別の名前を指定してください。"},
    {63, Question, Answer, YesNo,
     u"{name}\n"
     u"ﾛｰｶﾙ文書として保存しました。\n"
     u"\n"
     u"保存した文書を開きますか?"},
    {64, Warning, Zero, Ok,
     u"ｻｰﾊﾞｰに公開できませんでした。ｻｰﾊﾞｰには何も作成されていません。\n"
     u"\n"
     u"{A}"},
};

constexpr MessageRow kGvFolderMessage{0, Warning, Answer, Ok,
                                      u"GVが見つかりません。\n"
                                      u"\n"
                                      u"GVのﾌｫﾙﾀﾞが正しく設定されているか確認してください。"};

bool isSeparator(QChar c) {
#ifdef Q_OS_WIN
  return c == u'\\' || c == u'/';
#else
  return c == u'/';
#endif
}

// Index just past the last separator, 0 when there is none.
qsizetype fileNameStart(const QString& path) {
  for (qsizetype i = path.size(); i > 0; --i) {
    if (isSeparator(path.at(i - 1))) return i;
  }
  return 0;
}

QString placeholderValue(QStringView key, const Value& argument) {
  if (key == u"A") return argument.toText();
  if (key == u"A0") return argument.at(0).toText();
  if (key == u"A1") return argument.at(1).toText();
  if (key == u"A2") return argument.at(2).toText();
  if (key == u"name") return messageFileName(argument.toText());
  if (key == u"folder") return messageFolder(argument.toText());
  Q_ASSERT_X(false, "placeholderValue", "unknown placeholder");
  return {};
}

// One pass from left to right, so that an argument that itself contains
// "{A}" is shown as it is.
QString expandTemplate(const char16_t* pattern, const Value& argument) {
  const QStringView in(pattern);
  QString out;
  qsizetype i = 0;
  while (i < in.size()) {
    const qsizetype open = in.indexOf(u'{', i);
    if (open < 0) {
      out += in.mid(i);
      break;
    }
    const qsizetype close = in.indexOf(u'}', open);
    Q_ASSERT(close > open);
    out += in.mid(i, open - i);
    out += placeholderValue(in.mid(open + 1, close - open - 1), argument);
    i = close + 1;
  }
  return out;
}

MessageSpec specOf(const MessageRow& row, const Value& argument) {
  MessageSpec box;
  box.shows = true;
  box.text = expandTemplate(row.text, argument);
  box.icon = row.icon;
  box.answer = row.answer;
  // Standard boxes: Enter presses the first button; Esc and the close box
  // press the last one (OK alone, otherwise Cancel).
  switch (row.box) {
    case Ok:
      box.standard = StandardButtons::Ok;
      box.cancelButton = 0;
      break;
    case OkCancel:
      box.standard = StandardButtons::OkCancel;
      box.cancelButton = 1;
      break;
    case YesNoCancel:
      box.standard = StandardButtons::YesNoCancel;
      box.cancelButton = 2;
      break;
    case YesNo:
      // Without a Cancel, closing the box says No.
      box.standard = StandardButtons::YesNo;
      box.cancelButton = 1;
      break;
    case Custom:
      box.custom = true;
      for (const char16_t* caption : row.custom->captions) {
        if (caption) box.buttons << QString::fromUtf16(caption);
      }
      box.defaultButton = row.custom->defaultButton;
      box.cancelButton = row.custom->cancelButton;
      break;
  }
  return box;
}

enum StatusExtra { kNoExtra = 0, kOnlyWhenProgressVisible = 1, kClearPanelFirst = 2 };

// Status texts are templates like message texts. The progress statuses also
// give the bar's starting value and whether it is enabled.
struct StatusRow {
  int number;
  StatusMode mode;
  const char16_t* text;
  int barValue = 0;
  bool barEnabled = false;
  int extra = kNoExtra;
};

using enum StatusMode;

constexpr StatusRow kStatuses[] = {
    {1, Clear, u""},
    {2, StatusBar, u"ﾊﾞｯｸｸﾞﾗｳﾝﾄﾞﾀｽｸの終了を待っています。"},
    {3, StatusBar, u"ﾃﾞｰﾀﾍﾞｰｽを準備しています . . . お待ちください。"},
    {4, SimpleBox, u"ﾌｨｰﾙﾄﾞのﾌﾟﾛﾊﾟﾃｨを操作しています . . . "},
    {5, SimpleBox, u"指定した条件でﾚｺｰﾄﾞを検索中です . . . "},
    {6, StatusBar, u"切り替え処理中です . . ."},
    {7, Clear, u"{A} 件のﾚｺｰﾄﾞが見つかりました。"},
    {8, StatusBar, u"ﾃﾞｰﾀﾍﾞｰｽを更新中です。"},
    {9, StatusBar, u"処理中です . . .  お待ちください。"},
    {10, Progress, u"GVとのDDE通信ﾁｬﾝﾈﾙを開いています . . . ", 0, false},
    {11, Progress, u"GVとのDDE通信ﾁｬﾝﾈﾙを閉じています。 . . . ", 100, false, kOnlyWhenProgressVisible},
    {12, Clear, u"変更箇所はありません。"},
    {13, StatusBar, u"ﾃﾞｰﾀﾍﾞｰｽを作成しています . . ."},
    {14, StatusBar, u"Microsoft Word とのｵｰﾄﾒｰｼｮﾝ回線を開いています . . . "},
    {15, Progress, u"Microsoft Word からﾃﾞｰﾀを受信しています . . . ", 0, true, kClearPanelFirst},
    {16, StatusBar, u"Microsoft Word とのｵｰﾄﾒｰｼｮﾝ回線を閉じています . . . "},
    {17, StatusBar, u"ﾃﾞｰﾀﾍﾞｰｽを挿入しています . . ."},
    {18, StatusBar, u"ﾃﾞｰﾀﾍﾞｰｽを最適化しています . . ."},
    {19, StatusBar, u"ﾃﾞｰﾀﾍﾞｰｽを修復しています . . ."},
    {20, StatusBar, u"Vellabo とのDDE通信ﾁｬﾝﾈﾙを開いています . . . "},
    {21, StatusBar, u"Vellabo にﾃﾞｰﾀを送信しています . . . "},
    {22, StatusBar, u"集計処理を実行中です . . . "},
    {23, StatusBar, u"統計情報を計算中です . . . "},
    {24, SimpleBox, u"前回編集中のﾃﾞｰﾀを修復しています . . . "},
};

template <class Row, std::size_t N>
const Row* findRow(const Row (&rows)[N], int number) {
  const auto it = std::find_if(std::begin(rows), std::end(rows), [number](const Row& r) { return r.number == number; });
  return it == std::end(rows) ? nullptr : it;
}

}  // namespace

QList<int> standardButtonAnswers(StandardButtons buttons) {
  switch (buttons) {
    case StandardButtons::Ok:
      return {kAnswerOk};
    case StandardButtons::OkCancel:
      return {kAnswerOk, kAnswerCancel};
    case StandardButtons::YesNoCancel:
      return {kAnswerYes, kAnswerNo, kAnswerCancel};
    case StandardButtons::YesNo:
      return {kAnswerYes, kAnswerNo};
  }
  return {};
}

int MessageSpec::buttonCount() const {
  return custom ? int(buttons.size()) : int(standardButtonAnswers(standard).size());
}

int MessageSpec::answerForButton(int index) const {
  switch (answer) {
    case AnswerKind::Zero:
      return 0;
    case AnswerKind::ButtonIndex:
      return index;
    case AnswerKind::Answer:
      break;
  }
  return standardButtonAnswers(standard).value(index, 0);
}

MessageSpec messageSpec(int number, const Value& argument) {
  const MessageRow* row = findRow(kMessages, number);
  return row ? specOf(*row, argument) : MessageSpec{};
}

MessageSpec gvFolderMessageSpec() {
  return specOf(kGvFolderMessage, Value());
}

QString messageFileName(const QString& path) {
  if (path.isEmpty()) return QStringLiteral(u"無題");
  return path.mid(fileNameStart(path));
}

QString messageFolder(const QString& path) {
  return path.left(fileNameStart(path));
}

QString okCaption() {
  return QStringLiteral(u"OK");
}
QString cancelCaption() {
  return QString::fromUtf16(kCancel);
}
QString yesCaption() {
  return QStringLiteral(u"はい(&Y)");
}
QString noCaption() {
  return QStringLiteral(u"いいえ(&N)");
}
QStringList standardButtonCaptions(StandardButtons buttons) {
  switch (buttons) {
    case StandardButtons::Ok:
      return {okCaption()};
    case StandardButtons::OkCancel:
      return {okCaption(), cancelCaption()};
    case StandardButtons::YesNoCancel:
      return {yesCaption(), noCaption(), cancelCaption()};
    case StandardButtons::YesNo:
      return {yesCaption(), noCaption()};
  }
  return {okCaption()};
}
QString customBoxDesignCaption() {
  return QStringLiteral(u"Quillory (進行中...)");
}
QString inputBoxDesignCaption() {
  return QStringLiteral(u"入力");
}
QString statusMessagePanel() {
  return QStringLiteral(u"Msg");
}

StatusSpec statusSpec(int number, const Value& argument) {
  const StatusRow* row = findRow(kStatuses, number);
  if (!row) return {};
  StatusSpec box;
  box.acts = true;
  box.text = expandTemplate(row->text, argument);
  box.mode = row->mode;
  box.onlyWhenProgressVisible = row->extra & kOnlyWhenProgressVisible;
  box.clearPanelFirst = row->extra & kClearPanelFirst;
  if (row->mode == Progress) {
    box.replacedArgument = Value::list(
        {Value(kApplicationTitle), Value(QString()), Value::int32(row->barValue), Value::boolean(row->barEnabled)});
  }
  return box;
}

}  // namespace qy
