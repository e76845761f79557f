/*
 * Checks the parsers of single values with accepted and refused texts, and ResolveInstallSettings,
 * which turns a full set of raw values into settings, with missing, good and malformed input. Raw
 * values are built in memory, so no settings file is needed. Several parser tests start the output
 * from a known value to catch a parser that writes before it refuses. The problem lines are
 * checked along with the settings, since callers log them.
 */
#include "common/settings/install_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

common::RawSetting Present(const std::string& value) { return common::RawSetting{true, value}; }

TEST(InstallSettingsTest, KeyWordForms) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t value;
  };
  // The 0x prefix is optional and may be in either case, blanks around are dropped, and 0xFFFFFFFF
  // is the largest value. A prefix without digits is refused, as is a sign.
  const Case cases[] = {
      {"0x5A61726E", true, 0x5A61726Eu}, {"5a61726e", true, 0x5A61726Eu},
      {"0X1", true, 1u},                 {"  0xFFFFFFFF ", true, 0xFFFFFFFFu},
      {"0x", false, 0},                  {"", false, 0},
      {"0x123456789", false, 0},  // more than one word
      {"0x5A6172G0", false, 0},          {"-1", false, 0},
  };
  for (const Case& c : cases) {
    // None of the accepted rows gives this pattern, so both a missed write and a write on refusal
    // show.
    uint32_t value = 0xCCCCCCCCu;
    EXPECT_EQ(common::ParseKeyWord(c.text, &value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : 0xCCCCCCCCu) << c.text;
  }
}

TEST(InstallSettingsTest, PreScrambleNeedsExactlyTwelveHexDigits) {
  uint8_t table[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_TRUE(common::ParsePreScramble("3ca517E2589B", table));
  const uint8_t expected[6] = {0x3C, 0xA5, 0x17, 0xE2, 0x58, 0x9B};
  EXPECT_EQ(memcmp(table, expected, 6), 0);
  // "0x3CA517E258" has the right length of twelve characters, yet its x is no hex digit: this
  // value takes no prefix, unlike the key word.
  for (const char* bad : {"3CA517E2589", "3CA517E2589B0", "0x3CA517E258", "3CA517E2589G", ""}) {
    uint8_t untouched[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_FALSE(common::ParsePreScramble(bad, untouched)) << bad;
    EXPECT_EQ(untouched[0], 1) << "a refused value changes nothing";
    EXPECT_EQ(untouched[5], 6);
  }
}

TEST(InstallSettingsTest, OriginNormalForm) {
  struct Case {
    const char* text;
    const char* normal;  // nullptr: not an origin
  };
  // A port is dropped when it is the default of its own scheme: 80 goes from http but stays with
  // https. Ports 0 and 99999 and a colon without a number make the whole text invalid instead of
  // being dropped.
  const Case cases[] = {
      {"https://game.example.com", "https://game.example.com"},
      {"HTTPS://Game.Example.COM/", "https://game.example.com"},
      {"https://game.example.com:443", "https://game.example.com"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://127.0.0.1:80", "http://127.0.0.1"},
      {"https://127.0.0.1:80", "https://127.0.0.1:80"},
      {"http://[::1]:8080", "http://[::1]:8080"},
      {"http://[::1]", "http://[::1]"},
      {"https://game.example.com/play.html", nullptr},
      {"https://game.example.com?x=1", nullptr},
      {"https://user@game.example.com", nullptr},
      {"https://game.example.com:0", nullptr},
      {"https://game.example.com:99999", nullptr},
      {"https://game.example.com:", nullptr},
      {"file://c/x", nullptr},
      {"game.example.com", nullptr},
      {"https://", nullptr},
      {"*", nullptr},
  };
  for (const Case& c : cases) {
    std::string normal = "unchanged";
    EXPECT_EQ(common::NormalizeOrigin(c.text, &normal), c.normal != nullptr) << c.text;
    // What the output holds after a refusal is not checked here.
    if (c.normal) {
      EXPECT_EQ(normal, c.normal) << c.text;
    }
  }
}

TEST(InstallSettingsTest, OriginListKeepsGoodEntriesAndNamesBadOnes) {
  std::vector<std::string> problems;
  auto origins = common::ParseOriginList(
      " https://game.example.com ,, http://127.0.0.1:8080/, https://evil.example.com/path,", &problems);
  // The empty entries from ",," and from the last comma vanish without a problem line, so the
  // single line counted below belongs to the address with a path.
  EXPECT_EQ(origins, (std::vector<std::string>{"https://game.example.com", "http://127.0.0.1:8080"}));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("https://evil.example.com/path"), std::string::npos);

  EXPECT_TRUE(common::ParseOriginList("", &problems).empty());
  EXPECT_TRUE(common::ParseOriginList("  ", &problems).empty());
}

TEST(InstallSettingsTest, MissingKeysTakeDefaultsQuietly) {
  std::vector<std::string> problems;
  // A fresh RawInstallSettings has `present` false in each field, the same as for a file without
  // the keys.
  common::InstallSettings settings = common::ResolveInstallSettings(common::RawInstallSettings{}, &problems);
  common::InstallSettings defaults = common::DefaultInstallSettings();
  EXPECT_TRUE(problems.empty());
  // Literal values pin the defaults themselves; a comparison with DefaultInstallSettings alone
  // would pass whatever they were.
  EXPECT_EQ(settings.cipher.keyWord, 0x5A61726Eu);
  EXPECT_EQ(memcmp(settings.cipher.preScramble, defaults.cipher.preScramble, 6), 0);
  EXPECT_EQ(settings.statisticsHost, "127.0.0.1");
  EXPECT_EQ(settings.publisherName, "Zarn Games Test Publisher");
  EXPECT_EQ(settings.manifestPolicy, common::ManifestPolicy::kOptional);
  EXPECT_FALSE(settings.keepAlive);
  EXPECT_EQ(settings.hallAppId, "0");
  EXPECT_TRUE(settings.allowedOrigins.empty());
}

TEST(InstallSettingsTest, GoodValuesAreTaken) {
  common::RawInstallSettings raw;
  raw.keyWord = Present("0x01020304");
  raw.preScramble = Present("010203040506");
  raw.statisticsHost = Present(" 127.0.0.1:8081 ");
  raw.publisher = Present("Zarn Games");
  raw.manifest = Present(" Off ");
  raw.keepAlive = Present(" 1 ");
  raw.appId = Present("1105");
  raw.allowedOrigins = Present("http://127.0.0.1:8080");
  std::vector<std::string> problems;
  common::InstallSettings settings = common::ResolveInstallSettings(raw, &problems);
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(settings.cipher.keyWord, 0x01020304u);
  // The last of the six pairs, 06, shows that the digits were read in order through to the end.
  EXPECT_EQ(settings.cipher.preScramble[5], 6);
  EXPECT_EQ(settings.statisticsHost, "127.0.0.1:8081");
  EXPECT_EQ(settings.publisherName, "Zarn Games");
  EXPECT_EQ(settings.manifestPolicy, common::ManifestPolicy::kOff);
  EXPECT_TRUE(settings.keepAlive);
  EXPECT_EQ(settings.hallAppId, "1105");
  EXPECT_EQ(settings.allowedOrigins, std::vector<std::string>{"http://127.0.0.1:8080"});
}

TEST(InstallSettingsTest, MalformedValuesFallBackWithOneProblemEach) {
  common::RawInstallSettings raw;
  raw.keyWord = Present("banana");
  raw.preScramble = Present("3CA5");
  raw.statisticsHost = Present("");
  raw.publisher = Present("   ");
  // Without a Manifest key the policy would be kOptional; a word that is present but unknown gives
  // kRequired, so this fallback differs from the default.
  raw.manifest = Present("requried");
  raw.keepAlive = Present("yes");
  raw.appId = Present("12a");
  raw.allowedOrigins = Present("");  // empty is valid: allow nothing
  std::vector<std::string> problems;
  common::InstallSettings settings = common::ResolveInstallSettings(raw, &problems);
  common::InstallSettings defaults = common::DefaultInstallSettings();
  // Seven of the eight values are malformed; the empty AllowedOrigins adds no line.
  EXPECT_EQ(problems.size(), 7u);
  for (const char* name : {"KeyWord", "PreScramble", "StatisticsHost", "Publisher", "Manifest", "KeepAlive", "AppId"}) {
    size_t hits = 0;
    // The comparison adds 1 for each line that holds the name. Exactly one hit also means that the
    // line for one setting must not mention the name of another.
    for (const std::string& line : problems) hits += line.find(name) != std::string::npos;
    EXPECT_EQ(hits, 1u) << name;
  }
  EXPECT_EQ(settings.cipher.keyWord, defaults.cipher.keyWord);
  EXPECT_EQ(memcmp(settings.cipher.preScramble, defaults.cipher.preScramble, 6), 0);
  EXPECT_EQ(settings.statisticsHost, defaults.statisticsHost);
  EXPECT_EQ(settings.publisherName, defaults.publisherName);
  // A misspelt policy must not weaken the check.
  EXPECT_EQ(settings.manifestPolicy, common::ManifestPolicy::kRequired);
  EXPECT_FALSE(settings.keepAlive);
  EXPECT_EQ(settings.hallAppId, "0");
  EXPECT_TRUE(settings.allowedOrigins.empty());
}

TEST(InstallSettingsTest, ManifestPolicyWords) {
  struct Case {
    const char* text;
    bool ok;
    common::ManifestPolicy policy;
  } const cases[] = {
      {"required", true, common::ManifestPolicy::kRequired},
      {"REQUIRED", true, common::ManifestPolicy::kRequired},
      {" optional ", true, common::ManifestPolicy::kOptional},
      {"off", true, common::ManifestPolicy::kOff},
      {"", false, common::ManifestPolicy::kOptional},
      {"no", false, common::ManifestPolicy::kOptional},
      {"required,off", false, common::ManifestPolicy::kOptional},
  };
  for (const Case& c : cases) {
    // The refused rows expect kOptional because it is the starting value, which a refusal must
    // leave alone. In the accepted " optional " row the result equals the start, so there only the
    // return value tells.
    common::ManifestPolicy policy = common::ManifestPolicy::kOptional;
    EXPECT_EQ(c.ok, common::ParseManifestPolicy(c.text, &policy)) << c.text;
    EXPECT_EQ(c.policy, policy) << c.text;
  }
}

}  // namespace
