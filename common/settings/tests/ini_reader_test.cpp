// The portable INI reader against the values the private-profile functions give for
// the same texts (recorded in ini_cases.h, checked under Wine by the Windows test).
#include "common/settings/ini_reader.h"

#include <gtest/gtest.h>

#include "common/settings/tests/ini_cases.h"

namespace {

TEST(IniReaderTest, FindsWhatThePrivateProfileFunctionsFind) {
  for (const ini_cases::Case& c : ini_cases::Cases()) {
    common::IniReader reader(c.text);
    for (const ini_cases::Lookup& lookup : c.lookups) {
      std::optional<std::string> found = reader.Find(lookup.section, lookup.key);
      EXPECT_TRUE(found == lookup.value)
          << c.name << ": [" << lookup.section << "] " << lookup.key << " gives "
          << ini_cases::Describe(found) << ", expected " << ini_cases::Describe(lookup.value);
    }
  }
}

}  // namespace
