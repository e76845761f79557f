/*
 * Drives the command line in-process: RunTool calls RunHostCrypt with string streams and returns
 * the exit code with both outputs. Enciphered output is not compared with fixed digits; Decoded
 * turns it back with the key the test expects, so a wrong key or a damaged value shows as a
 * different text. Tests that need a settings file write one into the fixture's temporary folder.
 */
#include "tools/hostcrypt/hostcrypt_cli.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/crypt/host_crypt.h"
#include "testbed/testkit/temp_folder.h"

namespace {

// The two streams are kept apart so a test can check that a refusal leaves standard output empty
// and a clean run leaves no warning.
struct Result {
  int code;
  std::string out, err;
};

// Takes args by value because it puts the program name in front, which the option parser skips by
// starting at index 1.
Result RunTool(std::vector<std::string> args) {
  args.insert(args.begin(), "hostcrypt");
  std::vector<const char*> argv;
  // These pointers borrow from the strings in args, so args must not change after this loop.
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  std::ostringstream out, err;
  int code = RunHostCrypt(static_cast<int>(argv.size()), argv.data(), out, err);
  return {code, out.str(), err.str()};
}

std::string Decoded(const std::string& line, const common::CipherKey& key) {
  std::string hex = line.substr(0, line.find('\n'));
  // EXPECT_TRUE does not end the test, so the buffer starts with a readable text that the caller's
  // comparison then reports if decoding fails.
  char plain[64] = "not decoded";
  EXPECT_TRUE(common::DecodeHexText(hex.c_str(), plain, key)) << hex;
  return plain;
}

class HostCryptCliTest : public ::testing::Test {
 protected:
  // Each call uses the same file name, so the tool must run on one text before the next is
  // written.
  std::string WriteSettings(const std::string& text) {
    folder_.Write("settings.ini", text);
    return folder_.File("settings.ini");
  }

  testbed::TempFolder folder_{"zw-hostcrypt-"};
};

TEST_F(HostCryptCliTest, EncodesWhatTheInstallationDecodes) {
  // The lengths are 10, 0 and 32 bytes: an ordinary value and both ends of the permitted range.
  for (const std::string value : {"127.0.0.1/", "", "127.0.0.1:8080/res/kvrq/web/abcd"}) {
    Result result = RunTool({value});
    ASSERT_EQ(result.code, HOSTCRYPT_OK) << result.err;
    EXPECT_EQ(result.out.size(), 65u);  // 64 hex digits and a line feed
    EXPECT_EQ(Decoded(result.out, common::DefaultCipherKey()), value);
  }
}

TEST_F(HostCryptCliTest, UsesTheCipherOfTheNamedSettings) {
  // Each text holds the key below as the installation reads it.
  const char* const texts[] = {
      "[Cipher]\r\nKeyWord=0x01020304\r\nPreScramble=0A0B0C0D0E0F\r\n",
      "\xEF\xBB\xBF[Cipher]\nKeyWord=0x01020304\nPreScramble=0A0B0C0D0E0F\n",  // Notepad's UTF-8
      // a repeated section is never read
      ("[Cipher]\nKeyWord=0x01020304\nPreScramble=0A0B0C0D0E0F\n"
       "[Cipher]\nKeyWord=0x0BADBAD0\n"),
  };
  // The twelve PreScramble digits are six bytes in the order written, 0A first and 0F last.
  const common::CipherKey key{0x01020304u, {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F}};
  for (const char* text : texts) {
    std::string settings = WriteSettings(text);
    Result result = RunTool({"--settings", settings, "127.0.0.1:8080/"});
    ASSERT_EQ(result.code, HOSTCRYPT_OK) << result.err;
    // An empty err matters here: a fallback to the default key would still exit with HOSTCRYPT_OK
    // but would print a warning.
    EXPECT_TRUE(result.err.empty()) << result.err;
    EXPECT_EQ(Decoded(result.out, key), "127.0.0.1:8080/") << text;

    // Drops the line feed; with it the text would have 65 characters and be refused.
    Result back = RunTool({"--settings", settings, "--decode", result.out.substr(0, 64)});
    EXPECT_EQ(back.code, HOSTCRYPT_OK);
    EXPECT_EQ(back.out, "127.0.0.1:8080/\n");
  }
}

TEST_F(HostCryptCliTest, MalformedSettingsWarnAndUseTheDefaultsLikeTheInstallation) {
  std::string settings = WriteSettings("[Cipher]\nKeyWord=nonsense\n");
  Result result = RunTool({"--settings", settings, "127.0.0.1/"});
  ASSERT_EQ(result.code, HOSTCRYPT_OK);
  // The exit code stays HOSTCRYPT_OK, so the warning is the operator's only sign of the fallback
  // and has to name the key.
  EXPECT_NE(result.err.find("KeyWord"), std::string::npos);
  EXPECT_EQ(Decoded(result.out, common::DefaultCipherKey()), "127.0.0.1/");
}

TEST_F(HostCryptCliTest, Refusals) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  // The lengths lie just outside what is accepted: 33 bytes for a value, 63 and 65 digits for
  // --decode. In the case with "a" first, the value is already taken when --settings turns out to
  // have no name after it.
  const Case cases[] = {
      {{std::string(33, 'a')}, HOSTCRYPT_BAD_VALUE, "at most 32"},
      {{}, HOSTCRYPT_USAGE, "no value"},
      {{"a", "b"}, HOSTCRYPT_USAGE, "exactly one value"},
      {{"--key", "a"}, HOSTCRYPT_USAGE, "unknown option"},
      {{"a", "--settings"}, HOSTCRYPT_USAGE, "needs a file"},
      {{"--settings", "/nonexistent/zw/settings.ini", "a"}, HOSTCRYPT_SETTINGS, "cannot read"},
      {{"--decode", std::string(63, 'A')}, HOSTCRYPT_BAD_VALUE, "64 hex digits"},
      {{"--decode", std::string(65, 'A')}, HOSTCRYPT_BAD_VALUE, "64 hex digits"},
  };
  for (const Case& c : cases) {
    Result result = RunTool(c.args);
    EXPECT_EQ(result.code, c.code) << c.message;
    EXPECT_TRUE(result.out.empty()) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  // The other side of the 33-byte case: exactly 32 bytes pass and come back whole.
  Result exactly32 = RunTool({std::string(32, 'a')});
  EXPECT_EQ(exactly32.code, HOSTCRYPT_OK);
  EXPECT_EQ(Decoded(exactly32.out, common::DefaultCipherKey()), std::string(32, 'a'));
}

}  // namespace
