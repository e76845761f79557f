/*
 * Sets up the surroundings of a login page test and reads back what happened in them. The record's
 * constructor names a file through an environment variable and its queries read that file afresh,
 * so polling sees new lines. The windows object fills a session, and the recorded calls quote that
 * session's current state. Close requests land in one flag shared by the process, so one set of
 * windows should be in use at a time.
 */
#include "launcher/browser/wintests/login_page_support.h"

#include <ole2.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "launcher/browser/browser_window.h"
#include "launcher/wintests/launcher_harness.h"
#include "testbed/testkit/file_text.h"
#include "testbed/testkit/windows_path.h"

namespace launcher::pagetest {
namespace {

constexpr char kTestMainClass[] = "ZwPageTestMain";
bool g_closeRequested;

// OLE for the whole test program, as the launcher initialises it for its main thread.
class OleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
  void TearDown() override { OleUninitialize(); }
};
// Runs during static initialisation, which registers the environment before the tests start;
// GoogleTest owns the object and deletes it.
const auto* const g_oleEnvironment = ::testing::AddGlobalTestEnvironment(new OleEnvironment);

LRESULT CALLBACK TestMainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // DefWindowProcA would destroy the window on WM_CLOSE; returning 0 keeps it alive, so a test can
  // still use it after the request.
  if (message == WM_CLOSE) {
    g_closeRequested = true;
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

std::string PageUrl(const std::string& name) {
  std::string state = testbed::EnvironmentPath("ZW_LOGIN_PAGES");
  std::string port = testbed::ReadWholeFile(state + "\\port");
  while (!port.empty() && (port.back() == '\n' || port.back() == '\r')) port.pop_back();
  if (port.empty()) return std::string();
  return "http://127.0.0.1:" + port + "/" + name;
}

std::string StandinDll() { return testbed::EnvironmentPath("ZW_WEBPAGE_DLL"); }

StandinRecord::StandinRecord() {
  char temp[MAX_PATH] = {};
  GetTempPathA(sizeof temp, temp);
  static int counter = 0;
  char name[MAX_PATH];
  // The process id and the counter keep records apart. The path from GetTempPathA ends in a
  // backslash, so the name follows it directly.
  snprintf(name, sizeof name, "%szw-webpage-%lu-%d.log", temp, GetCurrentProcessId(), ++counter);
  m_path = name;
  DeleteFileA(m_path.c_str());
  SetEnvironmentVariableA("ZW_WEBPAGE_RECORD", m_path.c_str());
}

StandinRecord::~StandinRecord() {
  SetEnvironmentVariableA("ZW_WEBPAGE_RECORD", nullptr);
  DeleteFileA(m_path.c_str());
}

std::vector<std::string> StandinRecord::Lines() const {
  std::vector<std::string> lines;
  std::istringstream text(testbed::ReadWholeFile(m_path));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

int StandinRecord::IndexOf(const std::string& line) const {
  std::vector<std::string> lines = Lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == line) return static_cast<int>(i);
  }
  return -1;
}

bool StandinRecord::Has(const std::string& line) const { return IndexOf(line) >= 0; }

bool StandinRecord::HasPrefix(const std::string& prefix) const {
  for (const std::string& line : Lines()) {
    // compare cuts the range to the line's length, so a line shorter than the prefix is simply
    // unequal.
    if (line.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

int StandinRecord::Count(const std::string& line) const {
  int count = 0;
  for (const std::string& each : Lines()) count += each == line;
  return count;
}

StandaloneWindows::StandaloneWindows() {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  static bool registered = false;
  if (!registered) {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = TestMainProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kTestMainClass;
    // A class name can be registered once per process, hence the static flag; after a failure it
    // stays false and the next object tries again.
    registered = RegisterClassExA(&windowClass) != 0 && launcher::RegisterBrowserWindowClass(instance);
  }
  g_closeRequested = false;
  m_main = CreateWindowExA(0, kTestMainClass, "", WS_POPUP | WS_SYSMENU, 100, 100, 635, 430, nullptr,
                           nullptr, instance, nullptr);
  m_browser = launcher::CreateBrowserWindow(instance, m_main);
  m_session.launchMode = LaunchMode::Standalone;
  m_session.mainWindow = m_main;
  m_session.browserWindow = m_browser;
}

StandaloneWindows::~StandaloneWindows() {
  m_session.mainWindow = nullptr;
  m_session.browserWindow = nullptr;
  if (m_main) DestroyWindow(m_main);
}

bool StandaloneWindows::CloseRequested() const { return g_closeRequested; }

void RecordingActions::WriteIntoGameStep() {
  m_calls.push_back(std::string("step pid=") + m_session.startParams.platform +
                    " game=" + m_session.startParams.gameName);
}

void RecordingActions::ShowLoginFailure(HWND owner) {
  // The second test keeps a null owner from counting as owned when the session has no main window
  // either.
  m_calls.push_back(owner == m_session.mainWindow && owner ? "login-failure owned" : "login-failure unowned");
}

}  // namespace launcher::pagetest
