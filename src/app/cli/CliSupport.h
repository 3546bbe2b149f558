// What the commands of quillory-cli share: the program's questions
// answered on the command line, and values written as text.
#pragma once

#include "document/DocumentUi.h"
#include "model/LayoutFile.h"
#include "model/MessageCatalogue.h"

#include <QTextStream>

namespace qy::cli {

// The program's message text on one line.
inline QString messageLine(const MessageSpec& m) { return QString(m.text).replace(u'\n', u' ').simplified(); }

// A message of the program as a line of standard error.
inline void printMessage(const MessageSpec& m) {
  QTextStream(stderr) << "quillory-cli: " << messageLine(m) << Qt::endl;
}

// Messages go to standard error as the program's texts; the table to import
// is the one named on the command line.
class CliUi : public DocumentUi {
 public:
  explicit CliUi(QString table = QString()) : m_table(std::move(table)) {}
  int ShowMessage(int number, const Value& argument) override {
    const MessageSpec m = messageSpec(number, argument);
    if (m.shows) printMessage(m);
    failed = true;
    return m.shows ? m.answerForButton(m.defaultButton) : 0;
  }
  void ShowStatus(int, const Value&) override {}
  void setProgress(int, const QString&) override {}
  bool progressCancelled() override { return false; }
  std::optional<QString> chooseTable(const QStringList& tables) override {
    for (const QString& t : tables)
      if (!m_table.isEmpty() && t.compare(m_table, Qt::CaseInsensitive) == 0) return t;
    QTextStream err(stderr);
    err << "quillory-cli: "
        << (m_table.isEmpty() ? QStringLiteral("the source holds several tables; choose one with --table NAME:")
                              : QStringLiteral("there is no table \"%1\"; the source holds:").arg(m_table))
        << Qt::endl;
    for (const QString& t : tables) err << "  " << t << Qt::endl;
    failed = true;
    return std::nullopt;
  }
  bool failed = false;

 private:
  QString m_table;
};

// The text the program shows for a failure, as one message.
inline QString failureText(const LayoutFailure& f) {
  const MessageSpec m = messageSpec(f.message, f.argument);
  return m.shows ? messageLine(m) : f.describe();
}

// A card-design file's failure: a file of another version has no message
// of the program's own.
inline QString cardFailureText(const QString& path, const LayoutFailure& f) {
  if (f.message == 0) return path + QStringLiteral(": a card-design file of a version other than 000 and 100");
  return failureText(f);
}

// A mistake in the command line (status 2), a failure of the work (1).
inline int usageError(const QString& text) {
  QTextStream(stderr) << "quillory-cli: " << text << Qt::endl;
  return 2;
}

inline int failWith(const QString& text) {
  QTextStream(stderr) << "quillory-cli: " << text << Qt::endl;
  return 1;
}

// A text as one cell of tab-separated output: tabs, line breaks and
// backslashes escaped.
inline QString cellText(QString t) {
  t.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
  t.replace(QLatin1Char('\t'), QLatin1String("\\t"));
  t.replace(QLatin1Char('\n'), QLatin1String("\\n"));
  t.replace(QLatin1Char('\r'), QLatin1String("\\r"));
  return t;
}

}  // namespace qy::cli
