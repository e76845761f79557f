// The plugin core in a real top-level window, driven by real messages from peer
// processes that the core itself starts (Pulldock.exe and Orvane.exe stand-ins
// built next to this program). No COM, no NPAPI.
#include <windows.h>
#include <imm.h>
#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/fixed_text.h"
#include "common/host_messages.h"
#include "common/win_handle.h"
#include "plugin_core/wintests/peer_protocol.h"
#include "plugin_core/plugin_state.h"
#include "testbed/testkit/file_text.h"
#include "testbed/testkit/message_wait.h"
#include "testbed/testkit/process.h"
#include "testbed/testkit/windows_path.h"

namespace plugin_core {
namespace {

const char kAllowedOrigin[] = "http://127.0.0.1:8080";
const char kModuleName[] = "plugin_core_wintests.exe";
constexpr int kAreaWidth = 900, kAreaHeight = 500;
constexpr UINT kGuardMs = 20000;

// The test program's folder, which plays the plugin's installation folder.
std::string BinFolder() { return testbed::ProgramFolder(); }

std::string InBin(const char* name) { return BinFolder() + "\\" + name; }

// A solid-colour PNG written with libpng.
void WriteSolidPng(const std::string& path, int width, int height, png_byte r, png_byte g, png_byte b) {
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, file);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  for (int x = 0; x < width; ++x) {
    row[x * 3] = r;
    row[x * 3 + 1] = g;
    row[x * 3 + 2] = b;
  }
  for (int y = 0; y < height; ++y) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  fclose(file);
}

int CountProcesses(const char* name) {
  return static_cast<int>(testbed::FindProcesses(name).size());
}

// Waits until the process that owns `window` has ended.
bool WaitForOwnerExit(HWND window) {
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  if (!processId) return true;  // already gone
  return testbed::WaitProcessEnd(processId, kGuardMs);
}

// Dispatches the test thread's messages until `done` holds (see testbed::DispatchUntil).
// The deadline only ends a failed test.
bool Pump(const std::function<bool(const MSG*)>& done) {
  return testbed::DispatchUntil(done, kGuardMs);
}

// Waits for the report of the updater peer: every message it posted before is queued
// ahead of it.
bool PumpUntilPeerDone() { return testbed::WaitForMessage(kPeerDone, kGuardMs); }

// Waits until no process of that name is left in this prefix.
void WaitForProcessesToEnd(const char* name) {
  for (DWORD id : testbed::FindProcesses(name)) testbed::WaitProcessEnd(id, kGuardMs);
}

// Error boxes of the plugin's thread: a CBT hook sees each dialog as it activates,
// records caption, text and icon, and closes it with a posted WM_COMMAND.
struct SeenBox {
  std::string caption, text;
  bool hasIcon = false;
};
std::vector<SeenBox> g_seenBoxes;
HHOOK g_boxHook = nullptr;
// The module lock the core takes around an error box, as the ActiveX adapter supplies it.
int g_moduleLocks = 0;
std::vector<int> g_locksAtBox;
void LockModuleForTest() { ++g_moduleLocks; }
void UnlockModuleForTest() { --g_moduleLocks; }

// Owner of a hook of this thread (see common/win_handle.h).
struct HookTraits {
  using Type = HHOOK;
  static Type Empty() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static bool Close(Type h) { return UnhookWindowsHookEx(h) != FALSE; }
};
using ScopedHook = common::UniqueHandle<HookTraits>;

LRESULT CALLBACK BoxHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    HWND dialog = reinterpret_cast<HWND>(wParam);
    char cls[32] = {};
    GetClassNameA(dialog, cls, sizeof cls);
    if (strcmp(cls, "#32770") == 0) {
      SeenBox box;
      char text[512] = {};
      GetWindowTextA(dialog, text, sizeof text);
      box.caption = text;
      GetDlgItemTextA(dialog, 0xFFFF, text, sizeof text);
      box.text = text;
      // The icon of a message box is a static control with id 0x0440 (1088).
      HWND icon = GetDlgItem(dialog, 0x0440);
      box.hasIcon = icon &&
                    SendMessageA(icon, STM_GETICON, 0, 0) != 0;
      g_seenBoxes.push_back(box);
      g_locksAtBox.push_back(g_moduleLocks);
      PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    }
  }
  return CallNextHookEx(g_boxHook, code, wParam, lParam);
}

class PluginCoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WriteSolidPng(InBin("progress_bg.png"), 802, 40, 40, 40, 40);
    WriteSolidPng(InBin("progress_1.png"), 722, 7, 255, 0, 0);
    WriteSolidPng(InBin("progress_2.png"), 722, 7, 0, 0, 255);
    WriteSolidPng(InBin("log.png"), 100, 50, 0, 255, 0);
  }

  void SetUp() override {
    WriteSettings(kAllowedOrigin);
    DeleteFileA(InBin("plugin.log").c_str());
    DeleteFileA(InBin("Pulldock.exe.log").c_str());
    DeleteFileA(InBin("game.log").c_str());
    Configure(PluginKind::ActiveX);

    WNDCLASSA cls = {};
    cls.lpfnWndProc = DefWindowProcA;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.lpszClassName = "PluginCoreTestHost";
    RegisterClassA(&cls);
    host_ = CreateWindowExA(0, "PluginCoreTestHost", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                            kAreaWidth + 100, kAreaHeight + 100, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, host_);
    RECT area = {0, 0, kAreaWidth, kAreaHeight};
    plugin_ = CreatePluginWindow(host_, area);
    ASSERT_NE(nullptr, plugin_);
    state().AttachWindow(plugin_);
    g_verifiedPaths.clear();
    g_verifierAccepts = true;
  }

  void TearDown() override {
    // Whatever a test left registered is told to end, and the peers are waited for.
    HWND updater = state().updaterWindow();
    HWND game = state().gameWindow();
    state().StopCompanions();
    if (updater) WaitForOwnerExit(updater);
    if (game) WaitForOwnerExit(game);
    WaitForProcessesToEnd("Pulldock.exe");
    WaitForProcessesToEnd("Orvane.exe");
    DestroyWindow(host_);
  }

  PluginState& state() { return state_; }

  void Configure(PluginKind kind, const char* module = kModuleName) {
    PluginOptions options;
    options.kind = kind;
    options.moduleFileName = module;
    options.verifyGame = RecordingVerifier;
    state().Configure(options);
    state().ReloadSettings();
  }

  // The game check as the ActiveX control supplies it: here it records what it was
  // asked and answers g_verifierAccepts.
  static bool RecordingVerifier(const char* path, const char* folder, common::ScopedHandle*, char* reason,
                                size_t size) {
    g_verifiedPaths.push_back(std::string(path) + "|" + folder);
    if (!g_verifierAccepts) common::CopyText(reason, size, "refused by the test");
    return g_verifierAccepts;
  }
  static std::vector<std::string> g_verifiedPaths;
  static bool g_verifierAccepts;

  static void WriteSettings(const char* origins) {
    testbed::WriteWholeFile(InBin("settings.ini"),
                            std::string("[Plugin]\r\nAllowedOrigins=") + origins + "\r\n");
  }

  // GameStart and, for the ActiveX kind, the paint that runs the start; then waits
  // until the updater peer has run its script.
  void StartWithScript(const char* script) {
    std::string command = std::string("u123 7 pid=qzone,game=kvrq,script=") + script;
    ASSERT_EQ(PLUGIN_OK, state().GameStart(plugin_, command.c_str(), kAllowedOrigin));
    ASSERT_TRUE(PumpUntilPeerDone()) << "the updater peer did not report";
  }

  // Tells the registered updater peer to end and waits for it.
  void EndUpdater() {
    HWND updater = state().updaterWindow();
    state().StopCompanions();
    if (updater) WaitForOwnerExit(updater);
  }

  // Reads the plugin window's pixels as painted (top-down BGRA).
  std::vector<unsigned char> CapturePlugin() {
    std::vector<unsigned char> pixels(static_cast<size_t>(kAreaWidth) * kAreaHeight * 4);
    HDC windowDc = GetDC(plugin_);
    HDC memory = CreateCompatibleDC(windowDc);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kAreaWidth;
    info.bmiHeader.biHeight = -kAreaHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    common::ScopedGdiObject dib(
        CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    HGDIOBJ old = SelectObject(memory, dib.Get());
    BitBlt(memory, 0, 0, kAreaWidth, kAreaHeight, windowDc, 0, 0, SRCCOPY);
    GdiFlush();
    memcpy(pixels.data(), bits, pixels.size());
    SelectObject(memory, old);
    dib.Close();
    DeleteDC(memory);
    ReleaseDC(plugin_, windowDc);
    return pixels;
  }

  static COLORREF PixelAt(const std::vector<unsigned char>& pixels, int x, int y) {
    const unsigned char* p = &pixels[(static_cast<size_t>(y) * kAreaWidth + x) * 4];
    return RGB(p[2], p[1], p[0]);
  }

  // Width of the run of `colour` starting at (x, y).
  static int RunLength(const std::vector<unsigned char>& pixels, int x, int y, COLORREF colour) {
    int length = 0;
    while (x + length < kAreaWidth && PixelAt(pixels, x + length, y) == colour) ++length;
    return length;
  }

  PluginState state_;
  HWND host_ = nullptr;
  HWND plugin_ = nullptr;
};

std::vector<std::string> PluginCoreTest::g_verifiedPaths;
bool PluginCoreTest::g_verifierAccepts = true;

const COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kPanelGray = RGB(40, 40, 40);

TEST_F(PluginCoreTest, ActiveXStartsOneHiddenUpdaterAndDrawsItsProgress) {
  // Two calls before the first paint: one start, with the last command.
  ASSERT_EQ(PLUGIN_OK, state().GameStart(plugin_, "first call", kAllowedOrigin));
  EXPECT_TRUE(state().startPending());
  StartWithScript("progress");
  EXPECT_FALSE(state().startPending());
  EXPECT_EQ(1, CountProcesses("Pulldock.exe"));

  EXPECT_STREQ(BinFolder().c_str(), state().pluginFolder());
  char current[MAX_PATH] = {};
  GetCurrentDirectoryA(sizeof current, current);
  EXPECT_STREQ(BinFolder().c_str(), current);
  EXPECT_STREQ("qzone", state().platform());
  EXPECT_STREQ("kvrq", state().gameName());
  EXPECT_EQ(plugin_, state().pluginWindow());
  ASSERT_NE(nullptr, state().updaterWindow());

  // Started hidden, with the start command and the plugin window as its last number.
  char expected[256];
  common::FormatText(expected, sizeof expected,
                 "start show=0 args=u123 7 pid=qzone,game=kvrq,script=progress %d",
                 static_cast<int>(reinterpret_cast<LONG_PTR>(plugin_)));
  EXPECT_NE(std::string::npos, testbed::ReadWholeFile(InBin("Pulldock.exe.log")).find(expected));

  ProgressPanel& panel = state().panel();
  EXPECT_TRUE(panel.visible());
  EXPECT_EQ(50, panel.bar0());
  EXPECT_EQ(25, panel.bar1());
  EXPECT_STREQ("37 kb/s", panel.speedText());
  EXPECT_STREQ("Update files(42%)...", panel.statusText());

  UpdateWindow(plugin_);
  std::vector<unsigned char> pixels = CapturePlugin();
  const PanelLayout& layout = panel.layout();
  EXPECT_EQ(49, layout.origin.x);
  EXPECT_EQ(291, layout.origin.y);
  EXPECT_EQ(361, RunLength(pixels, layout.bar0.x, layout.bar0.y + 3, kRed));
  EXPECT_EQ(kPanelGray, PixelAt(pixels, layout.bar0.x + 361, layout.bar0.y + 3));
  EXPECT_EQ(180, RunLength(pixels, layout.bar1.x, layout.bar1.y + 3, kBlue));
  EXPECT_EQ(kPanelGray, PixelAt(pixels, layout.bar1.x + 180, layout.bar1.y + 3));
  // Logo centred: 100 x 50 in 900 x 500.
  EXPECT_EQ(RGB(0, 255, 0), PixelAt(pixels, 400, 225));
  EXPECT_EQ(RGB(0, 255, 0), PixelAt(pixels, 499, 274));
}

TEST_F(PluginCoreTest, NpapiStartsAtOnceAndRepaintsOnEveryMessage) {
  Configure(PluginKind::Npapi);
  EXPECT_EQ(PLUGIN_E_NO_WINDOW, state().GameStart(nullptr, "u1 script=progress", kAllowedOrigin));
  EXPECT_EQ(0, CountProcesses("Pulldock.exe"));

  state().AttachWindow(plugin_);
  StartWithScript("progress+finish");
  EXPECT_FALSE(state().startPending());
  EXPECT_STREQ("Update files(100%)...", state().panel().statusText());

  // No UpdateWindow here: the last progress message already painted the full bars.
  std::vector<unsigned char> pixels = CapturePlugin();
  const PanelLayout& layout = state().panel().layout();
  EXPECT_EQ(722, RunLength(pixels, layout.bar0.x, layout.bar0.y, kRed));
  EXPECT_EQ(722, RunLength(pixels, layout.bar1.x, layout.bar1.y + 6, kBlue));

  // The NPAPI plugin leaves the game start to the updater.
  LRESULT result = 0;
  EXPECT_FALSE(state().HandleMessage(plugin_, WM_HOST_LAUNCH_GAME, 0, 0, &result));
}

TEST_F(PluginCoreTest, GameGetsInputAndResize) {
  // Input before any game registered stays with the plugin window.
  LRESULT result = 0;
  EXPECT_FALSE(state().HandleMessage(plugin_, WM_KEYDOWN, 'A', 1, &result));
  EXPECT_EQ(PLUGIN_OK, state().ResetSize(640, 480, kAllowedOrigin));

  // The updater asks the ActiveX control to launch the game, which registers itself.
  // The browser may have moved its current directory since GameStart: the game still
  // comes from the plugin's folder, after the verifier accepted that very file.
  ASSERT_EQ(PLUGIN_OK, state().GameStart(plugin_, "u123 7 pid=qzone,game=kvrq,script=launch",
                                         kAllowedOrigin));
  char elsewhere[MAX_PATH] = {};
  GetTempPathA(sizeof elsewhere, elsewhere);
  ASSERT_TRUE(SetCurrentDirectoryA(elsewhere));
  ASSERT_TRUE(PumpUntilPeerDone());
  ASSERT_TRUE(Pump([this](const MSG*) { return state().gameWindow() != nullptr; }))
      << "the game did not register";
  ASSERT_EQ(1u, g_verifiedPaths.size());
  EXPECT_EQ(InBin("Orvane.exe") + "|" + BinFolder(), g_verifiedPaths[0]);
  const std::string gameLog = testbed::ReadWholeFile(InBin("game.log"));
  char expected[256];
  common::FormatText(expected, sizeof expected, "script=launch %d 1",
                 static_cast<int>(reinterpret_cast<LONG_PTR>(plugin_)));
  EXPECT_NE(std::string::npos, gameLog.find(expected)) << gameLog;
  common::FormatText(expected, sizeof expected, "host %d mode 1",
                 static_cast<int>(reinterpret_cast<LONG_PTR>(plugin_)));
  EXPECT_NE(std::string::npos, gameLog.find(expected)) << gameLog;

  PostMessageA(plugin_, WM_KEYDOWN, 'A', 0x001E0001);
  PostMessageA(plugin_, WM_KEYUP, 'A', static_cast<LPARAM>(0xC01E0001));
  PostMessageA(plugin_, WM_IME_CHAR, 0xB0A1, 0);
  MSG msg;
  while (PeekMessageA(&msg, plugin_, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  EXPECT_TRUE(state().HandleMessage(plugin_, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0, &result));
  // Synchronous: when ResetSize returns, the game has handled the size.
  EXPECT_EQ(PLUGIN_OK, state().ResetSize(800, 600, kAllowedOrigin));

  HWND game = state().gameWindow();
  HWND updater = state().updaterWindow();
  state().StopCompanions();
  EXPECT_EQ(nullptr, state().gameWindow());
  EXPECT_EQ(nullptr, state().updaterWindow());
  ASSERT_TRUE(WaitForOwnerExit(game));
  ASSERT_TRUE(WaitForOwnerExit(updater));

  const std::string finalLog = testbed::ReadWholeFile(InBin("game.log"));
  for (const char* line : {"keydown 65 1966081", "keyup 65 3223191553", "imechar 45217 0",
                           "wheel 7864320 0", "resize 800 600", "destroy"})
    EXPECT_NE(std::string::npos, finalLog.find(line)) << line << "\n" << finalLog;
  // The size sent before the game registered reached nobody.
  EXPECT_EQ(std::string::npos, finalLog.find("resize 640 480"));
  EXPECT_NE(std::string::npos, testbed::ReadWholeFile(InBin("Pulldock.exe.log")).find("destroy main"));
}

TEST_F(PluginCoreTest, BarUpdateInvalidatesOnlyItsRectangles) {
  // ActiveX: a bar update repaints the bar and its fixed rectangle, a status or
  // speed update nothing.
  StartWithScript("");
  UpdateWindow(plugin_);
  const PanelLayout& layout = state().panel().layout();
  struct Case {
    UINT message;
    WPARAM wParam;
    PanelRect bar, fixed;
    bool repaints;
  } cases[] = {
      {WM_HOST_PROGRESS, 0, layout.barRect0, kFixedRect0, true},
      {WM_HOST_PROGRESS, 1, layout.barRect1, kFixedRect1, true},
      {WM_HOST_PROGRESS, 2, {}, {}, false},
      {WM_HOST_STATUS, 2, {}, {}, false},
  };
  for (const Case& c : cases) {
    ValidateRect(plugin_, nullptr);
    LRESULT result = 1;
    ASSERT_TRUE(state().HandleMessage(plugin_, c.message, c.wParam, 30, &result));
    EXPECT_EQ(0, result);
    common::ScopedGdiObject expected(CreateRectRgn(0, 0, 0, 0));
    if (c.repaints) {
      common::ScopedGdiObject bar(CreateRectRgn(c.bar.left, c.bar.top, c.bar.right, c.bar.bottom));
      common::ScopedGdiObject fixed(
          CreateRectRgn(c.fixed.left, c.fixed.top, c.fixed.right, c.fixed.bottom));
      CombineRgn(common::GdiCast<HRGN>(expected), common::GdiCast<HRGN>(bar),
                 common::GdiCast<HRGN>(fixed), RGN_OR);
    }
    common::ScopedGdiObject update(CreateRectRgn(0, 0, 0, 0));
    GetUpdateRgn(plugin_, common::GdiCast<HRGN>(update), FALSE);
    EXPECT_TRUE(EqualRgn(common::GdiCast<HRGN>(expected), common::GdiCast<HRGN>(update)))
        << c.message << "," << c.wParam;
  }
}

TEST_F(PluginCoreTest, InputMethodContextIsCreatedOnceAndFollowsTheGame) {
  StartWithScript("imeon+imeon");
  HIMC first = ImmGetContext(plugin_);
  ASSERT_NE(nullptr, first);
  EXPECT_TRUE(ImmGetOpenStatus(first));
  ImmReleaseContext(plugin_, first);

  EndUpdater();
  StartWithScript("imeoff");
  HIMC none = ImmGetContext(plugin_);
  EXPECT_EQ(nullptr, none);
  if (none) ImmReleaseContext(plugin_, none);

  EndUpdater();
  StartWithScript("imeon");
  HIMC again = ImmGetContext(plugin_);
  EXPECT_EQ(first, again);  // the one context of the process, not a new one
  if (again) ImmReleaseContext(plugin_, again);
}

TEST_F(PluginCoreTest, ErrorReportsEndTheUpdaterAndShowTheirBox) {
  struct Case {
    const char* script;
    const char* text;
    bool icon;
  } cases[] = {
      {"neterror", "Network anomaly, update file failed, please refresh the page to connect again!",
       false},
      {"saveerror", "Failed to save file, please refresh the page to re start the game!", false},
      {"filebusy",
       "The file is being used by another person or program,\nPleaseClose any program may use "
       "this file and try again!",
       true},
  };
  PluginOptions options;
  options.kind = PluginKind::ActiveX;
  options.moduleFileName = kModuleName;
  options.lockModule = LockModuleForTest;
  options.unlockModule = UnlockModuleForTest;
  state().Configure(options);
  g_locksAtBox.clear();
  ScopedHook hook(SetWindowsHookExA(WH_CBT, BoxHook, nullptr, GetCurrentThreadId()));
  g_boxHook = hook.Get();
  ASSERT_NE(nullptr, g_boxHook);
  for (const Case& c : cases) {
    g_seenBoxes.clear();
    DeleteFileA(InBin("Pulldock.exe.log").c_str());
    std::string command = std::string("u1 script=") + c.script;
    ASSERT_EQ(PLUGIN_OK, state().GameStart(plugin_, command.c_str(), kAllowedOrigin));
    // The box's own modal loop dispatches the peer's report; wait for the box instead.
    ASSERT_TRUE(Pump([](const MSG* msg) { return !msg && !g_seenBoxes.empty(); })) << c.script;
    HWND updater = state().updaterWindow();
    ASSERT_EQ(1u, g_seenBoxes.size()) << c.script;
    EXPECT_EQ("Error", g_seenBoxes[0].caption);
    EXPECT_EQ(c.text, g_seenBoxes[0].text);
    EXPECT_EQ(c.icon, g_seenBoxes[0].hasIcon) << c.script;
    // The updater was told to end; its handle stays registered.
    ASSERT_TRUE(WaitForOwnerExit(updater)) << c.script;
    EXPECT_NE(std::string::npos, testbed::ReadWholeFile(InBin("Pulldock.exe.log")).find("destroy main"));
    EXPECT_EQ(updater, state().updaterWindow());
  }
  // With no updater registered the box still shows.
  state().StopCompanions();
  g_seenBoxes.clear();
  PostMessageA(plugin_, WM_HOST_NET_ERROR, 0, 0);
  EXPECT_TRUE(Pump([](const MSG* msg) { return !msg && !g_seenBoxes.empty(); }));
  EXPECT_EQ(nullptr, state().updaterWindow());
  // The module was held while each box was open, and let go afterwards.
  EXPECT_EQ(std::vector<int>(4, 1), g_locksAtBox);
  EXPECT_EQ(0, g_moduleLocks);
}

TEST_F(PluginCoreTest, TeardownEndsTheUpdaterBeforeTheGame) {
  // The peer registers two windows of one thread: its own as the updater and a
  // second one as the game, so its log shows the order of the two posts.
  StartWithScript("second");
  HWND updater = state().updaterWindow();
  ASSERT_NE(nullptr, state().gameWindow());
  state().StopCompanions();
  ASSERT_TRUE(WaitForOwnerExit(updater));
  const std::string log = testbed::ReadWholeFile(InBin("Pulldock.exe.log"));
  size_t main = log.find("destroy main"), second = log.find("destroy second");
  ASSERT_NE(std::string::npos, main);
  ASSERT_NE(std::string::npos, second);
  EXPECT_LT(main, second);
}

TEST_F(PluginCoreTest, PagesOutsideTheAllowedOriginsAreRefused) {
  struct Case {
    const char* settings;
    const char* origin;
  } cases[] = {
      {kAllowedOrigin, "http://evil.test"},
      {kAllowedOrigin, ""},
      {"", kAllowedOrigin},  // an empty setting allows nothing
  };
  for (const Case& c : cases) {
    WriteSettings(c.settings);
    DeleteFileA(InBin("plugin.log").c_str());
    state().ReloadSettings();
    EXPECT_EQ(PLUGIN_E_ORIGIN_REFUSED, state().GameStart(plugin_, "u1 script=progress", c.origin));
    EXPECT_FALSE(state().startPending());
    EXPECT_EQ(PLUGIN_E_ORIGIN_REFUSED, state().ResetSize(800, 600, c.origin));
    const std::string log = testbed::ReadWholeFile(InBin("plugin.log"));
    EXPECT_NE(std::string::npos, log.find("refused GameStart from origin")) << log;
    EXPECT_NE(std::string::npos, log.find("refused ResetSize from origin")) << log;
  }
  UpdateWindow(plugin_);
  EXPECT_EQ(0, CountProcesses("Pulldock.exe"));

  // A forged line break in the origin stays on its own log line.
  WriteSettings(kAllowedOrigin);
  state().ReloadSettings();
  DeleteFileA(InBin("plugin.log").c_str());
  state().ResetSize(1, 1, "http://x.test\r\n2026-01-01 00:00:00 forged");
  const std::string log = testbed::ReadWholeFile(InBin("plugin.log"));
  EXPECT_EQ(1, std::count(log.begin(), log.end(), '\n')) << log;
}

// ---- several plugin instances in one browser process ----

class TwoInstancesTest : public PluginCoreTest {
 protected:
  void SetUp() override {
    PluginCoreTest::SetUp();
    PluginOptions options;
    options.kind = PluginKind::ActiveX;
    options.moduleFileName = kModuleName;
    options.verifyGame = RecordingVerifier;
    other_.Configure(options);
    RECT area = {0, 0, 300, 200};
    otherWindow_ = CreatePluginWindow(host_, area);
    ASSERT_NE(nullptr, otherWindow_);
    other_.AttachWindow(otherWindow_);
  }
  void TearDown() override {
    HWND updater = other_.updaterWindow();
    other_.StopCompanions();
    if (updater) WaitForOwnerExit(updater);
    PluginCoreTest::TearDown();
  }

  static DWORD OwnerOf(HWND window) {
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    return id;
  }

  PluginState other_;
  HWND otherWindow_ = nullptr;
};

// A pending start runs at the paint of the control that asked for it, with that
// control's window; teardown of one control ends only its own updater.
TEST_F(TwoInstancesTest, EachKeepsItsOwnStartUpdaterAndTeardown) {
  ASSERT_EQ(PLUGIN_OK, state().GameStart(plugin_, "u1 script=progress", kAllowedOrigin));
  InvalidateRect(otherWindow_, nullptr, TRUE);
  UpdateWindow(otherWindow_);
  EXPECT_TRUE(state().startPending()) << "another control's paint ran this start";
  EXPECT_FALSE(other_.startPending());
  EXPECT_EQ(0, CountProcesses("Pulldock.exe"));

  ASSERT_TRUE(PumpUntilPeerDone());
  ASSERT_NE(nullptr, state().updaterWindow());
  EXPECT_EQ(nullptr, other_.updaterWindow());
  EXPECT_EQ(plugin_, state().pluginWindow());

  ASSERT_EQ(PLUGIN_OK, other_.GameStart(otherWindow_, "u2 script=progress", kAllowedOrigin));
  ASSERT_TRUE(PumpUntilPeerDone());
  ASSERT_NE(nullptr, other_.updaterWindow());
  HWND mine = state().updaterWindow(), theirs = other_.updaterWindow();
  EXPECT_NE(OwnerOf(mine), OwnerOf(theirs));
  EXPECT_EQ(state().updaterProcessId(), OwnerOf(mine));
  EXPECT_EQ(other_.updaterProcessId(), OwnerOf(theirs));
  EXPECT_EQ(2, CountProcesses("Pulldock.exe"));
  // Each updater's progress reached only its own panel.
  EXPECT_EQ(50, state().panel().bar0());
  EXPECT_EQ(50, other_.panel().bar0());

  // The other page goes away: its updater ends, this one keeps running.
  const DWORD myUpdater = OwnerOf(mine);
  other_.StopCompanions();
  ASSERT_TRUE(WaitForOwnerExit(theirs));
  EXPECT_FALSE(testbed::WaitProcessEnd(myUpdater, 500)) << "teardown ended another control's updater";
  EXPECT_EQ(mine, state().updaterWindow());
}

// A second start of one control ends its first updater before the next one runs, so
// that two updaters never write the same data folder.
TEST_F(PluginCoreTest, SecondStartEndsTheFirstUpdaterFirst) {
  StartWithScript("progress");
  const DWORD first = state().updaterProcessId();
  ASSERT_NE(0u, first);

  ASSERT_EQ(PLUGIN_OK, state().GameStart(plugin_, "u123 7 script=progress", kAllowedOrigin));
  UpdateWindow(plugin_);  // the paint that runs the start
  EXPECT_TRUE(testbed::WaitProcessEnd(first, 0)) << "the first updater still runs";
  ASSERT_TRUE(PumpUntilPeerDone());
  EXPECT_NE(0u, state().updaterProcessId());
  EXPECT_NE(first, state().updaterProcessId());
  EXPECT_EQ(1, CountProcesses("Pulldock.exe"));
  // It was asked to end as at teardown, and ended before the second one started.
  const std::string log = testbed::ReadWholeFile(InBin("Pulldock.exe.log"));
  size_t ended = log.find("destroy main");
  size_t second = log.find("start show=0 args=u123 7 script=progress");
  ASSERT_NE(std::string::npos, ended) << log;
  ASSERT_NE(std::string::npos, second) << log;
  EXPECT_LT(ended, second) << log;

  // An updater that has not registered yet is ended too.
  ASSERT_EQ(PLUGIN_OK, state().GameStart(plugin_, "u3 script=progress", kAllowedOrigin));
  UpdateWindow(plugin_);
  const DWORD unregistered = state().updaterProcessId();
  ASSERT_EQ(PLUGIN_OK, state().GameStart(plugin_, "u4 script=progress", kAllowedOrigin));
  UpdateWindow(plugin_);
  EXPECT_TRUE(testbed::WaitProcessEnd(unregistered, 0));
  ASSERT_TRUE(PumpUntilPeerDone());
  EXPECT_EQ(1, CountProcesses("Pulldock.exe"));
}

// The game is started only for an updater this control started, once, and only when
// the verifier accepts it; every refusal leaves a line in plugin.log.
TEST_F(PluginCoreTest, GameStartNeedsAnUpdaterOfThisControlAndTheVerifier) {
  // No updater: a launch request from anyone is refused.
  PostMessageA(plugin_, WM_HOST_LAUNCH_GAME, 0, 0);
  testbed::PumpFor(300);
  EXPECT_TRUE(g_verifiedPaths.empty());
  EXPECT_NE(std::string::npos,
            testbed::ReadWholeFile(InBin("plugin.log")).find("refused game start: no updater"));

  // The verifier refuses the program.
  g_verifierAccepts = false;
  StartWithScript("launch");
  testbed::PumpFor(300);
  EXPECT_EQ(1u, g_verifiedPaths.size());
  EXPECT_NE(std::string::npos, testbed::ReadWholeFile(InBin("plugin.log"))
                                   .find("Orvane.exe failed verification (refused by the test)"));

  // Accepted: one game for this updater; a repeated request starts no second one.
  g_verifierAccepts = true;
  EndUpdater();
  StartWithScript("launch+launch");
  ASSERT_TRUE(Pump([this](const MSG*) { return state().gameWindow() != nullptr; }));
  testbed::PumpFor(500);
  EXPECT_EQ(2u, g_verifiedPaths.size());
  EXPECT_EQ(1, CountProcesses("Orvane.exe"));
}

// The updater keeps 511 bytes of its command line: the core cuts the page's command so
// that the window number always arrives whole, and cuts on a character boundary.
TEST_F(PluginCoreTest, LongStartCommandLeavesTheWindowNumberWhole) {
  // The double-byte text starts at an even offset, so a plain cut at the limit (odd)
  // would keep half of its last character.
  const std::string prefix = "u1 script=progress  ";
  std::string doubleByte;
  for (int i = 0; i < 300; ++i) doubleByte += "\xd6\xd0";
  struct Case {
    const char* name;
    std::string command;
    bool needs936;
  } cases[] = {
      {"ascii", "u1 script=progress," + std::string(600, 'x'), false},
      {"double-byte", prefix + doubleByte, true},
  };
  for (const Case& c : cases) {
    if (c.needs936 && GetACP() != 936) continue;
    EndUpdater();
    DeleteFileA(InBin("Pulldock.exe.log").c_str());
    ASSERT_EQ(PLUGIN_OK, state().GameStart(plugin_, c.command.c_str(), kAllowedOrigin)) << c.name;
    ASSERT_TRUE(PumpUntilPeerDone()) << c.name << ": the updater found no plugin window";
    ASSERT_NE(nullptr, state().updaterWindow()) << c.name;
    const std::string kept = state().startCommand();
    EXPECT_LE(kept.size(), PluginState::kMaxStartCommand) << c.name;
    EXPECT_EQ(0u, c.command.find(kept)) << c.name;
    if (c.needs936) {
      EXPECT_EQ(0u, (kept.size() - prefix.size()) % 2) << "half a character kept";
    }
    std::string log = testbed::ReadWholeFile(InBin("Pulldock.exe.log"));
    std::string args = log.substr(log.find("args=") + 5);
    args = args.substr(0, args.find("\r\n"));
    EXPECT_LE(args.size(), 511u) << c.name;
    EXPECT_EQ(kept + " " + std::to_string(static_cast<int>(reinterpret_cast<LONG_PTR>(plugin_))),
              args)
        << c.name;
  }
}

TEST_F(PluginCoreTest, ModuleNameMustBeInTheModulePath) {
  Configure(PluginKind::ActiveX, "MSZarnGameWebPlugin_X64.dll");
  EXPECT_EQ(PLUGIN_E_MODULE_NOT_FOUND,
            state().GameStart(plugin_, "u1 script=progress", kAllowedOrigin));
  EXPECT_FALSE(state().startPending());
  // A name that differs only in case is found by the lower-case search.
  Configure(PluginKind::ActiveX, "Plugin_Core_WinTests.exe");
  EXPECT_EQ(PLUGIN_OK, state().GameStart(plugin_, "", kAllowedOrigin));
  EXPECT_TRUE(state().startPending());
  // An empty command still starts the updater, with empty parameters.
  UpdateWindow(plugin_);
  EXPECT_FALSE(state().startPending());
  WaitForProcessesToEnd("Pulldock.exe");
  EXPECT_NE(std::string::npos, testbed::ReadWholeFile(InBin("Pulldock.exe.log")).find("start show=0 args=\r\n"));
}

}  // namespace

namespace {

TEST_F(PluginCoreTest, PanelImagesComeFromTheFolderThenTheCurrentDirectory) {
  // The preferred folder has its own background and a damaged logo; the bars are
  // only in the current directory (the test program's folder).
  const std::string preferred = InBin("preferred");
  CreateDirectoryA(preferred.c_str(), nullptr);
  WriteSolidPng(preferred + "\\progress_bg.png", 802, 40, 9, 9, 9);
  testbed::WriteWholeFile(preferred + "\\log.png", std::string("\x89PNG\r\n\x1a\n", 8) + "truncated");
  SetCurrentDirectoryA(BinFolder().c_str());

  ProgressPanel& panel = state().panel();
  panel.SetFolder(preferred.c_str());
  panel.Init(plugin_, "");
  EXPECT_EQ(preferred + "\\progress_bg.png", panel.imagePath(ProgressPanel::kBackground));
  EXPECT_EQ(InBin("progress_1.png"), panel.imagePath(ProgressPanel::kBar0));
  EXPECT_EQ(InBin("progress_2.png"), panel.imagePath(ProgressPanel::kBar1));
  EXPECT_TRUE(panel.hasImage(ProgressPanel::kBar0));
  EXPECT_FALSE(panel.hasImage(ProgressPanel::kLogo));  // unreadable: drawn without that layer

  // Without a preferred folder, the per-user folder given by the plugin comes first.
  panel.SetFolder("");
  panel.Init(plugin_, preferred.c_str());
  EXPECT_EQ(preferred + "\\progress_bg.png", panel.imagePath(ProgressPanel::kBackground));

  panel.SetBar0(100);
  panel.SetVisible(true);
  InvalidateRect(plugin_, nullptr, TRUE);
  UpdateWindow(plugin_);
  std::vector<unsigned char> pixels = CapturePlugin();
  const PanelLayout& layout = panel.layout();
  EXPECT_EQ(RGB(9, 9, 9), PixelAt(pixels, layout.origin.x + 2, layout.origin.y + 2));
  EXPECT_EQ(722, RunLength(pixels, layout.bar0.x, layout.bar0.y, kRed));

  panel.SetFolder("");
  panel.SetBar0(0);
  DeleteFileA((preferred + "\\progress_bg.png").c_str());
  DeleteFileA((preferred + "\\log.png").c_str());
  RemoveDirectoryA(preferred.c_str());
}

TEST(StartCommandConversion, CutsOnACharacterBoundary) {
  if (GetACP() != 936) GTEST_SKIP() << "needs code page 936";
  std::wstring command = L"u12 " + std::wstring(300, L'\x4E2D');  // 300 x U+4E2D, two bytes each
  char out[512];
  ConvertStartCommand(command.c_str(), static_cast<int>(command.size()), out, sizeof out);
  ASSERT_EQ(510u, strlen(out));  // 511 would split the 254th character
  EXPECT_EQ(0, memcmp(out, "u12 \xd6\xd0", 6));
  EXPECT_EQ(0, memcmp(out + 508, "\xd6\xd0", 2));

  ConvertStartCommand(L"pid=qzone,game=kvrq", 19, out, sizeof out);
  EXPECT_STREQ("pid=qzone,game=kvrq", out);
  ConvertStartCommand(L"", 0, out, sizeof out);
  EXPECT_STREQ("", out);
}

}  // namespace
}  // namespace plugin_core
