#include "common/replace_file.h"

#include <gtest/gtest.h>

#include <string>

#include "testbed/testkit/temp_folder.h"

namespace common {
namespace {

ReplaceResult Replace(const std::string& path, const std::string& text, ReplaceOptions options = {}) {
  return ReplaceFileContent(path, text.data(), text.size(), options);
}

TEST(ReplaceFile, NewContentReplacesTheOldAndLeavesNoTemporaryFile) {
  testbed::TempFolder folder;
  ASSERT_TRUE(folder.Write("version.cfg", "old content that is longer"));
  EXPECT_EQ(Replace(folder.File("version.cfg"), "new"), ReplaceResult::kReplaced);
  EXPECT_EQ(folder.Read("version.cfg"), "new");
  EXPECT_FALSE(folder.Exists("version.cfg.tmp"));

  ReplaceOptions unflushed;
  unflushed.temporarySuffix = ".new";
  unflushed.flush = false;
  EXPECT_EQ(Replace(folder.File("fresh.txf"), std::string(3, '\0') + "x", unflushed),
            ReplaceResult::kReplaced);
  EXPECT_EQ(folder.Read("fresh.txf"), std::string(3, '\0') + "x");
  EXPECT_FALSE(folder.Exists("fresh.txf.new"));
}

TEST(ReplaceFile, FailuresLeaveTheTargetAndNoTemporaryFile) {
  testbed::TempFolder folder;
  // A missing folder is told apart, so that a writer can make it and try again.
  EXPECT_EQ(Replace(folder.File("missing\\a.txt"), "x"), ReplaceResult::kNoFolder);
  EXPECT_FALSE(folder.Exists("missing"));

  // The rename fails over a folder that holds a file: the folder stays as it was.
  ASSERT_TRUE(folder.Write("busy\\inside.txt", "kept"));
  EXPECT_EQ(Replace(folder.File("busy"), "x"), ReplaceResult::kFailed);
  EXPECT_EQ(folder.Read("busy\\inside.txt"), "kept");
  EXPECT_FALSE(folder.Exists("busy.tmp"));
}

}  // namespace
}  // namespace common
