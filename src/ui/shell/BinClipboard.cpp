/*
 * Puts binary blocks on the system clipboard under a named format, optionally with a text form or
 * local file links, and reads them back by format. Each put replaces everything the clipboard
 * held, so a block and its text or files travel together as one set of data.
 */
#include "ui/shell/BinClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace qy {

namespace {

// The clipboard's current data, which can be null; every reader checks for that first.
const QMimeData* held() { return QGuiApplication::clipboard()->mimeData(); }

}  // namespace

void BinClipboard::clear() { QGuiApplication::clipboard()->clear(); }

bool BinClipboard::available(const QString& format) {
  const QMimeData* data = held();
  return data && data->hasFormat(format);
}

bool BinClipboard::hasText() {
  const QMimeData* data = held();
  return data && data->hasText();
}

QString BinClipboard::text() { return QGuiApplication::clipboard()->text(); }

void BinClipboard::put(const QString& format, const QByteArray& block, const QString& text) {
  // Not deleted here: setMimeData takes ownership of it.
  auto* data = new QMimeData;
  data->setData(format, block);
  // A null string adds no text form, while an empty one still adds one.
  if (!text.isNull()) data->setText(text);
  QGuiApplication::clipboard()->setMimeData(data);
}

void BinClipboard::putText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

void BinClipboard::putWithFiles(const QString& format, const QByteArray& block, const QStringList& paths) {
  auto* data = new QMimeData;
  data->setData(format, block);
  QList<QUrl> urls;
  for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
  data->setUrls(urls);
  QGuiApplication::clipboard()->setMimeData(data);
}

QStringList BinClipboard::files() {
  const QMimeData* data = held();
  QStringList out;
  if (!data || !data->hasUrls()) return out;
  // Links that are not local files are dropped.
  for (const QUrl& u : data->urls())
    if (u.isLocalFile()) out << u.toLocalFile();
  return out;
}

std::optional<QByteArray> BinClipboard::get(const QString& format) {
  const QMimeData* data = held();
  // Returning nullopt keeps an absent format apart from a present but empty block.
  if (!data || !data->hasFormat(format)) return std::nullopt;
  return data->data(format);
}

}  // namespace qy
