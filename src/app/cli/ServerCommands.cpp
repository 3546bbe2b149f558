#include "app/cli/ServerCommands.h"
#include "app/cli/CliSupport.h"
#include "app/cli/DocumentCommands.h"

#include "document/DocumentSave.h"
#include "document/ServerLogin.h"
#include "engine/server/ServerConnection.h"
#include "engine/server/ServerError.h"
#include "engine/server/ServerTransfer.h"
#include "model/DocumentModel.h"
#include "model/LayoutFile.h"

#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace qy::cli {

namespace {

// The terminal's settings while a password is typed without echo: put
// back when a signal ends the program meanwhile, so that the shell is not
// left without echo.
termios g_terminal{};
const int kEndingSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};

extern "C" void restoreTerminalAndEnd(int signal) {
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_terminal);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// A line typed on the terminal without echo; nothing when none can be read.
std::optional<QString> askPassword(const QString& user, const ServerAddress& address) {
  // Echo goes off before the prompt is shown: nothing typed after it shows.
  const bool quiet = ::tcgetattr(STDIN_FILENO, &g_terminal) == 0;
  struct sigaction before[std::size(kEndingSignals)] {};
  if (quiet) {
    struct sigaction restore {};
    restore.sa_handler = restoreTerminalAndEnd;
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
      ::sigaction(kEndingSignals[i], nullptr, &before[i]);
      // A signal the program was started to ignore stays ignored.
      if (before[i].sa_handler != SIG_IGN) ::sigaction(kEndingSignals[i], &restore, nullptr);
    }
    termios silent = g_terminal;
    silent.c_lflag &= ~tcflag_t(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
  }
  QTextStream(stderr) << QStringLiteral("%1@%2 のパスワード: ").arg(user, address.serverName()) << Qt::flush;
  QByteArray line;
  for (int c; (c = std::fgetc(stdin)) != EOF && c != '\n';) line += char(c);
  const bool ended = !std::ferror(stdin) && (!line.isEmpty() || !std::feof(stdin));
  if (quiet) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_terminal);
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) ::sigaction(kEndingSignals[i], &before[i], nullptr);
  }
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

std::unique_ptr<ServerConnection> connectForCommandLine(const ServerAddress::Parsed& parsed) {
  const QString user = parsed.address.user.isEmpty() ? QString::fromLocal8Bit(qgetenv("USER")) : parsed.address.user;
  // Asked once at most: the command is run again for another try.
  bool asked = false;
  const PasswordPrompt prompt = [&](const ServerAddress& address, bool) -> std::optional<QString> {
    if (asked || !::isatty(STDIN_FILENO)) return std::nullopt;
    asked = true;
    return askPassword(user, address);
  };
  auto connection = connectToServer(parsed.address, prompt, parsed.hasPassword ? parsed.password : QString());
  // Nobody to ask, or nothing typed: as a wrong password.
  if (!connection) throw ServerError(Err::ServerLoginRefused, {user});
  return connection;
}

int publishCommand(const QStringList& args) {
  QString docPath, uri, layoutOut;
  bool extra = false;  // one word too many
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("-o") && i + 1 < args.size() && layoutOut.isEmpty())
      layoutOut = args[++i];
    else if (docPath.isEmpty())
      docPath = args[i];
    else if (uri.isEmpty())
      uri = args[i];
    else
      extra = true;
  }
  const auto isLayout = [](const QString& p) { return p.endsWith(QLatin1String(".qyp"), Qt::CaseInsensitive); };
  if (extra || !isLayout(docPath) || !isServerUri(uri) || (!layoutOut.isEmpty() && !isLayout(layoutOut)))
    return usageError(
        QStringLiteral("publish takes DOC.qyp postgresql://USER@HOST:PORT/DATABASE[?table=NAME] [-o OUT.qyp]"));
  docPath = QFileInfo(docPath).absoluteFilePath();
  if (!layoutOut.isEmpty()) {
    layoutOut = QFileInfo(layoutOut).absoluteFilePath();
    // The document's own files are only read.
    if (layoutOut == docPath) return usageError(QStringLiteral("-o names the document itself"));
  }
  CliUi ui;
  const std::optional<DocumentDatabase> found = findDocumentDatabase(docPath, ui);
  if (!found) return 1;
  ServerAddress published;
  try {
    ServerAddress::Parsed parsed = ServerAddress::parse(uri);
    auto db = Database::open(found->path, true);
    const QString main = db->tableDef(found->mainTable).name;
    if (parsed.address.table.isEmpty()) parsed.address.table = main;
    const std::unique_ptr<ServerConnection> connection = connectForCommandLine(parsed);
    parsed.password.clear();
    const QString heading = found->layout.Init(prop::kHeadingField, kDocumentId).toText();
    const PublishResult result = publishTable(*db, main, *connection, parsed.address.table, {}, heading);
    published = parsed.address;
    // The URI alone on standard output, for a script to take; what was
    // copied beside it, as other commands report their progress.
    QTextStream(stdout) << published.toText() << Qt::endl;
    QTextStream(stderr) << result.records << " records in table \"" << result.table << "\", key \"" << result.keyField
                        << "\"" << Qt::endl;
  } catch (const EngineError& e) {
    ui.ShowMessage(54, Value(e.messageText()));
    return 1;
  }
  if (layoutOut.isEmpty()) return 0;
  // A layout that opens the published table with the document's card; the
  // URI in it has no password.
  PropertyStore layout = ServerLayoutOf(found->layout, published);
  layout.letInit(prop::kLayoutPath, kDocumentId, Value(layoutOut));
  LayoutFailure failure;
  if (!WriteLayout(layout, &failure)) {
    ui.ShowMessage(54, failure.argument);
    return 1;
  }
  QTextStream(stderr) << "layout " << layoutOut << Qt::endl;
  return 0;
}

}  // namespace qy::cli
