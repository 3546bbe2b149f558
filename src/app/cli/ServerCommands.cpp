#include "app/cli/ServerCommands.h"
#include "app/cli/CliSupport.h"
#include "app/cli/DocumentCommands.h"

#include "engine/server/ServerConnection.h"
#include "engine/server/ServerError.h"
#include "engine/server/ServerTransfer.h"

#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

#include <termios.h>
#include <unistd.h>

namespace qy::cli {

namespace {

// A line typed on the terminal without echo; nothing when none can be read.
std::optional<QString> askPassword(const ServerAddress& address) {
  QTextStream(stderr) << QStringLiteral("%1@%2 のパスワード: ").arg(address.user, address.serverName()) << Qt::flush;
  termios saved{};
  const bool quiet = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (quiet) {
    termios silent = saved;
    silent.c_lflag &= ~tcflag_t(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
  }
  QByteArray line;
  for (int c; (c = std::fgetc(stdin)) != EOF && c != '\n';) line += char(c);
  const bool ended = !std::ferror(stdin) && (!line.isEmpty() || !std::feof(stdin));
  if (quiet) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  std::fputc('\n', stderr);
  if (!ended) return std::nullopt;
  if (line.endsWith('\r')) line.chop(1);
  return QString::fromUtf8(line);
}

}  // namespace

bool isServerUri(const QString& argument) {
  return argument.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
         argument.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

std::unique_ptr<ServerConnection> connectToServer(const ServerAddress::Parsed& parsed) {
  if (parsed.hasPassword) return std::make_unique<ServerConnection>(parsed.address, parsed.password);
  try {
    return std::make_unique<ServerConnection>(parsed.address);
  } catch (const ServerError& e) {
    if (e.code() != Err::ServerPasswordRequired) throw;
    const QString user = parsed.address.user.isEmpty() ? QString::fromLocal8Bit(qgetenv("USER")) : parsed.address.user;
    // Nobody to ask: the same as a wrong password.
    if (!::isatty(STDIN_FILENO)) throw ServerError(Err::ServerLoginRefused, {user});
    const std::optional<QString> typed = askPassword(parsed.address);
    if (!typed) throw ServerError(Err::ServerLoginRefused, {user});
    return std::make_unique<ServerConnection>(parsed.address, *typed);
  }
}

int publishCommand(const QStringList& args) {
  if (args.size() != 2 || !args[0].endsWith(QLatin1String(".qyp"), Qt::CaseInsensitive) || !isServerUri(args[1]))
    return usageError(QStringLiteral("publish takes DOC.qyp postgresql://USER@HOST:PORT/DATABASE[?table=NAME]"));
  const QString docPath = QFileInfo(args[0]).absoluteFilePath();
  CliUi ui;
  const std::optional<DocumentDatabase> found = findDocumentDatabase(docPath, ui);
  if (!found) return 1;
  try {
    ServerAddress::Parsed parsed = ServerAddress::parse(args[1]);
    // The document's own files are only read.
    auto db = Database::open(found->path, true);
    const QString main = db->tableDef(found->mainTable).name;
    if (parsed.address.table.isEmpty()) parsed.address.table = main;
    const std::unique_ptr<ServerConnection> connection = connectToServer(parsed);
    parsed.password.clear();
    const PublishResult published = publishTable(*db, main, *connection, parsed.address.table);
    QTextStream(stdout) << parsed.address.toText() << Qt::endl;
    QTextStream(stderr) << "quillory-cli: " << published.records << " records in table \"" << published.table
                        << "\", key \"" << published.keyField << "\"" << Qt::endl;
    return 0;
  } catch (const EngineError& e) {
    ui.ShowMessage(54, Value(e.messageText()));
    return 1;
  }
}

}  // namespace qy::cli
