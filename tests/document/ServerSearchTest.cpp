// Searching the records of a table on a server: the server is asked for the
// records that may hold the sought text, and what a search finds must be
// exactly what it finds reading every record, and what it finds in the
// same records in a local table. Each case walks every match forward from
// the first record and backward from the last, over a set in key order, a
// filtered set and sorted sets, against the test program's private cluster.
#include "document/RecordSearch.h"
#include "engine/Recordset.h"
#include "engine/server/ServerCatalogue.h"
#include "engine/server/ServerConnection.h"
#include "engine/server/ServerRecordset.h"
#include "engine/server/ServerTransfer.h"
#include "support/PgCluster.h"
#include "support/SampleDatabase.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <limits>
#include <tuple>

using namespace qy;
using namespace qy::test;

namespace {

// More records than the first page of keys, so that matches lie among keys
// that come in the background.
constexpr int kFiller = 1050;

// 氏名, 住所, メモ; 番号 is the row's number from 1.
const char* const kRows[][3] = {
    {"山田太郎", "東京都千代田区", "ｶﾞｰﾍﾞﾗ"},
    {"ヤマダ", "大阪府", nullptr},
    {nullptr, "Ｔｏｋｙｏ tower", "がーべら"},
    {"tokyo", nullptr, "かーへ゛ら"},
    {"ABC", "def", "100%"},
    {"山田", nullptr, "a.b"},
    {"はは", "TOKYO", "(注)[a]"},
    {"か゛か", "x*y", "back\\slash"},
    {"東京", "京都", "'quote'"},
    {"ぱぱ", "ﾊﾟﾊﾟ", "ハ゜ハ゜"},
};
const char* const kLastRows[][3] = {
    {"Tokyo", "東京", "ｶﾞｰﾍﾞﾗ"},
    {"山田,太郎", "太郎,", "x"},
    {"tokyo-end", "ABC", "def"},
};

// Where a search stopped: the record's 番号, the field, the match.
using Found = std::tuple<int, size_t, qsizetype, qsizetype>;

class ServerSearchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!PgCluster::shared().ok()) return;
    ::setenv("PGPASSFILE", "/nonexistent/pgpass", 1);
    s_dir = new QTemporaryDir;
    // The same records in a local table and, published from it, on the
    // server.
    s_local = Database::create(s_dir->filePath(QStringLiteral("local.sqlite")));
    TableDef t;
    t.name = QStringLiteral("名簿");
    t.fields = {typedField(QStringLiteral("氏名"), fieldtype::kText, 20),
                typedField(QStringLiteral("住所"), fieldtype::kText, 40),
                typedField(QStringLiteral("メモ"), fieldtype::kMemo),
                typedField(QStringLiteral("番号"), fieldtype::kLong)};
    s_local->createTable(t);
    auto rs = s_local->openRecordset(t.name);
    int n = 0;
    const auto row = [&](const char* const(&texts)[3]) {
      rs->addNew();
      for (int k = 0; k < 3; ++k) rs->setValue(k, texts[k] ? Value(QString::fromUtf8(texts[k])) : Value::null());
      rs->setValue(3, Value::int32(++n));
      rs->update();
    };
    for (const auto& r : kRows) row(r);
    for (int i = 1; i <= kFiller; ++i) {
      const QByteArray name = "名前" + QByteArray::number(i), address = "住所" + QByteArray::number(i);
      const char* const filler[3] = {name.constData(), address.constData(), nullptr};
      row(filler);
    }
    for (const auto& r : kLastRows) row(r);

    s_table = new ServerTable(publish(QStringLiteral("検索")));
  }
  // The local table published afresh as `name`.
  static ServerTable publish(const QString& name) {
    ServerConnection server(PgCluster::shared().socketAddress(), password());
    ServerCatalogue c(server);
    c.ensureTables();
    server.execute(QStringLiteral("DROP TABLE IF EXISTS ") + c.qualified(name));
    c.removeDefinition(name);
    publishTable(*s_local, QStringLiteral("名簿"), server, name);
    return c.readTable(name);
  }
  static void TearDownTestSuite() {
    delete s_table;
    s_table = nullptr;
    s_local.reset();
    delete s_dir;
    s_dir = nullptr;
  }
  void SetUp() override {
    if (!PgCluster::shared().ok()) GTEST_SKIP() << PgCluster::shared().problem().toStdString();
    ASSERT_TRUE(s_table);
  }
  static QString password() { return QString::fromLatin1(PgCluster::kPassword); }
  static std::shared_ptr<ServerRecordset> openServer(const ServerOrder& order = {},
                                                     const ServerTable* table = s_table) {
    return ServerRecordset::open(PgCluster::shared().socketAddress(), password(), table->def.name, table->def,
                                 table->keyField, order);
  }

  // Every match, record after record, from the first record on (or from the
  // last back).
  static std::vector<Found> walk(Recordset& rs, const std::vector<SearchField>& fields, const TextMatch& match,
                                 bool backward) {
    std::vector<Found> out;
    rs.fetchKeys(std::numeric_limits<qint64>::max());
    const int number = rs.fieldIndex(QStringLiteral("番号"));
    for (qint64 i = backward ? rs.keyCount() - 1 : 0;;) {
      const SearchHit h = findText(rs, fields, match, i, backward);
      if (!h.found()) break;
      out.emplace_back(rs.valueAt(h.index, number).toInt(), h.field, h.start, h.length);
      i = h.index + (backward ? -1 : 1);
    }
    return out;
  }

  static inline QTemporaryDir* s_dir = nullptr;
  static inline std::shared_ptr<Database> s_local;
  static inline ServerTable* s_table = nullptr;
};

SearchField textField(int fid, std::initializer_list<const char*> names, const char* separator = "") {
  QStringList list;
  for (const char* n : names) list << QString::fromUtf8(n);
  return {fid, list, QString::fromUtf8(separator), displayform::kTextLine};
}

std::string describe(const std::vector<Found>& found) {
  std::string out;
  for (const auto& [number, field, start, length] : found)
    out += std::to_string(number) + "/" + std::to_string(field) + "@" + std::to_string(start) + "+" +
           std::to_string(length) + " ";
  return out;
}

}  // namespace

TEST_F(ServerSearchTest, TheServerFindsWhatEveryRecordReadFindsAndSoDoesTheLocalTable) {
  const std::vector<SearchField> two = {textField(1, {"氏名"}), textField(2, {"住所"})};
  const std::vector<SearchField> joined = {textField(1, {"氏名", "住所"}, "・")};
  const std::vector<SearchField> comma = {textField(1, {"氏名", "住所"}, ",")};
  // A separator that begins with a sound mark: a kana before it joins
  // with it in the joined text but not in the text shown.
  const std::vector<SearchField> marked = {textField(1, {"氏名", "住所"}, "゛")};
  const std::vector<SearchField> memo = {textField(3, {"メモ"})};
  const struct {
    const std::vector<SearchField>& fields;
    const char* sought;
    int mode;
    bool whole;
    int records;    // matched forward; -1: not counted here
    bool everySet;  // else the set in key order only: each walk that reads
                    // every record asks the server a thousand times
  } cases[] = {
      {two, "tokyo", TextMatch::Text, false, 5, true},  // Ｔｏｋｙｏ, tokyo, TOKYO, Tokyo, tokyo-end
      {two, "TOKYO", TextMatch::Binary, false, 1, false},
      {two, "tokyo", TextMatch::Text, true, 3, true},
      {two, "やまだ", TextMatch::Text, false, 1, false},  // ヤマダ, not 山田
      {two, "ぱぱ", TextMatch::Text, false, 1, false},    // ぱぱ and ﾊﾟﾊﾟ in one record, not はは
      {two, "は", TextMatch::Text, false, 1, false},
      {two, "か", TextMatch::Text, false, 1, false},  // the second か of か゛か
      {two, "東京", TextMatch::Text, false, 3, true},
      {two, "名前10", TextMatch::Text, false, 62, true},
      {two, "住所1050", TextMatch::Text, true, 1, false},
      {two, "ｻﾞ", TextMatch::Text, false, 0, false},
      {joined, "C・d", TextMatch::Text, false, 1, true},  // across the separator
      {joined, "山田", TextMatch::Text, true, 1, false},  // "山田・" shows as 山田
      {joined, "ｃ・Ｄ", TextMatch::Text, false, 1, false},
      {comma, "山田,太郎", TextMatch::Text, false, 1, false},
      {comma, "太郎,太郎", TextMatch::Binary, false, 1, false},
      {marked, "か", TextMatch::Text, true, -1, false},
      {memo, "ｶﾞｰﾍﾞﾗ", TextMatch::Text, false, 3, true},  // がーべら, not かーへ゛ら
      {memo, "%", TextMatch::Text, false, 1, false},
      {memo, "a.b", TextMatch::Text, false, 1, false},
      {memo, "[a]", TextMatch::Text, false, 1, false},
      {memo, "\\", TextMatch::Text, false, 1, false},
      {memo, "'", TextMatch::Text, false, 1, false},
      {memo, "ぱ", TextMatch::Text, false, 1, false},  // ハ゜
      {memo, "*", TextMatch::Text, false, 0, false},
  };
  // Sets over the same records: in key order, filtered, in the order of a
  // number and of a text.
  auto local = s_local->openRecordset(QStringLiteral("名簿"));
  auto localFiltered = s_local->openRecordset(QStringLiteral("SELECT * FROM [名簿] WHERE [番号] Mod 3 <> 0"));
  auto localByNumber = s_local->openRecordset(QStringLiteral("SELECT * FROM [名簿] ORDER BY [番号] DESC"));
  auto server = openServer();
  auto filtered = openServer({{}, {}, QStringLiteral("\"番号\" % 3 <> 0")});
  auto byNumber = openServer({{QStringLiteral("番号")}, {true}, {}});
  auto byName = openServer({{QStringLiteral("氏名")}, {false}, {}});
  const struct {
    const char* name;
    std::shared_ptr<ServerRecordset> server;
    std::shared_ptr<Recordset> local;  // null: the order is the server's own
  } sets[] = {{"key order", server, local},
              {"filtered", filtered, localFiltered},
              {"by number", byNumber, localByNumber},
              {"by name", byName, nullptr}};
  for (const auto& c : cases) {
    const TextMatch match(QString::fromUtf8(c.sought), c.mode, c.whole);
    for (const auto& set : sets) {
      if (set.server != server && !c.everySet) continue;
      for (const bool backward : {false, true}) {
        SCOPED_TRACE(std::string(c.sought) + " in " + set.name + (backward ? " backward" : " forward"));
        set.server->setSearchOnServer(true);
        const std::vector<Found> asked = walk(*set.server, c.fields, match, backward);
        set.server->setSearchOnServer(false);
        const std::vector<Found> read = walk(*set.server, c.fields, match, backward);
        EXPECT_EQ(describe(asked), describe(read));
        if (set.local) {
          EXPECT_EQ(describe(asked), describe(walk(*set.local, c.fields, match, backward)));
        }
        if (set.server == server && c.records >= 0) {
          EXPECT_EQ(asked.size(), size_t(c.records));
        }
      }
    }
  }
}

TEST_F(ServerSearchTest, RecordsAddedDeletedAndChangedMeanwhileAreFoundAsReadingFindsThem) {
  const ServerTable table = publish(QStringLiteral("検索変更"));
  auto rs = openServer({}, &table);
  const int name = rs->fieldIndex(QStringLiteral("氏名")), number = rs->fieldIndex(QStringLiteral("番号"));
  rs->fetchKeys(std::numeric_limits<qint64>::max());
  // Added through the set (after every other record), deleted through it,
  // and changed by another user after the keys were read.
  rs->addNew();
  rs->setValue(name, Value(QStringLiteral("ＴＯＫＹＯ新")));
  rs->setValue(number, Value::int32(9001));
  rs->update();
  rs->moveFirst();
  rs->move(3);  // tokyo, 番号 4
  ASSERT_EQ(rs->value(number).toInt(), 4);
  rs->deleteRecord();
  ServerConnection other(PgCluster::shared().socketAddress(), password());
  other.execute(QStringLiteral("UPDATE \"検索変更\" SET \"氏名\" = 'toKyo' WHERE \"番号\" = 500"));
  const std::vector<SearchField> fields = {textField(1, {"氏名"}), textField(2, {"住所"})};
  const TextMatch match(QStringLiteral("tokyo"), TextMatch::Text, false);
  for (const bool backward : {false, true}) {
    rs->setSearchOnServer(true);
    const std::vector<Found> asked = walk(*rs, fields, match, backward);
    rs->setSearchOnServer(false);
    EXPECT_EQ(describe(asked), describe(walk(*rs, fields, match, backward)));
    std::vector<int> numbers;
    for (const Found& f : asked) numbers.push_back(std::get<0>(f));
    if (backward) std::reverse(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<int>{3, 7, 500, kFiller + 11, kFiller + 13, 9001}));
  }
  // Every match at once, as the heading list's filter asks for them.
  const auto holds = [&](const ScanValue* v) {
    const std::optional<QByteArrayView> utf8 = v[0].utf8();
    return utf8 && match.matchesUtf8(*utf8);
  };
  const Recordset::TextHint hint{&match, {{{0}, QString()}}};
  rs->setSearchOnServer(true);
  const std::vector<qint64> all = rs->findAllRecords({name}, holds, &hint);
  rs->setSearchOnServer(false);
  EXPECT_EQ(all, rs->findAllRecords({name}, holds, &hint));
  EXPECT_EQ(all.size(), 4u);  // 500, Tokyo, tokyo-end and the one added
}
