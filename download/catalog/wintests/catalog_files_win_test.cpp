// Catalog files against real Windows file semantics: files held by another process,
// and a process killed while it saves the client catalog.
#include "download/catalog/catalog_file_io.h"
#include "download/catalog/catalog_names.h"
#include "download/catalog/catalog_record.h"
#include "download/catalog/download_list.h"
#include "download/catalog/section_list_file.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "common/win_handle.h"
#include "testbed/testkit/process.h"
#include "testbed/testkit/temp_folder.h"
#include "testbed/testkit/windows_path.h"

namespace {

using common::ScopedHandle;
using testbed::TempFolder;

std::string EnvValue(const char* name) {
  char value[MAX_PATH] = {};
  DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length > 0 && length < sizeof value ? std::string(value) : std::string();
}

// This test program started again in one child role (see ChildRoles below); ended
// when the test lets it go.
using Child = testbed::Process;

bool StartChild(const char* role, const std::string& argument, Child& child) {
  std::string command = "\"" + testbed::ProgramPath() + "\" --gtest_filter=ChildRoles." + role;
  SetEnvironmentVariableA("ZW_CHILD_ARGUMENT", argument.c_str());
  child = testbed::Process::Start(command);
  SetEnvironmentVariableA("ZW_CHILD_ARGUMENT", nullptr);
  return child.Started();
}

// Child role: holds a file open without sharing until it is ended.
TEST(ChildRoles, HoldFile) {
  std::string path = EnvValue("ZW_CHILD_ARGUMENT");
  if (path.empty()) GTEST_SKIP() << "child role only";
  ScopedHandle file(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_NE(file.Get(), INVALID_HANDLE_VALUE);
  ScopedHandle ready(CreateEventA(nullptr, TRUE, FALSE, "zw_catalog_test_held"));
  SetEvent(ready.Get());
  Sleep(60000);
}

// Records per batch of the recording child: small, so that kills often cut a write.
constexpr int kChildBatch = 64;

// Child role: stores file after file and records each one in the client catalog, as the
// engine's workers do, until it is killed. Argument: the data folder, then the round.
TEST(ChildRoles, StoreAndRecordLoop) {
  std::string argument = EnvValue("ZW_CHILD_ARGUMENT");
  if (argument.empty()) GTEST_SKIP() << "child role only";
  size_t bar = argument.find('|');
  std::string folder = argument.substr(0, bar), round = argument.substr(bar + 1);
  vmr::SectionListFile catalog;
  catalog.Load(folder + "\\ClientResource.txt");
  catalog.SetSaveBatch({kChildBatch, std::chrono::milliseconds(1000)});
  ScopedHandle saved(CreateEventA(nullptr, TRUE, FALSE, "zw_catalog_test_saved"));
  for (int i = 0;; ++i) {
    std::string relative = "Data\\r" + round + "-" + std::to_string(i) + ".pak";
    std::string path = folder + "\\" + relative;
    ScopedHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.Valid()) << path;
    file.Reset();
    catalog.Set(relative, std::to_string(i + 1) + "|0|0|" + std::string(200, '7') + "|0|Data\\file");
    if (catalog.UnsavedRecords() <= i) SetEvent(saved.Get());  // a first batch is written
    Sleep(1);  // a file takes a while to arrive: a batch takes longer than its write
  }
}

// Waits until the child sets the named event; false when the child ended first or
// after about `tries` x 10 ms.
bool WaitForChildEvent(Child& child, const char* name, int tries) {
  for (int i = 0; i < tries; ++i) {
    ScopedHandle event(OpenEventA(SYNCHRONIZE, FALSE, name));
    if (event && WaitForSingleObject(event.Get(), 0) == WAIT_OBJECT_0) return true;
    if (child.Wait(10, testbed::WhileWaiting::kLeaveMessages)) return false;
  }
  return false;
}

bool WaitForHeld(Child& child) { return WaitForChildEvent(child, "zw_catalog_test_held", 500); }

TEST(CatalogFilesWin, FileHeldByAnotherProcessCountsAsPresent) {
  TempFolder data;
  data.Write("DownloadCfg\\SrvResource.txt", "[Data\\held.bin]\n4|0|0|1|0|h\n[Data\\gone.bin]\n4|0|0|1|0|g\n");
  data.Write("DownloadCfg\\ClientResource.txt", "[Data\\held.bin]\n4|0|0|1|0|h\n[Data\\gone.bin]\n4|0|0|1|0|g\n");
  data.Write("DownloadCfg\\EntryResourceCfg.txt", "[Default]\nData\\held.bin\nData\\gone.bin\n");
  data.Write("Data\\held.bin", "x");
  std::string held = data.Path() + "\\Data\\held.bin";

  Child child;
  ASSERT_TRUE(StartChild("HoldFile", held, child));
  ASSERT_TRUE(WaitForHeld(child));
  EXPECT_EQ(vmr::ProbeFileForReading(held), vmr::FileProbe::kSharingViolation);

  vmr::SectionListFile server, client;
  std::vector<std::string> download, current;
  EXPECT_EQ(vmr::BuildDownloadList(vmr::CatalogNames(), data.Path(), false, server, client, download, current), 1);
  EXPECT_EQ(current, std::vector<std::string>{"Data\\held.bin"});
  EXPECT_EQ(download, std::vector<std::string>{"Data\\gone.bin"});
}

TEST(CatalogFilesWin, ListingNamesPlainFilesOnly) {
  TempFolder data;
  data.Write("Data\\a.bin", "x");
  data.Write("Data\\B.BIN", "");
  data.Write("Data\\sub\\c.bin", "x");
  std::vector<std::string> names;
  ASSERT_TRUE(vmr::ListPlainFiles(data.Path() + "\\Data", names));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"B.BIN", "a.bin"}));
  EXPECT_FALSE(vmr::ListPlainFiles(data.Path() + "\\Missing", names));
}

// A name the listing does not hold as written is still found as Windows finds it.
TEST(CatalogFilesWin, PresenceIgnoresLetterCaseAsAnOpenDoes) {
  TempFolder data;
  const char* records = "[Data\\Upper.bin]\n4|0|0|1|0|u\n[data\\lower.bin]\n4|0|0|1|0|l\n[Data\\gone.bin]\n4|0|0|1|0|g\n";
  data.Write("DownloadCfg\\SrvResource.txt", records);
  data.Write("DownloadCfg\\ClientResource.txt", records);
  data.Write("DownloadCfg\\EntryResourceCfg.txt", "[Default]\nData\\Upper.bin\ndata\\lower.bin\nData\\gone.bin\n");
  data.Write("Data\\UPPER.BIN", "x");
  data.Write("Data\\Lower.bin", "x");
  vmr::SectionListFile server, client;
  std::vector<std::string> download, current;
  EXPECT_EQ(vmr::BuildDownloadList(vmr::CatalogNames(), data.Path(), false, server, client, download, current), 1);
  EXPECT_EQ(current, (std::vector<std::string>{"Data\\Upper.bin", "data\\lower.bin"}));
  EXPECT_EQ(download, std::vector<std::string>{"Data\\gone.bin"});
}

TEST(CatalogFilesWin, SaveOverAHeldCatalogFailsAndKeepsTheOldFile) {
  TempFolder data;
  data.Write("client.txt", "[a]\r\n1\r\n");
  std::string path = data.Path() + "\\client.txt";
  vmr::SectionListFile catalog;
  ASSERT_TRUE(catalog.Load(path));

  Child child;
  ASSERT_TRUE(StartChild("HoldFile", path, child));
  ASSERT_TRUE(WaitForHeld(child));
  catalog.Set("a", "2");
  EXPECT_FALSE(catalog.Save());
  EXPECT_FALSE(data.Exists("client.txt.tmp"));
  std::string line;
  EXPECT_TRUE(catalog.Get("a", line));
  EXPECT_EQ(line, "2");

  child.Kill(0);
  EXPECT_EQ(data.Read("client.txt"), "[a]\r\n1\r\n");
  EXPECT_TRUE(catalog.Save());
  EXPECT_EQ(data.Read("client.txt"), "[a]\r\n2\r\n");
}

// A process killed at any moment leaves the previous or the new catalog, never a cut
// one; it records no file that is not on disk, and loses at most one batch of records.
TEST(CatalogFilesWin, KilledWhileRecordingLosesAtMostOneBatch) {
  TempFolder data;
  std::string path = data.Path() + "\\ClientResource.txt";
  // A catalog of some size, so that every save takes long enough to be cut by a kill.
  std::string text;
  for (int i = 0; i < 4000; ++i)
    text += "[Data\\file" + std::to_string(i) + ".pak]\r\n0|0|0|" + std::string(200, '7') +
            "|0|Data\\file\r\n";
  data.Write("ClientResource.txt", text);
  data.Write("Data\\file0.pak", "");
  size_t lastCount = 4000;
  int savedRecords = 0;
  for (int round = 0; round < 8; ++round) {
    Child child;
    ASSERT_TRUE(StartChild("StoreAndRecordLoop", data.Path() + "|" + std::to_string(round), child));
    // Kill after a first batch was written, not during a start-up that a loaded machine
    // makes slow.
    ASSERT_TRUE(WaitForChildEvent(child, "zw_catalog_test_saved", 6000)) << "round " << round;
    Sleep(150 + 37 * round);
    child.Kill(9);

    vmr::SectionListFile reread;
    ASSERT_TRUE(reread.Load(path)) << "round " << round;
    vmr::SectionMap sections = reread.Sections();
    EXPECT_GE(sections.size(), lastCount) << "round " << round;
    lastCount = sections.size();
    size_t recordedThisRound = 0;
    const std::string roundPrefix = "Data\\r" + std::to_string(round) + "-";
    for (const auto& section : sections) {
      ASSERT_EQ(section.second.size(), 1u) << section.first;
      vmr::CatalogRecord record(section.second[0]);
      EXPECT_EQ(std::string(record.m_firstName.text), "Data\\file") << section.second[0];
      EXPECT_EQ(record.m_nPlainSize, 2147483647) << section.second[0];  // 200 sevens, clamped
      if (record.m_nVersion > 0) {
        ++savedRecords;
        EXPECT_TRUE(data.Exists(section.first)) << section.first << " recorded, not on disk";
      }
      if (section.first.compare(0, roundPrefix.size(), roundPrefix) == 0) ++recordedThisRound;
    }
    // Files of this round on disk: r<round>-0 .. r<round>-(n-1), the last one perhaps
    // stored but not yet recorded.
    size_t storedThisRound = 0;
    while (data.Exists(roundPrefix + std::to_string(storedThisRound) + ".pak")) ++storedThisRound;
    EXPECT_GT(recordedThisRound, 0u) << "round " << round;
    // Lost: the records of the batch being written, and of the one since its snapshot.
    EXPECT_LE(storedThisRound - recordedThisRound, size_t(2 * kChildBatch + 1)) << "round " << round;
  }
  EXPECT_GT(savedRecords, 0);  // the child's saves did land between the kills
}

}  // namespace
