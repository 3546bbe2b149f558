#include "platform/UserAccount.h"

#include <gtest/gtest.h>

using namespace qy;
using namespace Qt::StringLiterals;

TEST(UserAccount, OwnerNameFromPasswordEntry) {
  const struct {
    const char16_t* gecos;
    const char16_t* login;
    const char16_t* expected;
  } cases[] = {
      {u"Taro Yamada,Room 101,03-1234,,", u"taro", u"Taro Yamada"},
      {u"山田 太郎", u"taro", u"山田 太郎"},
      {u"", u"taro", u"taro"},
      {u",,,", u"taro", u"taro"},
      {u"  ,Room 5", u"taro", u"taro"},
      {u"& Smith", u"jim", u"Jim Smith"},
      {u"", u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.gecos).toStdString());
    EXPECT_EQ(ownerNameFromAccount(QString::fromUtf16(c.gecos), QString::fromUtf16(c.login)),
              QString::fromUtf16(c.expected));
  }
}

TEST(UserAccount, TheRunningAccountHasAName) {
  const QString name = registeredOwnerName();
  EXPECT_FALSE(name.isEmpty());
  EXPECT_FALSE(name.contains(u','));
}
