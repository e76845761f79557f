/*
 * Checks the argument conversions on hand-built variants, without a browser. The small helpers
 * build one variant of each kind; a table of cases and a run of calls on one shared buffer feed
 * them to the two functions.
 */
#include "npapi/script_args.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace npapi {
namespace {

NPVariant Int(int32_t v) {
  NPVariant r;
  INT32_TO_NPVARIANT(v, r);
  return r;
}
NPVariant Dbl(double v) {
  NPVariant r;
  DOUBLE_TO_NPVARIANT(v, r);
  return r;
}
NPVariant Str(const char* s) {
  NPVariant r;
  // The variant points at the caller's bytes, so s has to outlive it.
  STRINGN_TO_NPVARIANT(s, static_cast<uint32_t>(strlen(s)), r);
  return r;
}
NPVariant Null() {
  NPVariant r;
  NULL_TO_NPVARIANT(r);
  return r;
}

}  // namespace

TEST(ResetSizeArguments, AcceptsMatchingNumberPairsOnly) {
  struct Case {
    const char* what;
    NPVariant width, height;
    bool accepted;
    int w, h;
  } cases[] = {
      {"two integers", Int(800), Int(600), true, 800, 600},
      {"two doubles lose their fraction", Dbl(800.7), Dbl(600.2), true, 800, 600},
      {"negative doubles truncate toward zero", Dbl(-3.9), Dbl(2.5), true, -3, 2},
      {"integer and double", Int(800), Dbl(600.5), false, 0, 0},
      {"double and integer", Dbl(800.5), Int(600), false, 0, 0},
      {"strings", Str("800"), Str("600"), false, 0, 0},
      {"null", Null(), Int(600), false, 0, 0},
      {"not a number", Dbl(std::nan("")), Dbl(600), false, 0, 0},
      {"infinite", Dbl(INFINITY), Dbl(600), false, 0, 0},
      {"beyond 32 bits", Dbl(1e20), Dbl(600), false, 0, 0},
      {"largest 32-bit value", Dbl(2147483647.9), Dbl(-2147483648.5), true, 2147483647,
       -2147483647 - 1},
  };
  for (const Case& c : cases) {
    // Starting from zero, the rejected cases also prove that a failed call leaves both outputs
    // alone.
    int w = 0, h = 0;
    EXPECT_EQ(c.accepted, ResetSizeArguments(c.width, c.height, &w, &h)) << c.what;
    EXPECT_EQ(c.w, w) << c.what;
    EXPECT_EQ(c.h, h) << c.what;
  }
}

TEST(StartCommandArgument, KeepsBytesAndCutsTo511) {
  // Kept across all the calls below, so each result also has to replace the text before it.
  char field[512];
  ASSERT_TRUE(StartCommandArgument(Str("u123 7 pid=qzone,sid=9,game=kvrq"), field, sizeof field));
  EXPECT_STREQ("u123 7 pid=qzone,sid=9,game=kvrq", field);

  // UTF-8 bytes pass unchanged.
  ASSERT_TRUE(StartCommandArgument(Str("name=\xe5\xbc\xa0"), field, sizeof field));
  EXPECT_STREQ("name=\xe5\xbc\xa0", field);

  std::string longCommand(700, 'x');
  // 700 bytes into 512 leaves 511 and the NUL.
  ASSERT_TRUE(StartCommandArgument(Str(longCommand.c_str()), field, sizeof field));
  EXPECT_EQ(511u, strlen(field));

  // The browser's string needs no terminating NUL: only UTF8Length bytes are read.
  NPVariant counted;
  // Length 3 of six characters: reading up to the NUL would give abcdef.
  STRINGN_TO_NPVARIANT("abcdef", 3, counted);
  ASSERT_TRUE(StartCommandArgument(counted, field, sizeof field));
  EXPECT_STREQ("abc", field);

  // The field still holds abc here, so the empty text shows that a refused variant clears it.
  EXPECT_FALSE(StartCommandArgument(Int(5), field, sizeof field));
  EXPECT_STREQ("", field);
}

}  // namespace npapi
