#include "page_origin.h"

#include <gtest/gtest.h>

namespace {

TEST(PageOrigin, OriginOfUrls) {
  struct Case {
    const char* url;
    const char* origin;  // "" when there is none
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080/game/index.html?x=1#top", "http://127.0.0.1:8080"},
      {"HTTPS://Games.Example.COM/Play", "https://games.example.com"},
      {"http://host", "http://host"},
      {"http://host:80/", "http://host"},
      {"https://host:443/a", "https://host"},
      {"https://host:8443/a", "https://host:8443"},
      {"http://host?query", "http://host"},
      {"http://host#frag", "http://host"},
      {"http://host\\path", "http://host"},
      // The host is what follows the user information, not what precedes it.
      {"http://allowed.example.com@evil.example.net/page", "http://evil.example.net"},
      {"http://user:pass@host:81/", "http://host:81"},
      {"http://[::1]:8080/x", "http://[::1]:8080"},
      {"file:///C:/games/index.html", ""},
      {"about:blank", ""},
      {"javascript:alert(1)", ""},
      {"", ""},
      {"://host", ""},
      {"http://", ""},
      {"http://host:8o/", ""},
      {"http://ho st/", ""},
      {"ht tp://host/", ""},
  };
  for (const Case& c : cases) {
    char origin[128];
    bool ok = OriginFromUrl(c.url, origin, sizeof(origin));
    EXPECT_EQ(ok, c.origin[0] != '\0') << c.url;
    EXPECT_STREQ(origin, c.origin) << c.url;
  }
}

TEST(PageOrigin, TooSmallBufferGivesNoOrigin) {
  char origin[10];
  EXPECT_FALSE(OriginFromUrl("http://a-long-host-name.example/", origin, sizeof(origin)));
  EXPECT_STREQ(origin, "");
  EXPECT_FALSE(OriginFromUrl(nullptr, origin, sizeof(origin)));
}

}  // namespace
