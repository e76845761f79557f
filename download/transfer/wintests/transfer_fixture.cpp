#include "download/transfer/wintests/transfer_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "download/config/engine_state.h"
#include "common/host_messages.h"

namespace xfer_test {
namespace {

std::string g_workDir;
HWND g_window = nullptr;

std::string ToWindowsPath(const std::string& unixPath) {
  std::string path = "Z:" + unixPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = folder + "\\" + name;
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path);
      } else {
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(folder.c_str());
}

int ReadPort(const char* relative) {
  const char* binary = getenv("ZW_BINARY_DIR");
  if (binary == nullptr) return 0;
  std::ifstream in(ToWindowsPath(std::string(binary) + "/transfer-fixtures/" + relative));
  int port = 0;
  in >> port;
  return port;
}

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    // Process ids repeat under Wine: take a fresh folder each run.
    bool created = false;
    for (unsigned n = GetTickCount() % 100000, tries = 0; !created && tries < 1000; ++n, ++tries) {
      g_workDir = std::string(temp) + "xfer-" + std::to_string(n);
      created = CreateDirectoryA(g_workDir.c_str(), nullptr) != FALSE;
    }
    ASSERT_TRUE(created) << g_workDir;
    ASSERT_TRUE(SetCurrentDirectoryA(g_workDir.c_str()));
    vmr::g_bOldEnvironment = true;  // data directory = current directory
    g_window = CreateWindowExA(0, "STATIC", "xfer main", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(g_window, nullptr);
    vmr::g_mainWindow = g_window;
    ASSERT_NE(FaultPort(), 0) << "fault server port missing (run through ctest)";
    ASSERT_NE(NginxPort(), 0) << "nginx port missing (run through ctest)";
  }
  void TearDown() override {
    vmr::g_mainWindow = nullptr;
    DestroyWindow(g_window);
    WSACleanup();
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    SetCurrentDirectoryA(temp);
    RemoveTree(g_workDir);
  }
};

const ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

std::string WorkDir() { return g_workDir; }

std::string NewFolder(const char* name) {
  static int counter = 0;
  const std::string path = g_workDir + "\\" + name + std::to_string(++counter);
  CreateDirectoryA(path.c_str(), nullptr);
  return path;
}

int FaultPort() {
  static int port = ReadPort("fault.port");
  return port;
}
int NginxPort() {
  static int port = ReadPort("nginx/port");
  return port;
}
std::string FaultUrl(const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(FaultPort()) + path;
}
std::string NginxUrl(const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(NginxPort()) + path;
}
std::string NginxRoot() {
  return ToWindowsPath(std::string(getenv("ZW_BINARY_DIR")) + "/transfer-fixtures/www");
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WriteFileText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

size_t PivotalMark() { return ReadFileText(g_workDir + "\\pivotal.log").size(); }

std::string PivotalSince(size_t mark) {
  const std::string all = ReadFileText(g_workDir + "\\pivotal.log");
  return mark < all.size() ? all.substr(mark) : std::string();
}

int CountOf(const std::string& text, const std::string& needle) {
  int count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

int TakeNetErrors() {
  int count = 0;
  MSG message;
  while (PeekMessageA(&message, g_window, WM_HOST_NET_ERROR, WM_HOST_NET_ERROR, PM_REMOVE)) ++count;
  return count;
}

}  // namespace xfer_test
