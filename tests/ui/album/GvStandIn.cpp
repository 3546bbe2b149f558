// A stand-in for quillory-gv that misbehaves as a test tells it: the
// variable QUILLORY_GV_SCRIPT holds one script per start of the helper,
// separated by "|" (the last one serves every later start); a script is a
// comma-separated list of
//
//   hello=yes|no|garbage     what it says once connected (yes)
//   status=TEXT              its answer to the status request (OK)
//   busy=N                   the first N status answers are WAIT
//   lost=N                   the N-th status request gets no answer
//   <Command>=ok|silent|garbage|drop|err|picture|hugepicture
//                            how a command (its name before "(") is answered;
//                            ok, and picture for ClipCopyViewImage
//
// Every start and every line received is appended to the file named by
// QUILLORY_GV_LOG ("START", then the lines without their numbers).
#include "support/PictureBytes.h"
#include "platform/ViewerChannel.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QLocalSocket>

namespace {

QString logPath() {
  return QString::fromLocal8Bit(qgetenv("QUILLORY_GV_LOG"));
}

void log(const QByteArray& line) {
  QFile file(logPath());
  if (file.open(QIODevice::Append)) file.write(line + '\n');
}

int startsSoFar() {
  QFile file(logPath());
  if (!file.open(QIODevice::ReadOnly)) return 0;
  return int(file.readAll().count("START\n"));
}

QHash<QString, QString> script(int run) {
  const QStringList runs = QString::fromLocal8Bit(qgetenv("QUILLORY_GV_SCRIPT")).split(QLatin1Char('|'));
  QHash<QString, QString> keys;
  for (const QString& pair : runs.at(qMin(run, int(runs.size()) - 1)).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const qsizetype eq = pair.indexOf(QLatin1Char('='));
    if (eq > 0) keys.insert(pair.left(eq), pair.mid(eq + 1));
  }
  return keys;
}


}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() != 3 || args.at(1) != QLatin1String(qy::viewer::kConversationSwitch)) return 2;
  const QHash<QString, QString> keys = script(startsSoFar());
  log("START");
  QLocalSocket socket;
  socket.connectToServer(args.at(2));
  if (!socket.waitForConnected(5000)) return 1;
  const QString hello = keys.value(QStringLiteral("hello"), QStringLiteral("yes"));
  if (hello == QLatin1String("yes")) socket.write(QByteArray(qy::viewer::kHello) + '\n');
  else if (hello == QLatin1String("garbage")) socket.write("\x01\x02 nothing to see\n");
  socket.flush();
  int requests = 0;
  const int busy = keys.value(QStringLiteral("busy")).toInt();
  const int lost = keys.value(QStringLiteral("lost")).toInt();
  while (socket.state() == QLocalSocket::ConnectedState) {
    if (!socket.canReadLine()) {
      socket.waitForReadyRead(100);
      continue;
    }
    QByteArray line = socket.readLine();
    line.chop(1);
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() < 3) return 3;
    const QByteArray number = parts.at(1);
    const QByteArray rest = line.mid(parts.at(0).size() + number.size() + 2);
    log(parts.at(0) + ' ' + rest);
    if (parts.at(0) == "REQUEST") {
      ++requests;
      if (requests == lost) continue;
      const QString status = requests <= busy ? QStringLiteral("WAIT") : keys.value(QStringLiteral("status"), QStringLiteral("OK"));
      socket.write(number + " DATA " + status.toUtf8() + '\n');
    } else {
      const QString name = QString::fromUtf8(rest.left(rest.indexOf('(')));
      const bool copy = name == QLatin1String("ClipCopyViewImage");
      const QString how = keys.value(name, copy ? QStringLiteral("picture") : QStringLiteral("ok"));
      if (how == QLatin1String("silent")) continue;
      if (how == QLatin1String("drop")) return 0;
      if (how == QLatin1String("garbage")) {
        socket.write("what\xff\n");
      } else if (how == QLatin1String("err")) {
        socket.write(number + " ERR no\n");
      } else if (how == QLatin1String("hugepicture")) {
        socket.write(number + " PICTURE 99999999999\n");
      } else {
        if (how == QLatin1String("picture")) {
          const QByteArray png = qy::test::pngOf(QSize(4, 3), qRgb(255, 0, 0));
          socket.write(number + " PICTURE " + QByteArray::number(png.size()) + '\n' + png);
        }
        socket.write(number + " OK\n");
      }
      if (name == QLatin1String("ExitGV")) {
        socket.flush();
        return 0;
      }
    }
    socket.flush();
  }
  return 0;
}
