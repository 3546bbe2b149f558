#include "model/CommandLine.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace qy {

namespace {

// Fields of one line with the blank as separator, quotes as in CSV.
QStringList fields(const QString& line) {
  QStringList out;
  QString field;
  bool quoted = false, inQuotes = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (inQuotes) {
      if (c == u'"') {
        if (i + 1 < line.size() && line[i + 1] == u'"') {
          field += u'"';
          ++i;
        } else {
          inQuotes = false;
        }
      } else {
        field += c;
      }
    } else if (c == u' ') {
      out << field;
      field.clear();
      quoted = false;
    } else if (c == u'"' && field.isEmpty() && !quoted) {
      inQuotes = quoted = true;
    } else {
      field += c;
    }
  }
  out << field;
  return out;
}

// A switch such as "/DDE". On Windows every word that begins with "/" is
// one; where paths begin with "/" too, only "/" and letters make a switch,
// and not when a file of that name exists.
bool isSwitch(const QString& word) {
#ifdef Q_OS_WIN
  return word.startsWith(u'/');
#else
  static const QRegularExpression letters(QStringLiteral("^/[A-Za-z]+$"));
  return letters.match(word).hasMatch() && !QFileInfo::exists(word);
#endif
}

}  // namespace

CommandLineAction ProcessCommandLine(const QString& line) {
  CommandLineAction action;
  QStringList words;
  for (const QString& f : fields(line).mid(0, 3)) {
    if (f.isEmpty()) break;
    words << f;
  }
  for (const QString& w : words)
    if (w.toUpper() == QLatin1String("/DDE")) action.serveOpenCommand = true;
  if (!words.isEmpty() && !isSwitch(words.last())) action.openPath = words.last();
  return action;
}

QString commandLineOf(const QStringList& arguments) {
  QStringList parts;
  for (const QString& a : arguments) {
    if (!a.isEmpty() && !a.contains(u' ') && !a.contains(u'"')) {
      parts << a;
    } else {
      parts << u'"' + QString(a).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    }
  }
  return parts.join(u' ');
}

}  // namespace qy
