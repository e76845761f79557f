#include "download/catalog/section_list_file.h"

#include "testbed/testkit/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

using vmr::SectionMap;

namespace {

SectionMap Parse(const std::string& text) {
  SectionMap sections;
  vmr::ParseSectionText(text.data(), text.size(), sections);
  return sections;
}

struct ParseCase {
  const char* shows;
  std::string text;
  SectionMap expected;
};

TEST(SectionText, ParseRules) {
  const ParseCase cases[] = {
      {"last line without a line break is read", "[a]\r\nx\r\ny", {{"a", {"x", "y"}}}},
      {"CR LF, LF, CR and blank lines separate lines alike", "[a]\n\nx\r\r\ny\r\n\r\n\rz\n",
       {{"a", {"x", "y", "z"}}}},
      {"spaces trimmed, tabs kept", "  [a]   \r\n  x y  \r\n\tz\t\r\n", {{"a", {"x y", "\tz\t"}}}},
      {"\"[]\" and an unclosed bracket are entries", "[a]\r\n[]\r\n[b\r\n",
       {{"a", {"[]", "[b"}}}},
      {"lines before the first header go to the empty section", "x\r\n[a]\r\ny",
       {{"", {"x"}}, {"a", {"y"}}}},
      {"a repeated header continues its section", "[a]\r\n1\r\n[b]\r\n2\r\n[a]\r\n3",
       {{"a", {"1", "3"}}, {"b", {"2"}}}},
      {"a header without lines leaves no section", "[a]\r\n[b]\r\nx\r\n[c]\r\n",
       {{"b", {"x"}}}},
      {"the section name is not trimmed inside the brackets", "[ a ]\r\nx", {{" a ", {"x"}}}},
      {"a zero byte ends the text", std::string("[a]\r\nx\0[b]\r\ny", 13), {{"a", {"x"}}}},
      {"non-ASCII bytes are kept", "[\xd3\xce\xcf\xb7\\a.pak]\r\n1|0|0|1|0|a",
       {{"\xd3\xce\xcf\xb7\\a.pak", {"1|0|0|1|0|a"}}}},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(Parse(c.text), c.expected) << c.shows;
}

TEST(SectionText, WritesSectionsInByteOrderWithCrLf) {
  SectionMap sections = Parse("[b]\nb1\n[a]\na1\na2\n[\xb0]\nhigh\n[B]\nB1\n");
  EXPECT_EQ(vmr::FormatSectionText(sections),
            "[B]\r\nB1\r\n[a]\r\na1\r\na2\r\n[b]\r\nb1\r\n[\xb0]\r\nhigh\r\n");
}

TEST(SectionText, LinesBeforeTheFirstHeaderReadBackAsAnEntry) {
  SectionMap sections = Parse("loose\r\n[a]\r\nx\r\n");
  std::string written = vmr::FormatSectionText(sections);
  EXPECT_EQ(written, "[]\r\nloose\r\n[a]\r\nx\r\n");
  EXPECT_EQ(Parse(written), (SectionMap{{"", {"[]", "loose"}}, {"a", {"x"}}}));
}

TEST(SectionListFile, LoadGetSetSave) {
  testbed::TempFolder folder;
  folder.Write("DownloadCfg\\ClientResource.txt", "[b]\nold\nsecond\n[a]\n1\n");
  std::string path = folder.Path() + "\\DownloadCfg\\ClientResource.txt";
  vmr::SectionListFile catalog;
  ASSERT_TRUE(catalog.Load(path));
  EXPECT_TRUE(catalog.IsLoaded());

  std::string line;
  std::vector<std::string> lines;
  EXPECT_TRUE(catalog.Get("b", line));
  EXPECT_EQ(line, "old");
  EXPECT_TRUE(catalog.GetAll("b", lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"old", "second"}));
  EXPECT_FALSE(catalog.Get("missing", line));
  EXPECT_FALSE(catalog.GetAll("missing", lines));

  catalog.Set("b", "new");  // replaces the first line only
  catalog.Set("c", "3");    // a new section with one line
  EXPECT_TRUE(catalog.Save());
  EXPECT_EQ(folder.Read("DownloadCfg\\ClientResource.txt"),
            "[a]\r\n1\r\n[b]\r\nnew\r\nsecond\r\n[c]\r\n3\r\n");
  EXPECT_FALSE(folder.Exists("DownloadCfg\\ClientResource.txt.tmp"));
}

TEST(SectionListFile, LoadsOnceAndKeepsTheFirstContent) {
  testbed::TempFolder folder;
  folder.Write("a.txt", "[x]\n1\n");
  folder.Write("b.txt", "[y]\n2\n");
  vmr::SectionListFile catalog;
  ASSERT_TRUE(catalog.Load(folder.Path() + "\\a.txt"));
  folder.Write("a.txt", "[x]\nchanged\n");
  EXPECT_TRUE(catalog.Load(folder.Path() + "\\b.txt"));  // path ignored once loaded
  std::string line;
  EXPECT_TRUE(catalog.Get("x", line));
  EXPECT_EQ(line, "1");
  EXPECT_FALSE(catalog.Get("y", line));
}

TEST(SectionListFile, MissingFileStaysUnloadedButRemembersItsName) {
  testbed::TempFolder folder;
  std::string path = folder.Path() + "\\later.txt";
  vmr::SectionListFile catalog;
  EXPECT_FALSE(catalog.Load(path));
  EXPECT_FALSE(catalog.IsLoaded());
  EXPECT_EQ(catalog.FileName(), path);

  catalog.Set("a", "1");
  EXPECT_TRUE(catalog.Save());  // under the remembered name
  EXPECT_EQ(folder.Read("later.txt"), "[a]\r\n1\r\n");
  folder.Write("later.txt", "[z]\n9\n");
  EXPECT_TRUE(catalog.Load(path));  // a later load tries again
  std::string line;
  EXPECT_TRUE(catalog.Get("z", line));
}

TEST(SectionListFile, SaveWithoutFileNameDoesNothing) {
  vmr::SectionListFile catalog;
  catalog.Set("a", "1");
  EXPECT_FALSE(catalog.Save());
  std::string line;
  EXPECT_TRUE(catalog.Get("a", line));
}

TEST(SectionListFile, FailedSaveKeepsTheOldFileAndTheMemory) {
  testbed::TempFolder folder;
  folder.Write("c.txt", "[a]\n1\n");
  vmr::SectionListFile catalog;
  ASSERT_TRUE(catalog.Load(folder.Path() + "\\c.txt"));
  // A folder in the way of the temporary file makes the save fail.
  std::filesystem::create_directories(folder.Native("c.txt.tmp"));
  catalog.Set("a", "2");
  EXPECT_FALSE(catalog.Save());
  EXPECT_FALSE(catalog.SaveUnsaved());
  EXPECT_EQ(catalog.UnsavedRecords(), 1);  // still to be written
  EXPECT_EQ(folder.Read("c.txt"), "[a]\n1\n");
  std::string line;
  EXPECT_TRUE(catalog.Get("a", line));
  EXPECT_EQ(line, "2");
}

// Workers record files while other threads read and write: no record is lost between
// the batch writes, and the final save leaves a whole catalog.
TEST(SectionListFile, ConcurrentSetsAndReadsLeaveAWholeFile) {
  testbed::TempFolder folder;
  vmr::SectionListFile catalog;
  catalog.Load(folder.Path() + "\\client.txt");
  catalog.SetSaveBatch({3, std::chrono::hours(1)});  // many writes, some of them skipped
  std::atomic<bool> done{false};
  std::thread reader([&] {
    std::string line;
    while (!done) catalog.Get("w0-0", line);
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w)
    writers.emplace_back([&, w] {
      for (int i = 0; i < 25; ++i)
        catalog.Set("w" + std::to_string(w) + "-" + std::to_string(i), "1|0|0|1|0|x");
    });
  for (std::thread& t : writers) t.join();
  done = true;
  reader.join();
  EXPECT_TRUE(catalog.SaveUnsaved());
  EXPECT_EQ(catalog.UnsavedRecords(), 0);

  vmr::SectionListFile reread;
  ASSERT_TRUE(reread.Load(folder.Path() + "\\client.txt"));
  EXPECT_EQ(reread.Sections().size(), 100u);
  EXPECT_FALSE(folder.Exists("client.txt.tmp"));
}

// Set writes the file when its batch is due: after a number of records, or once the
// interval since the last write has passed; until then the file keeps the last write.
TEST(SectionListFile, SetWritesInBatches) {
  using std::chrono::milliseconds;
  struct Case {
    const char* shows;
    vmr::SaveBatch batch;
    milliseconds pauseBeforeLast;
    std::vector<int> unsavedAfterEachSet;
  };
  const Case cases[] = {
      {"the third record writes all three", {3, std::chrono::hours(1)}, milliseconds(0), {1, 2, 0, 1}},
      {"no interval: every record is written", {1000, milliseconds(0)}, milliseconds(0), {0, 0, 0, 0}},
      {"a record after the interval writes the batch", {1000, milliseconds(300)}, milliseconds(600),
       {1, 2, 3, 0}},
  };
  for (const Case& c : cases) {
    testbed::TempFolder folder;
    folder.Write("c.txt", "[old]\n1\n");
    vmr::SectionListFile catalog;
    ASSERT_TRUE(catalog.Load(folder.Path() + "\\c.txt"));
    catalog.SetSaveBatch(c.batch);
    std::string lastWritten = folder.Read("c.txt");
    for (size_t i = 0; i < c.unsavedAfterEachSet.size(); ++i) {
      if (i + 1 == c.unsavedAfterEachSet.size()) std::this_thread::sleep_for(c.pauseBeforeLast);
      catalog.Set("f" + std::to_string(i), "1|0|0|1|0|f");
      EXPECT_EQ(catalog.UnsavedRecords(), c.unsavedAfterEachSet[i]) << c.shows << ", set " << i;
      std::string text = folder.Read("c.txt");
      if (c.unsavedAfterEachSet[i] == 0) {
        EXPECT_NE(text.find("[f" + std::to_string(i) + "]"), std::string::npos) << c.shows;
        lastWritten = text;
      } else {
        EXPECT_EQ(text, lastWritten) << c.shows << ", set " << i;
      }
    }
    EXPECT_FALSE(folder.Exists("c.txt.tmp")) << c.shows;
  }
}

// The end of a stopped run writes what is unsaved, and nothing when all is written.
TEST(SectionListFile, SaveUnsavedWritesOnlyPendingRecords) {
  testbed::TempFolder folder;
  folder.Write("c.txt", "[a]\n1\n");
  vmr::SectionListFile catalog;
  ASSERT_TRUE(catalog.Load(folder.Path() + "\\c.txt"));
  catalog.SetSaveBatch({1000, std::chrono::hours(1)});
  folder.Write("c.txt", "untouched");
  EXPECT_TRUE(catalog.SaveUnsaved());
  EXPECT_EQ(folder.Read("c.txt"), "untouched");

  catalog.Set("b", "2");
  EXPECT_EQ(folder.Read("c.txt"), "untouched");
  EXPECT_TRUE(catalog.SaveUnsaved());
  EXPECT_EQ(folder.Read("c.txt"), "[a]\r\n1\r\n[b]\r\n2\r\n");
  EXPECT_EQ(catalog.UnsavedRecords(), 0);
}

}  // namespace
