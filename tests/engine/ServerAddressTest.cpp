// The connection URI a document keeps for a table on a server: what it is
// read as, that a password in it is handed back apart and never written out,
// and the URIs refused with a clear error.
#include "engine/server/ServerAddress.h"
#include "engine/server/ServerError.h"

#include <gtest/gtest.h>

namespace qy {
namespace {

ServerAddress address(QStringView user, QStringView host, int port, QStringView database, QStringView table = {},
                      QStringView sslMode = {}, QStringView sslRootCert = {}, int connectTimeout = 0) {
  return {user.toString(), host.toString(), port, database.toString(), table.toString(),
          sslMode.toString(), sslRootCert.toString(), connectTimeout};
}

TEST(ServerAddress, ReadsEveryPart) {
  struct Case {
    const char16_t* uri;
    ServerAddress expected;
    const char16_t* password;  // nullptr: none in the URI
  };
  const Case cases[] = {
      {u"postgresql://anna@db.example.org:6543/club?table=Members&sslmode=require",
       address(u"anna", u"db.example.org", 6543, u"club", u"Members", u"require"), nullptr},
      {u"postgres://db.example.org/club", address(u"", u"db.example.org", 0, u"club"), nullptr},
      // A socket folder, percent-encoded, and a Japanese table name.
      {u"postgresql://anna@%2Fvar%2Frun%2Fpostgresql/club?table=%E4%BC%9A%E5%93%A1",
       address(u"anna", u"/var/run/postgresql", 0, u"club", u"会員"), nullptr},
      {u"postgresql://[::1]:5433/club", address(u"", u"::1", 5433, u"club"), nullptr},
      // The password apart, whether in the user part or as a parameter.
      {u"postgresql://anna:s%40cret:x@host/club", address(u"anna", u"host", 0, u"club"), u"s@cret:x"},
      {u"postgresql://host/club?user=anna&password=pw&connect_timeout=3&sslmode=verify-full&sslrootcert=%2Fetc%2Fca.crt",
       address(u"anna", u"host", 0, u"club", u"", u"verify-full", u"/etc/ca.crt", 3), u"pw"},
      {u"POSTGRESQL:///club?host=%2Ftmp&port=7000", address(u"", u"/tmp", 7000, u"club"), nullptr},
  };
  for (const Case& c : cases) {
    const QString uri = QString::fromUtf16(c.uri);
    SCOPED_TRACE(uri.toStdString());
    const ServerAddress::Parsed p = ServerAddress::parse(uri);
    EXPECT_EQ(p.address, c.expected);
    EXPECT_EQ(p.hasPassword, c.password != nullptr);
    EXPECT_EQ(p.password, c.password ? QString::fromUtf16(c.password) : QString());
    // What is stored reads back as the same address, and holds no password.
    const QString stored = p.address.toText();
    if (c.password) {
      EXPECT_FALSE(stored.contains(QString::fromUtf16(c.password))) << stored.toStdString();
    }
    const ServerAddress::Parsed again = ServerAddress::parse(stored);
    EXPECT_EQ(again.address, c.expected) << stored.toStdString();
    EXPECT_FALSE(again.hasPassword);
  }
}

TEST(ServerAddress, StoredTextIsPlain) {
  ServerAddress a;
  a.user = QStringLiteral("anna");
  a.host = QStringLiteral("db.example.org");
  a.port = 5432;
  a.database = QStringLiteral("club");
  a.table = QStringLiteral("Main");
  a.sslMode = QStringLiteral("require");
  EXPECT_EQ(a.toText(), QStringLiteral("postgresql://anna@db.example.org:5432/club?table=Main&sslmode=require"));
}

TEST(ServerAddress, RefusesWhatItCannotRead) {
  const char16_t* bad[] = {
      u"mysql://host/db",
      u"postgresql://host:99999/db",
      u"postgresql://host:54x/db",
      u"postgresql://a,b/db",
      u"postgresql://host/db?sslmode=sometimes",
      // libpq options that would read files of the document's choosing
      u"postgresql://host/db?passfile=%2Fetc%2Fshadow",
      u"postgresql://host/db?service=x",
      u"postgresql://host/db?table=a&table=b",
      u"postgresql://host/db?table",
      u"postgresql://host/d%zzb",
      u"postgresql://[::1/db",
  };
  for (const char16_t* uri : bad) {
    SCOPED_TRACE(QString::fromUtf16(uri).toStdString());
    try {
      ServerAddress::parse(QString::fromUtf16(uri));
      ADD_FAILURE() << "read without an error";
    } catch (const ServerError& e) {
      EXPECT_EQ(e.code(), Err::BadServerAddress);
      EXPECT_EQ(e.number(), 3170);
    }
  }
  // The error quotes the URI, never its password.
  try {
    ServerAddress::parse(QStringLiteral("postgresql://anna:topsecret@host/db?bogus=1"));
    ADD_FAILURE();
  } catch (const ServerError& e) {
    EXPECT_FALSE(e.description().contains(QStringLiteral("topsecret"))) << e.what();
    EXPECT_TRUE(e.description().contains(QStringLiteral("bogus"))) << e.what();
  }
}

}  // namespace
}  // namespace qy
