#include "download/transfer/request_path.h"

#include <gtest/gtest.h>

using vmr::EncodeRequestPath;

TEST(EncodeRequestPath, EncodesWhatALineCannotCarryAndNothingElse) {
  struct Case { const char* path; const char* expected; };
  const Case cases[] = {
      // What hosts were asked for before stays byte for byte the same.
      {"/DownloadCfg/version.cfg", "/DownloadCfg/version.cfg"},
      {"/Data\\a-b_c.~1.pak.kvrq.3.txf", "/Data\\a-b_c.~1.pak.kvrq.3.txf"},
      {"/d/(1)+&=;,!$'*@:[x]{y}.pak", "/d/(1)+&=;,!$'*@:[x]{y}.pak"},
      // A blank, '%', '#', control characters and bytes from 0x80 up.
      {"/Data\\big assets.pak.kvrq.1.txf", "/Data\\big%20assets.pak.kvrq.1.txf"},
      {"/100%.pak", "/100%25.pak"},
      {"/a%20b", "/a%2520b"},
      {"/no#1.pak", "/no%231.pak"},
      {"/t\tx\x1f\x7f", "/t%09x%1F%7F"},
      {"/\xb5\xd8\xcd\xbc.pak", "/%B5%D8%CD%BC.pak"},  // code page 936: 地图
      {"/\xff\x80", "/%FF%80"},
      // A query is the host's own text.
      {"/res/a b.pak?v=3 x#%", "/res/a%20b.pak?v=3 x#%"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeRequestPath(c.path), c.expected) << c.path;
}
