/*
 * Checks the section text format first as plain string calls, then the catalog object that loads,
 * changes and saves such text in a temporary folder. A load fills the memory and fixes the file
 * name, Set changes only the memory and counts as unsaved, and a save writes the whole map back
 * through a ".tmp" neighbour. The later tests bring in the writer thread, which the batch setting
 * steers by a record count and an interval. They make one of the two limits unreachable, so that
 * the other alone decides when a write happens.
 */
#include "download/catalog/section_list_file.h"

#include "testbed/testkit/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

using vmr::SectionMap;

namespace {

// The length is passed explicitly, so a zero byte inside the text reaches the parser instead of
// ending the string here.
SectionMap Parse(const std::string& text) {
  SectionMap sections;
  vmr::ParseSectionText(text.data(), text.size(), sections);
  return sections;
}

// The text is a std::string rather than a char pointer because one case holds a zero byte. The
// first field is only printed when a case fails.
struct ParseCase {
  const char* shows;
  std::string text;
  SectionMap expected;
};

TEST(SectionText, ParseRules) {
  // The zero byte case needs its length of 13: "[a]", CR LF, "x", the zero byte, "[b]", CR LF and
  // "y" add up to 3+2+1+1+3+2+1. Without it the string would be built only up to the zero byte,
  // and the case would no longer show that the parser stops there.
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
  // The input order is b, a, 0xB0, B. Bytes compare as unsigned, so B (0x42) comes first, then a
  // (0x61) and b (0x62), and 0xB0 last rather than first as a negative char would.
  SectionMap sections = Parse("[b]\nb1\n[a]\na1\na2\n[\xb0]\nhigh\n[B]\nB1\n");
  EXPECT_EQ(vmr::FormatSectionText(sections),
            "[B]\r\nB1\r\n[a]\r\na1\r\na2\r\n[b]\r\nb1\r\n[\xb0]\r\nhigh\r\n");
}

TEST(SectionText, LinesBeforeTheFirstHeaderReadBackAsAnEntry) {
  SectionMap sections = Parse("loose\r\n[a]\r\nx\r\n");
  std::string written = vmr::FormatSectionText(sections);
  EXPECT_EQ(written, "[]\r\nloose\r\n[a]\r\nx\r\n");
  // The round trip is not exact: the unnamed section is written under "[]", which the parser takes
  // for an entry, so it comes back as an extra first line of that section.
  EXPECT_EQ(Parse(written), (SectionMap{{"", {"[]", "loose"}}, {"a", {"x"}}}));
}

TEST(SectionListFile, LoadGetSetSave) {
  testbed::TempFolder folder;
  // The sections stand in the order b, a with bare LF, so the text expected after the save also
  // shows that saving sorts them and writes CR LF.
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
  // Changing the first file as well tells two mistakes apart: a second load that read b.txt would
  // show "y", and one that read a.txt again would show "changed".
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
  // The earlier save did not make the catalog count as loaded, otherwise this content would be
  // ignored as in the test above.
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
  // Two failed saves neither clear the count nor raise it: it stands for the one changed record,
  // not for attempts.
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
  auto catalog = std::make_unique<vmr::SectionListFile>();
  // There is no file yet, so this load only supplies the name that the saves write to.
  catalog->Load(folder.Path() + "\\client.txt");
  catalog->SetSaveBatch({3, std::chrono::hours(1)});  // many writes, some of them skipped
  std::atomic<bool> done{false};
  std::thread reader([&] {
    std::string line;
    while (!done) catalog->Get("w0-0", line);
  });
  std::vector<std::thread> writers;
  // Each of the four threads sets 25 names of its own, which gives the 100 sections expected
  // below. As no name is set twice, a lower count means a lost record and not a replaced one.
  for (int w = 0; w < 4; ++w)
    writers.emplace_back([&, w] {
      for (int i = 0; i < 25; ++i)
        catalog->Set("w" + std::to_string(w) + "-" + std::to_string(i), "1|0|0|1|0|x");
    });
  for (std::thread& t : writers) t.join();
  // Set only after the writers are joined, so that reads go on during the whole time of writing.
  done = true;
  reader.join();
  EXPECT_TRUE(catalog->SaveUnsaved());
  EXPECT_EQ(catalog->UnsavedRecords(), 0);
  catalog.reset();  // joins the writer thread: a batch it began before the save has ended

  vmr::SectionListFile reread;
  ASSERT_TRUE(reread.Load(folder.Path() + "\\client.txt"));
  EXPECT_EQ(reread.Sections().size(), 100u);
  EXPECT_FALSE(folder.Exists("client.txt.tmp"));
}

// Polls up to 1000 times with 10 ms between, so about 10 seconds at most, and returns as soon as
// the check holds. The last call covers a change during the final sleep.
bool Eventually(const std::function<bool()>& check) {
  for (int i = 0; i < 1000; ++i) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return check();
}

// The writer thread writes a full batch at once, and leaves a smaller one alone until
// the interval has passed.
TEST(SectionListFile, WriterThreadWritesFullBatches) {
  testbed::TempFolder folder;
  folder.Write("c.txt", "[old]\n1\n");
  vmr::SectionListFile catalog;
  ASSERT_TRUE(catalog.Load(folder.Path() + "\\c.txt"));
  catalog.SetSaveBatch({3, std::chrono::hours(1)});
  catalog.Set("f0", "1|0|0|1|0|f");
  catalog.Set("f1", "1|0|0|1|0|f");
  // That nothing happens can only be shown by waiting a fixed time. Two records are below the
  // batch of three and the hour is far off, so the file must stay as it was.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(folder.Read("c.txt"), "[old]\n1\n");
  EXPECT_EQ(catalog.UnsavedRecords(), 2);

  catalog.Set("f2", "1|0|0|1|0|f");
  EXPECT_TRUE(Eventually([&] { return catalog.UnsavedRecords() == 0; }));
  EXPECT_EQ(folder.Read("c.txt"), "[f0]\r\n1|0|0|1|0|f\r\n[f1]\r\n1|0|0|1|0|f\r\n[f2]\r\n1|0|0|1|0|f\r\n"
                                  "[old]\r\n1\r\n");
  // The count starts again after a batch: this record is one of three, not the fourth, and stays
  // in memory.
  catalog.Set("f3", "1|0|0|1|0|f");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(catalog.UnsavedRecords(), 1);
  EXPECT_EQ(folder.Read("c.txt").find("[f3]"), std::string::npos);
  EXPECT_FALSE(folder.Exists("c.txt.tmp"));
}

TEST(SectionListFile, WriterThreadWritesASmallBatchAfterTheInterval) {
  testbed::TempFolder folder;
  vmr::SectionListFile catalog;
  // Taken before the load, so the time measured below cannot come out shorter than the interval,
  // whether the writer counts from the load or from a later call.
  const auto loaded = std::chrono::steady_clock::now();
  catalog.Load(folder.Path() + "\\c.txt");
  catalog.SetSaveBatch({1000, std::chrono::milliseconds(1500)});
  catalog.Set("f0", "1|0|0|1|0|f");
  EXPECT_TRUE(Eventually([&] { return folder.Exists("c.txt"); }));
  EXPECT_GE(std::chrono::steady_clock::now() - loaded, std::chrono::milliseconds(1500));
  // Polled separately, since the file can be visible a moment before the writer thread has lowered
  // the count.
  EXPECT_TRUE(Eventually([&] { return catalog.UnsavedRecords() == 0; }));
  EXPECT_EQ(folder.Read("c.txt"), "[f0]\r\n1|0|0|1|0|f\r\n");
}

// A write that fails keeps its records, and the writer tries again after the interval.
TEST(SectionListFile, WriterThreadTriesAFailedWriteAgain) {
  testbed::TempFolder folder;
  folder.Write("c.txt", "[a]\n1\n");
  vmr::SectionListFile catalog;
  ASSERT_TRUE(catalog.Load(folder.Path() + "\\c.txt"));
  // With a batch of one, the Set below is due at once, so the folder in the way has to exist
  // before it.
  catalog.SetSaveBatch({1, std::chrono::milliseconds(300)});
  std::filesystem::create_directories(folder.Native("c.txt.tmp"));  // in the way of the write
  catalog.Set("a", "2");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(catalog.UnsavedRecords(), 1);
  EXPECT_EQ(folder.Read("c.txt"), "[a]\n1\n");

  std::filesystem::remove(folder.Native("c.txt.tmp"));
  // No further Set is made, so only the writer's own retry can bring the count to zero.
  EXPECT_TRUE(Eventually([&] { return catalog.UnsavedRecords() == 0; }));
  EXPECT_EQ(folder.Read("c.txt"), "[a]\r\n2\r\n");
}

// The end of a stopped run writes what is unsaved, and nothing when all is written.
TEST(SectionListFile, SaveUnsavedWritesOnlyPendingRecords) {
  testbed::TempFolder folder;
  folder.Write("c.txt", "[a]\n1\n");
  vmr::SectionListFile catalog;
  ASSERT_TRUE(catalog.Load(folder.Path() + "\\c.txt"));
  catalog.SetSaveBatch({1000, std::chrono::hours(1)});
  // Replaces the file behind the catalog's back as a marker: any write from memory would wipe out
  // this text.
  folder.Write("c.txt", "untouched");
  EXPECT_TRUE(catalog.SaveUnsaved());
  EXPECT_EQ(folder.Read("c.txt"), "untouched");

  catalog.Set("b", "2");
  EXPECT_EQ(folder.Read("c.txt"), "untouched");
  EXPECT_TRUE(catalog.SaveUnsaved());
  // The save writes the full map from memory, so "[a]" returns although only "b" was pending, and
  // the marker text is not merged in.
  EXPECT_EQ(folder.Read("c.txt"), "[a]\r\n1\r\n[b]\r\n2\r\n");
  EXPECT_EQ(catalog.UnsavedRecords(), 0);
}

}  // namespace
