#include "plugin_core/site_lock.h"

#include <gtest/gtest.h>

namespace plugin_core {
namespace {

TEST(SiteLock, OriginMatching) {
  const std::vector<std::string> allowed = {"https://play.example.test", "http://127.0.0.1:8080/"};
  struct Case {
    const char* origin;
    bool allowed;
  } cases[] = {
      {"https://play.example.test", true},
      {"HTTPS://Play.Example.Test", true},
      {"https://play.example.test/", true},
      {"http://127.0.0.1:8080", true},
      {"http://play.example.test", false},        // other scheme
      {"https://play.example.test:444", false},   // other port
      {"https://play.example.test.evil", false},  // longer host
      {"https://evil.test/https://play.example.test", false},
      {"https://play.example", false},            // prefix only
      {"", false},
      {nullptr, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.allowed, IsOriginAllowed(c.origin, allowed)) << (c.origin ? c.origin : "(null)");
}

TEST(SiteLock, EmptyListOrStarAllowsNothing) {
  EXPECT_FALSE(IsOriginAllowed("https://play.example.test", {}));
  EXPECT_FALSE(IsOriginAllowed("https://play.example.test", {"*"}));
  EXPECT_FALSE(IsOriginAllowed("/", {"/"}));
  EXPECT_FALSE(IsOriginAllowed("https://a.test", {""}));
}

TEST(SiteLock, SanitizedLogText) {
  char out[32];
  SanitizeForLog("https://x.test\r\n2026 forged \"line\"", out, sizeof out);
  EXPECT_STREQ("https://x.test??2026 forged ?li", out);
  SanitizeForLog(nullptr, out, sizeof out);
  EXPECT_STREQ("", out);
}

}  // namespace
}  // namespace plugin_core
