// The pivotal log is fixed and truncated by the first line of the process, so this
// program runs in its own temporary folder, made current before any test runs.
#include "common/log/pivotal_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "testbed/testkit/file_text.h"
#include "testbed/testkit/temp_folder.h"

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
const std::string kEol = "\r\n";  // text-mode stream
#else
const std::string kEol = "\n";
#endif

std::unique_ptr<testbed::TempFolder> g_temp;
fs::path g_folder;

std::string ReadFile(const fs::path& path) { return testbed::ReadWholeFile(path.string()); }

// Appends through the log and returns what reached the file.
std::string Appended(const std::function<void()>& write) {
  size_t before = ReadFile(g_folder / "pivotal.log").size();
  write();
  return ReadFile(g_folder / "pivotal.log").substr(before);
}

class LogFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    original_ = fs::current_path();
    g_temp = std::make_unique<testbed::TempFolder>("zw-pivotal-");
    g_folder = g_temp->Path();
    g_temp->Write("pivotal.log", "left over from an earlier run\n");
    fs::current_path(g_folder);
  }
  void TearDown() override {
    common::ClosePivotalLog();
    fs::current_path(original_);
    g_temp.reset();
  }

 private:
  fs::path original_;
};

// Runs first (definition order): the first line truncates, later ones append, and a
// change of directory does not move the file.
TEST(PivotalLogTest, FirstLineTruncatesThenAppendsInTheFirstFolder) {
  char first[128] = "[step-1]: start initialize download manager.\n";
  common::WritePivotalLog(first, sizeof first);
  EXPECT_EQ(ReadFile(g_folder / "pivotal.log"),
            "[step-1]: start initialize download manager." + kEol);

  fs::create_directories(g_folder / "elsewhere");
  fs::current_path(g_folder / "elsewhere");
  common::PivotalLogf(common::kPivotalShortLine, "[step-2]: current is in [%s] download environment.\n",
                      "new");
  fs::current_path(g_folder);
  EXPECT_FALSE(fs::exists(g_folder / "elsewhere" / "pivotal.log"));
  EXPECT_EQ(ReadFile(g_folder / "pivotal.log"),
            "[step-1]: start initialize download manager." + kEol +
                "[step-2]: current is in [new] download environment." + kEol);
}

TEST(PivotalLogTest, LineFeedAndCutRules) {
  struct Case {
    const char* text;
    size_t bufferSize;
    std::string written;
    const char* bufferAfter;  // the caller's buffer gets the added line feed
  };
  const Case cases[] = {
      {"URL: 127.0.0.1/x", 128, "URL: 127.0.0.1/x" + kEol, "URL: 127.0.0.1/x\n"},
      {"done\n", 128, "done" + kEol, "done\n"},
      {"FileName=a, FileType=0\r\n", 128, "FileName=a, FileType=0\r" + kEol, nullptr},
      {"", 16, kEol, "\n"},
      {"12345678", 10, "12345678" + kEol, "12345678\n"},  // length bufferSize - 2: fits
      {"123456789", 10, "123456789", "123456789"},        // length bufferSize - 1: as is
      {"1234567\n9", 10, "1234567" + kEol + "9", nullptr},
  };
  for (const Case& c : cases) {
    char buffer[256] = {};
    strncpy(buffer, c.text, sizeof buffer - 1);
    EXPECT_EQ(Appended([&] { common::WritePivotalLog(buffer, c.bufferSize); }), c.written) << c.text;
    if (c.bufferAfter) {
      EXPECT_STREQ(buffer, c.bufferAfter);
    }
  }
}

TEST(PivotalLogTest, UnterminatedTextIsCutToTheBuffer) {
  char buffer[8];
  memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(Appended([&] { common::WritePivotalLog(buffer, sizeof buffer); }), "xxxxxxx");
  EXPECT_EQ(Appended([] { common::WritePivotalLog(nullptr, 128); }), "");
}

TEST(PivotalLogTest, FormattedLineIsCutToItsBuffer) {
  std::string longPath(300, 'p');
  // The sizes are part of the log's bytes: a long line is cut at 127 characters.
  EXPECT_EQ(Appended([&] {
              common::PivotalLogf(common::kPivotalShortLine, "File: %s\n", longPath.c_str());
            }),
            "File: " + std::string(121, 'p'));
  EXPECT_EQ(Appended([] { common::PivotalLogf(common::kPivotalManagerLine, "Destory DownloadManager!\n"); }),
            "Destory DownloadManager!" + kEol);
}

// The file stays open between lines: a line is in the file as soon as it is logged, and
// lines that another writer appends meanwhile are neither overwritten nor lost.
TEST(PivotalLogTest, KeptOpenFileAppendsAfterOtherWriters) {
  common::PivotalLogf(common::kPivotalShortLine, "[step-5]: mine\n");
  {
    FILE* other = fopen((g_folder / "pivotal.log").string().c_str(), "ab");
    ASSERT_NE(other, nullptr);
    fputs("another writer\n", other);
    fclose(other);
  }
  EXPECT_EQ(Appended([] { common::PivotalLogf(common::kPivotalShortLine, "[step-6]: mine again\n"); }),
            "[step-6]: mine again" + kEol);
  std::string all = ReadFile(g_folder / "pivotal.log");
  EXPECT_NE(all.find("[step-5]: mine" + kEol + "another writer\n[step-6]: mine again" + kEol),
            std::string::npos)
      << all;

  common::ClosePivotalLog();  // the next line opens the file again and appends
  EXPECT_EQ(Appended([] { common::PivotalLogf(common::kPivotalShortLine, "[step-7]: after close\n"); }),
            "[step-7]: after close" + kEol);
  EXPECT_EQ(ReadFile(g_folder / "pivotal.log").find(all), 0u);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new LogFolder);
  return RUN_ALL_TESTS();
}
