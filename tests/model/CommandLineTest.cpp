#include "model/CommandLine.h"

#include <gtest/gtest.h>

using namespace qy;

TEST(CommandLine, WordsSwitchesAndThePathToOpen) {
  struct {
    const char* line;
    bool dde;
    const char* open;  // nullptr: nothing to open
  } cases[] = {
      {"/DDE  \"/home/me/住所録.qyp\"", true, nullptr},  // the registered command: two blanks
      {"/dde \"/home/me/a b.qyp\"", true, "/home/me/a b.qyp"},
      {"\"/home/me/a \"\"b\"\".qyp\"", false, "/home/me/a \"b\".qyp"},
      {"/a /b /c /home/me/x.qyp", false, nullptr},                  // only three fields count
      {"/home/me/x.qyp", false, "/home/me/x.qyp"},
      {"/DDE", true, nullptr},
      {"", false, nullptr},
      {"x.qyp /DDE", true, nullptr},  // the last word is a switch
  };
  for (const auto& c : cases) {
    const CommandLineAction a = ProcessCommandLine(QString::fromUtf8(c.line));
    EXPECT_EQ(a.serveOpenCommand, c.dde) << c.line;
    EXPECT_EQ(a.openPath, c.open ? std::optional<QString>(QString::fromUtf8(c.open)) : std::nullopt) << c.line;
  }
}

TEST(CommandLine, ArgumentsBecomeTheSameLine) {
  EXPECT_EQ(commandLineOf({QStringLiteral("/DDE"), QString(), QStringLiteral("/a b.qyp")}),
            QStringLiteral("/DDE \"\" \"/a b.qyp\""));
  const CommandLineAction a = ProcessCommandLine(commandLineOf({QStringLiteral("/home/me/a \"b\" c.qyp")}));
  EXPECT_EQ(a.openPath, QStringLiteral("/home/me/a \"b\" c.qyp"));
}
