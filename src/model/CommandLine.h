// What the program does with its command line: serve the open command when
// started with "/DDE", and open the last word unless it is a switch (where
// paths begin with "/", a switch is "/" and letters only, such as "/DDE").
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace qy {

struct CommandLineAction {
  bool serveOpenCommand = false;   // a word "/DDE" (any case)
  std::optional<QString> openPath;  // the last word, when it is no switch
};

// The command line as one text: fields separated by blanks, a field in
// double quotes may hold blanks and "" stands for one quote inside it, two
// blanks in a row give an empty field. Only the first three fields count,
// and the words are the fields before the first empty one. (The registered
// open command "/DDE  \"path\"" therefore only serves the open command; the
// path then arrives through it.)
CommandLineAction ProcessCommandLine(const QString& line);

// The arguments a process was given, as such a line (quoted where needed).
QString commandLineOf(const QStringList& arguments);

}  // namespace qy
