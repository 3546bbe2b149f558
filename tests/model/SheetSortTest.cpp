#include "model/LayoutFile.h"
#include "model/SheetSort.h"

#include <gtest/gtest.h>

using namespace qy;

TEST(SheetSort, TextAndFieldsOfASort) {
  const std::vector<SortEntry> entries{{QStringLiteral("氏名"), false}, {QStringLiteral("誕生日"), true}};
  EXPECT_EQ(sortText(entries), QStringLiteral("[氏名] ASC,[誕生日] DESC"));
  const Value fields = sortFieldsValue(entries);
  // Texts, rows 1..n by columns 0..1, as the sort dialog keeps them.
  EXPECT_EQ(fields.type(), VarType::Text);
  EXPECT_EQ(fields.lowerBound(0), 1);
  EXPECT_EQ(fields.upperBound(0), 2);
  EXPECT_EQ(fields.lowerBound(1), 0);
  EXPECT_EQ(fields.at(1, 0).toText(), QStringLiteral("氏名"));
  EXPECT_EQ(fields.at(1, 1).toText(), QStringLiteral("0"));
  EXPECT_EQ(fields.at(2, 1).toText(), QStringLiteral("1"));
  EXPECT_TRUE(sortFieldsValue({}).isEmpty());
  EXPECT_EQ(sortText({}), QString());
}

TEST(SheetSort, TheSortSurvivesTheLayoutFile) {
  PropertyStore s;
  const std::vector<SortEntry> entries{{QStringLiteral("番号"), true}, {QStringLiteral("名前"), false}};
  setSheetSort(s, kMainTableSheetId, entries);
  LayoutFailure failure;
  const auto read = ParseLayout(SerializeLayout(s), QStringLiteral("x.qyp"), &failure);
  ASSERT_TRUE(read);
  PropertyStore back;
  ASSERT_TRUE(back.replaceTable(read->table));
  EXPECT_EQ(sortEntriesOf(back.Init(prop::kSortFields, kMainTableSheetId)), entries);
  EXPECT_EQ(back.Init(prop::kSortOrder, kMainTableSheetId).toText(), QStringLiteral("[番号] DESC,[名前] ASC"));
  EXPECT_TRUE(back.Init(prop::kSortInForce, kMainTableSheetId).toBool());
  // Switched off, the sort is kept for later.
  setSheetSort(back, kMainTableSheetId, {});
  EXPECT_FALSE(back.Init(prop::kSortInForce, kMainTableSheetId).toBool());
  EXPECT_EQ(sortEntriesOf(back.Init(prop::kSortFields, kMainTableSheetId)), entries);
}

TEST(SheetSort, FieldsAreReadFromAnyTwoDimensionalArray) {
  // An array of values, as another writer may have made it; rows without a
  // name are passed over; anything else holds no sort.
  Value v = Value::table(3, 2, 1, 0);
  v.setAt(1, 0, Value(QStringLiteral("a")));
  v.setAt(1, 1, Value::int16(1));
  v.setAt(3, 0, Value(QStringLiteral("b")));
  EXPECT_EQ(sortEntriesOf(v), (std::vector<SortEntry>{{QStringLiteral("a"), true}, {QStringLiteral("b"), false}}));
  EXPECT_TRUE(sortEntriesOf(Value(QStringLiteral("[a] ASC"))).empty());
  EXPECT_TRUE(sortEntriesOf(Value::list({Value(QStringLiteral("a"))})).empty());
}
