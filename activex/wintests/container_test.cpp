// The control in a real OLE container window (Wine's ATL host), registered by Wine's
// own regsvr32: in-place activation creates its child window; the site lock decides
// by the page URL; an allowed page's GameStart starts the hidden updater at the next
// paint and the panel draws.
#include <ocidl.h>
#include <oleidl.h>

#include <cstring>
#include <memory>

#include "GameWebPlugin_h.h"
#include "testbed/container/page_container.h"
#include "activex/wintests/test_support.h"

namespace {

const char kAllowedOrigin[] = "http://127.0.0.1:8080";
const wchar_t kAllowedPage[] = L"http://127.0.0.1:8080/game/index.html?server=1";
const wchar_t kForeignPage[] = L"http://127.0.0.1.evil.example:8080/\"x\r\ny";
const COLORREF kUnpainted = RGB(255, 0, 255);
constexpr DWORD kRunMs = 60000;

int CountLines(const std::string& text, const std::string& needle) {
  int count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

// Draws the control through IViewObject into a fresh bitmap and tells whether any
// pixel differs from the fill colour.
bool DrawChangesPixels(IUnknown* control) {
  IViewObject* view = nullptr;
  if (FAILED(control->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(&view)))) return false;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = 200;
  info.bmiHeader.biHeight = -100;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  common::ScopedGdiObject bitmap(CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  HGDIOBJ old = SelectObject(dc, bitmap.Get());
  auto* pixels = static_cast<DWORD*>(bits);
  const DWORD fill = 0x00FF00FF;
  for (int i = 0; i < 200 * 100; ++i) pixels[i] = fill;
  RECTL bounds = {0, 0, 200, 100};
  view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0);
  GdiFlush();
  bool changed = false;
  for (int i = 0; i < 200 * 100 && !changed; ++i) changed = pixels[i] != fill;
  SelectObject(dc, old);
  bitmap.Close();
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  view->Release();
  return changed;
}

// Windows standing in for the updater's and the game's main windows; they record the
// messages the control sends or posts to them.
struct Recorded {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Recorded>* g_recorded = nullptr;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_recorded && (message == WM_DESTROY || message == WM_KEYDOWN || message == 2536))
    g_recorded->push_back({window, message, wParam, lParam});
  return message == WM_DESTROY ? 0 : DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateRecordingWindow(const char* title) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = RecordingProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "AxRecordingWindow";
  RegisterClassA(&windowClass);
  return CreateWindowA("AxRecordingWindow", title, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                       GetModuleHandleA(nullptr), nullptr);
}

class ContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    folder_ = axtest::MakeInstallFolder("container-install", kAllowedOrigin);
    dll_ = folder_ + "\\MSZarnGameWebPlugin_X64.dll";
    ASSERT_TRUE(testbed::PathExists(folder_ + "\\Pulldock.exe")) << "Pulldock.exe is not built";
    ASSERT_EQ(testbed::RunProcess("regsvr32.exe /s \"" + dll_ + "\"", kRunMs).exitCode, 0u);
  }
  void TearDown() override {
    for (DWORD id : testbed::FindProcesses("Pulldock.exe", true)) testbed::EndProcess(id, 0, 5000);
    testbed::RunProcess("regsvr32.exe /s /u \"" + dll_ + "\"", kRunMs);
    CoUninitialize();
  }

  std::string folder_, dll_;
};

HWND ControlWindow(IUnknown* control) {
  IOleWindow* oleWindow = nullptr;
  if (FAILED(control->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&oleWindow)))) return nullptr;
  HWND child = nullptr;
  oleWindow->GetWindow(&child);
  oleWindow->Release();
  return child;
}

// One control on a page of its own, with a site that tells the page address.
struct ControlOnPage {
  testbed::PageContainer page;
  IGameWebCtrl* control = nullptr;
  IObjectWithSite* withSite = nullptr;
  testbed::PageSite* site = nullptr;

  HRESULT Create(const wchar_t* browserUrl, const wchar_t* documentUrl) {
    HRESULT hr = page.Create(L"MSZarnPlugin.ZarnPlugin_X64", 320, 240);
    if (FAILED(hr)) return hr;
    hr = page.control()->QueryInterface(IID_IGameWebCtrl, reinterpret_cast<void**>(&control));
    if (FAILED(hr)) return hr;
    hr = page.control()->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&withSite));
    if (FAILED(hr)) return hr;
    site = testbed::CreatePageSite(browserUrl);
    if (documentUrl) testbed::SetDocumentUrl(site, documentUrl);
    return withSite->SetSite(testbed::AsUnknown(site));
  }
  HWND window() const { return ControlWindow(page.control()); }
  // What the page's going away does: the site and the last references go.
  void Destroy() {
    if (withSite) {
      withSite->SetSite(nullptr);
      withSite->Release();
    }
    withSite = nullptr;
    if (control) control->Release();
    control = nullptr;
    if (site) testbed::AsUnknown(site)->Release();
    site = nullptr;
    page.Destroy();
  }
  ~ControlOnPage() { Destroy(); }
};

TEST_F(ContainerTest, InPlaceActivationCreatesTheChildWindow) {
  testbed::PageContainer page;
  ASSERT_EQ(page.Create(L"MSZarnPlugin.ZarnPlugin_X64", 640, 480), S_OK);
  IOleWindow* oleWindow = nullptr;
  ASSERT_EQ(page.control()->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&oleWindow)), S_OK);
  HWND child = nullptr;
  ASSERT_EQ(oleWindow->GetWindow(&child), S_OK);
  oleWindow->Release();
  ASSERT_TRUE(IsWindow(child));
  EXPECT_EQ(GetAncestor(child, GA_ROOT), page.window());
  char className[64] = {};
  GetClassNameA(child, className, sizeof(className));
  EXPECT_STREQ(className, "ZarnGameWebCtrl");
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(child, GWL_STYLE)), 0x56000000u);
  RECT client = {};
  GetClientRect(child, &client);
  EXPECT_GT(client.right, 0);
  EXPECT_GT(client.bottom, 0);

  // Moving the control moves its window.
  IOleInPlaceObject* inPlace = nullptr;
  ASSERT_EQ(page.control()->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)), S_OK);
  RECT position = {10, 20, 330, 260};
  EXPECT_EQ(inPlace->SetObjectRects(&position, &position), S_OK);
  GetClientRect(child, &client);
  EXPECT_EQ(client.right, 320);
  EXPECT_EQ(client.bottom, 240);
  // Deactivation destroys it.
  EXPECT_EQ(inPlace->InPlaceDeactivate(), S_OK);
  EXPECT_FALSE(IsWindow(child));
  inPlace->Release();
  page.Destroy();
}

TEST_F(ContainerTest, SiteLockThenOneUpdaterPerPaint) {
  testbed::PageContainer page;
  ASSERT_EQ(page.Create(L"MSZarnPlugin.ZarnPlugin_X64", 640, 480), S_OK);
  testbed::PumpFor(300);
  IGameWebCtrl* control = nullptr;
  ASSERT_EQ(page.control()->QueryInterface(IID_IGameWebCtrl, reinterpret_cast<void**>(&control)), S_OK);
  IObjectWithSite* withSite = nullptr;
  ASSERT_EQ(page.control()->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&withSite)), S_OK);
  testbed::PageSite* site = testbed::CreatePageSite(kAllowedPage);
  testbed::SetDocumentUrl(site, kForeignPage);
  ASSERT_EQ(withSite->SetSite(testbed::AsUnknown(site)), S_OK);
  EXPECT_FALSE(DrawChangesPixels(page.control())) << "the panel shows before any start";

  // The updater may end at once (no server configuration here): count starts.
  axtest::StartedProcessCounter started;
  ASSERT_TRUE(started.ok());
  BSTR command = SysAllocString(L"u123 7 pid=qzone,sid=9,game=kvrq");
  std::string log = folder_ + "\\plugin.log";

  // A page of another origin: refused, one log line per call, nothing started.
  EXPECT_EQ(control->GameStart(command), E_ACCESSDENIED);
  std::string text = testbed::ReadWholeFile(log);
  EXPECT_EQ(CountLines(text, "\n"), 1) << text;
  EXPECT_EQ(CountLines(text, "refused GameStart"), 1) << text;
  EXPECT_EQ(text.find("\r\ny"), std::string::npos) << "page text forged a log line";
  EXPECT_EQ(control->ResetSize(800, 600), E_ACCESSDENIED);
  EXPECT_EQ(CountLines(testbed::ReadWholeFile(log), "refused ResetSize"), 1);
  testbed::PumpFor(500);
  EXPECT_EQ(started.Started(), 0);

  // The allowed page: two calls before the paint start one updater.
  testbed::SetDocumentUrl(site, kAllowedPage);
  EXPECT_EQ(control->GameStart(command), S_OK);
  EXPECT_EQ(control->GameStart(command), S_OK);
  EXPECT_EQ(started.Started(), 0) << "started before the paint";
  testbed::PumpFor(1500);
  EXPECT_EQ(started.Started(), 1);
  EXPECT_TRUE(DrawChangesPixels(page.control())) << "the panel does not draw";
  EXPECT_EQ(control->ResetSize(800, 600), S_OK);  // no game yet: nothing to tell

  // Called again after the start, it starts another updater at the next paint.
  EXPECT_EQ(control->GameStart(command), S_OK);
  testbed::PumpFor(1500);
  EXPECT_EQ(started.Started(), 2);
  EXPECT_EQ(CountLines(testbed::ReadWholeFile(log), "refused"), 2) << "an allowed call was logged as refused";

  // The control's window carries the plugin protocol: registration of the updater
  // and the game, keyboard forwarding, ResetSize, and the ends at final release.
  std::vector<Recorded> recorded;
  g_recorded = &recorded;
  HWND updater = CreateRecordingWindow("updater");
  HWND game = CreateRecordingWindow("game");
  IOleWindow* oleWindow = nullptr;
  ASSERT_EQ(page.control()->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&oleWindow)), S_OK);
  HWND child = nullptr;
  oleWindow->GetWindow(&child);
  oleWindow->Release();
  EXPECT_EQ(SendMessageA(child, 2529, reinterpret_cast<WPARAM>(updater), 0), 0);  // WM_HOST_SET_UPDATER
  EXPECT_EQ(SendMessageA(child, 2531, reinterpret_cast<WPARAM>(game), 0), 0);     // WM_HOST_SET_GAME
  PostMessageA(child, WM_KEYDOWN, 'A', 0x1e0001);
  testbed::PumpFor(300);
  EXPECT_EQ(control->ResetSize(800, 600), S_OK);
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0].window, game);
  EXPECT_EQ(recorded[0].message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(recorded[0].wParam, static_cast<WPARAM>('A'));
  EXPECT_EQ(recorded[1].window, game);
  EXPECT_EQ(recorded[1].message, 2536u);  // WM_GAME_RESIZE
  EXPECT_EQ(recorded[1].wParam, 800u);
  EXPECT_EQ(recorded[1].lParam, 600);
  recorded.clear();

  SysFreeString(command);
  withSite->SetSite(nullptr);
  withSite->Release();
  control->Release();
  testbed::AsUnknown(site)->Release();
  page.Destroy();
  testbed::PumpFor(300);
  ASSERT_EQ(recorded.size(), 2u) << "final release must end the updater and the game";
  EXPECT_EQ(recorded[0].window, updater);
  EXPECT_EQ(recorded[0].message, static_cast<UINT>(WM_DESTROY));
  EXPECT_EQ(recorded[1].window, game);
  EXPECT_EQ(recorded[1].message, static_cast<UINT>(WM_DESTROY));
  g_recorded = nullptr;
  DestroyWindow(updater);
  DestroyWindow(game);
}

}  // namespace

namespace {

// The document the control sits in decides, not the browser's top-level location: a
// foreign frame inside an allowed page is refused, an allowed frame inside a foreign
// page is not.
TEST_F(ContainerTest, TheDocumentUrlDecidesOverTheBrowserLocation) {
  testbed::PageContainer page;
  ASSERT_EQ(page.Create(L"MSZarnPlugin.ZarnPlugin_X64", 320, 240), S_OK);
  IGameWebCtrl* control = nullptr;
  ASSERT_EQ(page.control()->QueryInterface(IID_IGameWebCtrl, reinterpret_cast<void**>(&control)), S_OK);
  IObjectWithSite* withSite = nullptr;
  ASSERT_EQ(page.control()->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&withSite)), S_OK);
  testbed::PageSite* site = testbed::CreatePageSite(kAllowedPage);
  testbed::SetDocumentUrl(site, L"https://ads.example.net/frame.html");
  ASSERT_EQ(withSite->SetSite(testbed::AsUnknown(site)), S_OK);

  EXPECT_EQ(control->ResetSize(640, 480), E_ACCESSDENIED);
  testbed::SetPageUrl(site, L"https://portal.example.net/");
  testbed::SetDocumentUrl(site, kAllowedPage);
  EXPECT_EQ(control->ResetSize(640, 480), S_OK);

  withSite->SetSite(nullptr);
  withSite->Release();
  control->Release();
  testbed::AsUnknown(site)->Release();
  page.Destroy();
}

}  // namespace

namespace {

// Two controls of one browser process: each one's start, updater, game and teardown
// are its own.
TEST_F(ContainerTest, TwoControlsInOneProcessKeepTheirOwnStartAndTeardown) {
  ControlOnPage first, second;
  ASSERT_EQ(first.Create(kAllowedPage, kAllowedPage), S_OK);
  ASSERT_EQ(second.Create(kAllowedPage, kAllowedPage), S_OK);
  testbed::PumpFor(300);
  axtest::StartedProcessCounter started;
  ASSERT_TRUE(started.ok());

  // Only the control that was asked starts, at its own paint, with its own window.
  BSTR command = SysAllocString(L"u123 7 pid=qzone,sid=9,game=kvrq");
  EXPECT_EQ(first.control->GameStart(command), S_OK);
  SysFreeString(command);
  testbed::PumpFor(1500);
  EXPECT_EQ(started.Started(), 1);
  EXPECT_TRUE(DrawChangesPixels(first.page.control()));
  EXPECT_FALSE(DrawChangesPixels(second.page.control())) << "the other control shows a start";

  // Each control registers its own updater and game (stand-in windows here).
  std::vector<Recorded> recorded;
  g_recorded = &recorded;
  HWND updaters[2] = {CreateRecordingWindow("updater 1"), CreateRecordingWindow("updater 2")};
  HWND games[2] = {CreateRecordingWindow("game 1"), CreateRecordingWindow("game 2")};
  HWND controls[2] = {first.window(), second.window()};
  for (int i = 0; i < 2; ++i) {
    SendMessageA(controls[i], 2529, reinterpret_cast<WPARAM>(updaters[i]), 0);
    SendMessageA(controls[i], 2531, reinterpret_cast<WPARAM>(games[i]), 0);
  }

  // The second page goes away: only its own updater and game are told to end.
  second.Destroy();
  testbed::PumpFor(300);
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0].window, updaters[1]);
  EXPECT_EQ(recorded[1].window, games[1]);
  recorded.clear();
  EXPECT_EQ(first.control->ResetSize(800, 600), S_OK);
  ASSERT_EQ(recorded.size(), 1u) << "the first control lost its game";
  EXPECT_EQ(recorded[0].window, games[0]);
  recorded.clear();

  first.Destroy();
  testbed::PumpFor(300);
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0].window, updaters[0]);
  EXPECT_EQ(recorded[1].window, games[0]);
  g_recorded = nullptr;
  for (HWND window : {updaters[0], updaters[1], games[0], games[1]}) DestroyWindow(window);
}

// Inside a client site, the page is the document the control sits in: when its address
// cannot be read, the browser's top-level location never stands in.
TEST_F(ContainerTest, TheBrowserLocationNeverStandsInForTheDocument) {
  struct Case {
    const char* name;
    std::wstring documentUrl;  // empty: offered but unreadable
    HRESULT expected;
  } cases[] = {
      {"unreadable document", L"", E_ACCESSDENIED},
      {"long address", std::wstring(kAllowedPage) + L"&pad=" + std::wstring(4000, L'p'), S_OK},
      {"look-alike host", L"http://127.0.0.\x0661:8080/game/", E_ACCESSDENIED},
      {"full-width digit", L"http://127.0.0.\xff11:8080/game/", E_ACCESSDENIED},
      {"blob address", L"blob:http://127.0.0.1:8080/0f6c1f9e", E_ACCESSDENIED},
      {"data address", L"data:text/html,http://127.0.0.1:8080/", E_ACCESSDENIED},
      {"zero-padded port", L"http://127.0.0.1:08080/game/", S_OK},
  };
  ControlOnPage page;
  ASSERT_EQ(page.Create(kAllowedPage, nullptr), S_OK);
  testbed::SetDocumentOffered(page.site, true);
  for (const Case& c : cases) {
    testbed::SetDocumentUrl(page.site, c.documentUrl);
    EXPECT_EQ(page.control->ResetSize(640, 480), c.expected) << c.name;
  }
}

// WM_HOST_LAUNCH_GAME is a message any local program can post: the control starts the
// game only after it started an updater itself, and only a verified Orvane.exe.
TEST_F(ContainerTest, LaunchRequestStartsNoUnverifiedGame) {
  // An unsigned program under the game's name.
  ASSERT_TRUE(CopyFileA((folder_ + "\\Pulldock.exe").c_str(), (folder_ + "\\Orvane.exe").c_str(), FALSE));
  ControlOnPage page;
  ASSERT_EQ(page.Create(kAllowedPage, kAllowedPage), S_OK);
  testbed::PumpFor(300);
  axtest::StartedProcessCounter started;
  ASSERT_TRUE(started.ok());
  const std::string log = folder_ + "\\plugin.log";
  DeleteFileA(log.c_str());  // the folder outlives the tests before (the DLL stays loaded)

  PostMessageA(page.window(), 2527, 0, 0);  // WM_HOST_LAUNCH_GAME before any start
  testbed::PumpFor(500);
  EXPECT_EQ(started.Started(), 0);
  EXPECT_NE(testbed::ReadWholeFile(log).find("refused game start: no updater"), std::string::npos);

  BSTR command = SysAllocString(L"u123 7 pid=qzone,sid=9,game=kvrq");
  EXPECT_EQ(page.control->GameStart(command), S_OK);
  SysFreeString(command);
  testbed::PumpFor(1500);
  ASSERT_EQ(started.Started(), 1);  // the updater
  PostMessageA(page.window(), 2527, 0, 0);
  testbed::PumpFor(1500);
  EXPECT_EQ(started.Started(), 1) << "an unsigned game was started";
  EXPECT_NE(testbed::ReadWholeFile(log).find("Orvane.exe failed verification"), std::string::npos)
      << testbed::ReadWholeFile(log);
}

}  // namespace

namespace {

// While an error box is open the page may go away: the control and its DLL stay until
// the box is closed and its message is done.
struct BoxScene {
  ControlOnPage* page = nullptr;
  HRESULT canUnloadWhileOpen = S_OK;
  bool pageDestroyed = false;
};
BoxScene g_box;

BOOL CALLBACK CloseDialog(HWND window, LPARAM) {
  char className[16] = {};
  GetClassNameA(window, className, sizeof className);
  if (strcmp(className, "#32770") == 0) PostMessageA(window, WM_COMMAND, IDOK, 0);
  return TRUE;
}

void CALLBACK WhileTheBoxIsOpen(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  if (!g_box.page) return;
  g_box.page->Destroy();  // the browser releases the page inside the box's loop
  g_box.page = nullptr;
  g_box.pageDestroyed = true;
  using CanUnload = HRESULT(STDAPICALLTYPE*)();
  auto canUnload = reinterpret_cast<CanUnload>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("MSZarnGameWebPlugin_X64.dll"), "DllCanUnloadNow")));
  g_box.canUnloadWhileOpen = canUnload ? canUnload() : E_FAIL;
  EnumThreadWindows(GetCurrentThreadId(), CloseDialog, 0);
}

TEST_F(ContainerTest, PageReleasedUnderAnErrorBoxKeepsTheDllUntilTheBoxCloses) {
  auto page = std::make_unique<ControlOnPage>();
  ASSERT_EQ(page->Create(kAllowedPage, kAllowedPage), S_OK);
  testbed::PumpFor(300);
  g_box = {};
  g_box.page = page.get();
  SetTimer(nullptr, 0, 500, WhileTheBoxIsOpen);
  PostMessageA(page->window(), 2532, 0, 0);  // WM_HOST_NET_ERROR: the box opens
  testbed::PumpFor(3000);
  ASSERT_TRUE(g_box.pageDestroyed) << "the box's loop never ran the timer";
  EXPECT_EQ(g_box.canUnloadWhileOpen, S_FALSE) << "the DLL could be unloaded under the box";
  EXPECT_EQ(page->control, nullptr);
}

}  // namespace

namespace {

// With a program signed by the installation's publisher, the launch request of this
// control's own updater starts the game from the plugin's folder, once.
TEST_F(ContainerTest, LaunchRequestStartsTheVerifiedGameOncePerUpdater) {
  const std::string signedGame =
      testbed::EnvironmentPath("ZW_BINARY_DIR") + "\\signed\\publisher\\trust_test_root.exe";
  ASSERT_TRUE(CopyFileA(signedGame.c_str(), (folder_ + "\\Orvane.exe").c_str(), FALSE));
  WritePrivateProfileStringA("Verification", "Publisher", "Zarn Test Publisher",
                             (folder_ + "\\settings.ini").c_str());
  ControlOnPage page;
  ASSERT_EQ(page.Create(kAllowedPage, kAllowedPage), S_OK);
  testbed::PumpFor(300);
  axtest::StartedProcessCounter started;
  ASSERT_TRUE(started.ok());

  BSTR command = SysAllocString(L"u123 7 pid=qzone,sid=9,game=kvrq");
  EXPECT_EQ(page.control->GameStart(command), S_OK);
  SysFreeString(command);
  testbed::PumpFor(1500);
  ASSERT_EQ(started.Started(), 1);  // the updater
  // plugin.log stays from the tests before: count the refusals this test adds.
  const std::string log = folder_ + "\\plugin.log";
  const int refusedBefore = CountLines(testbed::ReadWholeFile(log), "refused game start");
  PostMessageA(page.window(), 2527, 0, 0);
  testbed::PumpFor(1500);
  // The game started (a console program here, which may bring its console host along).
  EXPECT_GE(started.Started(), 2);
  EXPECT_EQ(CountLines(testbed::ReadWholeFile(log), "refused game start"), refusedBefore)
      << testbed::ReadWholeFile(log);
  PostMessageA(page.window(), 2527, 0, 0);  // a second request for the same updater
  testbed::PumpFor(1000);
  // Refused: the updater's one game has been started.
  const std::string text = testbed::ReadWholeFile(log);
  EXPECT_EQ(CountLines(text, "refused game start"), refusedBefore + 1) << text;
  EXPECT_EQ(text.rfind("refused game start: no updater"), text.rfind("refused game start")) << text;
}

}  // namespace
