/*
 * Tests the message and status catalogues. messageSpec turns a message number and its argument
 * into a box: text, icon, buttons, default and cancel buttons, and the answer each button gives.
 * statusSpec turns a status number into status-bar text, a mode and display conditions.
 * messageFileName and messageFolder split a path into the name and folder parts that the texts
 * insert.
 */
#include "model/MessageCatalogue.h"

#include <gtest/gtest.h>

#include <set>

using namespace qy;
using namespace Qt::StringLiterals;

namespace {

// Numbers in the message catalogue's range that never show a box.
const std::set<int> kSilentMessages{38, 51};

// A two-element list with a at index 0 and b at index 1, the form several messages take for their
// arguments.
Value pair(const QString& a, const QString& b) {
  return Value::list({Value(a), Value(b)});
}

}  // namespace

TEST(MessageCatalogue, FileNameAndFolderOfAPath) {
  struct Case {
    QString path, name, folder;
  } cases[] = {
      {u""_s, u"無題"_s, u""_s},  // a document that was never saved
      {u"/home/kana/住所録.qyp"_s, u"住所録.qyp"_s, u"/home/kana/"_s},
      {u"住所録.qyp"_s, u"住所録.qyp"_s, u""_s},
      {u"/home/kana/"_s, u""_s, u"/home/kana/"_s},
      {u"/a.mdb"_s, u"a.mdb"_s, u"/"_s},
#ifdef Q_OS_WIN
      {u"C:\\Data\\a.mdb"_s, u"a.mdb"_s, u"C:\\Data\\"_s},
      {u"C:\\Data/sub\\a.mdb"_s, u"a.mdb"_s, u"C:\\Data/sub\\"_s},
#else
      // A backslash is an ordinary character of a file name here.
      {u"/tmp/a\\b.mdb"_s, u"a\\b.mdb"_s, u"/tmp/"_s},
#endif
  };
  // The name is everything after the last separator, and the folder is everything up to and
  // including it. An empty path gives the untitled name, and a path ending in a separator gives an
  // empty name. On Windows the backslash is a separator too.
  for (const Case& c : cases) {
    EXPECT_EQ(messageFileName(c.path), c.name) << c.path.toStdString();
    EXPECT_EQ(messageFolder(c.path), c.folder) << c.path.toStdString();
  }
}

// The arguments land where they belong: the file name part, the folder, the
// elements of an array in their order, numbers as text.
TEST(MessageCatalogue, ArgumentsFillTheText) {
  struct Case {
    int number;
    Value argument;
    QString text;
  } cases[] = {
      {1, Value(), u"無題\nこのﾌｧｲﾙは変更されています。\n\n現在の内容を保存しますか?"_s},
      {1, Value(u"/home/kana/住所録.qyp"), u"住所録.qyp\nこのﾌｧｲﾙは変更されています。\n\n現在の内容を保存しますか?"_s},
      {4, Value(u"/srv/data/顧客.mdb"),
       u"必要なﾌｧｲﾙ '顧客.mdb'が見つかりません。\n\nこのﾌｧｲﾙを '/srv/data/' に移動またはｺﾋﾟｰしてください。"_s},
      {6, pair(u"/tmp/a.xls"_s, u"ﾃﾞｨｽｸが一杯です。"_s),
       u"/tmp/a.xls\nﾃﾞｨｽｸが一杯です。このﾌｧｲﾙを開くことができません。"_s},
      {20, Value(u"格納"),
       u"いくつかの項目は格納されませんでした。\n\nﾌｨｰﾙﾄﾞのｻｲｽﾞが十分ではありません。"
       u"すべての項目を格納するにはｻｲｽﾞを大きくしてください。"_s},
      {33, Value::int32(12), u"12 件のﾚｺｰﾄﾞを貼り付けます。\n\n貼り付けたﾚｺｰﾄﾞは末尾に追加されます。"_s},
      {46, Value(u"用紙"), u"\"用紙\"の大きさは間違っています。"_s},
      {47, Value::list({Value(u"上余白"), Value::int32(0), Value::int32(5000)}),
       u"範囲外です : 上余白\n0 から 5000 の数値を指定してください。"_s},
      {41, Value::list({Value::int32(2048), Value::int32(512)}),
       u"最適化が終了しました。\n\n最適化前のｻｲｽﾞは 2048Kbyte, 現在のｻｲｽﾞは 512KByteです。"_s},
      {54, Value(u"ﾃﾞｨｽｸが一杯です。3035"), u"ﾃﾞｨｽｸが一杯です。3035"_s},
      {55, pair(u"詳細"_s, u"見出し"_s), u"見出し\n詳細"_s},  // element 1 first
      {21, pair(u"値"_s, u"住所"_s), u"[住所]\n値\n\nﾚｺｰﾄﾞを貼り付けることができませんでした。\n"_s},
      // A text that looks like a placeholder is shown as it is.
      {39, pair(u"{A1}"_s, u"削除"_s), u"{A1}を削除します。"_s},
      {26, Value(u"GV の応答待ち"), u"GV の応答待ち"_s},
  };
  // Every box shows. Message 1 takes a path, or nothing for the untitled name, and 4 splits its
  // path into name and folder. 6 takes the path, then a description, 47 takes three elements in
  // order, 55 puts element 1 before element 0, and 54 and 26 show their argument as it is.
  for (const Case& c : cases) {
    const MessageSpec box = messageSpec(c.number, c.argument);
    EXPECT_TRUE(box.shows) << c.number;
    EXPECT_EQ(box.text, c.text) << c.number;
  }
}

// What ShowMessage answers for each button, and for Esc or the close box.
TEST(MessageCatalogue, AnswersOfButtonsAndClosing) {
  struct Case {
    int number;
    std::vector<int> answers;  // by button index
    int onClose;
  } cases[] = {
      {1, {kAnswerYes, kAnswerNo, kAnswerCancel}, kAnswerCancel},
      {3, {kAnswerOk}, kAnswerOk},
      {19, {kAnswerOk, kAnswerCancel}, kAnswerCancel},
      {7, {0}, 0},      // informs only
      {24, {0, 1}, 0},  // closing is "条件を見直す(&R)"
      {25, {0, 1, 2}, 2},
      {50, {0, 1}, 1},
      {57, {kAnswerYes, kAnswerNo}, kAnswerNo},  // no Cancel: closing says No
  };
  // The answers are given by button index: standard answer constants for ordinary boxes, and the
  // index itself for custom buttons; every box here makes button 0 the default.
  for (const Case& c : cases) {
    const MessageSpec box = messageSpec(c.number, Value(u"x"));
    ASSERT_EQ(box.buttonCount(), int(c.answers.size())) << c.number;
    for (int i = 0; i < box.buttonCount(); ++i) EXPECT_EQ(box.answerForButton(i), c.answers[i]) << c.number;
    EXPECT_EQ(box.answerOnClose(), c.onClose) << c.number;
    EXPECT_EQ(box.defaultButton, 0) << c.number;
  }
  // A record another user changed: Enter and Esc both stay with the typing.
  const MessageSpec m58 = messageSpec(58, Value());
  EXPECT_EQ(m58.buttons, (QStringList{u"上書き(&O)"_s, u"再読み込み(&R)"_s, u"ｷｬﾝｾﾙ"_s}));
  EXPECT_EQ(m58.defaultButton, 2);
  EXPECT_EQ(m58.answerOnClose(), 2);
  // A record gone or a connection lost: Esc stays with the typing, and
  // only the harmless answer is Enter's.
  const MessageSpec m59 = messageSpec(59, Value());
  EXPECT_EQ(m59.buttons.at(1), u"破棄(&D)"_s);
  // For 59, Enter and Esc both answer 2, so the discard button, 1, needs a deliberate press.
  EXPECT_EQ(m59.defaultButton, 2);
  EXPECT_EQ(m59.answerOnClose(), 2);
  const MessageSpec m60 = messageSpec(60, Value());
  EXPECT_EQ(m60.buttons, (QStringList{u"再接続(&R)"_s, u"破棄(&D)"_s, u"ｷｬﾝｾﾙ"_s}));
  // For 60, reconnecting is the default, while closing answers 2.
  EXPECT_EQ(m60.defaultButton, 0);
  EXPECT_EQ(m60.answerOnClose(), 2);
  const MessageSpec m24 = messageSpec(24, Value());
  EXPECT_EQ(m24.buttons, (QStringList{u"条件を見直す(&R)"_s, u"このまま開く(&O)"_s}));
  // cancelButton is the index that Esc maps to; for 24 it is button 0, the same as the default.
  EXPECT_EQ(m24.buttons.at(m24.cancelButton), u"条件を見直す(&R)"_s);
}

TEST(MessageCatalogue, NumbersWithoutABoxAnswerZero) {
  // Outside the catalogue's range, such as -1, 0, 999 and 1000, and for the two silent numbers, no
  // box is built: nothing shows, the text is empty and closing answers 0.
  for (int number : {-1, 0, 38, 51, 999, 1000}) {
    const MessageSpec box = messageSpec(number, Value(u"x"));
    EXPECT_FALSE(box.shows) << number;
    EXPECT_TRUE(box.text.isEmpty()) << number;
    EXPECT_EQ(box.answerOnClose(), 0) << number;
  }
}

// Every box of the catalogue is complete and consistent, whatever the argument.
TEST(MessageCatalogue, EveryBoxIsWellFormed) {
  const Value text(u"/tmp/a.qyp");
  const Value array = Value::list({Value(u"/tmp/a.qyp"), Value(u"b"), Value::int32(3)});
  // Each number from 1 to 64 is built with both a three-element array and a plain text, so every
  // box meets an argument shape it may not expect.
  for (int number = 1; number <= 64; ++number) {
    SCOPED_TRACE(number);
    const MessageSpec box = messageSpec(number, array);
    if (kSilentMessages.count(number)) {
      EXPECT_FALSE(box.shows);
      continue;
    }
    ASSERT_TRUE(box.shows);
    EXPECT_FALSE(messageSpec(number, text).text.isEmpty());
    for (const QString& shown : {box.text, messageSpec(number, text).text}) {
      // No brace may be left over from an unfilled placeholder, and no carriage return may appear,
      // whichever argument was given.
      EXPECT_FALSE(shown.contains(u'{')) << "placeholder left in " << shown.toStdString();
      EXPECT_FALSE(shown.contains(u'\r'));
    }
    EXPECT_NE(box.icon, MessageIcon::None);
    // A box has custom buttons exactly when its answer is a button index; standard boxes list no
    // captions.
    EXPECT_EQ(box.custom, box.answer == AnswerKind::ButtonIndex);
    if (box.custom) {
      EXPECT_GE(box.buttons.size(), 2);
      for (const QString& caption : box.buttons) EXPECT_FALSE(caption.isEmpty());
    } else {
      EXPECT_TRUE(box.buttons.isEmpty());
    }
    // The default and cancel indices fall within the box's buttons, whether custom or standard.
    EXPECT_GE(box.defaultButton, 0);
    EXPECT_LT(box.defaultButton, box.buttonCount());
    EXPECT_GE(box.cancelButton, 0);
    EXPECT_LT(box.cancelButton, box.buttonCount());
  }
}

TEST(MessageCatalogue, ImageViewerFolderBoxIsNotTheSearchEndBox) {
  const MessageSpec gv = gvFolderMessageSpec();
  EXPECT_TRUE(gv.shows);
  EXPECT_EQ(gv.text, u"GVが見つかりません。\n\nGVのﾌｫﾙﾀﾞが正しく設定されているか確認してください。"_s);
  EXPECT_EQ(gv.icon, MessageIcon::Warning);
  EXPECT_FALSE(gv.custom);
  EXPECT_EQ(gv.standard, StandardButtons::Ok);
  // The folder warning has its own text, a warning icon and a single OK button, and its text
  // differs from message 30's.
  EXPECT_NE(gv.text, messageSpec(30, Value()).text);
}

TEST(StatusCatalogue, TextsAndModes) {
  // Status 7 puts the count into its text and uses the Clear mode.
  const StatusSpec found = statusSpec(7, Value::int32(42));
  EXPECT_TRUE(found.acts);
  EXPECT_EQ(found.text, u"42 件のﾚｺｰﾄﾞが見つかりました。"_s);
  EXPECT_EQ(found.mode, StatusMode::Clear);

  // Status 1 clears the bar with empty text and ignores its argument.
  const StatusSpec clear = statusSpec(1, Value(u"ignored"));
  EXPECT_TRUE(clear.acts);
  EXPECT_TRUE(clear.text.isEmpty());
  EXPECT_EQ(clear.mode, StatusMode::Clear);

  // Numbers outside 1 to 24 do nothing.
  for (int number : {0, 25, -3}) EXPECT_FALSE(statusSpec(number, Value()).acts) << number;

  // Only the progress statuses replace the argument or carry conditions.
  for (int number = 1; number <= 24; ++number) {
    SCOPED_TRACE(number);
    const StatusSpec box = statusSpec(number, Value(u"7"));
    ASSERT_TRUE(box.acts);
    // Only Progress-mode statuses replace the argument; only 11 depends on a visible progress bar,
    // and only 15 clears the panel first.
    EXPECT_EQ(box.replacedArgument.has_value(), box.mode == StatusMode::Progress);
    EXPECT_EQ(box.onlyWhenProgressVisible, number == 11);
    EXPECT_EQ(box.clearPanelFirst, number == 15);
    if (number != 1) {
      EXPECT_FALSE(box.text.isEmpty());
    }
  }
}

TEST(StatusCatalogue, ProgressStatusesReplaceTheArgument) {
  struct Case {
    int number;
    int barValue;
    bool barEnabled;
  } cases[] = {{10, 0, false}, {11, 100, false}, {15, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    // The caller's own list is discarded in favour of a four-element array from index 0 to 3: the
    // application title, an empty text, the bar value and whether the bar is enabled.
    const StatusSpec box = statusSpec(c.number, Value::list({Value(u"caller's"), Value(u"own")}));
    EXPECT_EQ(box.mode, StatusMode::Progress);
    ASSERT_TRUE(box.replacedArgument.has_value());
    const Value& arg = *box.replacedArgument;
    ASSERT_TRUE(arg.isArray());
    EXPECT_EQ(arg.lowerBound(), 0);
    EXPECT_EQ(arg.upperBound(), 3);
    EXPECT_EQ(arg.at(0).toText(), kApplicationTitle);
    EXPECT_TRUE(arg.at(1).isText());
    EXPECT_TRUE(arg.at(1).toText().isEmpty());
    EXPECT_EQ(arg.at(2).toInt(), c.barValue);
    EXPECT_EQ(arg.at(3).toBool(), c.barEnabled);
  }
}
