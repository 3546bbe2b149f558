// Where an address typed into a hyperlink field leads, and which ones the
// program refuses to hand to the desktop.
#include "model/LinkAddress.h"

#include <gtest/gtest.h>

using namespace qy;

TEST(LinkAddress, CompletesAndRefuses) {
  const struct {
    const char* typed;
    const char* opens;  // "" for refused
  } cases[] = {
      {"taro@example.jp", "mailto:taro@example.jp"},
      {"www.example.jp", "http://www.example.jp"},
      {"www.example.jp/地図", "http://www.example.jp/地図"},
      {"  https://example.jp/a?b=1  ", "https://example.jp/a?b=1"},
      {"HTTP://EXAMPLE.JP/", "http://example.jp/"},
      {"ftp://ftp.example.jp/pub", "ftp://ftp.example.jp/pub"},
      {"mailto:hanako@example.jp", "mailto:hanako@example.jp"},
      {"/home/taro/メモ.txt", "file:///home/taro/メモ.txt"},
      {"file:///home/taro/a.txt", "file:///home/taro/a.txt"},
      // A drive letter holds ":" and is taken as it stands: no such scheme here.
      {"C:\\Users\\taro\\a.txt", ""},
      {"javascript:alert(1)", ""},
      {"data:text/html,<script>", ""},
      {"smb://server/share", ""},
      {"file://server/share/a.txt", ""},
      {"http://", ""},
      {"mailto:", ""},
      {"", ""},
      {"   ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const QUrl url = linkTarget(QString::fromUtf8(c.typed));
    if (*c.opens == 0) {
      EXPECT_FALSE(url.isValid()) << url.toString().toStdString();
    } else {
      EXPECT_EQ(url.toString().toStdString(), c.opens);
    }
  }
}
