/*
 * Sets up a global test environment with Winsock, a temporary work folder as current directory and
 * a message-only window, and gives the tests helpers built on that state. URLs are put together
 * from port numbers read out of files below ZW_BINARY_DIR. Posted network failures wait in the
 * window's queue until one of the Take functions removes them. Folder and window exist only
 * between SetUp and TearDown, so helpers that need them must be called from within tests.
 */
#include "download/transfer/wintests/transfer_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "common/host_messages.h"
#include "download/config/net_error.h"
#include "testbed/testkit/file_text.h"
#include "testbed/testkit/temp_folder.h"
#include "testbed/testkit/windows_path.h"

namespace xfer_test {

std::string FixturesDir() {
  return testbed::EnvironmentPath("ZW_BINARY_DIR") + "\\transfer-fixtures";
}

namespace {

std::unique_ptr<testbed::TempFolder> g_workFolder;
std::string g_workDir;
HWND g_window = nullptr;

// Gives 0 when the variable is empty and also when the file's text does not start with a number,
// as atoi does; SetUp fails on a 0 for the fault and nginx ports.
int ReadPort(const char* relative) {
  if (testbed::EnvironmentPath("ZW_BINARY_DIR").empty()) return 0;
  return atoi(testbed::ReadWholeFile(FixturesDir() + "\\" + relative).c_str());
}

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    g_workFolder = std::make_unique<testbed::TempFolder>("xfer-");
    g_workDir = g_workFolder->Path();
    ASSERT_FALSE(g_workDir.empty());
    ASSERT_TRUE(SetCurrentDirectoryA(g_workDir.c_str()));
    // STATIC is a system window class, so none has to be registered. The window belongs to the
    // thread that runs SetUp, and only that thread can take its messages or destroy it.
    g_window = CreateWindowExA(0, "STATIC", "xfer main", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(g_window, nullptr);
    ASSERT_NE(FaultPort(), 0) << "fault server port missing (run through ctest)";
    ASSERT_NE(NginxPort(), 0) << "nginx port missing (run through ctest)";
  }
  void TearDown() override {
    DestroyWindow(g_window);
    WSACleanup();
    // The work folder can go only when it is no longer the current directory.
    SetCurrentDirectoryA(testbed::ProgramFolder().c_str());
    g_workFolder.reset();
  }
};

// Registered during static initialisation, before the tests run; googletest owns the object and
// deletes it.
const ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

std::string WorkDir() { return g_workDir; }

std::string NewFolder(const char* name) {
  // One counter serves all names: "stop" and then "stall" give stop1 and stall2.
  static int counter = 0;
  const std::string path = g_workDir + "\\" + name + std::to_string(++counter);
  CreateDirectoryA(path.c_str(), nullptr);
  return path;
}

int FaultPort() {
  // Read on the first call and kept for the process, even when it is 0.
  static int port = ReadPort("fault.port");
  return port;
}
int NginxPort() {
  static int port = ReadPort("nginx\\port");
  return port;
}
std::string FaultUrl(const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(FaultPort()) + path;
}
std::string NginxUrl(const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(NginxPort()) + path;
}
int ThrottledNginxPort() {
  static int port = ReadPort("nginx\\throttled-port");
  return port;
}
std::string ThrottledNginxUrl(const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(ThrottledNginxPort()) + path;
}
std::string NginxRoot() { return FixturesDir() + "\\www"; }

size_t PivotalMark() { return testbed::ReadWholeFile(g_workDir + "\\pivotal.log").size(); }

std::string PivotalSince(size_t mark) {
  const std::string all = testbed::ReadWholeFile(g_workDir + "\\pivotal.log");
  // With a mark of 100 and a log of 140 bytes this gives the last 40; a log no longer than the
  // mark gives an empty string.
  return mark < all.size() ? all.substr(mark) : std::string();
}

int CountOf(const std::string& text, const std::string& needle) {
  int count = 0;
  // The search resumes one character on, so overlapping matches count: "aa" occurs twice in "aaa".
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

void PostNetErrorToMainWindow(void*, uint32_t runTag, unsigned kind) { vmr::PostNetError(g_window, runTag, kind); }

// The network-failure messages waiting for the test window, taken off its queue.
static std::vector<MSG> TakeNetErrorMessages() {
  // Every caller empties the queue of these messages, so a test that asks for tags and then for
  // kinds gets no kinds for the same posts.
  std::vector<MSG> taken;
  MSG message;
  while (PeekMessageA(&message, g_window, WM_HOST_NET_ERROR, WM_HOST_NET_ERROR, PM_REMOVE)) taken.push_back(message);
  return taken;
}

std::vector<unsigned> TakeNetErrorTags() {
  std::vector<unsigned> tags;
  for (const MSG& message : TakeNetErrorMessages()) tags.push_back(static_cast<unsigned>(message.wParam));
  return tags;
}

std::vector<unsigned> TakeNetErrorKinds() {
  std::vector<unsigned> kinds;
  for (const MSG& message : TakeNetErrorMessages()) kinds.push_back(static_cast<unsigned>(message.lParam));
  return kinds;
}

HWND MainWindow() { return g_window; }

int TakeNetErrors() { return static_cast<int>(TakeNetErrorMessages().size()); }

}  // namespace xfer_test
