// Pulldock.exe started the way users and plugins start it: command-line forms,
// failure rows with their exit codes, message boxes and pivotal.log lines, the
// hosted registration with the plugin window, and the single-launcher rule.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/crypt/host_encode.h"
#include "launcher/wintests/launcher_harness.h"
#include "testbed/testkit/file_text.h"
#include "testbed/testkit/message_wait.h"
#include "testbed/testkit/temp_folder.h"

namespace {

using harness::InstallFolder;
using testbed::Process;

// Upper bound for a single wait, in milliseconds. A test that chains several waits can take a
// multiple of it before it fails.
constexpr DWORD kWaitMs = 20000;

// 启动参数错误! / 提示
const char kBadStartParams[] = "\xc6\xf4\xb6\xaf\xb2\xce\xca\xfd\xb4\xed\xce\xf3!";
// Both texts are spelled as byte escapes, so comparing them with the box's text does not depend on
// the character set this source is compiled with.
const char kHintTitle[] = "\xcc\xe1\xca\xbe";

// The section name is built from the command line: "pid=web game=kvrq" reads [web_kvrq]. A
// standalone start needs both keys, and rows that drop one expect the fatal line to name it.
const char kChannelIni[] =
    "[web_kvrq]\r\nvd_host=http://127.0.0.1/login\r\nexe_file=Orvane.exe\r\n";
// Has no vd_host, because a hosted start registers with its plugin window without one. The missing
// resource host leaves the updater nothing to download from.
const char kHostedIni[] = "[qzone_kvrq]\r\nexe_file=Orvane.exe\r\n";

// --- Standalone failure rows -----------------------------------------------------

struct StandaloneFailure {
  // Becomes the suffix of the generated test name, so it must be unique among the rows and hold
  // only characters gtest accepts there.
  const char* name;
  const char* commandLine;
  const char* serverIni;
  bool showsParameterBox;  // else: pivotal.log holds exactly `pivotal`
  const char* pivotal;
};

class StandaloneFailureTest : public ::testing::TestWithParam<StandaloneFailure> {};

// Bad parameters stop the launcher with a message box and an empty log; bad configuration or a
// refused value ends it with one log line and no box. The exit code is 0 in both cases, so the box
// or the log is what tells the rows apart.
TEST_P(StandaloneFailureTest, EndsWithCodeZeroAndTheRightReport) {
  const StandaloneFailure& row = GetParam();
  InstallFolder install;
  install.WriteServerIni(row.serverIni);
  // Started from another folder: the program folder must become current.
  testbed::TempFolder elsewhere("zw-elsewhere-");
  // The start folder differs from the folder holding the ini file. A launcher that looked in the
  // start folder would find no section at all, and the NoExeFile row would then report vd_host, as
  // QzoneSection does for a section that is absent.
  Process pulldock = harness::StartAsUser(install.Pulldock(), row.commandLine, elsewhere.Path());
  ASSERT_TRUE(pulldock.Started());
  if (row.showsParameterBox) {
    harness::MessageBoxSeen box = harness::WaitMessageBox(pulldock.Id(), kWaitMs);
    ASSERT_NE(box.window, nullptr) << "no message box";
    EXPECT_EQ(box.text, kBadStartParams);
    EXPECT_EQ(box.title, kHintTitle);
    // Looked up while the box is still open and the process therefore alive. After the exit no
    // window could be found and the check would pass without proving anything.
    EXPECT_EQ(testbed::FindProcessWindow(pulldock.Id(), "VexmarVD"), nullptr);
    // The launcher stays in the box until it is answered, so the button has to be pressed before
    // waiting for the exit.
    harness::PressButton(box.window, IDOK);
    EXPECT_EQ(pulldock.WaitExit(kWaitMs), 0);
    EXPECT_EQ(install.PivotalLog(), "");
  } else {
    EXPECT_EQ(pulldock.WaitExit(kWaitMs), 0);
    // Compares the whole log, so an additional line fails the row just as a missing one does.
    EXPECT_EQ(install.PivotalLog(), row.pivotal);
  }
}

// The first five rows fail on the parameters themselves; the others get further. QzoneSection and
// HallSection use an ini file that has only [web_kvrq], so the fatal line reveals which section
// the command form selects: ID, Key and pfkey give [zrk-qzone_kvrq], while ID, Key and PROCPARA
// give [qqgame_kvrq]. An empty vd_host and one that cannot be deciphered are reported exactly like
// a missing one.
INSTANTIATE_TEST_SUITE_P(
    Rows, StandaloneFailureTest,
    ::testing::Values(
        StandaloneFailure{"EmptyCommandLine", "", kChannelIni, true, nullptr},
        StandaloneFailure{"ShortcutWithMore", "-QQGameShortCut x", kChannelIni, true, nullptr},
        StandaloneFailure{"QzoneWithoutPfKey", "ID=o Key=k ModelID=m PID=w", kChannelIni, true,
                          nullptr},
        StandaloneFailure{"HallWithEmptyKey", "ID=o Key=", kChannelIni, true, nullptr},
        StandaloneFailure{"ChannelWithoutGame", "pid=web", kChannelIni, true, nullptr},
        StandaloneFailure{"NoVdHost", "pid=web game=kvrq", "[web_kvrq]\r\nexe_file=Orvane.exe\r\n",
                          false, "=>[fatal error]: read vd_host in [web_kvrq] failed!\r\n"},
        StandaloneFailure{"EmptyVdHost", "pid=web game=kvrq",
                          "[web_kvrq]\r\nvd_host=\r\nexe_file=Orvane.exe\r\n", false,
                          "=>[fatal error]: read vd_host in [web_kvrq] failed!\r\n"},
        StandaloneFailure{"EncipheredVdHostOfWrongLength", "pid=web game=kvrq",
                          "[web_kvrq]\r\ncompress=1\r\nvd_host=4F4F4F\r\nexe_file=Orvane.exe\r\n",
                          false, "=>[fatal error]: read vd_host in [web_kvrq] failed!\r\n"},
        StandaloneFailure{"NoExeFile", "pid=web game=kvrq",
                          "[web_kvrq]\r\nvd_host=http://127.0.0.1/login\r\n", false,
                          "=>[fatal error]: read exe_file in [web_kvrq] failed!\r\n"},
        StandaloneFailure{"QzoneSection", "ID=o Key=k pfkey=p ModelID=m PID=w", kChannelIni, false,
                          "=>[fatal error]: read vd_host in [zrk-qzone_kvrq] failed!\r\n"},
        StandaloneFailure{"HallSection", "ID=o Key=k PROCPARA=x", kChannelIni, false,
                          "=>[fatal error]: read vd_host in [qqgame_kvrq] failed!\r\n"},
        StandaloneFailure{"ChannelGameLeavesItsFolder", "pid=web game=..\\kvrq", kChannelIni, false,
                          "=>[fatal error]: start command value \"game\" may hold only letters, "
                          "digits, '_' and '-'!\r\n"}),
    [](const ::testing::TestParamInfo<StandaloneFailure>& info) { return info.param.name; });

// --- Hosted failure rows ---------------------------------------------------------

struct HostedFailure {
  const char* name;
  const char* commandLine;
  const char* serverIni;
  const char* pivotal;
};

class HostedFailureTest : public ::testing::TestWithParam<HostedFailure> {};

// A hosted start reports these failures in the log alone. Nothing here answers a message box, so a
// launcher that raised one would run into the timeout at the exit wait.
TEST_P(HostedFailureTest, LogsTheFatalLineAndEndsWithCodeZero) {
  const HostedFailure& row = GetParam();
  InstallFolder install;
  install.WriteServerIni(row.serverIni);
  Process pulldock = harness::StartAsPlugin(install.Pulldock(), row.commandLine);
  ASSERT_TRUE(pulldock.Started());
  EXPECT_EQ(pulldock.WaitExit(kWaitMs), 0);
  EXPECT_EQ(install.PivotalLog(), row.pivotal);
}

// Compared byte for byte, spelling included, so it has to change together with the launcher's own
// text.
const char kBadHandle[] = "=>[fatal error]: Invaild game web control handle!\r\n";
// Both sections could supply exe_file. If a bad pid or game fell back to either of them, the start
// would get past this read and the expected line would not appear.
const char kDefaultIni[] = "[Default]\r\nexe_file=Orvane.exe\r\n[qzone_kvrq]\r\nexe_file=Orvane.exe\r\n";

// The handle 4242 is nonzero, which takes those rows past the kBadHandle report to the checks of
// the values. NoExeFile shows that [Default] does not stand in for a missing [qzone_kvrq],
// although it has an exe_file. With both values missing, pid is the one reported. In the "#w" form
// the values come from the fifth token, so a game written after the handle does not count.
INSTANTIATE_TEST_SUITE_P(
    Rows, HostedFailureTest,
    ::testing::Values(
        HostedFailure{"EmptyCommandLine", "", kHostedIni, kBadHandle},
        HostedFailure{"NoHandle", "A 8000 pid=qzone,game=kvrq", kHostedIni, kBadHandle},
        HostedFailure{"HandleZero", "A 8000 pid=qzone,game=kvrq 0", kHostedIni, kBadHandle},
        HostedFailure{"HashFormHandleZero", "#w 8000 acc 1 pid=qzone,game=kvrq 0", kHostedIni,
                      kBadHandle},
        HostedFailure{"NoExeFile", "A 8000 pid=qzone,game=kvrq 4242", "[Default]\r\nexe_file=x\r\n",
                      "=>[fatal error]: read exe_file in [qzone_kvrq] failed!\r\n"},
        // An empty or missing pid or game never reads "Default": the data folder would
        // be the program folder's parent.
        HostedFailure{"EmptyPid", "A 8000 pid=,game=kvrq 4242", kDefaultIni,
                      "=>[fatal error]: start command value \"pid\" is empty or missing!\r\n"},
        HostedFailure{"EmptyGameNamingTheProgramFolder", "x 1 game=,pid=launcher 4242", kDefaultIni,
                      "=>[fatal error]: start command value \"game\" is empty or missing!\r\n"},
        HostedFailure{"NeitherPidNorGame", "A 8000 sid=1 4242", kDefaultIni,
                      "=>[fatal error]: start command value \"pid\" is empty or missing!\r\n"},
        HostedFailure{"HashFormGameOutsideTheParameterText", "#w 8000 acc 0 pid=qzone 4242 game=kvrq",
                      kDefaultIni, "=>[fatal error]: start command value \"game\" is empty or missing!\r\n"},
        // A value that names no plain folder is refused; it never falls back to
        // "Default", even when that section would serve.
        HostedFailure{"PidLeavesItsFolder", "A 8000 pid=..\\x,game=kvrq 4242", kDefaultIni,
                      "=>[fatal error]: start command value \"pid\" may hold only letters, "
                      "digits, '_' and '-'!\r\n"},
        HostedFailure{"HashFormGameWithPath", "#w 8000 acc 0 pid=qzone,game=kv/rq 4242", kDefaultIni,
                      "=>[fatal error]: start command value \"game\" may hold only letters, "
                      "digits, '_' and '-'!\r\n"}),
    [](const ::testing::TestParamInfo<HostedFailure>& info) { return info.param.name; });

// --- Enciphered login page address ------------------------------------------------

TEST(EncipheredAddressTest, IsDecodedWithTheInstallationsOwnKey) {
  // A key other than the built-in default: only settings.ini can supply it. An
  // enciphered empty value decodes to nothing with the right key only (with any
  // other key its bytes turn into some text), so the fatal line proves the key.
  common::CipherKey key{0x1234ABCDu, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB}};
  struct Case {
    const char* plain;
    // True expects the main window to open; false expects the fatal vd_host line and an exit
    // without it.
    bool startsUp;
  } cases[] = {{"http://127.0.0.1/login", true}, {"", false}};
  for (const Case& c : cases) {
    // Room for 64 hex digits, which is 32 bytes, plus the terminator. A longer plain address needs
    // a larger buffer.
    char enciphered[65] = {};
    ASSERT_TRUE(common::EncodeHexText(c.plain, strlen(c.plain), key, enciphered, sizeof enciphered));
    InstallFolder install;
    // The same key as above in text form: KeyWord is the 32-bit number and PreScramble the six
    // bytes in order. The two must be changed together, and the file must exist before the
    // launcher starts.
    testbed::WriteWholeFile(install.File("settings.ini"),
                            "[Cipher]\r\nKeyWord=0x1234ABCD\r\nPreScramble=0123456789AB\r\n");
    // compress=1 marks vd_host as enciphered; without it the hex digits would be taken as the
    // address itself.
    install.WriteServerIni(std::string("[web_kvrq]\r\ncompress=1\r\nvd_host=") + enciphered +
                           "\r\nexe_file=Orvane.exe\r\n");
    Process pulldock = harness::StartAsUser(install.Pulldock(), "pid=web game=kvrq", install.Path());
    ASSERT_TRUE(pulldock.Started());
    if (c.startsUp) {
      HWND main = testbed::WaitProcessWindow(pulldock.Id(), "VexmarVD", kWaitMs);
      EXPECT_NE(main, nullptr);
      // WM_CLOSE ends the launcher directly. The close command, SC_CLOSE, would raise the exit
      // question and leave the process waiting for an answer.
      if (main) PostMessageA(main, WM_CLOSE, 0, 0);
      EXPECT_EQ(pulldock.WaitExit(kWaitMs), 0);
      // Only a complaint about vd_host is ruled out, so other log lines from the start-up do not
      // fail the case.
      EXPECT_EQ(install.PivotalLog().find("vd_host"), std::string::npos) << install.PivotalLog();
    } else {
      EXPECT_EQ(pulldock.WaitExit(kWaitMs), 0);
      EXPECT_NE(install.PivotalLog().find("=>[fatal error]: read vd_host in [web_kvrq] failed!\r\n"),
                std::string::npos)
          << install.PivotalLog();
    }
  }
}

// --- Hall shortcut ---------------------------------------------------------------

TEST(HallShortcutTest, ExitsAtOnceInEitherMode) {
  InstallFolder install;
  install.WriteServerIni(kChannelIni);
  // The switch must be the whole command line. With " x" after it, as in the ShortcutWithMore row,
  // the launcher shows the parameter box instead.
  Process asUser = harness::StartAsUser(install.Pulldock(), "-QQGameShortCut", install.Path());
  ASSERT_TRUE(asUser.Started());
  EXPECT_EQ(asUser.WaitExit(kWaitMs), 0);
  // There is no window handle here, yet no kBadHandle line may follow: the shortcut is recognised
  // before the handle matters.
  Process asPlugin = harness::StartAsPlugin(install.Pulldock(), "-QQGameShortCut");
  ASSERT_TRUE(asPlugin.Started());
  EXPECT_EQ(asPlugin.WaitExit(kWaitMs), 0);
  // Both runs share one folder, so a single read after the second exit covers the two of them.
  EXPECT_EQ(install.PivotalLog(), "");
}

// --- Hosted start ----------------------------------------------------------------

class HostedStartTest : public ::testing::TestWithParam<const char*> {};

TEST_P(HostedStartTest, RegistersAHiddenMainWindowWithThePlugin) {
  InstallFolder install;
  install.WriteServerIni(kHostedIni);
  // Created before the command is built, since its handle is part of the command line, and kept
  // alive until the launcher has exited.
  harness::PluginWindow plugin;
  std::string command = std::string(GetParam()) + " " + plugin.HandleText();
  Process pulldock = harness::StartAsPlugin(install.Pulldock(), command);
  ASSERT_TRUE(pulldock.Started());
  ASSERT_TRUE(plugin.WaitFor(2529, kWaitMs)) << "no WM_HOST_SET_UPDATER";
  const harness::PluginWindow::Received& registration = *plugin.First(2529);
  // Checked while the message was being handled: the sender waits for the answer.
  EXPECT_TRUE(registration.updaterAlive);
  EXPECT_EQ(registration.lParam, 0);
  // The message carries the launcher's hidden main window in wParam.
  HWND updater = reinterpret_cast<HWND>(registration.wParam);
  DWORD owner = 0;
  GetWindowThreadProcessId(updater, &owner);
  // With no resource host the updater may already have ended by itself, so a window that is gone
  // is accepted here. The updaterAlive flag, recorded during the message, is the check that holds
  // in either case.
  if (IsWindow(updater)) {
    EXPECT_EQ(owner, pulldock.Id());
    EXPECT_FALSE(IsWindowVisible(updater));
    // Posted because Windows lets only the thread that created a window destroy it; DestroyWindow
    // from this process would fail.
    PostMessageA(updater, WM_DESTROY, 0, 0);  // the plugin's teardown
  }
  EXPECT_EQ(pulldock.WaitExit(kWaitMs), 0);
  EXPECT_EQ(install.PivotalLog().find("fatal"), std::string::npos);
}

// The values are the third token in the first form and the fifth in the "#w" form. The test
// appends the plugin window's handle to both.
INSTANTIATE_TEST_SUITE_P(Forms, HostedStartTest,
                         ::testing::Values("A 8000 pid=qzone,game=kvrq",
                                           "#w 8000 acc 0 pid=qzone,sid=s1,game=kvrq"));

// The plugin window is the last token of the whole command line, also when the line
// is longer than the field it is kept in.
TEST(HostedStartTest, WindowAfterALongCommandStillRegisters) {
  InstallFolder install;
  install.WriteServerIni(kHostedIni);
  harness::PluginWindow plugin;
  // pid and game stand before the 600 padding characters and the handle after them. A launcher
  // that took the handle from a shortened copy of the line would lose it and log kBadHandle
  // instead of registering.
  std::string command = "A 8000 pid=qzone,game=kvrq,pad=" + std::string(600, 'x') + " " + plugin.HandleText();
  Process pulldock = harness::StartAsPlugin(install.Pulldock(), command);
  ASSERT_TRUE(pulldock.Started());
  ASSERT_TRUE(plugin.WaitFor(2529, kWaitMs)) << install.PivotalLog();
  HWND updater = reinterpret_cast<HWND>(plugin.First(2529)->wParam);
  if (IsWindow(updater)) PostMessageA(updater, WM_DESTROY, 0, 0);
  EXPECT_EQ(pulldock.WaitExit(kWaitMs), 0);
  EXPECT_EQ(install.PivotalLog().find("fatal"), std::string::npos) << install.PivotalLog();
}

// A resource host that accepts and never answers keeps the update busy: only the
// plugin window's going away can end it early.
class SilentHost {
 public:
  // Binds to port 0 on loopback, so the system picks a free port, which getsockname then reads
  // back. accept is not called: the TCP stack completes connections within the backlog by itself,
  // and the client waits for bytes that do not come. Any failure returns early with m_port still
  // 0, which the test must check.
  SilentHost() {
    WSADATA data;
    m_started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (m_socket == INVALID_SOCKET || bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(m_socket, 16) != 0 ||
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    m_port = ntohs(address.sin_port);
  }
  // The socket is closed before Winsock is released, and WSACleanup runs only to balance a
  // WSAStartup that succeeded.
  ~SilentHost() {
    if (m_socket != INVALID_SOCKET) closesocket(m_socket);
    if (m_started) WSACleanup();
  }
  int Port() const { return m_port; }

 private:
  bool m_started = false;
  SOCKET m_socket = INVALID_SOCKET;
  // In host byte order; 0 means the host is not listening.
  int m_port = 0;
};

TEST(HostedStartTest, EndsWhenThePluginWindowIsGoneBeforeTheGame) {
  // Declared first and so destroyed last: the port keeps accepting for as long as the launcher may
  // use it.
  SilentHost host;
  ASSERT_NE(host.Port(), 0);
  const std::string resHost = "127.0.0.1:" + std::to_string(host.Port()) + "/";
  InstallFolder install;
  // Main and spare host are the same silent one, so switching hosts cannot bring the update to an
  // early end.
  install.WriteServerIni("[qzone_kvrq]\r\nexe_file=Orvane.exe\r\nres_host=" + resHost +
                         "\r\nres_host_spare=" + resHost + "\r\n");
  // Held by pointer so that the window can be destroyed in the middle of the test.
  auto plugin = std::make_unique<harness::PluginWindow>();
  // Copied now, because the expected log line needs the handle's text after the window is gone.
  const std::string handle = plugin->HandleText();
  Process pulldock =
      harness::StartAsPlugin(install.Pulldock(), "A 8000 pid=qzone,game=kvrq " + handle);
  ASSERT_TRUE(pulldock.Started());
  ASSERT_TRUE(plugin->WaitFor(2529, kWaitMs)) << install.PivotalLog();
  // Gives a launcher that would stop by itself the time to do so. The zero timeout in the next
  // check then only polls the process, without waiting further.
  testbed::PumpFor(500);
  EXPECT_FALSE(testbed::WaitProcessEnd(pulldock.Id(), 0)) << "ended before its window went";

  plugin.reset();  // the page closed: the window is destroyed, nothing is posted
  EXPECT_EQ(pulldock.WaitExit(kWaitMs), 0);
  EXPECT_NE(install.PivotalLog().find("=>[fatal error]: game web control window " + handle +
                                      " is gone, updater ends!\r\n"),
            std::string::npos)
      << install.PivotalLog();
}

TEST(HostedStartTest, PluginWindowStandInRecordsTheRegistration) {
  InstallFolder install;
  install.WriteServerIni(kHostedIni);
  std::string log = install.File("plugin.log");
  std::string standIn = harness::BinaryDir() + "\\testbed\\plugin_window\\plugin_window_standin.exe";
  // Without a resource host the updater ends by itself or, at the latest, when the
  // stand-in tears down like a plugin whose page goes away.
  std::string arguments = "\"" + log + "\" 5000 \"" + install.Pulldock() + "\" A 8000 pid=qzone,game=kvrq";
  Process plugin = harness::StartAsUser(standIn, arguments, install.Path());
  ASSERT_TRUE(plugin.Started());
  long code = plugin.WaitExit(60000);
  EXPECT_TRUE(code == 0 || code == 2) << code;
  std::string lines = testbed::ReadWholeFile(log);
  // Position 0 means the log must begin with this line.
  EXPECT_EQ(lines.find("started "), 0u) << lines;
  // The leading newline ties the number to the start of a line, so the same digits inside a handle
  // or process id do not match.
  EXPECT_NE(lines.find("\n2529 "), std::string::npos) << lines;
  EXPECT_NE(lines.find(" 0 updater=1\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("updater-exit 0\n"), std::string::npos) << lines;
}

// --- Single launcher per desktop -------------------------------------------------

Process StartCompanion(const std::string& log, const char* state) {
  harness::CompanionStandIn companion = harness::StartCompanion(log, state);
  EXPECT_NE(companion.window, nullptr);
  return std::move(companion.process);
}

TEST(SingleLauncherTest, SecondStandaloneStartBringsBothBackAndExitsWithOne) {
  InstallFolder install;
  install.WriteServerIni(kChannelIni);
  Process first = harness::StartAsUser(install.Pulldock(), "pid=web game=kvrq", install.Path());
  HWND running = testbed::WaitProcessWindow(first.Id(), "VexmarVD", kWaitMs);
  ASSERT_NE(running, nullptr);
  // Start-up shows it after creating it: hidden before that, it would come back by itself.
  ASSERT_TRUE(testbed::PumpUntil([&] { return IsWindowVisible(running) != FALSE; }, kWaitMs));
  // The companion appears once the first launcher runs (it ends one that exists
  // at start-up); both are hidden so that the second start must show them.
  std::string companionLog = install.File("companion.log");
  Process companion = StartCompanion(companionLog, "hidden");
  ASSERT_NE(testbed::FindProcessWindow(companion.Id(), "transparent"), nullptr);
  ShowWindow(running, SW_HIDE);
  ASSERT_FALSE(IsWindowVisible(running));

  Process second = harness::StartAsUser(install.Pulldock(), "pid=web game=kvrq", install.Path());
  EXPECT_EQ(second.WaitExit(kWaitMs), 1);
  EXPECT_TRUE(IsWindowVisible(running));
  HWND companionWindow = testbed::FindProcessWindow(companion.Id(), "transparent");
  EXPECT_TRUE(testbed::PumpUntil([&] { return IsWindowVisible(companionWindow) != FALSE; }, kWaitMs));
  EXPECT_TRUE(companion.Running());
  EXPECT_TRUE(first.Running());
  EXPECT_NE(testbed::ReadWholeFile(companionLog).find("show 1"), std::string::npos);
}

TEST(SingleLauncherTest, HostedStartEndsTheCompanionsProcess) {
  InstallFolder install;
  install.WriteServerIni(kHostedIni);
  Process companion = StartCompanion(install.File("companion.log"), "shown");
  ASSERT_TRUE(companion.Running());
  harness::PluginWindow plugin;
  Process pulldock =
      harness::StartAsPlugin(install.Pulldock(), "A 8000 pid=qzone,game=kvrq " + plugin.HandleText());
  // The companion would otherwise run for 120000 ms, far beyond this wait, so an exit within it
  // comes from the launcher's start.
  EXPECT_EQ(companion.WaitExit(kWaitMs), 0);
  ASSERT_TRUE(plugin.WaitFor(2529, kWaitMs));
  HWND updater = reinterpret_cast<HWND>(plugin.First(2529)->wParam);
  if (IsWindow(updater)) PostMessageA(updater, WM_DESTROY, 0, 0);
  EXPECT_EQ(pulldock.WaitExit(kWaitMs), 0);
}

TEST(SingleLauncherTest, StandaloneStartWithoutRunningLauncherEndsTheCompanion) {
  InstallFolder install;
  install.WriteServerIni(kChannelIni);
  Process companion = StartCompanion(install.File("companion.log"), "shown");
  ASSERT_TRUE(companion.Running());
  Process pulldock = harness::StartAsUser(install.Pulldock(), "pid=web game=kvrq", install.Path());
  // The same command leaves the companion running when another launcher is open, as the first test
  // of this group shows. Here none is, so the companion is ended and the new launcher goes on to
  // open its own main window.
  EXPECT_EQ(companion.WaitExit(kWaitMs), 0);
  EXPECT_NE(testbed::WaitProcessWindow(pulldock.Id(), "VexmarVD", kWaitMs), nullptr);
}

}  // namespace
