// settings.ini read through the private-profile functions, in a temporary folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/settings/install_settings.h"
#include "testbed/testkit/temp_folder.h"

namespace fs = std::filesystem;

namespace {

class LoadSettingsTest : public ::testing::Test {
 protected:
  void Write(const std::string& text) { std::ofstream(folder_.File("settings.ini")) << text; }
  common::InstallSettings Load(std::vector<std::string>* problems) {
    return common::LoadInstallSettings(folder_.Path().c_str(), problems);
  }

  testbed::TempFolder folder_{"zw-settings-"};
};

TEST_F(LoadSettingsTest, MissingFileGivesDefaultsAndOneProblem) {
  std::vector<std::string> problems;
  common::InstallSettings settings = Load(&problems);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("settings.ini"), std::string::npos);
  EXPECT_EQ(settings.cipher.keyWord, common::DefaultCipherKey().keyWord);
  EXPECT_EQ(settings.publisherName, common::DefaultInstallSettings().publisherName);
}

TEST_F(LoadSettingsTest, ReadsEveryKeyCaseInsensitively) {
  Write("; operator file\r\n"
        "[cipher]\r\nkeyword = 0x01020304\r\nPRESCRAMBLE=0A0B0C0D0E0F\r\n"
        "[Report]\r\nStatisticsHost=127.0.0.1:8081\r\n"
        "[Verification]\r\nPublisher=Zarn Games Ltd\r\n"
        "[Hall]\r\nAppId=1105\r\n"
        "[Plugin]\r\nAllowedOrigins=http://127.0.0.1:8080, https://game.example.com\r\n");
  std::vector<std::string> problems;
  common::InstallSettings settings = Load(&problems);
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_EQ(settings.cipher.keyWord, 0x01020304u);
  EXPECT_EQ(settings.cipher.preScramble[0], 0x0A);
  EXPECT_EQ(settings.cipher.preScramble[5], 0x0F);
  EXPECT_EQ(settings.statisticsHost, "127.0.0.1:8081");
  EXPECT_EQ(settings.publisherName, "Zarn Games Ltd");
  EXPECT_EQ(settings.hallAppId, "1105");
  EXPECT_EQ(settings.allowedOrigins,
            (std::vector<std::string>{"http://127.0.0.1:8080", "https://game.example.com"}));
}

TEST_F(LoadSettingsTest, MalformedAndEmptyValues) {
  Write("[Cipher]\nKeyWord=xyz\n[Hall]\nAppId=\n[Plugin]\nAllowedOrigins=\n");
  std::vector<std::string> problems;
  common::InstallSettings settings = Load(&problems);
  EXPECT_EQ(problems.size(), 2u);  // KeyWord and the empty AppId
  EXPECT_EQ(settings.cipher.keyWord, common::DefaultCipherKey().keyWord);
  EXPECT_EQ(settings.hallAppId, "0");
  EXPECT_TRUE(settings.allowedOrigins.empty());
}

// A value longer than the first read buffer is read whole, not cut into another value.
TEST_F(LoadSettingsTest, LongValueIsReadWhole) {
  std::string origins;
  for (int i = 0; i < 300; ++i) origins += "http://host" + std::to_string(i) + ".example.com, ";
  origins += "https://game.example.com";
  ASSERT_GT(origins.size(), 8192u);
  Write("[Plugin]\nAllowedOrigins=" + origins + "\n");
  std::vector<std::string> problems;
  common::InstallSettings settings = Load(&problems);
  EXPECT_TRUE(problems.empty()) << problems.front();
  ASSERT_EQ(settings.allowedOrigins.size(), 301u);
  EXPECT_EQ(settings.allowedOrigins.back(), "https://game.example.com");
}

// The sample shipped in the installation folder holds the defaults, except that it
// asks for the signed manifest.
TEST_F(LoadSettingsTest, ShippedSampleHoldsTheDefaults) {
  const char* source = getenv("ZW_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  fs::copy_file(fs::path(source) / "common" / "settings" / "settings.ini",
                folder_.Native("settings.ini"));
  std::vector<std::string> problems;
  common::InstallSettings settings = Load(&problems);
  common::InstallSettings defaults = common::DefaultInstallSettings();
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(settings.cipher.keyWord, defaults.cipher.keyWord);
  EXPECT_EQ(memcmp(settings.cipher.preScramble, defaults.cipher.preScramble, 6), 0);
  EXPECT_EQ(settings.statisticsHost, defaults.statisticsHost);
  EXPECT_EQ(settings.publisherName, defaults.publisherName);
  EXPECT_EQ(settings.manifestPolicy, common::ManifestPolicy::kRequired);
  EXPECT_EQ(settings.hallAppId, defaults.hallAppId);
  EXPECT_TRUE(settings.allowedOrigins.empty());
}

}  // namespace
