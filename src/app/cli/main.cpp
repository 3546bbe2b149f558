// quillory-cli: work on Quillory documents without a display.
#include "app/cli/LayoutJson.h"
#include "model/LayoutFile.h"
#include "model/MessageCatalogue.h"
#include "model/ValueJson.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

using namespace qy;

namespace {

const char* const kHelp =
    "Usage: quillory-cli COMMAND ...\n"
    "\n"
    "Commands:\n"
    "  layout to-json FILE.qyp            print a layout file as JSON: its version and every\n"
    "                                     cell of its store with kind and value\n"
    "  layout from-json FILE.json OUT.qyp write a layout file from such JSON, at the version it names\n"
    "  help                               show this text\n";

int usage() {
  std::fputs(kHelp, stderr);
  return 2;
}

int failWith(const QString& text) {
  QTextStream(stderr) << "quillory-cli: " << text << Qt::endl;
  return 1;
}

// The text the program shows for a failure, as one message.
QString failureText(const LayoutFailure& f) {
  const MessageSpec m = messageSpec(f.message, f.argument);
  return m.shows ? QString(m.text).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified() : f.describe();
}

int layoutToJson(const QString& path) {
  LayoutFailure failure;
  const auto contents = LoadLayoutFile(path, &failure);
  if (!contents) return failWith(failureText(failure));
  QFile out;
  if (!out.open(stdout, QIODevice::WriteOnly)) return failWith(QStringLiteral("cannot write to standard output"));
  out.write(cli::layoutToJson(*contents).toJson(QJsonDocument::Indented));
  return 0;
}

int layoutFromJson(const QString& jsonPath, const QString& outPath) {
  QFile in(jsonPath);
  if (!in.open(QIODevice::ReadOnly))
    return failWith(QStringLiteral("%1: %2").arg(jsonPath, in.errorString()));
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(in.readAll(), &parseError);
  if (doc.isNull())
    return failWith(QStringLiteral("%1: not JSON at offset %2: %3")
                        .arg(jsonPath)
                        .arg(parseError.offset)
                        .arg(parseError.errorString()));
  LayoutContents contents;
  try {
    contents = cli::layoutFromJson(doc);
  } catch (const JsonFormatError& e) {
    return failWith(QStringLiteral("%1: %2").arg(jsonPath, QString::fromUtf8(e.what())));
  }
  LayoutFailure failure;
  if (!WriteLayoutBytes(outPath, SerializeLayout(contents), &failure))
    return failWith(outPath + QLatin1Char(' ') + failureText(failure));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Quillory"));
  const QStringList args = app.arguments().mid(1);
  if (args.isEmpty()) return usage();
  const QString& cmd = args[0];
  if (cmd == QLatin1String("help") || cmd == QLatin1String("--help") || cmd == QLatin1String("-h")) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (cmd == QLatin1String("layout") && args.size() == 3 && args[1] == QLatin1String("to-json"))
    return layoutToJson(args[2]);
  if (cmd == QLatin1String("layout") && args.size() == 4 && args[1] == QLatin1String("from-json"))
    return layoutFromJson(args[2], args[3]);
  return usage();
}
