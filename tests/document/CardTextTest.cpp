// The text a card's text item shows: placeholders filled from the record and
// the user's data, the n-th part, the format and the conversions; and the
// fields of a real record set read by their form titles.
#include "document/CardText.h"
#include "engine/Database.h"
#include "engine/Recordset.h"
#include "model/FieldTable.h"
#include "model/PropertyStore.h"
#include "model/Settings.h"
#include "support/PrintValue.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

using namespace qy;

namespace {

QString u(const char16_t* s) { return QString::fromUtf16(s); }

// A placeholder map as the card sheet stores it: row 1 the field titles,
// row 2 the placeholder names, columns from 1.
Value placeholderMap(const std::vector<std::pair<QString, QString>>& columns) {
  Value map = Value::table(2, int(columns.size()), 1, 1);
  for (size_t i = 0; i < columns.size(); ++i) {
    map.setAt(1, int(i) + 1, Value::text(columns[i].first));
    map.setAt(2, int(i) + 1, Value::text(columns[i].second));
  }
  return map;
}

const UserTexts kUser = {u(u"佐藤花子"), QStringLiteral("100-0001"), u(u"千代田区"),
                         QStringLiteral("hana@example.jp"), QStringLiteral("03-1111"), QStringLiteral("03-2222")};

struct PlaceholderCase {
  const char* what;
  QString text;
  QString expected;
};

class PlaceholderExpandTest : public ::testing::Test {
 protected:
  // The record's fields by title; 電話 has a placeholder but no field.
  std::map<QString, QString> fields = {
      {u(u"氏名"), u(u"山田")},
      {u(u"住所"), u(u"東京[name]")},
      {u(u"会社"), u(u"[UserName]商会")},
  };
  std::map<QString, int> reads;
  Value map = placeholderMap({{u(u"氏名"), QStringLiteral("name")},
                              {u(u"住所"), QStringLiteral("addr")},
                              {u(u"電話"), QStringLiteral("tel")},
                              {u(u"会社"), QStringLiteral("corp")},
                              {u(u"氏名"), QString()}});
  FieldTextReader reader = [this](const QString& title) {
    ++reads[title];
    const auto it = fields.find(title);
    return it == fields.end() ? QString() : it->second;
  };
};

TEST_F(PlaceholderExpandTest, FillsFieldsAndUserDataOnce) {
  const PlaceholderCase cases[] = {
      {"one field", u(u"[name] 様"), u(u"山田 様")},
      {"repeated and adjacent", QStringLiteral("[name][name]-[name]"), u(u"山田山田-山田")},
      {"a value holding a placeholder stays as read", QStringLiteral("[addr][name]"), u(u"東京[name]山田")},
      {"a value holding a user placeholder", QStringLiteral("[corp]"), u(u"[UserName]商会")},
      {"a field that is missing", u(u"Tel [tel]。"), u(u"Tel 。")},
      {"case and width must match", u(u"[Name][NAME][ name]［name］"), u(u"[Name][NAME][ name]［name］")},
      {"unclosed and nested brackets", QStringLiteral("[name [[name]]"), u(u"[name [山田]")},
      {"an empty name is no placeholder", QStringLiteral("[]"), QStringLiteral("[]")},
      {"every user placeholder",
       QStringLiteral("[UserName]/[UserZip]/[UserAddress]/[UserMail]/[UserTel]/[UserFax]"),
       u(u"佐藤花子/100-0001/千代田区/hana@example.jp/03-1111/03-2222")},
      {"user placeholders match case", QStringLiteral("[username][USERTEL]"), QStringLiteral("[username][USERTEL]")},
      {"fields and user data mixed", u(u"[UserName]→[name]([UserTel])"), u(u"佐藤花子→山田(03-1111)")},
      {"no placeholders", u(u"ただの文"), u(u"ただの文")},
      {"empty text", QString(), QString()},
  };
  for (const auto& c : cases) {
    reads.clear();
    EXPECT_EQ(PlaceholderExpand(c.text, map, reader, kUser), c.expected) << c.what;
    for (const auto& [title, count] : reads) EXPECT_EQ(count, 1) << c.what << " reads " << title.toStdString();
  }
}

TEST_F(PlaceholderExpandTest, ReadsOnlyTheFieldsTheTextNames) {
  EXPECT_EQ(PlaceholderExpand(QStringLiteral("[addr] [addr]"), map, reader, kUser), u(u"東京[name] 東京[name]"));
  EXPECT_EQ(reads, (std::map<QString, int>{{u(u"住所"), 1}}));
}

TEST_F(PlaceholderExpandTest, AFieldThatFailsLeavesItsPlaceholderAndTheRestGoOn) {
  const FieldTextReader failing = [this](const QString& title) {
    if (title == u(u"氏名")) throw std::runtime_error("unreadable");
    return reader(title);
  };
  EXPECT_EQ(PlaceholderExpand(QStringLiteral("[name]:[corp]:[name]:[UserZip]"), map, failing, kUser),
            u(u"[name]:[UserName]商会:[name]:100-0001"));
}

TEST_F(PlaceholderExpandTest, WithoutAMapOnlyTheUserDataIsFilled) {
  for (const Value& noMap : {Value(), Value::null(), Value::text(QStringLiteral("name")), Value::list({})}) {
    EXPECT_EQ(PlaceholderExpand(QStringLiteral("[name][UserFax]"), noMap, reader, kUser),
              QStringLiteral("[name]03-2222"));
  }
  EXPECT_TRUE(reads.empty());
}

TEST(CardTextTest, UserTextsComeFromTheSettings) {
  PropertyStore store;
  for (int i = 0; i < 6; ++i) store.letInit(setting::kUserName + i, kSettingsId, Value::text(kUser[size_t(i)]));
  EXPECT_EQ(userTexts(store), kUser);
}

TEST(CardTextTest, PartOfTheText) {
  struct Case {
    QString text;
    int n;
    int separator;
    QString expected;
  } cases[] = {
      {QStringLiteral("a,b"), 3, 4, QString()},
      {QStringLiteral("a,b,c"), 3, 4, QStringLiteral("c")},
      {QStringLiteral("a,b,c"), 0, 4, QStringLiteral("a,b,c")},
      {QStringLiteral(",b"), 1, 4, QString()},
      {QStringLiteral("a\r\nb"), 2, 1, QStringLiteral("b")},
      {QStringLiteral("a\r\n\r\nb"), 2, 1, QString()},
      {QStringLiteral("a\r\n\r\nb"), 3, 1, QStringLiteral("b")},
      {QStringLiteral("a\r\n\r\nb\r\nc"), 2, 2, QStringLiteral("b\r\nc")},
      {u(u"山田 太郎"), 2, 3, u(u"太郎")},
      {u(u"山田　太郎"), 2, 3, QString()},  // a wide blank is no separator
      {QStringLiteral("03-1234-5678"), 2, 5, QStringLiteral("1234")},
      {QString(), 1, 4, QString()},
      {QStringLiteral("a,b"), 1, 9, QStringLiteral("a,b")},  // no such separator: one part
      {QStringLiteral("a,b"), 2, 9, QString()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cardTextPart(c.text, c.n, c.separator), c.expected)
        << c.text.toStdString() << " part " << c.n << " of choice " << c.separator;
  }
}

TEST(CardTextTest, Conversions) {
  struct Case {
    int code;
    QString text;
    QString expected;
  } cases[] = {
      {0, QStringLiteral("aB1"), QStringLiteral("aB1")},
      {1, QStringLiteral("abc"), QStringLiteral("ABC")},
      {2, QStringLiteral("ABC"), QStringLiteral("abc")},
      {3, QStringLiteral("hello world"), QStringLiteral("Hello World")},
      {4, QStringLiteral("ab1"), u(u"ａｂ１")},
      {8, u(u"ＡＢ"), QStringLiteral("AB")},
      {16, u(u"かな"), u(u"カナ")},
      {32, u(u"カナ"), u(u"かな")},
      {4 + 16, u(u"ｶﾞ"), u(u"ガ")},
      {1024, QStringLiteral("Tel 03"), u(u"Tel ０三")},
      {1024, QStringLiteral("0"), u(u"０")},
      {1024, u(u"１２"), u(u"一二")},
      {1024, QStringLiteral("1234567890"), u(u"一二三四五六七八九０")},
      {2048, QStringLiteral("a^nb^x"), QStringLiteral("a\r\n\r\nb^x")},
      {2048, QStringLiteral("^p^t^c"), QStringLiteral("\r\n\t\r")},
      {4096, QStringLiteral("AB"), QStringLiteral("AB")},
      {4096, u(u"あ"), QStringLiteral("B0")},                     // 30 42
      {4096, u(u"ｱ"), QStringLiteral("q") + QChar(0xFF)},         // FF 71
      {4096, QString(QChar(0xB1)), u(u"ｱ")},                      // 00 B1: a katakana byte
      {4096, QString(QChar(0x8182)), QString(QChar(0x82)) + QChar(0x81)},  // lead bytes alone
      // Combined: the system's conversion, then the digits, then the bytes.
      {4 + 1024, QStringLiteral("12"), u(u"一二")},
      // The codes are read before case or width could change them.
      {1 + 2048, QStringLiteral("a^tb"), QStringLiteral("A\tB")},
      {4 + 2048, QStringLiteral("1^p2"), u(u"１\r\n２")},
      {1024 + 2048, QStringLiteral("1^t0"), u(u"一\t０")},
      {4 + 4096, QStringLiteral("A"), QStringLiteral("!") + QChar(0xFF)},  // wide Ａ is FF 21
      {2048 + 4096, QStringLiteral("^t"), QStringLiteral("\t")},
      {1024 + 2048 + 4096, QStringLiteral("a^c"), QStringLiteral("a\r")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cardTextConvert(c.text, c.code), c.expected) << "code " << c.code << " on " << c.text.toStdString();
  }
}

TEST(CardTextTest, StepsAfterThePlaceholders) {
  struct Case {
    const char* what;
    QString text;
    CardTextSteps steps;
    QString expected;
  } cases[] = {
      {"nothing asked", QStringLiteral("1234"), {}, QStringLiteral("1234")},
      {"number format", QStringLiteral("1234567"), {0, 0, QStringLiteral("#,##0"), {}}, QStringLiteral("1,234,567")},
      {"date format", QStringLiteral("2024/3/5"), {0, 0, u(u"yyyy年m月d日"), {}}, u(u"2024年3月5日")},
      {"text that is no number stays", u(u"山田"), {0, 0, QStringLiteral("#,##0"), {}}, u(u"山田")},
      {"conversion 0 is asked but changes nothing", QStringLiteral("ab"), {0, 0, QString(), 0}, QStringLiteral("ab")},
      {"part, then format, then conversion", u(u"山田,1234567"), {2, 4, QStringLiteral("#,##0"), 1024},
       u(u"一,二三四,五六七")},
      {"a missing part is formatted as empty", QStringLiteral("a,b"), {3, 4, QStringLiteral("#,##0"), 4}, QString()},
  };
  for (const auto& c : cases) EXPECT_EQ(cardTextSteps(c.text, c.steps), c.expected) << c.what;
}

}  // namespace

namespace {

// The placeholders of a card filled from the current record of a real
// record set through the form's fields.
TEST(CardTextRecordTest, FieldsAreFoundByTitleAndReadFromTheCurrentRecord) {
  QTemporaryDir dir;
  auto db = Database::create(dir.filePath(QStringLiteral("t.sqlite")));
  TableDef t;
  t.name = u(u"名簿");
  for (const char16_t* name : {u"姓", u"名", u"住所"}) {
    FieldDef f;
    f.name = u(name);
    f.type = fieldtype::kText;
    f.size = 20;
    f.attributes = fieldattr::forType(f.type);
    f.allowZeroLength = true;
    t.fields.push_back(f);
  }
  db->createTable(t);
  auto rs = db->openRecordset(t.name);
  for (const auto& row : {std::vector<QString>{u(u"山田"), u(u"太郎"), u(u"東京")},
                          std::vector<QString>{u(u"田中"), QString(), u(u"京都")}}) {
    rs->addNew();
    for (int i = 0; i < 3; ++i) rs->setValue(i, row[size_t(i)].isEmpty() ? Value::null() : Value(row[size_t(i)]));
    rs->update();
  }
  rs = db->openRecordset(t.name);

  // 氏名 shows two data fields joined by a blank; メモ is off the form.
  FieldTable fields;
  const auto add = [&](const char16_t* title, const Value& names, const QString& separator, bool onForm) {
    const int fid = fields.AppendField();
    fields.setXField(fieldcol::kTitle, fid, Value(u(title)));
    fields.setXField(fieldcol::kDataNames, fid, names);
    fields.setXField(fieldcol::kSeparator, fid, Value(separator));
    if (onForm) fields.linkLast(fid);
  };
  add(u"氏名", Value::list({Value(u(u"姓")), Value(u(u"名"))}), QStringLiteral(" "), true);
  add(u"住所", Value(u(u"住所")), QString(), true);
  add(u"メモ", Value(u(u"住所")), QString(), false);
  const Value map = placeholderMap({{u(u"氏名"), QStringLiteral("name")},
                                    {u(u"住所"), QStringLiteral("addr")},
                                    {u(u"メモ"), QStringLiteral("memo")},
                                    {u(u"電話"), QStringLiteral("tel")}});
  const FieldTextReader reader = recordFieldTexts(*rs, fields);
  const QString text = QStringLiteral("[name]|[addr]|[memo]|[tel]|[UserName]");

  EXPECT_EQ(PlaceholderExpand(text, map, reader, kUser), u(u"山田 太郎|東京|||佐藤花子"));
  rs->moveNext();
  EXPECT_EQ(PlaceholderExpand(text, map, reader, kUser), u(u"田中|京都|||佐藤花子"));
}

}  // namespace
