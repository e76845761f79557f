#include "plugin_core/site_lock.h"

#include <gtest/gtest.h>

#include <string>

#include "common/settings/page_origin.h"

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

// From the page's address, as the ActiveX control reads it (UTF-16, whole), to the
// decision, for the addresses a hostile page or frame can present.
TEST(SiteLock, PageAddressesAgainstTheAllowedOrigins) {
  const std::vector<std::string> allowed = {"https://play.example.test", "http://127.0.0.1:8080",
                                            "https://xn--bcher-kva.example"};
  struct Case {
    std::wstring url;
    bool allowed;
  } cases[] = {
      {L"https://play.example.test/index.html", true},
      {L"https://play.example.test:443/index.html", true},     // default port
      {L"https://play.example.test:0443/index.html", true},    // default port, zero-padded
      {L"http://127.0.0.1:08080/game", true},                  // zero-padded port
      {L"http://127.0.0.1:0000008080/game", true},
      {L"http://127.0.0.1:80800/game", false},
      {L"http://127.0.0.1:8080.evil.test/", false},
      {L"https://play.example.test./index.html", false},       // trailing-dot host
      {L"https://play.example.test../", false},
      {L"https://xn--bcher-kva.example/shop", true},           // punycode host as allowed
      {L"https://b\u00fccher.example/shop", false},             // the same name unconverted
      {L"https://xn--bcher-kva.example.evil.test/", false},
      {L"https://pl\u0430y.example.test/", false},              // Cyrillic a
      {L"https://play.example.test\uff0f.evil.test/", false},   // full-width solidus
      {L"https://play.example.test\u3002evil.test/", false},    // ideographic full stop
      {L"data:text/html,https://play.example.test", false},
      {L"data:text/html;base64,aHR0cHM6Ly9wbGF5LmV4YW1wbGUudGVzdA==#https://play.example.test/",
       false},
      {L"blob:https://play.example.test/5d1f6c2e-0000-4000-8000-000000000000", false},
      {L"blob:http://127.0.0.1:8080/x", false},
      {L"javascript:'https://play.example.test'", false},
      {std::wstring(L"https://play.example.test") + L'\0' + L".evil.test/", false},
      // Longer than any fixed conversion buffer: the origin is still its own.
      {L"https://play.example.test/?q=" + std::wstring(5000, L'a'), true},
      {L"https://evil.test/?q=" + std::wstring(5000, L'a') + L"&u=https://play.example.test", false},
      {L"https://play.example.test/?text=\u4e2d\u6587", true},  // any text after the host
  };
  for (const Case& c : cases) {
    std::string origin = common::OriginFromWideUrl(c.url.data(), c.url.size());
    EXPECT_EQ(c.allowed, IsOriginAllowed(origin.c_str(), allowed))
        << std::string(c.url.begin(), c.url.begin() + std::min<size_t>(c.url.size(), 80))
        << " -> " << origin;
  }
  EXPECT_EQ("", common::OriginFromWideUrl(nullptr, 0));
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
