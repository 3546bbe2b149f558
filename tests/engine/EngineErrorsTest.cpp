// The catalogue of engine errors: every entry a well-formed error, and the
// errors built from it carry their arguments.
#include "engine/EngineErrors.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace qy {
namespace {

// The numbers of %1, %2, ... in a text.
std::set<int> placeholders(QStringView text) {
  static const QRegularExpression mark(QStringLiteral("%(\\d)"));
  std::set<int> found;
  for (auto it = mark.globalMatch(text); it.hasNext();) found.insert(it.next().captured(1).toInt());
  return found;
}

TEST(EngineErrorCatalogue, EveryEntryIsWellFormedAndUnique) {
  std::set<std::pair<int, QString>> seen;
  QSet<QString> names;
  int index = 0;
  for (const EngineErrorEntry& e : engineErrorCatalogue()) {
    SCOPED_TRACE(e.name);
    // Looked up by its code, the entry is itself.
    EXPECT_EQ(int(e.code), index++);
    EXPECT_EQ(&engineErrorEntry(e.code), &e);
    // Jet's own numbers, or a run-time error a function raises that Jet's
    // expression service passes on.
    EXPECT_TRUE((e.number >= 3000 && e.number <= 3999) || (e.number >= 1 && e.number < 1000)) << e.number;
    EXPECT_FALSE(e.text.trimmed().isEmpty());
    std::set<int> expected;
    for (int i = 1; i <= e.arguments; ++i) expected.insert(i);
    EXPECT_EQ(placeholders(e.text), expected) << e.text.toString().toStdString();
    EXPECT_TRUE(seen.emplace(e.number, e.text.toString()).second) << "the same error twice";
    EXPECT_FALSE(names.contains(QString::fromLatin1(e.name)));
    names.insert(QString::fromLatin1(e.name));

    // Built with arguments, the description holds each one where its
    // placeholder was, and no placeholder is left.
    QStringList args;
    for (int i = 1; i <= e.arguments; ++i) args << QStringLiteral("«arg%1»").arg(i);
    const EngineError built = engineErrorWith(e.code, args);
    EXPECT_EQ(built.number(), e.number);
    EXPECT_TRUE(placeholders(built.description()).empty()) << built.description().toStdString();
    for (const QString& a : args) EXPECT_EQ(built.description().count(a), 1) << built.description().toStdString();
    EXPECT_EQ(built.messageText(), built.description() + QString::number(e.number));
  }
  EXPECT_GT(index, 0);
}

// A name or a path may hold "%2" or "%1" itself: it is shown as it is, never
// taken for a placeholder of the description.
TEST(EngineErrorCatalogue, ArgumentsAreInsertedOnce) {
  const EngineError e = engineError(Err::BadFormat, QStringLiteral("/tmp/100%2.xls"), QStringLiteral("%1 broken"));
  EXPECT_EQ(e.number(), 3274);
  EXPECT_TRUE(e.description().contains(QStringLiteral("/tmp/100%2.xls"))) << e.description().toStdString();
  EXPECT_TRUE(e.description().contains(QStringLiteral("%1 broken"))) << e.description().toStdString();
  EXPECT_EQ(e.description().count(QStringLiteral("%1 broken")), 1);
  // Numbers are written as numbers.
  EXPECT_TRUE(engineError(Err::UndefinedFunctionAt, QStringLiteral("Foo"), 42).description().contains(u"42"));
}

}  // namespace
}  // namespace qy
