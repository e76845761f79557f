#include "download/config/folder_identity.h"

#include <gtest/gtest.h>

namespace vmr {
namespace {

TEST(FolderIdentityTest, NameKeyIgnoresWhatWindowsIgnores) {
  struct Case {
    const char* path;
    const char* key;
  } const cases[] = {
      {"C:\\Games\\Launcher", "c:\\games\\launcher"},
      {"C:/Games//Launcher/", "c:\\games\\launcher"},
      {"C:\\Games\\.\\kvrq\\..\\Launcher\\.", "c:\\games\\launcher"},
      {"C:\\Games\\Launcher. .", "c:\\games\\launcher"},
      {"C:\\..\\..\\Games", "c:\\games"},  // never above the root
      {"C:\\", "c:\\"},
      {"C:", "c:"},
      {"\\\\Server\\Share\\Launcher\\", "\\\\server\\share\\launcher"},
      {"..\\Launcher", "..\\launcher"},  // a relative path stays relative
      // code page 936: a trail byte in 'A'..'Z' is no letter
      {"C:\\\xd3\x4f\\X", "c:\\\xd3\x4f\\x"},
  };
  for (const Case& c : cases) EXPECT_EQ(FolderNameKey(c.path), c.key) << c.path;
}

TEST(FolderIdentityTest, HoldsOnlyFoldersStrictlyBelow) {
  struct Case {
    const char* outer;
    const char* inner;
    bool holds;
  } const cases[] = {
      {"C:\\Games\\", "C:\\Games\\Launcher", true},  // the parent an empty pid and game give
      {"c:\\games", "C:\\Games\\Launcher", true},
      {"C:/Games", "C:\\Games\\Launcher\\bin", true},
      {"C:\\", "C:\\Games\\Launcher", true},
      {"C:\\Games\\kvrq\\..", "C:\\Games\\Launcher", true},
      {"C:\\Games\\Launcher", "C:\\Games\\Launcher", false},  // the same folder
      {"C:\\Games\\Launcher\\", "c:\\games\\launcher", false},
      {"C:\\Games\\Launch", "C:\\Games\\Launcher", false},  // a prefix of the name only
      {"C:\\Games\\kvrq\\web", "C:\\Games\\Launcher", false},
      {"C:\\Games\\Launcher\\web", "C:\\Games\\Launcher", false},  // below, not above
      {"D:\\Games", "C:\\Games\\Launcher", false},
      {"", "C:\\Games\\Launcher", false},
      {"C:\\Games", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FolderHolds(c.outer, c.inner), c.holds) << c.outer << " " << c.inner;
}

}  // namespace
}  // namespace vmr
