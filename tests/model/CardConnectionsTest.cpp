#include "model/CardConnections.h"

#include "model/FieldTable.h"
#include "model/FieldTypes.h"

#include <gtest/gtest.h>

using namespace qy;

namespace {

// A card with fields of these titles and display forms, in this order.
FieldTable card(const std::vector<std::pair<QString, int>>& fields) {
  FieldTable t;
  for (const auto& [title, form] : fields) {
    const int fid = t.AppendField();
    t.setXField(fieldcol::kTitle, fid, Value(title));
    t.setXField(fieldcol::kDisplayForm, fid, Value::int16(qint16(form)));
    t.linkLast(fid);
  }
  return t;
}

// A design's placeholder map: the names, their patterns, and a sample row.
Value designMap(const std::vector<std::pair<QString, QString>>& placeholders) {
  Value map = Value::table(5, int(placeholders.size()) + 1);
  for (size_t i = 0; i < placeholders.size(); ++i) {
    const int c = int(i) + 1;
    map.setAt(1, c, Value(QString()));
    map.setAt(2, c, Value(placeholders[i].first));
    map.setAt(3, c, Value(placeholders[i].second));
    map.setAt(4, c, Value(QStringLiteral("sample %1").arg(c)));
  }
  return map;
}

}  // namespace

TEST(CardConnections, TheFirstMatchingFieldIsProposed) {
  const FieldTable t = card({{QStringLiteral("写真"), displayform::kPicture},
                             {QStringLiteral("お名前"), displayform::kTextLine},
                             {QStringLiteral("氏名"), displayform::kTextLine},
                             {QStringLiteral("自宅住所"), displayform::kTextMulti},
                             {QStringLiteral("ZipCode"), displayform::kTextLine},
                             {QStringLiteral("地図"), displayform::kAlbum},
                             {QStringLiteral("書類"), displayform::kOle}});
  const struct {
    const char16_t* patterns;
    const char16_t* expected;
  } cases[] = {
      {u"*名前*;*氏名*", u"お名前"},   // the first in the card's order, whichever pattern
      {u"氏名", u"氏名"},              // whole titles only
      {u"*住所*", u"自宅住所"},
      {u"*zip*", u"ZipCode"},          // letters without regard to case
      {u"写真;地図;書類", u""},        // pictures, albums and objects take no text
      {u"*電話*", u""},
      {u"", u""},
      {u"お?前", u"お名前"},
  };
  for (const auto& c : cases) {
    std::vector<CardConnection> connections = cardConnections(designMap({{QStringLiteral("P"), QString::fromUtf16(c.patterns)}}));
    ASSERT_EQ(connections.size(), 1u);
    proposeFields(connections, t);
    EXPECT_EQ(connections[0].field, QString::fromUtf16(c.expected)) << QString::fromUtf16(c.patterns).toStdString();
  }
  EXPECT_EQ(connectableFields(t).size(), 4u);
}

TEST(CardConnections, TheMapKeepsTheDesignsRows) {
  const Value design = designMap({{QStringLiteral("氏名"), QStringLiteral("*氏名*")},
                                  {QStringLiteral("住所"), QStringLiteral("*住所*;*所在地*")}});
  std::vector<CardConnection> connections = cardConnections(design);
  ASSERT_EQ(connections.size(), 2u);
  EXPECT_EQ(connections[1].item, QStringLiteral("住所"));
  EXPECT_EQ(connections[1].patterns, QStringList({QStringLiteral("*住所*"), QStringLiteral("*所在地*")}));
  connections[0].field = QStringLiteral("名前");
  const Value map = connectionMap(design, connections);
  EXPECT_EQ(map.at(1, 1), Value(u"名前"));
  EXPECT_EQ(map.at(1, 2), Value(QString()));
  for (int row = 2; row <= 4; ++row)
    for (int c = 1; c <= 2; ++c) EXPECT_EQ(map.at(row, c), design.at(row, c)) << row << "," << c;
  // Something that is no map has no placeholders and stays as it is.
  EXPECT_TRUE(cardConnections(Value(u"damaged")).empty());
  EXPECT_EQ(connectionMap(Value(u"damaged"), connections), Value(u"damaged"));
}
