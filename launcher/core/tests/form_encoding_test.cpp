// Form values: what must stay byte for byte, and what must be escaped so that a
// value never adds or breaks a field.
#include "launcher/core/form_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct EncodingCase {
  const char* value;
  const char* encoded;
};

TEST(FormValueTest, EncodesEachByteAsTheFormTypeRequires) {
  const EncodingCase cases[] = {
      {"", ""},
      {"abcXYZ019-._~", "abcXYZ019-._~"},  // unreserved: unchanged
      {"DownLoadProgress10", "DownLoadProgress10"},
      {"a&b=c", "a%26b%3Dc"},
      {"100%", "100%25"},
      {"two words", "two+words"},
      {"1+1", "1%2B1"},
      {"x?y#z/;,", "x%3Fy%23z%2F%3B%2C"},
      {"\xd5\xc5\xc8\xfd", "%D5%C5%C8%FD"},  // a GBK name, byte by byte
      {"\t\r\n\x7f", "%09%0D%0A%7F"},
  };
  for (const EncodingCase& c : cases) {
    EXPECT_EQ(launcher::FormValue(c.value), c.encoded) << c.value;
  }
}

TEST(FormValueTest, AppendsToWhatIsThereAndIgnoresNull) {
  std::string text = "openid=";
  launcher::AppendFormValue(text, "a b");
  launcher::AppendFormValue(text, nullptr);
  EXPECT_EQ(text, "openid=a+b");
  EXPECT_EQ(launcher::FormValue(nullptr), "");
}

}  // namespace
