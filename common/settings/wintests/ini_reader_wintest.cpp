// The proof that the portable INI reader and GetPrivateProfileStringA agree: every
// text of ini_cases.h is written to a file and each lookup is made both ways.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "common/settings/ini_reader.h"
#include "common/settings/tests/ini_cases.h"

namespace fs = std::filesystem;

namespace {

// A default that no case's file holds tells a missing key from an empty one.
const char kAbsent[] = "\x01";

std::optional<std::string> ReadPrivateProfile(const std::string& path, const std::string& section,
                                              const std::string& key) {
  std::vector<char> value(256);
  DWORD length;
  for (;;) {
    length = GetPrivateProfileStringA(section.c_str(), key.c_str(), kAbsent, value.data(),
                                      static_cast<DWORD>(value.size()), path.c_str());
    if (length + 1 < value.size()) break;
    value.resize(value.size() * 2);
  }
  if (length == 1 && value[0] == kAbsent[0]) return std::nullopt;
  return std::string(value.data(), length);
}

class IniReaderWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("zw-ini-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  fs::path folder_;
};

TEST_F(IniReaderWinTest, ReaderAndPrivateProfileFunctionsAgree) {
  int number = 0;
  for (const ini_cases::Case& c : ini_cases::Cases()) {
    // A new file per case: the private-profile functions keep recent files cached.
    fs::path path = folder_ / ("case" + std::to_string(++number) + ".ini");
    std::ofstream(path, std::ios::binary) << c.text;
    common::IniReader reader(c.text);
    for (const ini_cases::Lookup& lookup : c.lookups) {
      std::optional<std::string> windows = ReadPrivateProfile(path.string(), lookup.section, lookup.key);
      std::optional<std::string> portable = reader.Find(lookup.section, lookup.key);
      std::string where = std::string(c.name) + ": [" + lookup.section + "] " + lookup.key;
      EXPECT_TRUE(portable == windows) << where << ": reader " << ini_cases::Describe(portable)
                                       << ", GetPrivateProfileStringA "
                                       << ini_cases::Describe(windows);
      EXPECT_TRUE(windows == lookup.value) << where << ": GetPrivateProfileStringA "
                                           << ini_cases::Describe(windows) << ", table "
                                           << ini_cases::Describe(lookup.value);
    }
  }
}

}  // namespace
