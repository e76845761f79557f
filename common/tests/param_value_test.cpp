#include "common/param_value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct Case {
  const char* key;
  const char* text;
  bool found;
  const char* value;
};

class ParamValueTest : public ::testing::TestWithParam<Case> {};

TEST_P(ParamValueTest, ScansLikeTheStartCommand) {
  const Case& c = GetParam();
  char out[32];
  memset(out, 'x', sizeof out);
  EXPECT_EQ(common::GetParamValue(c.key, c.text, out, sizeof out), c.found);
  EXPECT_STREQ(out, c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParamValueTest,
    ::testing::Values(
        Case{"pid", "pid=abc.def", true, "abc"},            // value ends at the period
        Case{"PID", "XPID=7 PID=8", true, "8"},             // first hit not after a delimiter
        Case{"ID", "a,IDX=5", true, "5"},                   // key end is not tested
        Case{"game", "pid=web;game=kvrq", true, "kvrq"},
        Case{"game", "pid=web game=  kvrq,x", true, "kvrq"},  // blanks after '=' skipped
        Case{"sid", "pid=web sid", true, ""},               // no '=': found, empty
        Case{"sid", "sid pid=web", true, "web"},            // next '=' belongs to another key
        Case{"pid", "game=kvrq", false, ""},
        Case{"pid", "", false, ""},
        Case{"Key", "key=1", false, ""}));                  // case-sensitive

TEST(ParamValue, CutsTheValueToTheBuffer) {
  char out[4];
  EXPECT_TRUE(common::GetParamValue("k", "k=abcdef", out, sizeof out));
  EXPECT_STREQ(out, "abc");
}

TEST(ParamValue, MissingArgumentsAreRefused) {
  char out[8] = "keep";
  EXPECT_FALSE(common::GetParamValue(nullptr, "k=1", out, sizeof out));
  EXPECT_FALSE(common::GetParamValue("k", nullptr, out, sizeof out));
  EXPECT_STREQ(out, "keep");
  EXPECT_FALSE(common::GetParamValue("k", "k=1", nullptr, 8));
}

}  // namespace
