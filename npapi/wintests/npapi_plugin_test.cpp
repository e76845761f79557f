// The plugin as a browser drives it: the browser stand-in loads the real DLL in its
// own process, with a real plugin window; windows of this test process play the
// game's part where messages must cross processes.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "npapi/np_interface.h"
#include "npapi/wintests/standin_session.h"
#include "testbed/testkit/message_wait.h"
#include "testbed/testkit/process.h"

namespace {

using testbed::TempFolder;

// The origin each installation is given as allowed. kPage lies under it, and the site lock cases
// below change its port, scheme or host one at a time.
const char kOrigin[] = "http://127.0.0.1:8080";
const char kPage[] = "http://127.0.0.1:8080/game/index.html";
const char kMime[] = "application/NPZarnGameWebPlugin";
const char kStartCommand[] = "u123 7 pid=qzone,sid=9,game=kvrq";

std::string Load(const TempFolder& install) {
  return "load " + install.File("NPZarnGameWebPlugin.dll");
}

// load, entry points, initialise, page with a result element, instance.
std::vector<std::string> Opening(const TempFolder& install, const std::string& page = kPage) {
  // The order matters: new runs the creation steps, and those append a paragraph to the element,
  // so the page and its result element have to exist by then.
  return {Load(install), "entrypoints", "initialize", "page " + page, "element result",
          std::string("new ") + kMime};
}

// Takes the left list by value, so a chain of + grows a temporary and leaves the named lists as
// they were. Callers find it by being in this namespace; lookup through the argument types would
// search std instead.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class NpapiPluginTest : public ::testing::Test {
 protected:
  // A failed assertion here skips the test body. The last argument is false because these tests
  // start no updater; the updater tests further down pass true.
  void SetUp() override { ASSERT_TRUE(MakeInstallation(install_, kOrigin, false)); }
  TempFolder install_;
};

TEST_F(NpapiPluginTest, EntryPointsCheckTableSizesAndVersion) {
  // Taken from the headers, so the one-byte-short cases stay exact in 32-bit and 64-bit builds
  // alike.
  const std::string full = std::to_string(sizeof(NPPluginFuncs));
  const std::string fullBrowser = std::to_string(sizeof(NPNetscapeFuncs));
  // For each kind of call the refused ones come first, so a rejection cannot lean on an earlier
  // success. getvalue has to follow the first accepted entrypoints, because until then there is no
  // filled table to call through.
  StandinRun run = RunStandin({
      Load(install_),
      "entrypoints null",
      "entrypoints 79",
      "entrypoints " + std::to_string(sizeof(NPPluginFuncs) - 1),
      "entrypoints " + full,
      "getvalue 1",  // no instance record yet
      "initialize null",
      "initialize " + fullBrowser + " 0x0100",
      "initialize 223",
      "initialize " + std::to_string(sizeof(NPNetscapeFuncs) - 1),
      "initialize " + fullBrowser + " 27",
      "mime",
      "shutdown",
  });
  ASSERT_EQ("load: ok", run.Line("load")) << run.All();
  EXPECT_EQ("getvalue 1: rc=1", run.Line("getvalue"));
  // Line picks a result by its prefix and a count from 0, so these four follow the entrypoints
  // calls in script order: null, 79, one byte short, full.
  EXPECT_EQ("entrypoints: rc=3", run.Line("entrypoints", 0));
  EXPECT_EQ("entrypoints: rc=3 version=0 filled=no javaClass=null", run.Line("entrypoints", 1));
  EXPECT_EQ("entrypoints: rc=3 version=0 filled=no javaClass=null", run.Line("entrypoints", 2));
  EXPECT_EQ("entrypoints: rc=0 version=27 filled=yes javaClass=null", run.Line("entrypoints", 3));
  // Null and short tables give 3. The full table with version 0x0100, which is above the 27
  // reported by entrypoints, gives 8.
  EXPECT_EQ("initialize: rc=3", run.Line("initialize", 0));
  EXPECT_EQ("initialize: rc=8", run.Line("initialize", 1));
  EXPECT_EQ("initialize: rc=3", run.Line("initialize", 2));
  EXPECT_EQ("initialize: rc=3", run.Line("initialize", 3));
  EXPECT_EQ("initialize: rc=0", run.Line("initialize", 4));
  // Not the type in kMime: the DLL's answer and its version block carry different texts, and this
  // test and the next pin both.
  EXPECT_EQ("mime: application/npcodeprojectplugin", run.Line("mime"));
  EXPECT_EQ("shutdown: rc=0", run.Line("shutdown"));
  EXPECT_EQ(0, run.exitCode);
}

TEST_F(NpapiPluginTest, VersionBlockCarriesTheMimeType) {
  std::string dll = install_.File("NPZarnGameWebPlugin.dll");
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(dll.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoA(dll.c_str(), 0, size, block.data()));
  const std::pair<const char*, const char*> values[] = {
      {"MIMEType", "application/NPZarnGameWebPlugin"},
      {"FileExtents", "rts"},
      {"FileOpenName", "STP"},
      {"FileVersion", "1, 0, 0, 1"},
      {"ProductVersion", "1, 0, 0, 1"},
      {"InternalName", "nprt"},
      {"OriginalFilename", "NPZarnGameWebPlugin.dll"},
      {"ProductName", "NPZarnGameWebPlugin001"},
      {"FileDescription", "tamix Game"},
  };
  for (const auto& value : values) {
    // String blocks are keyed by language and code page in hexadecimal, here 0409 and 04E4; a DLL
    // built with another pair has nothing under this path and fails the query.
    std::string key = std::string("\\StringFileInfo\\040904E4\\") + value.first;
    char* text = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), key.c_str(), reinterpret_cast<void**>(&text), &length))
        << value.first;
    EXPECT_STREQ(value.second, text) << value.first;
  }
}

TEST_F(NpapiPluginTest, InstanceCreationSetsPageProperties) {
  // No scriptable command is run here, so the object behind pluginobj is the sole plugin object
  // and refs can expect exactly 1.
  StandinRun run = RunStandin(Opening(install_) + std::vector<std::string>{
                                  "get window foof", "get window plugindoc", "html result",
                                  "get window.pluginobj Version", "getvalue 1", "getvalue 2",
                                  "getvalue 99", "refs", "destroy", "refs"});
  ASSERT_EQ("new: rc=0", run.Line("new")) << run.All();
  EXPECT_EQ("get window.foof: ok int:46", run.Line("get window.foof"));
  EXPECT_EQ("get window.plugindoc: ok object:document", run.Line("get window.plugindoc"));
  EXPECT_EQ("html result: \"<p>NPN_Evaluate() test, document = [object HTMLDocument]</p>\"",
            run.Line("html result"));
  EXPECT_EQ("get window.pluginobj.Version: ok string:\"Version 1.0\"",
            run.Line("get window.pluginobj"));
  EXPECT_EQ("getvalue 1: rc=0 \"NPRuntimeTest\"", run.Line("getvalue 1"));
  EXPECT_EQ("getvalue 2: rc=0 \"NPRuntime scriptability API test plugin\"",
            run.Line("getvalue 2"));
  EXPECT_EQ("getvalue 99: rc=1", run.Line("getvalue 99"));
  // The instance holds the page's window object until it is destroyed; the page keeps
  // pluginobj alive until it goes away itself.
  EXPECT_EQ("refs: window=2 plugin-objects=1", run.Line("refs", 0));
  EXPECT_EQ("destroy: rc=0", run.Line("destroy"));
  EXPECT_EQ("refs: window=1 plugin-objects=1", run.Line("refs", 1));
  // Reported once the page has gone and let go of pluginobj, so a count above 0 would mean a
  // leaked reference.
  EXPECT_EQ("closed: plugin-objects=0", run.Line("closed"));
  EXPECT_EQ(0, run.exitCode);
}

// Without the element, or without a document, the remaining steps still run.
TEST_F(NpapiPluginTest, InstanceCreationWithoutResultElementOrDocument) {
  // The page member holds the script lines that set the page up, plugindoc the expected result.
  // Without the element the document is still published, since that happens before the paragraph
  // script runs; without a document plugindoc is not set and reads as void.
  struct Case {
    const char* what;
    std::vector<std::string> page;
    const char* plugindoc;
  } cases[] = {
      {"no result element", {"page http://127.0.0.1:8080/"}, "ok object:document"},
      {"no document", {"page http://127.0.0.1:8080/", "nodocument"}, "ok void"},
  };
  for (const Case& c : cases) {
    StandinRun run = RunStandin(std::vector<std::string>{Load(install_), "entrypoints", "initialize"} +
                                c.page +
                                std::vector<std::string>{std::string("new ") + kMime,
                                                         "get window foof", "get window plugindoc",
                                                         "get window.pluginobj Version"});
    EXPECT_EQ("new: rc=0", run.Line("new")) << c.what << "\n" << run.All();
    EXPECT_EQ("get window.foof: ok int:46", run.Line("get window.foof")) << c.what;
    EXPECT_EQ(std::string("get window.plugindoc: ") + c.plugindoc, run.Line("get window.plugindoc"))
        << c.what;
    EXPECT_EQ("get window.pluginobj.Version: ok string:\"Version 1.0\"",
              run.Line("get window.pluginobj"))
        << c.what;
    EXPECT_EQ("closed: plugin-objects=0", run.Line("closed")) << c.what;
  }
}

TEST_F(NpapiPluginTest, ScriptableObjectMembers) {
  std::string longName(250, 'n');
  // The order of repeated commands fixes the numbers used in the table below. The last call comes
  // after destroy and goes through pluginobj, which the page still holds.
  StandinRun run = RunStandin(
      Opening(install_) +
      std::vector<std::string>{
          "window", "scriptable", "get embed Version", "get embed Name", "set embed Name s:abc",
          "get embed Name", "set embed Name i:5", "get embed Name", "set embed Name s:" + longName,
          "get embed Name", "get embed Other", "set embed Other s:x", "set embed Version s:2",
          "get embed GameStart", "calldefault embed", "calldefault embed i:1 s:x",
          "call embed Other", "call embed GameStart", "call embed GameStart i:5",
          "call embed ResetSize", "call embed ResetSize i:800", "call embed ResetSize i:800 d:600.5",
          "call embed ResetSize s:800 s:600", "call embed ResetSize i:800 i:600",
          "call embed ResetSize d:800.7 d:600.2", "destroy", "call window.pluginobj ResetSize i:1 i:2"});
  char user[256] = {};
  DWORD size = sizeof user;
  ASSERT_TRUE(GetUserNameA(user, &size));
  ASSERT_EQ("scriptable: rc=0 object", run.Line("scriptable")) << run.All();

  // A suffix #n stands for the result n places after the first with the same prefix: get
  // embed.Name#1 is the second read, after abc was set. The integer assignment is refused, so #2
  // still reads abc; #3 reads the 250-character name cut to 199.
  const std::pair<const char*, std::string> expected[] = {
      {"get embed.Version", "ok string:\"Version 1.0\""},
      {"get embed.Name", std::string("ok string:\"") + user + "\""},
      {"set embed.Name", "ok"},
      {"get embed.Name#1", "ok string:\"abc\""},
      {"set embed.Name#1", "refused"},
      {"get embed.Name#2", "ok string:\"abc\""},
      {"set embed.Name#2", "ok"},
      {"get embed.Name#3", "ok string:\"" + std::string(199, 'n') + "\""},
      {"get embed.Other", "ok void"},
      {"set embed.Other", "refused"},
      {"set embed.Version", "refused"},
      {"get embed.GameStart", "ok function"},
      {"calldefault embed", "ok string:\"default method return val\""},
      {"calldefault embed#1", "ok string:\"default method return val\""},
      {"call embed.Other", "error (script error)"},
      // GameStart reports success without a string argument and does nothing.
      {"call embed.GameStart", "ok void"},
      {"call embed.GameStart#1", "ok void"},
      // ResetSize needs two arguments; wrong types do nothing and succeed.
      {"call embed.ResetSize", "error (script error)"},
      {"call embed.ResetSize#1", "error (script error)"},
      {"call embed.ResetSize#2", "ok void"},
      {"call embed.ResetSize#3", "ok void"},
      {"call embed.ResetSize#4", "ok void"},
      {"call embed.ResetSize#5", "ok void"},
      // After the instance is gone, the page's object no longer reaches the plugin.
      {"call window.pluginobj.ResetSize", "error (script error)"},
  };
  // For example, get embed.Name#2 becomes the key get embed.Name with n = 2; a key without # keeps
  // n = 0.
  for (const auto& e : expected) {
    std::string key = e.first;
    int n = 0;
    size_t hash = key.find('#');
    if (hash != std::string::npos) {
      n = std::stoi(key.substr(hash + 1));
      key = key.substr(0, hash);
    }
    // The colon ends the prefix, so a key cannot match a longer command that begins the same way.
    EXPECT_EQ(key + ": " + e.second, run.Line(key + ":", n)) << e.first;
  }
  EXPECT_EQ("closed: plugin-objects=0", run.Line("closed"));
  EXPECT_EQ("", install_.Read("plugin.log")) << "allowed page, nothing refused";
}

TEST_F(NpapiPluginTest, WindowTakeoverKeepsFirstWindowAndRestoresOnDestroy) {
  // Windows are numbered from 0: window 0 is offered before new, window 1 is the first the
  // instance sees, window 2 comes later. The null call sits before window 1 and must not use up
  // the takeover.
  StandinRun run = RunStandin(
      std::vector<std::string>{Load(install_), "entrypoints", "initialize", "window"} +
      std::vector<std::string>{"page http://127.0.0.1:8080/", std::string("new ") + kMime,
                               "setwindow-null", "window", "window", "wndproc 1", "userdata 1",
                               "wndproc 2", "userdata 2", "destroy", "wndproc 1", "userdata 1"});
  // Before NPP_New there is no instance record; the window stays untouched.
  EXPECT_NE("", run.Line("window 0: rc=1 ")) << run.All();
  EXPECT_EQ("setwindow-null: rc=1", run.Line("setwindow-null"));
  EXPECT_NE("", run.Line("window 1: rc=0 "));
  EXPECT_NE("", run.Line("window 2: rc=0 "));
  EXPECT_EQ("wndproc: other", run.Line("wndproc", 0));
  EXPECT_EQ("userdata: set", run.Line("userdata", 0));
  EXPECT_EQ("wndproc: standin", run.Line("wndproc", 1));
  EXPECT_EQ("userdata: none", run.Line("userdata", 1));
  EXPECT_EQ("destroy: rc=0", run.Line("destroy"));
  // The third pair repeats the queries on window 1 after destroy and shows both values put back.
  EXPECT_EQ("wndproc: standin", run.Line("wndproc", 2));
  EXPECT_EQ("userdata: none", run.Line("userdata", 2));
}

// ---- the game's side: a window of this test process ----

struct GameRecord {
  // Two parallel lists: entry i of params belongs to entry i of messages.
  std::vector<UINT> messages;
  std::vector<std::pair<WPARAM, LPARAM>> params;
};
// Global because GameProc is handed no context of its own; the test clears it before the run.
GameRecord g_game;

LRESULT CALLBACK GameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Records just the four messages the test counts; any other message the window receives would
  // upset its total of four.
  if (message == WM_DESTROY || message == WM_KEYDOWN || message == 2533 || message == 2536) {
    g_game.messages.push_back(message);
    g_game.params.emplace_back(wParam, lParam);
    if (message == WM_DESTROY) return 0;  // a posted request, not our own destruction
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateGameWindow() {
  WNDCLASSA game = {};
  game.lpfnWndProc = GameProc;
  game.hInstance = GetModuleHandleA(nullptr);
  game.lpszClassName = "NpTestGameWindow";
  RegisterClassA(&game);
  return CreateWindowExA(0, game.lpszClassName, "game", WS_OVERLAPPED, 0, 0, 100, 100, nullptr,
                         nullptr, game.hInstance, nullptr);
}

// Messages to the plugin window reach the plugin core through the takeover:
// registration, forwarding, ResetSize and the teardown request, across processes.
TEST_F(NpapiPluginTest, TakenOverWindowRunsTheMessageProtocol) {
  HWND game = CreateGameWindow();
  ASSERT_TRUE(game);
  std::string handle = std::to_string(static_cast<int32_t>(reinterpret_cast<intptr_t>(game)));
  g_game = {};
  // The first ResetSize comes before message 2531 registers the game, so 640 by 480 goes nowhere.
  // The key is posted, not sent, so pump 200 gives it time to be handled before destroy takes the
  // plugin's window procedure away.
  StandinRun run = RunStandin(
      Opening(install_) +
      std::vector<std::string>{"window", "scriptable", "call embed ResetSize i:640 i:480",
                               "send 2531 " + handle + " 0", "post 256 65 7", "send 646 20013 1",
                               "call embed ResetSize d:800.7 d:600.2", "pump 200", "destroy"});
  EXPECT_EQ("send 2531: result=0", run.Line("send 2531")) << run.All();
  EXPECT_EQ("call embed.ResetSize: ok void", run.Line("call embed.ResetSize", 1));
  // The game's window belongs to this thread, so messages posted to it wait until the test pumps
  // them.
  testbed::PumpFor(200);
  // Nothing before registration (the first ResetSize); then one each of key, IME
  // character and resize, in the order the two queues allow, and the end request last.
  auto find = [](UINT message) -> std::pair<WPARAM, LPARAM> {
    // Gives the parameters of the first match. The fallback (0, -1) equals none of the expected
    // pairs, so a message that did not arrive fails its check.
    for (size_t i = 0; i < g_game.messages.size(); ++i)
      if (g_game.messages[i] == message) return g_game.params[i];
    return {0, -1};
  };
  // Has to be a fatal check, since back() below needs a list that is not empty.
  ASSERT_EQ(4u, g_game.messages.size());
  EXPECT_EQ(static_cast<UINT>(WM_DESTROY), g_game.messages.back());
  EXPECT_EQ((std::pair<WPARAM, LPARAM>(65, 7)), find(WM_KEYDOWN));
  EXPECT_EQ((std::pair<WPARAM, LPARAM>(20013, 1)), find(2533));
  // 800.7 and 600.2 lose their fractions on the way. The earlier 640 by 480 would be found first
  // if it had been delivered.
  EXPECT_EQ((std::pair<WPARAM, LPARAM>(800, 600)), find(2536));
  // Sends one more WM_DESTROY through GameProc, so it has to come after the checks.
  DestroyWindow(game);
}

// ---- site lock ----

// Only a page of an allowed origin may drive the plugin; the origin comes from
// window.location (its origin, or its address when the page reports no origin).
TEST_F(NpapiPluginTest, SiteLockFollowsThePageOrigin) {
  // The word noorigin makes the location report no origin, so those cases go through href. An
  // upper-case scheme must still match, while another port, scheme or host must not.
  struct Case {
    const char* page;
    bool allowed;
  } cases[] = {
      {"http://127.0.0.1:8080/game/index.html", true},
      {"http://127.0.0.1:8080/game/index.html noorigin", true},
      {"HTTP://127.0.0.1:8080/", true},
      {"http://127.0.0.1:8081/game/index.html", false},
      {"https://127.0.0.1:8080/", false},
      {"http://127.0.0.2:8080/ noorigin", false},
      {"file:///C:/pages/game.html", false},
      {"about:blank noorigin", false},
  };
  // The plugin reads the location at every call: one page can move between addresses.
  std::vector<std::string> script = Opening(install_) + std::vector<std::string>{"window", "scriptable"};
  // One call per page move, so result i belongs to case i.
  for (const Case& c : cases) {
    script.push_back(std::string("page ") + c.page);
    script.push_back("call embed ResetSize i:800 i:600");
  }
  StandinRun run = RunStandin(script);
  int refusals = 0;
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    std::string line = run.Line("call embed.ResetSize", static_cast<int>(i));
    if (c.allowed) {
      EXPECT_EQ("call embed.ResetSize: ok void", line) << c.page;
    } else {
      ++refusals;
      EXPECT_EQ("call embed.ResetSize: error This page may not use the game plugin.", line)
          << c.page;
    }
  }
  // One log line per refused call.
  std::string log = install_.Read("plugin.log");
  int lines = 0;
  for (size_t at = log.find("refused ResetSize"); at != std::string::npos;
       at = log.find("refused ResetSize", at + 1))
    ++lines;
  EXPECT_EQ(refusals, lines) << log;
}

// Waits for a process to end; ends it when it does not (it was started by this test).
bool EndsWithin(DWORD pid, DWORD milliseconds) {
  bool ended = testbed::WaitProcessEnd(pid, milliseconds);
  // A late process still counts as a failure: ended stays false after it has been stopped.
  // Stopping it keeps a failed test from leaving an updater running.
  if (!ended) testbed::EndProcess(pid, 1, 0);
  return ended;
}

class NpapiUpdaterStartTest : public ::testing::Test {
 protected:
  TempFolder install_;
};

// An allowed page starts the hidden updater from the plugin's folder with the start
// command and the plugin window; the updater registers and ends with the instance.
TEST_F(NpapiUpdaterStartTest, AllowedPageStartsHiddenUpdater) {
  ASSERT_TRUE(MakeInstallation(install_, kOrigin, true));
  // The first GameStart runs before window, so the plugin has no handle to pass on, and 1500 ms of
  // pumping gives a wrongly started updater time to show. The wait then covers the second call,
  // and a further 1500 ms would reveal a second registration before the count is taken.
  StandinRun run = RunStandin(
      Opening(install_) +
      std::vector<std::string>{"scriptable", std::string("call embed GameStart \"s:") + kStartCommand + "\"",
                               "window", "watch", "pump 1500",
                               std::string("call embed GameStart \"s:") + kStartCommand + "\"",
                               "wait-message 2529 20000", "pump 1500", "count 2529", "destroy"});
  // Before the browser gives the plugin a window, GameStart does nothing (and succeeds).
  EXPECT_EQ("call embed.GameStart: ok void", run.Line("call embed.GameStart", 0)) << run.All();
  EXPECT_EQ("call embed.GameStart: ok void", run.Line("call embed.GameStart", 1));
  std::string seen = run.Line("wait-message 2529");
  // Checked before the line is taken apart: on a timeout it has no owner or pid to find.
  ASSERT_EQ(0u, seen.find("wait-message 2529: seen")) << run.All();
  // Exactly one updater registered: the early call started nothing.
  EXPECT_EQ("count 2529: 1", run.Line("count 2529"));
  // The path follows " owner=" (7 characters) and the number follows " pid=" (5), in that order,
  // so the path ends where " pid=" begins.
  std::string owner = seen.substr(seen.find(" owner=") + 7);
  std::string expectedOwner = install_.File("Pulldock.exe");
  EXPECT_EQ(0, lstrcmpiA(expectedOwner.c_str(), owner.substr(0, owner.find(" pid=")).c_str()))
      << seen;
  DWORD pid = static_cast<DWORD>(std::stoul(seen.substr(seen.find(" pid=") + 5)));
  EXPECT_TRUE(EndsWithin(pid, 15000)) << "the updater outlived the plugin instance";
}

TEST_F(NpapiUpdaterStartTest, RefusedPageStartsNothing) {
  ASSERT_TRUE(MakeInstallation(install_, kOrigin, true));
  // The watch command comes before GameStart so that a registration could not slip by, and the
  // 3-second wait is expected to run out.
  StandinRun run = RunStandin(
      Opening(install_, "http://evil.example/play.html") +
      std::vector<std::string>{"window", "watch", "scriptable",
                               std::string("call embed GameStart \"s:") + kStartCommand + "\"",
                               "wait-message 2529 3000"});
  EXPECT_EQ("call embed.GameStart: error This page may not use the game plugin.",
            run.Line("call embed.GameStart"))
      << run.All();
  EXPECT_EQ("wait-message 2529: timeout", run.Line("wait-message 2529"));
  std::string log = install_.Read("plugin.log");
  // The closing quote in the search text shows that the origin is logged without the page's path.
  EXPECT_NE(std::string::npos, log.find("refused GameStart from origin \"http://evil.example\""))
      << log;
  EXPECT_EQ(std::string::npos, log.find(kStartCommand)) << "the start command stays out of the log";
}

// A resource host that accepts connections and never answers: the updaters stay busy
// until they are told to end.
class SilentHost {
 public:
  SilentHost() {
    WSADATA data;
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The port stays 0, so the system picks a free one, and getsockname below reads which.
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    // accept is not called: the system completes waiting connections itself, up to the backlog, so
    // a client connects and then hears nothing. On a failure port_ stays 0, which the test takes
    // as no host.
    if (socket_ == INVALID_SOCKET || bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(socket_, 16) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
  }
  ~SilentHost() {
    // Closed before WSACleanup, which is owed only for a successful WSAStartup.
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    if (started_) WSACleanup();
  }
  int Port() const { return port_; }

 private:
  bool started_ = false;
  SOCKET socket_ = INVALID_SOCKET;
  int port_ = 0;
};

// Two plugin elements in one browser process: each starts its own updater with its own
// window, and destroying one ends only its own.
TEST_F(NpapiUpdaterStartTest, TwoInstancesEachEndOnlyTheirOwnUpdater) {
  SilentHost host;
  ASSERT_NE(0, host.Port());
  ASSERT_TRUE(MakeInstallation(install_, kOrigin, true));
  const std::string resHost = "127.0.0.1:" + std::to_string(host.Port()) + "/";
  // Main and spare host both point at the silent server, so falling back to the spare does not let
  // an updater finish. The section name is made of the pid and game values in kStartCommand.
  ASSERT_TRUE(install_.Write("server.ini", "[qzone_kvrq]\r\nexe_file=Orvane.exe\r\nres_host=" +
                                               resHost + "\r\nres_host_spare=" + resHost + "\r\n"));
  const std::string start = std::string("call embed GameStart \"s:") + kStartCommand + "\"";
  // The instance command chooses which element the next commands act on. The expected number of
  // updaters goes 2, 1, 1, 0: the second 1 is read after another second of pumping, to show that
  // the remaining updater is not just ending late.
  StandinRun run = RunStandin(
      Opening(install_) +
      std::vector<std::string>{"window", "scriptable", "watch",
                               "instance 1", std::string("new ") + kMime, "window", "scriptable",
                               start,  // instance 1 starts first
                               "instance 0", start, "wait-message 2529 20000", "pump 1500",
                               "count 2529", "wait-processes Pulldock.exe 2 100",
                               "instance 1", "destroy", "wait-processes Pulldock.exe 1 20000",
                               "pump 1000", "wait-processes Pulldock.exe 1 100",
                               "instance 0", "destroy", "wait-processes Pulldock.exe 0 20000"});
  EXPECT_EQ("call embed.GameStart: ok void", run.Line("call embed.GameStart", 0)) << run.All();
  EXPECT_EQ("call embed.GameStart: ok void", run.Line("call embed.GameStart", 1));
  // Window 0 belongs to instance 0: only its own updater registered there.
  ASSERT_EQ(0u, run.Line("wait-message 2529").find("wait-message 2529: seen")) << run.All();
  EXPECT_EQ("count 2529: 1", run.Line("count 2529"));
  EXPECT_EQ("wait-processes Pulldock.exe: 2", run.Line("wait-processes", 0)) << run.All();
  // Instance 1 goes: its updater ends, instance 0's keeps running.
  EXPECT_EQ("wait-processes Pulldock.exe: 1", run.Line("wait-processes", 1)) << run.All();
  EXPECT_EQ("wait-processes Pulldock.exe: 1", run.Line("wait-processes", 2)) << run.All();
  EXPECT_EQ("wait-processes Pulldock.exe: 0", run.Line("wait-processes", 3)) << run.All();
}

}  // namespace
