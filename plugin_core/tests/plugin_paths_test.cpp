#include "plugin_core/plugin_paths.h"

#include <gtest/gtest.h>

#include <string>

namespace plugin_core {
namespace {

TEST(PluginPaths, FolderFromModulePath) {
  struct Case {
    const char* path;
    const char* name;
    bool found;
    const char* folder;
  } cases[] = {
      {"C:\\Games\\Plugins\\MSZarnGameWebPlugin_X64.dll", "MSZarnGameWebPlugin_X64.dll", true,
       "C:\\Games\\Plugins"},
      // A file name in lower case is found by the second search.
      {"C:\\Games\\Plugins\\mszarngamewebplugin_x64.dll", "MSZarnGameWebPlugin_X64.dll", true,
       "C:\\Games\\Plugins"},
      {"Z:\\tmp\\x\\NPZarnGameWebPlugin.dll", "NPZarnGameWebPlugin.dll", true, "Z:\\tmp\\x"},
      // The DLL carries another name.
      {"C:\\Games\\Plugins\\renamed.dll", "MSZarnGameWebPlugin_X64.dll", false, ""},
      {"", "NPZarnGameWebPlugin.dll", false, ""},
  };
  for (const Case& c : cases) {
    char folder[512] = "stale";
    EXPECT_EQ(c.found, ExtractPluginFolder(c.path, c.name, folder, sizeof folder)) << c.path;
    EXPECT_STREQ(c.folder, folder) << c.path;
  }
}

TEST(PluginPaths, FolderIsCutToItsField) {
  std::string path = "C:\\" + std::string(600, 'a') + "\\NPZarnGameWebPlugin.dll";
  char folder[512];
  ASSERT_TRUE(ExtractPluginFolder(path.c_str(), "NPZarnGameWebPlugin.dll", folder, sizeof folder));
  EXPECT_EQ(511u, std::string(folder).size());
}

TEST(PluginPaths, PerUserDataFolder) {
  struct Case {
    const char* platform;
    const char* game;
    const char* folder;
  } cases[] = {
      {"", "kvrq", ""},
      {"qqgame", "kvrq", "C:\\Users\\p\\AppData\\Roaming\\tamix\\kvrq\\qqgame"},
      {"QQGame", "kvrq", "C:\\Browser\\kvrq\\QQGame"},  // only the exact spelling uses AppData
      {"qzone", "kvrq", "C:\\Browser\\kvrq\\qzone"},
      // the browser's folder is never the data folder, even when named after the platform
      {"bin", "kvrq", "C:\\Browser\\kvrq\\bin"},
      // the page's values never make the parent, or a folder elsewhere
      {"qzone", "", ""},
      {"Browser", "", ""},
      {"x\\", "kvrq", ""},  // "pid=x\\..\\.." as the scanner reads it
      {"qzone", "C:", ""},
      {"qqgame", "k/v", ""},
  };
  for (const Case& c : cases) {
    char folder[512];
    PerUserDataFolder(c.platform, c.game, "C:\\Users\\p\\AppData\\Roaming", "C:\\Browser\\bin",
                      folder, sizeof folder);
    EXPECT_STREQ(c.folder, folder) << c.platform;
  }
}

TEST(PluginPaths, CommandLines) {
  char out[600];
  UpdaterParameters("u123 7 pid=qzone,sid=9,game=kvrq", 0x10066, out, sizeof out);
  EXPECT_STREQ("u123 7 pid=qzone,sid=9,game=kvrq 65638", out);
  UpdaterParameters("", 0x10066, out, sizeof out);
  EXPECT_STREQ("", out);
  // Window handles are signed 32-bit numbers.
  UpdaterParameters("u1", -2, out, sizeof out);
  EXPECT_STREQ("u1 -2", out);
  GameParameters("u123 7 game=kvrq", 4242, out, sizeof out);
  EXPECT_STREQ(" u123 7 game=kvrq 4242 1", out);
  GameParameters("", 4242, out, sizeof out);
  EXPECT_STREQ("", out);
}

TEST(PluginPaths, LongestStartCommandKeepsTheWindowNumber) {
  // A 511-byte command plus the window must fit the composed parameters whole.
  std::string command(511, 'c');
  char out[512 + 32];
  UpdaterParameters(command.c_str(), -2147483647 - 1, out, sizeof out);
  EXPECT_EQ(command + " -2147483648", std::string(out));
  GameParameters(command.c_str(), -2147483647 - 1, out, sizeof out);
  EXPECT_EQ(" " + command + " -2147483648 1", std::string(out));
}

TEST(PluginPaths, Utf8CutKeepsWholeCharacters) {
  struct Case {
    const char* text;
    size_t max;
    size_t kept;
  } cases[] = {
      {"abcdef", 4, 4},
      {"abc", 10, 3},
      {"ab\xe4\xb8\xad", 4, 2},          // U+4E2D would be split after one of three bytes
      {"ab\xe4\xb8\xad", 5, 5},          // exactly whole
      {"ab\xe4\xb8\xadx", 4, 2},
      {"ab\xf0\x9f\x98\x80x", 5, 2},    // four-byte sequence
      {"ab\xd0\x96", 3, 2},
      {"\x80\x80\x80\x80\x80", 3, 3},  // not UTF-8: plain byte cut
      {"", 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.kept, Utf8CutLength(c.text, c.max)) << c.text;
  EXPECT_EQ(0u, Utf8CutLength(nullptr, 5));
}

// The updater keeps 511 bytes of its command line: a command cut to the core's limit
// keeps the window number whole behind it, whatever the window.
TEST(PluginPaths, CutCommandAlwaysLeavesRoomForTheWindow) {
  const size_t kUpdaterField = 511, kMaxStartCommand = 512 - 1 - 12;
  std::string command(kMaxStartCommand, 'c');
  char out[512 + 32];
  for (long window : {0L, 1L, 65638L, 2147483647L, -2147483647L - 1}) {
    UpdaterParameters(command.c_str(), window, out, sizeof out);
    std::string line(out);
    ASSERT_LE(line.size(), kUpdaterField) << window;
    EXPECT_EQ(std::to_string(window), line.substr(line.rfind(' ') + 1));
  }
}

}  // namespace
}  // namespace plugin_core
