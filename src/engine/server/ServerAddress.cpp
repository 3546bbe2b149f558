#include "engine/server/ServerAddress.h"

#include "engine/server/ServerError.h"

#include <QRegularExpression>
#include <QUrl>

namespace qy {

namespace {

// Compared case-sensitively, so "Require" is refused.
const QStringList kSslModes = {QStringLiteral("disable"), QStringLiteral("allow"),      QStringLiteral("prefer"),
                               QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")};

// The URI with the password of its user part (or a password= parameter)
// blanked out, for error messages.
QString withoutPassword(const QString& uri) {
  static const QRegularExpression userInfo(QStringLiteral("^([A-Za-z]+://[^:@/?]*):[^@/?]*@"));
  static const QRegularExpression parameter(QStringLiteral("([?&]password=)[^&]*"),
                                            QRegularExpression::CaseInsensitiveOption);
  QString s = uri;
  s.replace(userInfo, QStringLiteral("\\1:***@"));
  s.replace(parameter, QStringLiteral("\\1***"));
  return s;
}

// Holds a reference to the URI, so it must not outlive the string parse() was given.
class Reader {
 public:
  explicit Reader(const QString& uri) : m_uri(uri) {}
  [[noreturn]] void fail(const QString& why) const {
    throw ServerError(Err::BadServerAddress, {withoutPassword(m_uri), why});
  }
  QString decode(QStringView s) const {
    if (s.contains(u'%')) {
      // fromPercentEncoding would keep a stray '%' as it is, so such a '%' is refused first.
      static const QRegularExpression badEscape(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
      if (badEscape.match(s).hasMatch()) fail(QStringLiteral("'%' の後に 16 進数 2 桁がありません。"));
    }
    const QByteArray bytes = QByteArray::fromPercentEncoding(s.toUtf8());
    const QString text = QString::fromUtf8(bytes);
    // Bytes that are not UTF-8 decode to U+FFFD, which re-encodes differently: "%FF" gives EF BF
    // BD, not FF, and is refused.
    if (text.toUtf8() != bytes) fail(QStringLiteral("UTF-8 として読めない文字があります。"));
    if (text.contains(QChar(0))) fail(QStringLiteral("NUL 文字は使えません。"));
    return text;
  }
  int number(const QString& s, int low, int high, const QString& what) const {
    bool ok = false;
    const int n = s.toInt(&ok);
    // The digits check refuses a sign such as "+5432", which toInt alone would accept; an empty
    // text already fails toInt.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!ok || !digits.match(s).hasMatch() || n < low || n > high)
      fail(QStringLiteral("%1 '%2' は正しくありません。").arg(what, s));
    return n;
  }

 private:
  const QString& m_uri;
};

// Percent-encodes everything but letters, digits and -._~, so '/', ':', '@' and '?' in a value
// cannot end its part early.
QString encode(const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); }

}  // namespace

ServerAddress::Parsed ServerAddress::parse(const QString& uri) {
  Reader r(uri);
  Parsed out;
  ServerAddress& a = out.address;
  QStringView rest(uri);
  bool schemeFound = false;
  for (const QStringView scheme : {QStringView(u"postgresql://"), QStringView(u"postgres://")}) {
    if (rest.startsWith(scheme, Qt::CaseInsensitive)) {
      rest = rest.mid(scheme.size());
      schemeFound = true;
      break;
    }
  }
  if (!schemeFound) r.fail(QStringLiteral("postgresql:// で始まっていません。"));

  // A raw '/' ends the authority, so a socket folder in the host must be written as %2F.
  const qsizetype authorityEnd = [&] {
    for (qsizetype i = 0; i < rest.size(); ++i)
      if (rest[i] == u'/' || rest[i] == u'?') return i;
    return rest.size();
  }();
  QStringView authority = rest.left(authorityEnd);
  rest = rest.mid(authorityEnd);

  if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) {
    const QStringView userInfo = authority.left(at);
    authority = authority.mid(at + 1);
    // Splits at the first colon, so the password may hold colons: "ann:a:b@h" gives user "ann" and
    // password "a:b".
    const qsizetype colon = userInfo.indexOf(u':');
    a.user = r.decode(colon < 0 ? userInfo : userInfo.left(colon));
    if (colon >= 0) {
      out.password = r.decode(userInfo.mid(colon + 1));
      out.hasPassword = true;
    }
  }
  // Checked before decoding, so a %2C in the host is not caught here.
  if (authority.contains(u',')) r.fail(QStringLiteral("サーバーは 1 つだけ指定できます。"));
  QStringView portText;
  if (authority.startsWith(u'[')) {
    const qsizetype close = authority.indexOf(u']');
    if (close < 0) r.fail(QStringLiteral("IPv6 アドレスの ']' がありません。"));
    // A bracketed host is taken as written, not decoded: "[::1]:5433" gives host "::1" and port
    // text "5433".
    a.host = authority.mid(1, close - 1).toString();
    const QStringView after = authority.mid(close + 1);
    if (!after.isEmpty() && !after.startsWith(u':')) r.fail(QStringLiteral("IPv6 アドレスの後が読めません。"));
    portText = after.mid(1);
  } else {
    const qsizetype colon = authority.indexOf(u':');
    a.host = r.decode(colon < 0 ? authority : authority.left(colon));
    if (colon >= 0) portText = authority.mid(colon + 1);
  }
  // An empty port text, as in "h:", leaves port 0.
  if (!portText.isEmpty()) a.port = r.number(portText.toString(), 1, 65535, QStringLiteral("ポート番号"));

  QStringView query;
  if (const qsizetype q = rest.indexOf(u'?'); q >= 0) {
    query = rest.mid(q + 1);
    rest = rest.left(q);
  }
  // The path's leading '/' is dropped; "/" alone leaves the database empty.
  if (rest.startsWith(u'/')) a.database = r.decode(rest.mid(1));

  QStringList seen;
  for (const QStringView item : query.split(u'&', Qt::SkipEmptyParts)) {
    const qsizetype eq = item.indexOf(u'=');
    if (eq < 0) r.fail(QStringLiteral("パラメータ '%1' に値がありません。").arg(item));
    const QString key = r.decode(item.left(eq));
    const QString value = r.decode(item.mid(eq + 1));
    // Keys are compared after decoding, so "table" and "t%61ble" count as the same key.
    if (seen.contains(key)) r.fail(QStringLiteral("パラメータ '%1' が 2 回あります。").arg(key));
    seen << key;
    if (key == u"table") {
      a.table = value;
    } else if (key == u"sslmode") {
      if (!kSslModes.contains(value)) r.fail(QStringLiteral("sslmode '%1' は正しくありません。").arg(value));
      a.sslMode = value;
    } else if (key == u"sslrootcert") {
      a.sslRootCert = value;
    } else if (key == u"connect_timeout") {
      a.connectTimeout = r.number(value, 1, 3600, QStringLiteral("connect_timeout"));
    } else if (key == u"host") {
      // The value is already decoded, so a socket folder can be given here with plain slashes.
      a.host = value;
    } else if (key == u"port") {
      a.port = r.number(value, 1, 65535, QStringLiteral("ポート番号"));
    } else if (key == u"user") {
      a.user = value;
    } else if (key == u"dbname") {
      a.database = value;
    } else if (key == u"password") {
      out.password = value;
      out.hasPassword = true;
    } else {
      r.fail(QStringLiteral("パラメータ '%1' は使えません。").arg(key));
    }
  }
  return out;
}

QString ServerAddress::toText() const {
  QString s = QStringLiteral("postgresql://");
  if (!user.isEmpty()) s += encode(user) + u'@';
  // An IPv6 address goes in brackets, as it is written; a socket folder and
  // every other host percent-encoded.
  static const QRegularExpression ipv6(QStringLiteral("^[0-9A-Fa-f:.]*:[0-9A-Fa-f:.]*$"));
  // A bracketed host skips encoding, matching how parse() reads brackets back; "fe80::1" is
  // written "[fe80::1]", and "/var/run" becomes "%2Fvar%2Frun".
  s += ipv6.match(host).hasMatch() ? u'[' + host + u']' : encode(host);
  if (port != 0) s += u':' + QString::number(port);
  if (!database.isEmpty()) s += u'/' + encode(database);
  QStringList params;
  if (!table.isEmpty()) params << u"table=" + encode(table);
  if (!sslMode.isEmpty()) params << u"sslmode=" + encode(sslMode);
  if (!sslRootCert.isEmpty()) params << u"sslrootcert=" + encode(sslRootCert);
  if (connectTimeout != 0) params << u"connect_timeout=" + QString::number(connectTimeout);
  // With no database, "/?" keeps an empty path that parse() reads back as no database.
  if (!params.isEmpty()) s += (database.isEmpty() ? u"/?" : u"?") + params.join(u'&');
  return s;
}

QString ServerAddress::serverName() const {
  // An empty host is named "localhost": port 5433 gives "localhost:5433".
  const QString h = host.isEmpty() ? QStringLiteral("localhost") : host;
  return port == 0 ? h : h + u':' + QString::number(port);
}

}  // namespace qy
