// Folder identity against the file system of this prefix: spellings that Windows
// resolves to one folder (letter case, separators, "." and "..", the generated short
// name, the Z: path of a folder on C:) compare equal, and containment is judged on
// the resolved folders, also for a data folder not made yet.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "download/config/folder_identity.h"
#include "download/config/protected_files.h"
#include "testbed/testkit/temp_folder.h"

namespace vmr {
namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string ShortName(const std::string& path) {
  char shortPath[MAX_PATH] = "";
  DWORD length = GetShortPathNameA(path.c_str(), shortPath, sizeof shortPath);
  return length && length < sizeof shortPath ? std::string(shortPath) : std::string();
}

// The same folder through the Unix root drive: Z:\<prefix>\drive_c\... for C:\...
std::string ThroughUnixRoot(const std::string& cPath) {
  char prefix[MAX_PATH] = "";
  if (!GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix)) return std::string();
  if (cPath.size() < 3 || toupper(static_cast<unsigned char>(cPath[0])) != 'C') return std::string();
  std::string path = std::string("Z:") + prefix + "/drive_c" + cPath.substr(2);
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

class FolderIdentityWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = root_.Path() + "\\Launcher Program Folder";
    ASSERT_TRUE(CreateDirectoryA(program_.c_str(), nullptr));
  }
  testbed::TempFolder root_{"zw-identity-"};
  std::string program_;
};

TEST_F(FolderIdentityWinTest, EverySpellingOfTheProgramFolderIsTheProgramFolder) {
  const std::string shortForm = ShortName(program_);
  ASSERT_FALSE(shortForm.empty());
  ASSERT_NE(Upper(shortForm), Upper(program_));  // a generated 8.3 name
  std::string slashes = program_;
  for (char& c : slashes) {
    if (c == '\\') c = '/';
  }
  const std::string spellings[] = {
      program_,
      Upper(program_),
      program_ + "\\",
      slashes + "/",
      root_.Path() + "\\.\\Launcher Program Folder\\.",
      root_.Path() + "\\kvrq\\..\\Launcher Program Folder",
      shortForm,
      Upper(shortForm) + "\\",
  };
  for (const std::string& spelling : spellings) {
    EXPECT_TRUE(SameFolder(spelling, program_)) << spelling;
    EXPECT_EQ(DataFolderKindOf(spelling, program_), DataFolderKind::kProgramFolder) << spelling;
    EXPECT_EQ(DataFolderKindOf(program_, spelling), DataFolderKind::kProgramFolder) << spelling;
  }
  const std::string unixRoot = ThroughUnixRoot(program_);
  ASSERT_FALSE(unixRoot.empty()) << "WINEPREFIX is not set";
  EXPECT_TRUE(SameFolder(unixRoot, program_)) << unixRoot;
  EXPECT_TRUE(SameFolder(unixRoot, shortForm)) << unixRoot;
  EXPECT_FALSE(SameFolder(program_ + " 2", program_));
  EXPECT_FALSE(SameFolder(root_.Path(), program_));
}

TEST_F(FolderIdentityWinTest, ContainmentIsJudgedOnResolvedFolders) {
  const std::string shortForm = ShortName(program_);
  ASSERT_FALSE(shortForm.empty());
  EXPECT_TRUE(FolderHolds(root_.Path(), program_));
  EXPECT_TRUE(FolderHolds(Upper(root_.Path()) + "\\", shortForm));
  EXPECT_TRUE(FolderHolds(root_.Path() + "\\kvrq\\..", shortForm + "\\bin"));
  const std::string unixRoot = ThroughUnixRoot(root_.Path());
  ASSERT_FALSE(unixRoot.empty()) << "WINEPREFIX is not set";
  EXPECT_TRUE(FolderHolds(unixRoot, program_)) << unixRoot;
  // A data folder that is not made yet, below the program folder's short name.
  EXPECT_TRUE(FolderHolds(program_, shortForm + "\\kvrq\\web"));
  EXPECT_FALSE(FolderHolds(shortForm + "\\kvrq\\web", program_));
  EXPECT_FALSE(FolderHolds(program_, shortForm));
  EXPECT_FALSE(FolderHolds(root_.Path() + "\\kvrq\\web", program_));
}

}  // namespace
}  // namespace vmr
