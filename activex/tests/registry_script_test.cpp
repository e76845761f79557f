#include "activex/registry_script.h"

#include <gtest/gtest.h>

using activex::regscript::Key;
using activex::regscript::KeyMode;
using activex::regscript::Parse;
using activex::regscript::Script;
using activex::regscript::ValueType;
using activex::regscript::Variables;

namespace {

const Variables kVariables = {{"MODULE", "C:\\Games\\it's\\x.dll"}, {"APPID", "{AB}"}, {"Empty", ""}};

TEST(RegistryScript, ParsesKeysValuesAndModes) {
  const char* text =
      "HKCR\n"
      "{\n"
      "  'Prog.Id' = s 'Friendly'\n"
      "  {\n"
      "    CLSID = s '{1}'\n"
      "  }\n"
      "  NoRemove CLSID\n"
      "  {\n"
      "    ForceRemove '{1}' = s 'Name'\n"
      "    {\n"
      "      InprocServer32 = s '%MODULE%'\n"
      "      {\n"
      "        val ThreadingModel = s 'apartment'\n"
      "      }\n"
      "      ForceRemove Control\n"
      "      val AppID = s '%APPID%'\n"
      "      Number = d '0x10'\n"
      "      Delete Old\n"
      "    }\n"
      "  }\n"
      "}\n";
  Script script;
  std::string error;
  ASSERT_TRUE(Parse(text, kVariables, &script, &error)) << error;
  ASSERT_EQ(script.hives.size(), 1u);
  const Key& hive = script.hives[0];
  EXPECT_EQ(hive.name, "HKCR");
  EXPECT_EQ(hive.mode, KeyMode::NoRemove);
  ASSERT_EQ(hive.children.size(), 2u);
  EXPECT_EQ(hive.children[0].name, "Prog.Id");
  EXPECT_EQ(hive.children[0].mode, KeyMode::Normal);
  EXPECT_EQ(hive.children[0].defaultValue.text, "Friendly");
  EXPECT_EQ(hive.children[0].children[0].defaultValue.text, "{1}");

  const Key& clsid = hive.children[1];
  EXPECT_EQ(clsid.mode, KeyMode::NoRemove);
  const Key& cls = clsid.children.at(0);
  EXPECT_EQ(cls.mode, KeyMode::ForceRemove);
  EXPECT_EQ(cls.name, "{1}");
  ASSERT_EQ(cls.children.size(), 4u);
  EXPECT_EQ(cls.children[0].defaultValue.text, "C:\\Games\\it's\\x.dll");
  EXPECT_EQ(cls.children[0].values.at(0).name, "ThreadingModel");
  EXPECT_EQ(cls.children[0].values.at(0).value.text, "apartment");
  EXPECT_EQ(cls.children[1].name, "Control");
  EXPECT_EQ(cls.children[1].mode, KeyMode::ForceRemove);
  EXPECT_FALSE(cls.children[1].hasDefault);
  EXPECT_EQ(cls.children[2].defaultValue.type, ValueType::Dword);
  EXPECT_EQ(cls.children[3].mode, KeyMode::Delete);
  ASSERT_EQ(cls.values.size(), 1u);
  EXPECT_EQ(cls.values[0].value.text, "{AB}");
}

// Values replaced into the script stay values: a quote, brace or keyword inside a
// variable cannot add keys or end a block.
TEST(RegistryScript, VariablesCannotChangeTheStructure) {
  Variables hostile = {{"MODULE", "x' } HKLM { Evil = s 'y"}};
  Script script;
  std::string error;
  ASSERT_TRUE(Parse("HKCR { Key = s '%MODULE%' }", hostile, &script, &error)) << error;
  ASSERT_EQ(script.hives.size(), 1u);
  ASSERT_EQ(script.hives[0].children.size(), 1u);
  EXPECT_EQ(script.hives[0].children[0].defaultValue.text, "x' } HKLM { Evil = s 'y");
}

TEST(RegistryScript, QuotingAndPercentEscapes) {
  Script script;
  std::string error;
  ASSERT_TRUE(Parse("HKCR { 'a''b' = s '100%% %Empty%done' }", kVariables, &script, &error)) << error;
  EXPECT_EQ(script.hives[0].children[0].name, "a'b");
  EXPECT_EQ(script.hives[0].children[0].defaultValue.text, "100% done");
}

TEST(RegistryScript, RejectsMalformedScripts) {
  struct Case {
    const char* text;
    const char* reason;
  };
  const Case cases[] = {
      {"HKCR { Key = s 'open }", "unterminated quoted text"},
      {"HKCR { Key }", nullptr},  // valid: a key without value
      {"HKCR { Key = x 'v' }", "value type"},
      {"HKCR { Key = d 'twelve' }", "number"},
      {"HKCR { Key", "missing '}'"},
      {"HKCR Key", "expected '{'"},
      {"HKCR { Key = s '%NOPE%' }", "unknown variable"},
      {"HKCR { val = s 'v' }", "value name"},
      {"HKCR { 'a\\b' }", "backslash"},
      {"HKCR { '' }", "empty key name"},
      {"'HKCR' { }", "hive"},
  };
  for (const Case& c : cases) {
    Script script;
    std::string error;
    bool ok = Parse(c.text, kVariables, &script, &error);
    if (!c.reason) {
      EXPECT_TRUE(ok) << c.text << ": " << error;
      continue;
    }
    EXPECT_FALSE(ok) << c.text;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " gave: " << error;
    EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
  }
}

TEST(RegistryScript, ErrorsNameTheLine) {
  Script script;
  std::string error;
  EXPECT_FALSE(Parse("HKCR\n{\n  Key = q 'x'\n}\n", kVariables, &script, &error));
  EXPECT_EQ(error.rfind("line 3:", 0), 0u) << error;
}

}  // namespace
