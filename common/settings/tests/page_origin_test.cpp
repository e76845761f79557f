#include "common/settings/page_origin.h"

#include <gtest/gtest.h>

namespace common {

TEST(OriginFromUrl, TakesSchemeHostAndPortOnly) {
  struct Case {
    const char* url;
    const char* origin;
  } cases[] = {
      {"https://game.example.com/play/index.html", "https://game.example.com"},
      {"http://127.0.0.1:8080/a?b=c#d", "http://127.0.0.1:8080"},
      {"HTTP://Game.Example.COM/", "http://game.example.com"},
      {"http://127.0.0.1:80/page", "http://127.0.0.1"},
      {"https://host?query", "https://host"},
      {"https://host#frag", "https://host"},
      {"https://host", "https://host"},
      {"https://user:pw@game.example.com/", "https://game.example.com"},
      {"https://evil.example@game.example.com/x", "https://game.example.com"},
      {"https://host:443/a", "https://host"},
      {"https://host:8443/a", "https://host:8443"},
      {"http://host\\path", "http://host"},
      {"http://allowed.example.com@evil.example.net/page", "http://evil.example.net"},
      {"http://user:pass@host:81/", "http://host:81"},
      {"http://[::1]:8080/x", "http://[::1]:8080"},
      {"http://host:08080/x", "http://host:8080"},
      {"http://host:0080/x", "http://host"},
      {"https://host:000443", "https://host"},
      {"http://host:0/x", ""},  // no such port, padded or not
      {"http://host:000/x", ""},
      {"http://[::1]:0080/", "http://[::1]"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.origin, OriginFromUrl(c.url)) << c.url;
}

// A page without an http(s) origin must never match an allowed origin.
TEST(OriginFromUrl, RefusesAddressesWithoutWebOrigin) {
  const char* urls[] = {"about:blank",
                        "file:///C:/pages/game.html",
                        "data:text/html,<p>x</p>",
                        "javascript:alert(1)",
                        "",
                        "https://",
                        "ftp://127.0.0.1/",
                        "https://game.example.com@/",
                        "://host",
                        "http://host:8o/",
                        "http://ho st/",
                        "ht tp://host/"};
  for (const char* url : urls) EXPECT_EQ("", OriginFromUrl(url)) << url;
}

}  // namespace common
