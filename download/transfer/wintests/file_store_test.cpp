// Folder creation and replacing files through a temporary file.
#include "download/transfer/file_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/win_handle.h"
#include "download/transfer/wintests/transfer_fixture.h"
#include "testbed/testkit/file_text.h"

namespace vmr {
namespace {

using namespace xfer_test;

// Looks at the folder's own entries only, not below it. A folder that cannot be searched also
// gives 0, so a zero proves something only where the folder is known to exist.
int TemporaryFilesIn(const std::string& folder) {
  WIN32_FIND_DATAA found;
  common::ScopedFindHandle search(FindFirstFileA((folder + "\\*").c_str(), &found));
  if (!search) return 0;
  int count = 0;
  // FindFirstFileA has already filled `found`, so the entry is tested before the search moves on;
  // a plain while loop would skip the first one.
  do count += IsTemporaryFileName(found.cFileName) ? 1 : 0;
  while (FindNextFileA(search.Get(), &found));
  return count;
}

TEST(MakeDirs, CreatesEveryFolderAlongThePath) {
  const std::string base = NewFolder("md");
  // Both kinds of slash separate folders here. The last part has a '.', so it counts as a file
  // name: a, b and c are made, file.txt is not.
  EXPECT_TRUE(MakeDirs((base + "\\a\\b/c\\file.txt").c_str()));
  EXPECT_TRUE(testbed::PathExists(base + "\\a\\b\\c"));
  EXPECT_FALSE(testbed::PathExists(base + "\\a\\b\\c\\file.txt"));
  EXPECT_TRUE(MakeDirs((base + "\\a\\b\\c\\folder").c_str()));  // no '.': a folder
  EXPECT_TRUE(testbed::PathExists(base + "\\a\\b\\c\\folder"));

  testbed::WriteWholeFile(base + "\\plain", "x");  // a file where a folder must go
  EXPECT_FALSE(MakeDirs((base + "\\plain\\sub\\f.txt").c_str()));
}

TEST(StoreFileReplacing, ReplacesWholeFilesAndLeavesNoTemporaryFile) {
  const std::string folder = NewFolder("st");
  const std::string target = folder + "\\r.txt";
  DWORD systemError = 0;
  ASSERT_EQ(StoreFileReplacing(target.c_str(), "first version", 13, &systemError), StoreResult::kOk);
  // Shorter than the first text on purpose: written over the old bytes in place, it would leave
  // "secondversion".
  ASSERT_EQ(StoreFileReplacing(target.c_str(), "second", 6, &systemError), StoreResult::kOk);
  EXPECT_EQ(testbed::ReadWholeFile(target), "second");
  // Zero bytes is a valid content: the target must end up empty, not be refused or keep "second".
  ASSERT_EQ(StoreFileReplacing(target.c_str(), "", 0, &systemError), StoreResult::kOk);
  EXPECT_EQ(testbed::ReadWholeFile(target), "");
  EXPECT_EQ(TemporaryFilesIn(folder), 0);
}

TEST(StoreFileReplacing, RefusesTargetsThatCannotBeReplaced) {
  const std::string folder = NewFolder("sr");
  const std::string readOnly = folder + "\\ro.txt";
  testbed::WriteWholeFile(readOnly, "keep");
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
  CreateDirectoryA((folder + "\\adir").c_str(), nullptr);

  struct Case { std::string path; DWORD expected; };
  // An expected code of 0 marks a case where any nonzero system error will do.
  const Case cases[] = {{readOnly, ERROR_ACCESS_DENIED},
                        {folder + "\\adir", ERROR_ACCESS_DENIED},
                        {folder + "\\missing\\x.txt", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    DWORD systemError = 0;
    EXPECT_EQ(StoreFileReplacing(c.path.c_str(), "new", 3, &systemError), StoreResult::kCreateFailed);
    if (c.expected != 0) {
      EXPECT_EQ(systemError, c.expected);
    } else {
      EXPECT_NE(systemError, 0u);
    }
  }
  // Cleared only after the loop, since this attribute is what makes the first case fail.
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(testbed::ReadWholeFile(readOnly), "keep");
  EXPECT_EQ(TemporaryFilesIn(folder), 0);
}

TEST(StoreFileReplacing, AnOpenTargetKeepsItsOldContent) {
  // A file held open without sharing (the game running) cannot be replaced.
  const std::string folder = NewFolder("so");
  const std::string target = folder + "\\busy.txt";
  testbed::WriteWholeFile(target, "in use");
  // Share mode 0 makes every other open of the file fail for as long as `held` lives.
  common::ScopedHandle held(
      CreateFileA(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_NE(held.Get(), INVALID_HANDLE_VALUE);
  DWORD systemError = 0;
  EXPECT_EQ(StoreFileReplacing(target.c_str(), "new", 3, &systemError), StoreResult::kCreateFailed);
  EXPECT_NE(systemError, 0u);
  // Must come before the read below, which the unshared handle would block too.
  held.Close();
  EXPECT_EQ(testbed::ReadWholeFile(target), "in use");
  EXPECT_EQ(TemporaryFilesIn(folder), 0);
}

TEST(StoreFileReplacing, WhereNoTemporaryNameFitsNothingIsOpened) {
  // 245 characters of folder: a file name fits, a temporary name beside it does not.
  std::string folder = NewFolder("deep");
  // Each pass adds a backslash and up to 40 letters: from 200 it goes to 241, then min(40, 3)
  // gives 245. The condition leaves room for at least one letter, so no name is empty; the loop
  // ends at 244 or 245.
  while (folder.size() + 1 < 245) {
    folder += "\\" + std::string(std::min<size_t>(40, 245 - folder.size() - 1), 'd');
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
  }
  // "\version.cfg" adds 12 characters, 257 at most, which fits MAX_PATH (260 with the terminator).
  // A temporary name such as "~zw%0000abcd.part" adds 18 with its backslash, at least 262, which
  // does not.
  const std::string existing = folder + "\\version.cfg", missing = folder + "\\n.txt";
  testbed::WriteWholeFile(existing, "[Version]\r\nVersion=4\r\n");
  // The existing file must keep its bytes and the missing one must not appear, so a direct write
  // to the target would show in either case.
  for (const std::string& target : {existing, missing}) {
    SCOPED_TRACE(target);
    DWORD systemError = 0;
    EXPECT_EQ(StoreFileReplacing(target.c_str(), "new", 3, &systemError), StoreResult::kCreateFailed);
    EXPECT_EQ(systemError, static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  }
  EXPECT_EQ(testbed::ReadWholeFile(existing), "[Version]\r\nVersion=4\r\n");
  EXPECT_FALSE(testbed::PathExists(missing));
  EXPECT_EQ(TemporaryFilesIn(folder), 0);
}

TEST(RenameOpenFile, MovesTheFileItsHandleHoldsOverAnOldOne) {
  // The commit's usual path: no fallback to a rename by name hides a failure here.
  const std::string folder = NewFolder("rn");
  const std::string source = folder + "\\" + kTemporaryPrefix + "00000001" + kTemporarySuffix;
  const std::string target = folder + "\\\xb8\xfc\xd0\xc2.dat";  // a name in code page 936
  testbed::WriteWholeFile(target, "old");
  // Windows wants DELETE access on a handle to rename the file through it; GENERIC_WRITE alone
  // does not include it.
  common::ScopedHandle file(CreateFileA(source.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file.Valid());
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file.Get(), "new", 3, &written, nullptr));
  EXPECT_TRUE(RenameOpenFile(file.Get(), target));
  // The handle stays on the file under its new name and shares nothing, so the target can be read
  // only once it is closed.
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(testbed::ReadWholeFile(target), "new");
  EXPECT_FALSE(testbed::PathExists(source));
}

}  // namespace
}  // namespace vmr
