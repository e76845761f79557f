#include "launcher/launch/game_launch.h"

#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "common/fixed_text.h"
#include "common/install_layout.h"
#include "launcher/launch/file_version.h"
#include "launcher/launch/launch_text.h"
#include "common/log/pivotal_log.h"
#include "common/codesign/program_verification.h"
#include "common/settings/install_settings.h"
#include "common/win_handle.h"

namespace launcher {
namespace {

// Process-wide: the download manager calls the launch routine on its update thread
// without arguments, and that thread may outlive the shell's session.
std::mutex g_contextLock;
LaunchContext g_context;
intptr_t g_lastLaunchResult = 0;

LaunchContext Context() {
  std::lock_guard<std::mutex> lock(g_contextLock);
  return g_context;
}

std::string CurrentDirectory() {
  char dir[MAX_PATH] = {};
  DWORD length = GetCurrentDirectoryA(MAX_PATH, dir);
  return (length && length < MAX_PATH) ? std::string(dir) : std::string();
}

std::string PublisherOf(const LaunchContext& context) {
  if (!context.publisherName.empty()) return context.publisherName;
  std::vector<std::string> problems;
  return common::LoadInstallSettings(CurrentDirectory().c_str(), &problems).publisherName;
}

// Verifies and logs a refusal; true when `path` may be started. `held` then keeps the
// verified file from being replaced: start the program before letting it go.
bool Accepted(const char* path, const LaunchContext& context, common::ScopedHandle* held) {
  common::VerifyResult result = common::VerifyProgram(path, PublisherOf(context).c_str(), held);
  if (result == common::VerifyResult::kAccepted) return true;
  common::PivotalLogf(common::kPivotalLongLine, "=>[error]: program refused (%s): %s\n", common::VerifyResultText(result), path);
  return false;
}

bool FileExists(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void RequestDestroy(HWND mainWindow) {
  if (mainWindow) PostMessageA(mainWindow, WM_DESTROY, 0, 0);
}

std::string ReadSmallFile(const char* path) {
  std::string text;
  FILE* file = fopen(path, "rb");
  if (!file) return text;
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0) text.append(chunk, got);
  fclose(file);
  return text;
}

void TerminateProcessById(DWORD processId) {
  common::ScopedHandle process(OpenProcess(PROCESS_ALL_ACCESS, FALSE, processId));
  if (process) TerminateProcess(process.Get(), 0);
}

// Ends every running process whose program name is in `names`. False when the
// process list cannot be read.
bool TerminateProcessesNamed(const std::vector<std::string>& names) {
  common::ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return false;
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32First(snapshot.Get(), &entry); more;
       more = Process32Next(snapshot.Get(), &entry)) {
    for (const std::string& name : names) {
      if (SameProcessName(entry.szExeFile, name.c_str())) {
        TerminateProcessById(entry.th32ProcessID);
        break;
      }
    }
  }
  return true;
}

// A self-update may only move forward: a validly signed but older launcher would bring
// back what a later one fixed. An equal version brings nothing new either, and a
// launcher that replaced itself with its own version would do so again at every
// update. Logs the refusal.
bool NewerThanThisProgram(const char* path) {
  FileVersion candidate, running;
  if (!ReadFileVersion(path, &candidate)) {
    common::PivotalLogf(common::kPivotalLongLine,
                        "=>[error]: self-update refused, the new launcher has no file version: %s\n", path);
    return false;
  }
  if (!ReadOwnFileVersion(&running)) {
    common::PivotalLogf(common::kPivotalLongLine,
                        "=>[error]: self-update refused, the running launcher has no file version to compare with!\n");
    return false;
  }
  if (running < candidate) return true;
  common::PivotalLogf(common::kPivotalLongLine,
                      "=>[error]: self-update refused, the new launcher %s is not newer than the running %s: %s\n",
                      candidate.Text().c_str(), running.Text().c_str(), path);
  return false;
}

}  // namespace

void SetLaunchContext(const LaunchContext& context) {
  std::lock_guard<std::mutex> lock(g_contextLock);
  g_context = context;
}

intptr_t LastLaunchResult() {
  std::lock_guard<std::mutex> lock(g_contextLock);
  return g_lastLaunchResult;
}

void GameFolder(char (&out)[512]) {
  LaunchContext context = Context();
  char appData[MAX_PATH] = {};
  if (context.platform == "qqgame") SHGetSpecialFolderPathA(nullptr, appData, CSIDL_APPDATA, FALSE);
  std::string folder = GameFolderFor(context.platform.c_str(), context.gameName.c_str(),
                                     CurrentDirectory().c_str(), appData);
  common::CopyText(out, folder.c_str());
}

void LaunchGameProgram() {
  LaunchContext context = Context();
  char folder[kGameFolderSize];
  GameFolder(folder);
  char program[MAX_PATH];
  common::FormatText(program, sizeof(program), "%s\\%s", folder, context.exeFile.c_str());
  int window = context.hosted ? static_cast<int>(reinterpret_cast<intptr_t>(context.hostWindow)) : 0;
  std::string arguments = GameArguments(context.gameCommand.c_str(), window,
                                        context.hosted ? 1 : 2, context.platform.c_str());

  intptr_t result = 0;
  common::ScopedHandle held;
  if (Accepted(program, context, &held)) {
    result = reinterpret_cast<intptr_t>(ShellExecuteA(
        nullptr, "open", program, arguments.empty() ? nullptr : arguments.c_str(), folder,
        SW_SHOWNORMAL));
    held.Close();
  }
  {
    std::lock_guard<std::mutex> lock(g_contextLock);
    g_lastLaunchResult = result;
  }
  if (context.markGameStarted) context.markGameStarted();
  bool suppressed = context.reporterSuppressed && context.reporterSuppressed();
  if (!suppressed && context.reportEvent) context.reportEvent("LaunchGame");
  if (context.platform == "qqgame") {
    if (context.hideAllViews) context.hideAllViews();
  } else {
    RequestDestroy(context.mainWindow);
  }
}

bool SelfUpdateHandOff() {
  LaunchContext context = Context();
  const std::string freshPath = common::FreshLauncherPath(".");
  const char* freshLauncher = freshPath.c_str();
  if (!FileExists(freshLauncher)) return false;
  // The patcher puts the new launcher in place of this one: both must be ours, and
  // both stay as verified until the patcher runs.
  common::ScopedHandle heldLauncher, heldPatcher;
  if (!Accepted(freshLauncher, context, &heldLauncher)) return false;
  if (!NewerThanThisProgram(freshLauncher)) return false;
  const char* patcher = ".\\DownloadTemp\\Orvpatch.exe";
  if (!Accepted(patcher, context, &heldPatcher)) return false;
  std::string currentDir = CurrentDirectory();
  std::string arguments = SelfUpdateArguments(GetCurrentProcessId(), currentDir.c_str(),
                                              !context.hosted, context.commandLine.c_str());
  ShellExecuteA(nullptr, "open", patcher, arguments.c_str(), currentDir.c_str(), SW_SHOWNORMAL);
  RequestDestroy(context.mainWindow);
  return true;
}

bool SetupHandOff() {
  LaunchContext context = Context();
  const char* installer = ".\\DownloadTemp\\Orvsetup.exe";
  common::ScopedHandle held;
  if (!FileExists(installer) || !Accepted(installer, context, &held)) return false;
  std::vector<std::string> names = ParseNavigatorList(ReadSmallFile("navigator.cfg"));
  if (!TerminateProcessesNamed(names)) return false;
  ShellExecuteA(nullptr, "open", installer, nullptr, nullptr, SW_SHOWNORMAL);
  RequestDestroy(context.mainWindow);
  return true;
}

void SetAppUserModelId(const char* text) {
  common::ScopedModule shell(LoadLibraryA("Shell32.dll"));
  if (!shell) return;
  using SetIdFunction = HRESULT(WINAPI*)(PCWSTR);
  auto setId = reinterpret_cast<SetIdFunction>(reinterpret_cast<void*>(
      GetProcAddress(shell.Get(), "SetCurrentProcessExplicitAppUserModelID")));
  if (setId) {
    std::wstring wide(1024, L'\0');
    int length = MultiByteToWideChar(CP_ACP, 0, text ? text : "", -1, &wide[0], 1024);
    wide.resize(length > 0 ? static_cast<size_t>(length) - 1 : 0);
    if (wide.size() > 63) wide.resize(63);
    setId(wide.c_str());
  }
}

}  // namespace launcher
