#include "model/LinkAddress.h"

namespace qy {

QUrl linkTarget(const QString& address) {
  const QString a = address.trimmed();
  if (a.isEmpty()) return {};
  if (a.startsWith(u'/')) return QUrl::fromLocalFile(a);
  QString completed = a;
  if (!a.contains(u':')) completed = (a.contains(u'@') ? QStringLiteral("mailto:") : QStringLiteral("http://")) + a;
  const QUrl url(completed, QUrl::TolerantMode);
  if (!url.isValid()) return {};
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp"))
    return url.host().isEmpty() ? QUrl() : url;
  if (scheme == QLatin1String("mailto")) return url.path().isEmpty() ? QUrl() : url;
  // Files of this machine only: "file://server/share" is another machine's.
  if (scheme == QLatin1String("file")) return url.isLocalFile() && url.host().isEmpty() ? url : QUrl();
  return {};
}

}  // namespace qy
