#include "download/catalog/download_list.h"

#include "common/log/pivotal_log.h"
#include "download/catalog/catalog_names.h"
#include "testbed/testkit/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Paths = std::vector<std::string>;

// The process's pivotal log, fixed in a folder of its own before any test writes a line
// (the first line of a process decides where the log goes).
class PivotalLogFolder {
 public:
  static const testbed::TempFolder& Get() {
    static PivotalLogFolder log;
    return log.m_folder;
  }
  ~PivotalLogFolder() { common::ClosePivotalLog(); }

 private:
  PivotalLogFolder() {
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(m_folder.Path());
    common::PivotalLogf(common::kPivotalShortLine, "download list tests\n");
    std::filesystem::current_path(saved);
  }
  testbed::TempFolder m_folder;
};

// A data folder with a server catalog, a client catalog and an entry list.
class DownloadListTest : public ::testing::Test {
 protected:
  void SetUp() override { PivotalLogFolder::Get(); }

  void WriteServer(const std::string& text) { data.Write("DownloadCfg\\SrvResource.txt", text); }
  void WriteClient(const std::string& text) { data.Write("DownloadCfg\\ClientResource.txt", text); }
  void WriteEntries(const std::string& text) { data.Write("DownloadCfg\\EntryResourceCfg.txt", text); }

  int Build(bool oldEnvironment = false) {
    return vmr::BuildDownloadList(names, data.Path(), oldEnvironment, server, client, download, current,
                                  &refused);
  }

  testbed::TempFolder data;
  vmr::CatalogNames names;  // the .txt variant unless a test selects the other
  vmr::SectionListFile server, client;
  Paths download{"stale"}, current{"stale"}, refused{"stale"};
};

// The launcher's current directory is its program folder.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& folder) : m_saved(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~CurrentFolder() { std::filesystem::current_path(m_saved); }

 private:
  std::filesystem::path m_saved;
};

const char kServerWithOwnFiles[] =
    "[Pulldock.exe]\n1|0|0|1|0|p\n[version.dll]\n1|0|0|1|0|v\n[settings.ini]\n1|0|0|1|0|s\n"
    "[SERVER.INI]\n1|0|0|1|0|s\n[version.cfg]\n1|0|0|1|0|v\n[config.ini]\n1|0|0|1|0|c\n"
    "[DownloadCfg\\ClientResource.txt]\n1|0|0|1|0|c\n[Data\\map.dat]\n1|0|0|1|0|m\n"
    "[bin\\game.dll]\n1|0|0|1|0|g\n";
const char kEntriesWithOwnFiles[] =
    "[Default]\nPulldock.exe\nversion.dll\nsettings.ini\nSERVER.INI\nversion.cfg\nconfig.ini\n"
    "DownloadCfg\\ClientResource.txt\nData\\map.dat\nbin\\game.dll\n";

TEST_F(DownloadListTest, AListingTakenAheadSortsAsAFreshOneAndStillFindsLaterFiles) {
  // The update lists the folders of the local entry list while it checks the server's
  // version; a file stored since (never by the update itself) is found by opening it.
  WriteServer("[Data\\a]\n1|0|0|1|0|a\n[Data\\b]\n1|0|0|1|0|b\n[Maps\\c]\n1|0|0|1|0|c\n[d]\n1|0|0|1|0|d\n");
  WriteClient("[Data\\a]\n1|0|0|1|0|a\n[Data\\b]\n1|0|0|1|0|b\n[Maps\\c]\n1|0|0|1|0|c\n[d]\n1|0|0|1|0|d\n");
  WriteEntries("[Default]\nData\\a\nData\\b\nMaps\\c\nd\n..\\out\n");
  data.Write("Data\\a", "x");
  data.Write("d", "x");
  vmr::PresentFiles listed;
  vmr::ListFoldersOfEntries(vmr::CatalogNames(), data.Path(), false, listed);
  data.Write("Maps\\c", "x");  // its folder did not exist when listed

  EXPECT_EQ(vmr::BuildDownloadList(vmr::CatalogNames(), data.Path(), false, server, client, download, current, &refused, &listed), 1);
  EXPECT_EQ(download, (Paths{"Data\\b"}));
  EXPECT_EQ(current, (Paths{"Data\\a", "Maps\\c", "d"}));
}

TEST_F(DownloadListTest, SortsEntriesByVersionAndPresence) {
  WriteServer("[same]\n3|0|0|1|0|same\n[older]\n4|0|0|1|0|older\n[gone]\n2|0|0|1|0|gone\n"
              "[new]\n1|1|5|9|0|new\n[Data\\deep.bin]\n6|0|0|1|0|deep\n");
  WriteClient("[same]\n3|0|0|1|0|same\n[older]\n3|0|0|1|0|older\n[gone]\n2|0|0|1|0|gone\n"
              "[Data\\deep.bin]\n6|1|7|1|0|other-sizes-do-not-matter\n");
  WriteEntries("[Default]\nsame\nolder\ngone\nnew\nunknown\nsame\nData\\deep.bin\n[Other]\nignored\n");
  data.Write("same", "x");
  data.Write("older", "x");
  data.Write("new", "x");
  data.Write("Data\\deep.bin", "x");

  EXPECT_EQ(Build(), 4);
  // Duplicates stay; "gone" is current in the catalog but deleted from disk.
  EXPECT_EQ(download, (Paths{"older", "gone", "new", "unknown"}));
  EXPECT_EQ(current, (Paths{"same", "same", "Data\\deep.bin"}));
}

// Presence comes from one listing per folder: whatever is not a plain file under the
// entry's own name is fetched again.
TEST_F(DownloadListTest, OnlyAPlainFileOnDiskCountsAsPresent) {
  const char* records = "[Data\\file]\n1|0|0|1|0|f\n[Data\\folder]\n1|0|0|1|0|d\n[Data\\gone]\n1|0|0|1|0|g\n"
                        "[Deep\\Er\\file]\n1|0|0|1|0|e\n[Nowhere\\file]\n1|0|0|1|0|n\n[top]\n1|0|0|1|0|t\n";
  WriteServer(records);
  WriteClient(records);
  WriteEntries("[Default]\nData\\file\nData\\folder\nData\\gone\nDeep\\Er\\file\nNowhere\\file\ntop\n");
  data.Write("Data\\file", "x");
  data.Write("Data\\folder\\inside", "x");  // a folder where the file should be
  data.Write("Deep\\Er\\file", "");
  data.Write("top", "x");
  EXPECT_EQ(Build(), 3);
  EXPECT_EQ(download, (Paths{"Data\\folder", "Data\\gone", "Nowhere\\file"}));
  EXPECT_EQ(current, (Paths{"Data\\file", "Deep\\Er\\file", "top"}));
}

// A kill after a file is replaced and before the next batch must not leave the old
// version's record naming content that is gone.
TEST_F(DownloadListTest, RecordsOfFilesToFetchAreDroppedOnDiskFirst) {
  WriteServer("[same]\n3|0|0|1|0|same\n[older]\n4|0|0|1|0|older\n[gone]\n2|0|0|1|0|gone\n");
  WriteClient("[same]\n3|0|0|1|0|same\n[older]\n3|0|0|1|0|older\n[gone]\n2|0|0|1|0|gone\n");
  WriteEntries("[Default]\nsame\nolder\ngone\n");
  data.Write("same", "x");
  data.Write("older", "x");
  EXPECT_EQ(Build(), 2);
  EXPECT_EQ(data.Read("DownloadCfg\\ClientResource.txt"), "[same]\r\n3|0|0|1|0|same\r\n");
  std::string line;
  EXPECT_FALSE(client.Get("older", line));
  EXPECT_EQ(client.UnsavedRecords(), 0);
}

// Windows keeps one file for every letter case of its name: a record under another
// spelling names the same file and must go too.
TEST_F(DownloadListTest, RecordsAreDroppedUnderEverySpellingOfTheFile) {
  WriteServer("[Data\\ui.pak]\n4|0|0|1|0|ui\n[Data\\keep.pak]\n1|0|0|1|0|k\n");
  WriteClient("[DATA\\UI.PAK]\n3|0|0|1|0|ui\n[data\\Ui.pak]\n3|0|0|1|0|ui\n[Data\\keep.pak]\n1|0|0|1|0|k\n");
  WriteEntries("[Default]\nData\\ui.pak\nData\\keep.pak\n");
  data.Write("Data\\ui.pak", "x");
  data.Write("Data\\keep.pak", "x");
  EXPECT_EQ(Build(), 1);
  EXPECT_EQ(download, Paths{"Data\\ui.pak"});
  EXPECT_EQ(data.Read("DownloadCfg\\ClientResource.txt"), "[Data\\keep.pak]\r\n1|0|0|1|0|k\r\n");
}

// Until the drop is on disk, the old records can be read back after a kill: no file to
// fetch may be handed out.
TEST_F(DownloadListTest, ADropThatCannotBeSavedHandsOutNoFile) {
  WriteServer("[a]\n2|0|0|1|0|a\n[b]\n1|0|0|1|0|b\n");
  WriteClient("[a]\n1|0|0|1|0|a\n[b]\n1|0|0|1|0|b\n");
  WriteEntries("[Default]\na\nb\n");
  data.Write("a", "x");
  data.Write("b", "x");
  // A folder in the way of the catalog's temporary file makes every save fail.
  std::filesystem::create_directories(data.Native("DownloadCfg\\ClientResource.txt.tmp"));
  EXPECT_EQ(Build(), vmr::kDropNotSaved);
  EXPECT_TRUE(download.empty());
  EXPECT_EQ(data.Read("DownloadCfg\\ClientResource.txt"), "[a]\n1|0|0|1|0|a\n[b]\n1|0|0|1|0|b\n");
}

TEST_F(DownloadListTest, InTheProgramFolderTheInstallationsOwnFilesAreRefused) {
  WriteServer(kServerWithOwnFiles);
  WriteEntries(kEntriesWithOwnFiles);
  CurrentFolder inData(data.Path());
  for (bool oldEnvironment : {true, false}) {  // the old environment, or a folder named after the platform
    EXPECT_EQ(Build(oldEnvironment), 2) << oldEnvironment;
    EXPECT_EQ(download, (Paths{"Data\\map.dat", "bin\\game.dll"}));
    EXPECT_EQ(refused, (Paths{"Pulldock.exe", "version.dll", "settings.ini", "SERVER.INI",
                              "version.cfg", "config.ini", "DownloadCfg\\ClientResource.txt"}));
  }
  std::string log = PivotalLogFolder::Get().Read("pivotal.log");  // text mode: lines may end in CR LF
  EXPECT_NE(log.find("=>[error]: resource entry refused (a program or library of the installation): "
                     "version.dll"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("=>[error]: resource entry refused (the updater's own state): config.ini"),
            std::string::npos)
      << log;
}

TEST_F(DownloadListTest, PathsLeadingOutOfTheDataFolderOrSpelledApartAreRefused) {
  WriteServer("[..\\evil.exe]\n1|0|0|1|0|e\n[ok]\n1|0|0|1|0|ok\n");
  WriteEntries("[Default]\n..\\evil.exe\nData\\..\\..\\x\n\\abs\nC:\\x\n\\\\share\\x\n"
               ".\\.\\version.cfg\n.\\\nData\\\nok\n");
  EXPECT_EQ(Build(), 1);
  EXPECT_EQ(download, Paths{"ok"});
  EXPECT_TRUE(current.empty());
  // Counted as failed files: a forged list does not end as a success.
  EXPECT_EQ(refused, (Paths{"..\\evil.exe", "Data\\..\\..\\x", "\\abs", "C:\\x", "\\\\share\\x",
                            ".\\.\\version.cfg", ".\\", "Data\\"}));
  EXPECT_NE(PivotalLogFolder::Get().Read("pivotal.log").find(
                "=>[error]: resource entry refused (not a plain path below the data folder): .\\.\\version.cfg"),
            std::string::npos);
}

TEST_F(DownloadListTest, InADataFolderOfItsOwnOnlyTheEnginesStateIsRefused) {
  WriteServer(kServerWithOwnFiles);
  WriteEntries(kEntriesWithOwnFiles);
  EXPECT_EQ(Build(), 6);
  EXPECT_EQ(download, (Paths{"Pulldock.exe", "version.dll", "settings.ini", "SERVER.INI",
                             "Data\\map.dat", "bin\\game.dll"}));
  EXPECT_EQ(refused, (Paths{"version.cfg", "config.ini", "DownloadCfg\\ClientResource.txt"}));
}

TEST_F(DownloadListTest, MissingClientCatalogIsCreatedEmpty) {
  WriteServer("[a]\n1|0|0|1|0|a\n");
  WriteEntries("[Default]\na\n");
  data.Write("a", "x");
  EXPECT_EQ(Build(), 1);
  EXPECT_TRUE(data.Exists("DownloadCfg\\ClientResource.txt"));
  EXPECT_EQ(data.Read("DownloadCfg\\ClientResource.txt"), "");
}

TEST_F(DownloadListTest, NothingToFetchWithoutAUsableEntryList) {
  WriteServer("[a]\n1|0|0|1|0|a\n");
  EXPECT_EQ(Build(), 0);  // no entry list at all
  EXPECT_TRUE(download.empty() && current.empty());
  WriteEntries("[Other]\na\n");
  EXPECT_EQ(Build(), 0);  // no section Default
}

// Without its catalogs no list can be judged: the update must not end as if the
// version had no file to fetch.
TEST_F(DownloadListTest, MissingServerCatalogJudgesNothingAndKeepsTheLists) {
  WriteEntries("[Default]\na\n");
  EXPECT_EQ(Build(), vmr::kCatalogsNotLoaded);
  EXPECT_EQ(download, Paths{"stale"});
}

TEST_F(DownloadListTest, ClientCatalogThatCannotBeCreatedJudgesNothing) {
  // A folder where the client catalog should be: it can be neither read nor created.
  std::filesystem::create_directories(data.Native("DownloadCfg\\ClientResource.txt\\x"));
  WriteServer("[a]\n1|0|0|1|0|a\n");
  WriteEntries("[Default]\na\n");
  EXPECT_EQ(Build(), vmr::kCatalogsNotLoaded);
}

TEST_F(DownloadListTest, CfgNamesSelectTheOtherFiles) {
  names.Select(true);
  EXPECT_STREQ(names.Name(vmr::kServerCatalog), "DownloadCfg\\SrvResource.cfg");
  EXPECT_STREQ(names.Name(vmr::kLoginResources), "DownloadCfg\\GameLoginResCfg.cfg");
  data.Write("DownloadCfg\\SrvResource.cfg", "[a]\n1|0|0|1|0|a\n");
  data.Write("DownloadCfg\\EntryResourceCfg.cfg", "[Default]\na\n");
  EXPECT_EQ(Build(), 1);
  EXPECT_TRUE(data.Exists("DownloadCfg\\ClientResource.cfg"));
  names.Select(false);
  EXPECT_STREQ(names.Name(vmr::kNpcResources), "DownloadCfg\\NpcResourceCfg.txt");
}

TEST_F(DownloadListTest, IsUpToDateNeedsBothRecordsWithTheSameVersion) {
  WriteServer("[a]\n5|0|0|1|0|a\n[b]\n5|0|0|1|0|b\n");
  WriteClient("[a]\n5|1|9|9|0|a\n[c]\n5|0|0|1|0|c\n");
  data.Write("a", "");
  data.Write("b", "");
  data.Write("c", "");
  ASSERT_TRUE(vmr::LoadCatalogs(vmr::CatalogNames(), data.Path(), server, client));
  EXPECT_TRUE(vmr::IsUpToDate(client, server, data.Path(), "a"));
  EXPECT_FALSE(vmr::IsUpToDate(client, server, data.Path(), "b"));  // not in the client catalog
  EXPECT_FALSE(vmr::IsUpToDate(client, server, data.Path(), "c"));  // not in the server catalog
}

}  // namespace
