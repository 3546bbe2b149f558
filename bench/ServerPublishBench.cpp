// Publishing a table of 100,000 records to a PostgreSQL server, and what the
// index it makes on the heading field gives: the first record of the
// published table in Japanese order of that field, shown by a record set
// opened afresh, beside the same table published without the index and
// beside psql's same ORDER BY ... LIMIT 1.
//
//   build/bin/ServerPublishBench                 a private cluster of its own
//   build/bin/ServerPublishBench postgresql://user@host:port/db
//                                                an existing server (the
//                                                password in PGPASSWORD); the
//                                                tables qy_publish_* there are
//                                                replaced
#include "BenchServer.h"
#include "BenchShell.h"
#include "engine/JetSqlServer.h"
#include "engine/server/ServerCatalogue.h"
#include "engine/server/ServerConnection.h"
#include "engine/server/ServerRecordset.h"
#include "engine/server/ServerTransfer.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

using namespace qy;

namespace {

constexpr int kRows = 100000;
const QString kLocal = QStringLiteral("名簿");
const QString kHeading = QStringLiteral("氏名");

void makeLocal(Database& db) {
  const auto field = [](const QString& name, int size) {
    FieldDef f;
    f.name = name;
    f.type = fieldtype::kText;
    f.size = size;
    f.attributes = fieldattr::forType(fieldtype::kText);
    return f;
  };
  TableDef t;
  t.name = kLocal;
  t.fields = {field(kHeading, 40), field(QStringLiteral("住所"), 60)};
  db.createTable(t);
  // Japanese words from a small stock, so that sorting has work to do.
  db.connection().exec(
      QStringLiteral("INSERT INTO \"名簿\"(\"氏名\", \"住所\") "
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                     "SELECT (CASE i % 8 WHEN 0 THEN 'さくら' WHEN 1 THEN 'アサガオ' WHEN 2 THEN 'ｶﾞｰﾍﾞﾗ' "
                     "WHEN 3 THEN '菊' WHEN 4 THEN 'ばら' WHEN 5 THEN 'Tulip' WHEN 6 THEN 'ゆり' ELSE '梅' "
                     "END) || (i * 7919 % 100003), '東京都' || (i % 23) || '区' FROM n")
          .arg(kRows));
}

void dropOnServer(ServerConnection& c, const QString& table) {
  ServerCatalogue catalogue(c);
  catalogue.ensureTables();
  c.execute(QStringLiteral("DROP TABLE IF EXISTS ") + catalogue.qualified(table));
  catalogue.removeDefinition(table);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const bench::BenchServer server = bench::benchServer(argc, argv);
  QTemporaryDir dir;
  auto db = Database::create(dir.filePath(QStringLiteral("local.sqlite")));
  makeLocal(*db);
  ServerConnection c(server.address, server.password);

  // The same table published with the heading field's index and without.
  const QString indexed = QStringLiteral("qy_publish_indexed"), plain = QStringLiteral("qy_publish_plain");
  double publishIndexed = 0, publishPlain = 0;
  for (const QString& t : {indexed, plain}) {
    dropOnServer(c, t);
    const double ms = bench::msOf([&] { publishTable(*db, kLocal, c, t, {}, t == indexed ? kHeading : QString()); });
    (t == indexed ? publishIndexed : publishPlain) = ms;
    c.execute(QStringLiteral("VACUUM ANALYZE ") + serverName(t));
  }
  std::printf("%-70s %9.1f ms\n", "publish 100,000 records with the heading's index", publishIndexed);
  std::printf("%-70s %9.1f ms\n", "publish 100,000 records without it", publishPlain);

  // A record set in Japanese order of the heading, opened afresh, to its
  // first record; psql's same ORDER BY ... LIMIT 1 beside it.
  const ServerOrder byHeading{{kHeading}, {false}, {}};
  for (const QString& t : {indexed, plain}) {
    const ServerTable table = ServerCatalogue(c).readTable(t);
    std::vector<double> ours, theirs;
    for (int i = 0; i < 5; ++i) {
      ours.push_back(bench::msOf([&] {
        auto rs = ServerRecordset::open(server.address, server.password, t, table.def, table.keyField, byHeading);
        (void)rs->value(kHeading);
      }));
      theirs.push_back(bench::psqlMs(server.address, server.password,
                                     QStringLiteral("SELECT * FROM %1 ORDER BY %2 COLLATE \"ja-x-icu\", \"ID\" LIMIT 1")
                                         .arg(serverName(t), serverName(kHeading))));
    }
    std::printf("first record in Japanese order, %-8s: %9.1f ms (median of 5) vs psql %9.1f ms\n",
                t == indexed ? "indexed" : "plain", bench::median(ours), bench::median(theirs));
    // The server's own time for the record set's first page of keys, as
    // the set asks for it, without the connecting.
    const QString q = serverName(t);
    const ServerResult plan =
        c.execute(QStringLiteral("EXPLAIN (ANALYZE, FORMAT JSON) SELECT %1.\"ID\"::text, %1.%2::text FROM %1 "
                                 "ORDER BY %1.%2 COLLATE \"ja-x-icu\" NULLS FIRST, %1.\"ID\" LIMIT 1024")
                      .arg(q, serverName(kHeading)));
    const QString json = plan.text(0, 0);
    const qsizetype at = json.indexOf(QLatin1String("\"Execution Time\": "));
    // The plan's steps, outermost first.
    QStringList steps;
    static const QRegularExpression node(QStringLiteral("\"Node Type\": \"([^\"]+)\""));
    for (const QRegularExpressionMatch& m : node.globalMatch(json)) steps << m.captured(1);
    std::printf("  the server's time for the first 1,024 keys: %s ms (%s)\n",
                qPrintable(json.mid(at + 18).section(u'\n', 0, 0).trimmed()), qPrintable(steps.join(u'/')));
  }
  for (const QString& t : {indexed, plain}) dropOnServer(c, t);
  return 0;
}
