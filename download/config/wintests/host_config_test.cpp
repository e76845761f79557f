// LoadHostConfig and the folder lookups over real INI files in a temporary tree.
// The pivotal log of this process is fixed in the root of that tree by its first
// line; each test reads only the lines it added.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "download/config/config_files.h"
#include "common/crypt/host_crypt.h"
#include "common/crypt/host_encode.h"
#include "download/config/engine_paths.h"
#include "download/config/engine_state.h"
#include "download/config/host_config.h"
#include "common/log/pivotal_log.h"
#include "testbed/testkit/file_text.h"
#include "testbed/testkit/temp_folder.h"

namespace fs = std::filesystem;

namespace vmr {
namespace {

// Held by pointer so that TreeRoot decides when the folder appears and goes; a plain global would
// be created before main and removed after it.
std::unique_ptr<testbed::TempFolder> g_rootFolder;
fs::path g_root;

std::string ReadAll(const fs::path& path) { return testbed::ReadWholeFile(path.string()); }

void WriteFile(const fs::path& path, const std::string& text) {
  testbed::WriteWholeFile(path.string(), text);
}

// Gives the hex form that server.ini carries under compress=1. The buffer takes 64 hex digits and
// the terminator.
std::string Enciphered(const std::string& plain) {
  char hex[65];
  EXPECT_TRUE(common::EncodeHexText(plain.data(), plain.size(), common::DefaultCipherKey(), hex, sizeof hex));
  return hex;
}

// Runs once around the whole program. The root must be current before the first pivotal line is
// written, because that line fixes where the log lies and Load later reads it from g_root.
class TreeRoot : public ::testing::Environment {
 public:
  void SetUp() override {
    original_ = fs::current_path();
    g_rootFolder = std::make_unique<testbed::TempFolder>("zw-hostcfg-");
    g_root = g_rootFolder->Path();
    fs::current_path(g_root);
    char first[128] = "log opened by the test program\n";
    common::WritePivotalLog(first, sizeof first);
  }
  void TearDown() override {
    // Leave the tree before deleting it: Windows does not remove a folder that is a process's
    // current directory.
    fs::current_path(original_);
    g_rootFolder.reset();
  }

 private:
  fs::path original_;
};

// One scenario: a folder T with the launcher folder T\Launcher made current and the
// data directory T\kvrq\web. Resets the process-wide state a new process would have.
class HostConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's own name makes the folder, so INI files of one scenario cannot leak into another.
    tree_ = g_root / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    launcher_ = tree_ / "Launcher";
    data_ = tree_ / "kvrq" / "web";
    fs::create_directories(launcher_);
    fs::create_directories(data_);
    // This flag is process-wide and survives a fresh EngineRun. Several tests end with it true,
    // and without the reset the next one would start on the spare host.
    g_bUseSpareHost = false;
    run_ = EngineRun();
    run_.m_strPlatform = "web";
    run_.m_strGame = "kvrq";
    EnterFolder(launcher_);
  }
  void TearDown() override { fs::current_path(g_root); }

  void EnterFolder(const fs::path& folder) { fs::current_path(folder); }

  // Runs LoadHostConfig like a new manager's Open and returns the pivotal lines it added.
  std::string Load(int testEnv, bool* result) {
    // The log grows through the whole program, so the length before the call marks where this
    // call's lines begin.
    size_t before = ReadAll(g_root / "pivotal.log").size();
    const DebugSwitches carried = run_.m_switches;  // a new manager starts with them
    // A fresh EngineRun drops the host and environment of the previous load; only the debug
    // switches are put back. g_bUseSpareHost is left alone on purpose, since later managers in one
    // process share it.
    run_ = EngineRun();
    run_.m_switches = carried;
    run_.m_strPlatform = platform_;
    run_.m_strGame = game_;
    run_.m_nTestEnv = testEnv;
    *result = LoadHostConfig(run_);
    return ReadAll(g_root / "pivotal.log").substr(before);
  }

  // Builds the expected log text with the \r\n that ends each pivotal line.
  static std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
  }

  // Load copies these two into the new run. A test that wants another platform for Load must
  // change them here, because changes made to run_ itself are overwritten; direct calls such as
  // GetDataDir read run_.
  std::string platform_ = "web", game_ = "kvrq";
  EngineRun run_;
  fs::path tree_, launcher_, data_;
};

const std::string kStart = "[step-1]: start initialize download manager.\r\n";
const std::string kNew = "[step-2]: current is in [new] download environment.\r\n";
const std::string kOld = "[step-2]: current is in [old] download environment.\r\n";
// Has all four keys, so the check of the common section passes silently. Ports 9000 to 9003 differ
// from the 808x ports of the game sections, so a host taken from the wrong section shows up at
// once.
const std::string kDefaultSection =
    "[Default]\r\nres_host=127.0.0.1:9000/common/\r\nres_host_spare=127.0.0.1:9001/common/\r\n"
    "test_res_host=127.0.0.1:9002/common/\r\ntest_res_host_spare=127.0.0.1:9003/common/\r\n";

// The game section is named platform_game, here web_kvrq. Its missing test spare does no harm, as
// a live run does not ask for it.
TEST_F(HostConfigTest, LiveHostOfTheGameSectionAndDebugSwitches) {
  WriteFile(launcher_ / "server.ini",
            "[web_kvrq]\r\nres_host=127.0.0.1:8080/live/\r\nres_host_spare=127.0.0.1:8081/spare/\r\n"
            "test_res_host=127.0.0.1:8082/test/\r\n" + kDefaultSection);
  WriteFile(launcher_ / "download_debug.ini", "[Default]\r\nPrintLog=1\r\nLogEnable=0\r\n");
  bool ok = false;
  EXPECT_EQ(Load(0, &ok), kStart + kNew);
  EXPECT_TRUE(ok);
  EXPECT_EQ(run_.m_strResHost, "127.0.0.1:8080/live/");
  EXPECT_FALSE(run_.m_bOldEnvironment);
  EXPECT_FALSE(g_bUseSpareHost);
  EXPECT_TRUE(run_.m_switches.m_bPrintLog);
  EXPECT_FALSE(run_.m_switches.m_bLogEnable);
  // The two working folders part ways in the new environment: DownloadTemp goes beside the
  // launcher, DownloadCfg into the data folder.
  EXPECT_TRUE(fs::is_directory(launcher_ / "DownloadTemp"));
  EXPECT_TRUE(fs::is_directory(data_ / "DownloadCfg"));
  EXPECT_FALSE(fs::exists(launcher_ / "DownloadCfg"));
}

// Both live hosts are present while test_res_host is missing, so falling back to 8080 or 8081
// would be an error; the test spare on 8083 has to win.
TEST_F(HostConfigTest, TestEnvironmentReadsOnlyTheTestKeys) {
  WriteFile(launcher_ / "server.ini",
            "[web_kvrq]\r\nres_host=127.0.0.1:8080/live/\r\nres_host_spare=127.0.0.1:8081/live/\r\n"
            "test_res_host_spare=127.0.0.1:8083/test-spare/\r\n" + kDefaultSection);
  bool ok = false;
  EXPECT_EQ(Load(1, &ok),
            kStart + kNew +
                Lines({"=>[error]: read game test_res_host in [web_kvrq] failed, switch to spare address!"}));
  EXPECT_TRUE(ok);
  EXPECT_EQ(run_.m_strResHost, "127.0.0.1:8083/test-spare/");
  // The fallback also sets the process-wide flag, so it reaches beyond this run.
  EXPECT_TRUE(g_bUseSpareHost);
}

TEST_F(HostConfigTest, MissingPrimarySwitchesToTheSpareForLaterManagersToo) {
  WriteFile(launcher_ / "server.ini",
            "[web_kvrq]\r\nres_host_spare=127.0.0.1:8081/spare/\r\n" + kDefaultSection);
  bool ok = false;
  EXPECT_EQ(Load(0, &ok),
            kStart + kNew +
                Lines({"=>[error]: read game res_host in [web_kvrq] failed, switch to spare address!"}));
  EXPECT_TRUE(ok);
  EXPECT_EQ(run_.m_strResHost, "127.0.0.1:8081/spare/");

  // The operator fixes the file; the next manager of this process still uses the spare.
  WriteFile(launcher_ / "server.ini",
            "[web_kvrq]\r\nres_host=127.0.0.1:8080/live/\r\nres_host_spare=127.0.0.1:8081/spare/\r\n" +
                kDefaultSection);
  // No error line this time, since res_host is readable again, yet the flag left by the first load
  // still selects 8081.
  EXPECT_EQ(Load(0, &ok), kStart + kNew);
  EXPECT_TRUE(ok);
  EXPECT_EQ(run_.m_strResHost, "127.0.0.1:8081/spare/");
}

TEST_F(HostConfigTest, SpareSwitchOfTheRestartPolicyTakesEffectAtTheNextManager) {
  WriteFile(launcher_ / "server.ini",
            "[web_kvrq]\r\nres_host=127.0.0.1:8080/live/\r\nres_host_spare=127.0.0.1:8081/spare/\r\n" +
                kDefaultSection);
  bool ok = false;
  Load(0, &ok);
  EXPECT_EQ(run_.m_strResHost, "127.0.0.1:8080/live/");
  // Set between two loads: the run already loaded keeps its 8080 string, and the next load picks
  // 8081 although the file has not changed.
  g_bUseSpareHost = true;  // what SwitchToSpareHost does
  Load(0, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(run_.m_strResHost, "127.0.0.1:8081/spare/");
}

// compress=1 in the game section marks its hosts as enciphered. The common section stays plain and
// still passes its check, so it needs no such mark.
TEST_F(HostConfigTest, EncipheredValuesAreDecoded) {
  const std::string live = "127.0.0.1:8080/enc-live/", spare = "127.0.0.1:8081/enc-spare/";
  WriteFile(launcher_ / "server.ini", "[web_kvrq]\r\ncompress=1\r\nres_host=" + Enciphered(live) +
                                          "\r\nres_host_spare=" + Enciphered(spare) + "\r\n" +
                                          kDefaultSection);
  bool ok = false;
  EXPECT_EQ(Load(0, &ok), kStart + kNew);
  EXPECT_TRUE(ok);
  EXPECT_EQ(run_.m_strResHost, live);
}

TEST_F(HostConfigTest, EncipheredSpareIsDecodedWhenThePrimaryIsMissing) {
  const std::string spare = "127.0.0.1:8081/enc-spare/";
  // The Z makes the value 65 characters long, one more than the 64 that are decoded.
  WriteFile(launcher_ / "server.ini", "[web_kvrq]\r\ncompress=1\r\nres_host_spare=" +
                                          Enciphered(spare) + "Z\r\n" + kDefaultSection);
  bool ok = false;
  EXPECT_EQ(Load(0, &ok),
            kStart + kNew +
                Lines({"=>[error]: read game res_host in [web_kvrq] failed, switch to spare address!"}));
  EXPECT_TRUE(ok);
  EXPECT_EQ(run_.m_strResHost, spare);  // a 65th character is ignored
}

// The plain host has 21 characters where 64 hex digits are expected. The key exists, so this does
// not count as a failed read: no switch to the valid spare, and the load still succeeds with an
// empty host.
TEST_F(HostConfigTest, EncipheredValueOfWrongLengthGivesAnEmptyHost) {
  WriteFile(launcher_ / "server.ini",
            "[web_kvrq]\r\ncompress=1\r\nres_host=127.0.0.1:8080/plain/\r\nres_host_spare=" +
                Enciphered("127.0.0.1:8081/") + "\r\n" + kDefaultSection);
  bool ok = false;
  Load(0, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(run_.m_strResHost, "");
}

TEST_F(HostConfigTest, NoHostAtAllKeepsTheBaseAndTheSwitches) {
  // exe_file keeps the section present, so what fails is the two host keys and not the section.
  // The complete common section does not step in for them.
  WriteFile(launcher_ / "server.ini", "[web_kvrq]\r\ncompress=1\r\nexe_file=Orvane.exe\r\n" + kDefaultSection);
  WriteFile(launcher_ / "download_debug.ini", "[Default]\r\nPrintLog=1\r\nLogEnable=1\r\n");
  // Starts as true so that the false below must come from LoadHostConfig.
  bool ok = true;
  EXPECT_EQ(Load(0, &ok),
            kStart + kNew +
                Lines({"=>[error]: read game res_host in [web_kvrq] failed, switch to spare address!",
                       "=>[error]: read game res_host_spare in [web_kvrq] failed!",
                       "=>[error]: switch to spare resource address..."}));
  EXPECT_FALSE(ok);
  EXPECT_EQ(run_.m_strResHost, kBuiltInResHost);
  // Both switches are 1 in the file but stay off: a load that fails on the hosts does not take
  // them over.
  EXPECT_FALSE(run_.m_switches.m_bPrintLog);
  EXPECT_FALSE(run_.m_switches.m_bLogEnable);
}

// The common section lacks res_host but has its spare. That is logged and sets the flag for later
// loads, while the host already taken from the game section stands.
TEST_F(HostConfigTest, CommonSectionIsCheckedButNotUsed) {
  WriteFile(launcher_ / "server.ini",
            "[web_kvrq]\r\nres_host=127.0.0.1:8080/live/\r\nres_host_spare=127.0.0.1:8081/spare/\r\n"
            "[Default]\r\nres_host_spare=127.0.0.1:9001/common/\r\n");
  bool ok = false;
  EXPECT_EQ(Load(0, &ok),
            kStart + kNew +
                Lines({"=>[error]: read common res_host in [Default] failed, switch to spare address!"}));
  EXPECT_TRUE(ok);
  EXPECT_EQ(run_.m_strResHost, "127.0.0.1:8080/live/");  // chosen before the check
  EXPECT_TRUE(g_bUseSpareHost);                     // later managers take the spare

  WriteFile(launcher_ / "server.ini",
            "[web_kvrq]\r\nres_host=127.0.0.1:8080/live/\r\nres_host_spare=127.0.0.1:8081/spare/\r\n");
  // The flag is still true from the first load, yet the missing primary is reported: the primary
  // key is read even when the spare is going to be used. A failed test run ends after two lines,
  // without the third one of a failed live run.
  EXPECT_EQ(Load(1, &ok),
            kStart + kNew +
                Lines({"=>[error]: read game test_res_host in [web_kvrq] failed, switch to spare address!",
                       "=>[error]: read game test_res_host_spare in [web_kvrq] failed!"}));
  EXPECT_FALSE(ok);
}

// With an empty platform the game section falls back to [Default], so the same missing key is
// reported twice, once as game and once as common. The spare found there makes the load succeed.
TEST_F(HostConfigTest, WithoutPlatformOrGameSectionDefaultIsReadTwice) {
  platform_ = "";
  WriteFile(launcher_ / "server.ini", "[Default]\r\nres_host_spare=127.0.0.1:9001/common/\r\n");
  bool ok = false;
  EXPECT_EQ(Load(0, &ok),
            kStart + kNew +
                Lines({"=>[error]: read game res_host in [Default] failed, switch to spare address!",
                       "=>[error]: read common res_host in [Default] failed, switch to spare address!"}));
  EXPECT_TRUE(ok);
  EXPECT_EQ(run_.m_strResHost, "127.0.0.1:9001/common/");
}

// A [Dump] addr switches to the old environment, where hosts come from [Default] and the complete
// web_kvrq section is passed over. The step-2 line still reads [new]; [old] is logged when the
// lander directory has no server.ini.
TEST_F(HostConfigTest, DumpAddressSelectsTheOldEnvironment) {
  WriteFile(launcher_ / "server.ini",
            "[Dump]\r\naddr=127.0.0.1:7000\r\n"
            "[web_kvrq]\r\nres_host=127.0.0.1:8080/live/\r\nres_host_spare=127.0.0.1:8081/spare/\r\n"
            "[Default]\r\nres_host=127.0.0.1:9000/old/\r\ntest_res_host=127.0.0.1:9002/old-test/\r\n");
  WriteFile(launcher_ / "download_debug.ini", "[Default]\r\nLogEnable=1\r\n");
  bool ok = false;
  EXPECT_EQ(Load(0, &ok), kStart + kNew);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(run_.m_bOldEnvironment);
  EXPECT_EQ(run_.m_strResHost, "127.0.0.1:9000/old/");
  EXPECT_TRUE(run_.m_switches.m_bLogEnable);
  // In the old environment the current directory is also the data folder, so DownloadCfg lands
  // here and not under kvrq\web.
  EXPECT_TRUE(fs::is_directory(launcher_ / "DownloadCfg"));  // beside the launcher

  // The environment is worked out again on each load; testEnv then picks test_res_host from the
  // same [Default] section.
  EXPECT_EQ(Load(1, &ok), kStart + kNew);
  EXPECT_EQ(run_.m_strResHost, "127.0.0.1:9002/old-test/");
}

// addr=x is enough to select the old environment, so the value need not look like an address. The
// log line speaks of the spare, but res_host_spare is not taken and the process-wide flag stays
// false.
TEST_F(HostConfigTest, OldEnvironmentHasNoSpare) {
  WriteFile(launcher_ / "server.ini",
            "[Dump]\r\naddr=x\r\n[Default]\r\nres_host_spare=127.0.0.1:9001/common/\r\n");
  bool ok = true;
  EXPECT_EQ(Load(0, &ok),
            kStart + kNew +
                Lines({"=>[error]: read game res_host in [Default] failed, switch to spare address!"}));
  EXPECT_FALSE(ok);
  EXPECT_FALSE(g_bUseSpareHost);
  EXPECT_EQ(run_.m_strResHost, kBuiltInResHost);
}

// Started inside the data directory (it contains the game code): the lander directory
// is the recorded LanderDir; without a server.ini there the old environment takes the
// server.ini of the current directory.
TEST_F(HostConfigTest, NoServerIniInTheLanderDirectoryMeansOldEnvironment) {
  // Must come before the load: started from the data folder, the engine can find the launcher
  // folder only through this record.
  ASSERT_TRUE(WriteLanderDir(data_.string().c_str(), launcher_.string().c_str()));
  WriteFile(data_ / "server.ini", "[Default]\r\nres_host=127.0.0.1:9000/from-data/\r\n");
  WriteFile(launcher_ / "download_debug.ini", "[Default]\r\nPrintLog=1\r\n");
  // From here the current directory is the data folder. server.ini is read from it, while
  // download_debug.ini and DownloadTemp belong to the recorded launcher folder.
  EnterFolder(data_);
  bool ok = false;
  EXPECT_EQ(Load(0, &ok), kStart + kOld);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(run_.m_bOldEnvironment);
  EXPECT_EQ(run_.m_strResHost, "127.0.0.1:9000/from-data/");
  EXPECT_TRUE(run_.m_switches.m_bPrintLog);  // download_debug.ini of the lander directory
  EXPECT_TRUE(fs::is_directory(launcher_ / "DownloadTemp"));
}

// The current path contains kvrq, so the lander directory comes from the record and not from the
// current directory. The data directory still resolves to the same folder as when started from the
// launcher.
TEST_F(HostConfigTest, LanderDirectoryFromConfigIni) {
  EnterFolder(data_);
  ASSERT_TRUE(WriteLanderDir(data_.string().c_str(), launcher_.string().c_str()));
  char lander[MAX_PATH] = "";
  EXPECT_TRUE(GetLanderDir(run_, sizeof lander, lander));
  EXPECT_EQ(fs::path(lander), launcher_);
  char data[MAX_PATH] = "";
  GetDataDir(run_, sizeof data, data);
  EXPECT_EQ(fs::path(data), data_);

  run_.m_bOldEnvironment = true;  // the old environment always uses the current directory
  EXPECT_TRUE(GetLanderDir(run_, sizeof lander, lander));
  EXPECT_EQ(fs::path(lander), data_);
}

TEST_F(HostConfigTest, FolderLookupsFromTheLauncherFolder) {
  char data[MAX_PATH] = "", lander[MAX_PATH] = "";
  GetDataDir(run_, sizeof data, data);
  EXPECT_EQ(fs::path(data), data_);
  EXPECT_TRUE(GetLanderDir(run_, sizeof lander, lander));
  EXPECT_EQ(fs::path(lander), launcher_);

  // For this platform the data folder moves under the user's application data, away from the
  // launcher's parent, and the order stays game, then platform.
  run_.m_strPlatform = "qqgame";
  char appData[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, appData, CSIDL_APPDATA, FALSE));
  GetDataDir(run_, sizeof data, data);
  EXPECT_EQ(std::string(data), std::string(appData) + "\\tamix\\kvrq\\qqgame");

  run_.m_strPlatform.clear();
  // The preset text shows that a refused lookup leaves the caller's buffer as it was, so callers
  // must check the result before using it.
  char untouched[MAX_PATH] = "keep";
  EXPECT_FALSE(GetLanderDir(run_, sizeof untouched, untouched));
  EXPECT_STREQ(untouched, "keep");

  // A buffer of 8 gets the first 7 characters and a terminator: a long path is cut short with no
  // error returned.
  char small[8];
  run_.m_strPlatform = "web";
  GetDataDir(run_, sizeof small, small);
  EXPECT_EQ(std::string(small), std::string(data_.string()).substr(0, 7));
}

// The data directory of the start values, judged against the launcher folder made
// current: only a folder above it is refused, with its fatal line.
TEST_F(HostConfigTest, DataDirAboveTheProgramFolderIsRefused) {
  char appData[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, appData, CSIDL_APPDATA, FALSE));
  // An installation inside the folder the hall platform keeps its data in.
  const fs::path inAppData = fs::path(appData) / "tamix" / "kvrq" / "qqgame" / tree_.filename() / "Launcher";
  // This lies in the real application data folder, outside the temporary tree, so the fixture does
  // not clean it up; the end of the test does.
  fs::create_directories(inAppData);
  struct Case {
    const char* platform;
    const char* game;
    fs::path current;
    bool refused;
  } const cases[] = {
      {"web", "kvrq", launcher_, false},
      {"Launcher", "kvrq", launcher_, false},  // the program folder itself: protected, not refused
      {"", "", launcher_, true},               // its parent
      {"", "", launcher_ / ".", true},
      {"qqgame", "kvrq", inAppData, true},
      {"qqgame", "kvrq", launcher_, false},
  };
  for (const Case& c : cases) {
    // The current directory serves as the program folder in the check, so it has to be entered
    // before the call. The same qqgame data folder is refused from inAppData and accepted from
    // launcher_.
    EnterFolder(c.current);
    run_.m_strPlatform = c.platform;
    run_.m_strGame = c.game;
    size_t before = ReadAll(g_root / "pivotal.log").size();
    EXPECT_EQ(DataDirHoldsProgramFolder(run_), c.refused) << c.platform << " " << c.current;
    std::string added = ReadAll(g_root / "pivotal.log").substr(before);
    if (c.refused) {
      // rfind with position 0 matches at the start alone, so the fatal line must be the first
      // thing added. An accepted folder must add nothing.
      EXPECT_EQ(added.rfind("=>[fatal error]: data folder [", 0), 0u) << added;
      EXPECT_NE(added.find("] holds the program folder ["), std::string::npos) << added;
      EXPECT_NE(added.find(", no update!\r\n"), std::string::npos) << added;
    } else {
      EXPECT_EQ(added, "") << c.platform;
    }
  }
  // Step out first, as the last cases may have left a folder in use. Removing just the part named
  // after this test spares whatever else lies under qqgame.
  EnterFolder(launcher_);
  fs::remove_all(fs::path(appData) / "tamix" / "kvrq" / "qqgame" / tree_.filename());
}

TEST_F(HostConfigTest, VersionFileReaders) {
  const fs::path version = data_ / "DownloadCfg" / "version.cfg";
  WriteFile(version, "[Version]\r\nVersion=57\r\nGameName=" + std::string(40, 'g') +
                         "\r\n[ConfigSuffix]\r\nType=1\r\n");
  EXPECT_EQ(ReadResourceVersion(version.string().c_str()), 57);
  EXPECT_EQ(ReadConfigSuffixType(version.string().c_str()), 1);
  char name[kGameNameSize];
  ReadGameName(version.string().c_str(), name, sizeof name);
  // 40 characters are cut to 31, leaving room for the terminator in the caller's buffer.
  EXPECT_EQ(std::string(name), std::string(31, 'g'));

  const fs::path missing = data_ / "version.cfg";
  // A missing file is no error for these readers: the numbers come back as 0 and the game name as
  // kvrq, replacing the text left from the call above.
  EXPECT_EQ(ReadResourceVersion(missing.string().c_str()), 0);
  EXPECT_EQ(ReadConfigSuffixType(missing.string().c_str()), 0);
  ReadGameName(missing.string().c_str(), name, sizeof name);
  EXPECT_STREQ(name, "kvrq");

  // Starts non-empty to prove that a missing record is written out as an empty string; compare
  // GetLanderDir, which leaves the buffer alone when it fails.
  char missingLander[MAX_PATH] = "x";
  ReadLanderDir(data_.string().c_str(), missingLander, sizeof missingLander);
  EXPECT_STREQ(missingLander, "");
}

}  // namespace
}  // namespace vmr

// GoogleTest takes ownership of the environment, so it is not deleted here. It has to be
// registered before RUN_ALL_TESTS, or g_root would be empty when the fixtures build their trees.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new vmr::TreeRoot);
  return RUN_ALL_TESTS();
}
