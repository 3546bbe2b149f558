// The keys of sorted record sets against SQLite's own sorter with the sort
// key function: every key, the first few found in one pass, and a set read
// past its first keys after it was edited.
#include "EngineFixture.h"
#include "engine/JetSql.h"
#include "engine/KeySorter.h"

#include <QtEndian>

#include <unicode/ucol.h>
#include <unicode/uset.h>

#include <random>

using namespace qy;
using namespace qy::test;

namespace {

QStringList texts(std::initializer_list<const char16_t*> list) {
  QStringList out;
  for (const char16_t* s : list) out << QString::fromUtf16(s);
  return out;
}

// The row id of the current record.
qint64 keyOf(Recordset& rs) { return qFromUnaligned<qint64>(rs.bookmark().constData()); }

class KeySorterTest : public EngineTest {
 protected:
  // The row ids in the order SQLite's sorter gives with jet_sortkey.
  std::vector<qint64> sqliteOrder(const QString& select) {
    const JetTranslation tr = translateJetSql(select);
    Statement s = db->connection().prepare(QStringLiteral("SELECT rowid FROM ") + tr.fromSql +
                                           (tr.whereSql.isEmpty() ? QString() : QStringLiteral(" WHERE ") + tr.whereSql) +
                                           QStringLiteral(" ORDER BY ") + tr.orderBySql + QStringLiteral(", rowid"));
    std::vector<qint64> keys;
    while (s.step()) keys.push_back(s.integer(0));
    return keys;
  }

  // Every key and the first `counts` keys of the statement, each against
  // SQLite's order.
  void expectOrders(const QString& select, std::initializer_list<int> counts) {
    const std::vector<qint64> expected = sqliteOrder(select);
    const JetTranslation tr = translateJetSql(select);
    const QString key = db->rowKey(tr.baseTable);
    EXPECT_EQ(sortedKeys(db->connection(), key, tr.fromSql, tr.whereSql, tr.orderTerms, tr.orderDescending), expected)
        << select.toStdString();
    for (int count : counts) {
      const FirstKeys first =
          firstSortedKeys(db->connection(), key, tr.fromSql, tr.whereSql, tr.orderTerms, tr.orderDescending, count);
      const size_t n = std::min(expected.size(), size_t(count));
      EXPECT_EQ(first.rows, qint64(expected.size()));
      EXPECT_EQ(first.keys, std::vector<qint64>(expected.begin(), expected.begin() + qsizetype(n)))
          << select.toStdString() << " first " << count;
    }
  }

  void insert(const QString& table, const std::vector<SqlCell>& values) {
    QStringList marks;
    for (size_t i = 0; i < values.size(); ++i) marks << QStringLiteral("?");
    Statement s = db->connection().prepare(QStringLiteral("INSERT INTO \"%1\" VALUES (%2)").arg(table, marks.join(u',')));
    for (size_t i = 0; i < values.size(); ++i) s.bind(int(i) + 1, values[i]);
    s.run();
  }
};

}  // namespace

TEST_F(KeySorterTest, MixedValuesSortAsSQLiteSortsTheirKeys) {
  TableDef t;
  t.name = QStringLiteral("S");
  t.fields = {field(QStringLiteral("a"), fieldtype::kText, 200), field(QStringLiteral("b"), fieldtype::kDouble),
              field(QStringLiteral("c"), fieldtype::kLong)};
  db->createTable(t);
  // Pieces whose order the Japanese rules and normalisation decide: widths
  // and voicing of kana, the long vowel mark and iteration marks that take
  // the character before them, combining marks (also first), characters
  // outside the BMP, long common beginnings, digits, blanks.
  const QStringList pieces = texts({
      u"あ", u"ア", u"ｱ", u"ｶﾞ", u"ガ", u"か", u"ー", u"ゝ", u"ゞ", u"ヽ", u"A", u"a", u"Á", u"e\u0301",
      u"\u0301", u"\u0316", u"漢", u"字", u"1", u"10", u"2", u" ", u"東京都千代田区丸の内一丁目", u"😀", u"\u0e40ก",
      u"ﾞ", u"\u3099", u"ｰ", u"・", u"Z", u"ä", u"ß", u"\u00a0", u"\uff21", u"①"});
  std::mt19937 random(20240613);
  db->beginTrans();
  for (int i = 0; i < 2600; ++i) {
    SqlCell a;
    switch (random() % 12) {
      case 0: a = SqlCell::null(); break;
      case 1: a = SqlCell::ofBlob(QByteArray::number(int(random() % 50))); break;
      default: {
        QString text;
        for (int k = int(random() % 5); k > 0; --k) text += pieces[qsizetype(random() % pieces.size())];
        a = SqlCell::ofText(text);
      }
    }
    const int r = int(random() % 10);
    const SqlCell b = r == 0 ? SqlCell::null() : r == 1 ? SqlCell::ofText(QStringLiteral("x")) : SqlCell::ofReal(double(random() % 7) - 3.5);
    insert(QStringLiteral("S"), {a, b, SqlCell::ofInteger(qint64(random() % 4))});
  }
  db->commitTrans();
  for (const char* order :
       {"[a]", "[a] DESC", "[b], [a] DESC", "[a] DESC, [b]", "[c] DESC, [a]", "[b] DESC", "[a] & [b]"}) {
    const QString select = QStringLiteral("SELECT * FROM [S] ORDER BY ") + QString::fromLatin1(order);
    expectOrders(select, {1, 9, 1024, 5000});
    expectOrders(QStringLiteral("SELECT * FROM [S] WHERE [c] <> 2 ORDER BY ") + QString::fromLatin1(order), {300});
    // A record set shows the same order past its first keys.
    auto rs = db->openRecordset(select);
    std::vector<qint64> ours;
    for (; !rs->isEOF(); rs->moveNext()) ours.push_back(keyOf(*rs));
    EXPECT_EQ(ours, sqliteOrder(select)) << order;
  }
}

TEST_F(KeySorterTest, EveryFirstCharacterKeepsItsPlace) {
  // Texts beginning with every character of the BMP, followed by what may
  // change how that character sorts: something of a list, combining marks
  // (which normalisation moves), and the rest of every contraction (and
  // prefix rule) of the Japanese collator.
  TableDef t;
  t.name = QStringLiteral("C");
  t.fields = {field(QStringLiteral("a"), fieldtype::kText, 20)};
  db->createTable(t);
  const QStringList followers =
      texts({u"", u"ー", u"ゝ", u"ﾞ", u"a", u"あ", u"ｶ", u"\u3099", u"・", u"\u0e01", u"1", u"漢"});
  db->beginTrans();
  for (char32_t c = 0x20; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const QString first = QString(QChar(char16_t(c)));
    insert(QStringLiteral("C"), {SqlCell::ofText(first + followers[qsizetype(c % followers.size())])});
    insert(QStringLiteral("C"), {SqlCell::ofText(first + QString::fromUtf16(u"\u0316\u0301"))});
  }
  UErrorCode status = U_ZERO_ERROR;
  UCollator* ja = ucol_open("ja", &status);
  USet* contractions = uset_openEmpty();
  ucol_getContractionsAndExpansions(ja, contractions, nullptr, true, &status);
  ASSERT_TRUE(U_SUCCESS(status));
  for (int32_t i = 0; i < uset_getItemCount(contractions); ++i) {
    UChar buffer[64];
    UChar32 from, to;
    UErrorCode itemStatus = U_ZERO_ERROR;
    const int32_t n = uset_getItem(contractions, i, &from, &to, buffer, 64, &itemStatus);
    if (n <= 0 || U_FAILURE(itemStatus)) continue;
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), n);
    insert(QStringLiteral("C"), {SqlCell::ofText(text)});
    insert(QStringLiteral("C"), {SqlCell::ofText(text + QStringLiteral("a"))});
  }
  uset_close(contractions);
  ucol_close(ja);
  db->commitTrans();
  for (const char* order : {"[a]", "[a] DESC"})
    expectOrders(QStringLiteral("SELECT * FROM [C] ORDER BY ") + QString::fromLatin1(order), {1, 40, 3000, 30000, 90000});
}

TEST_F(KeySorterTest, ASortedSetEditedBeforeItsOtherKeysAreRead) {
  makeMain(3000);
  auto rs = db->openRecordset(QStringLiteral("SELECT * FROM [Main] ORDER BY [名前] DESC"));
  // The first: 名999 (as text, "名999" > "名3000").
  EXPECT_EQ(rs->value(0).toText(), QStringLiteral("名999"));
  rs->deleteRecord();
  rs->moveNext();
  const QByteArray second = rs->bookmark();
  rs->edit();
  rs->setValue(0, Value(QStringLiteral("名0")));  // now last by its value
  rs->update();
  rs->addNew();
  rs->setValue(0, Value(QStringLiteral("名9999")));
  rs->update();
  // Past the first keys: every record once; the deleted one keeps its place
  // and is stepped over, the edited one stays where it was, the added one is last.
  rs->moveLast();
  EXPECT_EQ(rs->recordCount(), 3000);
  EXPECT_EQ(rs->value(0).toText(), QStringLiteral("名9999"));
  rs->moveFirst();
  EXPECT_EQ(rs->bookmark(), second);
  std::vector<qint64> seen;
  for (; !rs->isEOF(); rs->moveNext()) seen.push_back(keyOf(*rs));
  EXPECT_EQ(seen.size(), 3000u);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}
