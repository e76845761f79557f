#include "launcher/startup.h"

#include <objidl.h>
#include <gdiplus.h>

#include <string>
#include <vector>

#include "launcher/shell/companion.h"
#include "launcher/report/data_report.h"
#include "launcher/shell/download_control.h"
#include "common/fixed_text.h"
#include "common/install_layout.h"
#include "launcher/hall/game_hall.h"
#include "launcher/launch/game_launch.h"
#include "common/crypt/host_crypt.h"
#include "common/host_messages.h"
#include "common/settings/install_settings.h"
#include "launcher/message_loop.h"
#include "common/log/pivotal_log.h"
#include "launcher/shell/shell_state.h"
#include "launcher/shell/shell_texts.h"
#include "launcher/windows/launcher_windows.h"

namespace launcher {
namespace {

// Exit codes of start-up.
enum ExitCode : int {
  kExitNormal = 0,           // ended, or gave up early (message box or pivotal line)
  kExitOtherLauncherUp = 1,  // a standalone launcher and the companion already run
};

constexpr size_t kSectionSize = 64;  // "%s_%s" of two 32-byte fields

// GDI+ for the process's lifetime.
class GdiplusSession {
 public:
  GdiplusSession() {
    Gdiplus::GdiplusStartupInput input;  // version 1
    m_started = Gdiplus::GdiplusStartup(&m_token, &input, nullptr) == Gdiplus::Ok;
  }
  ~GdiplusSession() {
    if (m_started) Gdiplus::GdiplusShutdown(m_token);
  }

 private:
  ULONG_PTR m_token = 0;
  bool m_started = false;
};

// True when another standalone launcher takes over (both windows brought back).
bool DeferToRunningLauncher() {
  HWND companion = FindCompanionWindow();
  HWND running = FindWindowA(common::kMainWindowClass, "");
  if (companion && running && !IsHosted()) {
    ShowWindow(running, SW_RESTORE);
    ShowWindow(running, SW_SHOW);
    ShowWindow(companion, SW_RESTORE);
    ShowWindow(companion, SW_SHOW);
    return true;
  }
  if (companion) TerminateWindowProcess(companion);
  return false;
}

void LogFatal(const char* format, const char* section) {
  if (section) {
    common::PivotalLogf(common::kPivotalLongLine, format, section);
  } else {
    common::PivotalLogf(common::kPivotalLongLine, "%s", format);
  }
}

// Makes the program folder current and loads the installation settings from it.
void EnterProgramFolder() {
  char modulePath[512] = {};
  GetModuleFileNameA(nullptr, modulePath, sizeof modulePath);
  char folder[512];
  if (CutProgramFolder(modulePath, folder, sizeof folder)) SetCurrentDirectoryA(folder);
  BuildServerIniPath(folder, g_startParams);

  std::vector<std::string> problems;
  common::InstallSettings settings = common::LoadInstallSettings(folder, &problems);
  common::SetProcessCipherKey(settings.cipher);
  launcher::DataReport::Instance().Configure(settings.statisticsHost.c_str(), &g_startParams);
  launcher::SetHallAppId(settings.hallAppId.c_str());
  for (const std::string& problem : problems) {
    char line[512];
    common::FormatText(line, sizeof line, "=>[error]: %s\n", problem.c_str());
    common::WritePivotalLog(line, sizeof line);
  }
}

void LookUpPf() {
  char configPath[MAX_PATH];
  char folder[MAX_PATH] = {};
  GetCurrentDirectoryA(sizeof folder, folder);
  common::FormatText(configPath, sizeof configPath, "%s\\config.ini", folder);
  GetPrivateProfileStringA("PFMap", g_startParams.webId, "", g_startParams.pf,
                           sizeof g_startParams.pf, configPath);
  ApplyPfFallback(g_startParams);
}

// A pid or game value that could leave its folder or section ends start-up; it
// never falls back to the section "Default". Nor does an empty one of a hosted form:
// the data folder would be the program folder's parent.
bool FolderValuesSafe(CommandForm form) {
  if (const char* key = UnsafeFolderValue(form, g_startParams.commandLine)) {
    common::PivotalLogf(common::kPivotalLongLine,
                        "=>[fatal error]: start command value \"%s\" may hold only letters, "
                        "digits, '_' and '-'!\n",
                        key);
    return false;
  }
  if (const char* key = EmptyFolderValue(form, g_startParams.commandLine)) {
    common::PivotalLogf(common::kPivotalLongLine,
                        "=>[fatal error]: start command value \"%s\" is empty or missing!\n", key);
    return false;
  }
  return true;
}

// Standalone command line; false when the user has been told and start-up ends.
bool ParseStandalone() {
  CommandForm form = ClassifyCommandLine(LaunchMode::Standalone, g_startParams.commandLine);
  bool valid = ParseStandaloneCommand(form, g_startParams.commandLine, g_startParams);
  if (!FolderValuesSafe(form)) return false;
  if (form == CommandForm::Qzone) LookUpPf();
  if (form == CommandForm::Hall && g_startParams.procPara[0]) launcher::ConnectHall(g_startParams.procPara);
  if (!valid) {
    MessageBoxA(nullptr, texts::kBadStartParams, texts::kHintTitle, MB_OK);
    return false;
  }
  if (FAILED(OleInitialize(nullptr))) {
    MessageBoxA(nullptr, texts::kOleFailed, texts::kOleFailedTitle, MB_OK);
    return false;
  }
  return true;
}

bool ReadExeFile(const char* section) {
  GetPrivateProfileStringA(section, "exe_file", "", g_startParams.exeFile,
                           sizeof g_startParams.exeFile, g_startParams.serverIniPath);
  if (g_startParams.exeFile[0]) return true;
  LogFatal("=>[fatal error]: read exe_file in [%s] failed!\n", section);
  return false;
}

// Standalone: the login page address and the game program's name.
bool ReadStandaloneSettings() {
  char section[kSectionSize];
  ServerIniSection(g_startParams, section, sizeof section);
  const char* ini = g_startParams.serverIniPath;
  if (GetPrivateProfileIntA(section, "compress", 0, ini) != 0) {
    char enciphered[512] = {};
    GetPrivateProfileStringA(section, "vd_host", "", enciphered, sizeof enciphered, ini);
    common::DecodeHexText(enciphered, g_startParams.loginPageUrl);
  } else {
    GetPrivateProfileStringA(section, "vd_host", "", g_startParams.loginPageUrl,
                             sizeof g_startParams.loginPageUrl, ini);
  }
  // An enciphered value that does not decode leaves no address either.
  if (!g_startParams.loginPageUrl[0]) {
    LogFatal("=>[fatal error]: read vd_host in [%s] failed!\n", section);
    return false;
  }
  if (g_startParams.modelId[0]) SetAppUserModelId(g_startParams.modelId);
  AppendLoginQuery(g_startParams);
  return ReadExeFile(section);
}

// Hosted: the plugin's start command and window. `wholeCommandLine` is the command
// line before it was cut to its field: the window is its last token.
bool ReadHostedSettings(const char* wholeCommandLine) {
  if (g_startParams.commandLine[0]) {
    ParseHostedCommand(g_startParams.commandLine, g_startParams);
    if (!FolderValuesSafe(ClassifyCommandLine(LaunchMode::Hosted, g_startParams.commandLine)))
      return false;
    char section[kSectionSize];
    ServerIniSection(g_startParams, section, sizeof section);
    if (!ReadExeFile(section)) return false;
  }
  g_startParams.hostWindow = HostWindowFromCommandLine(wholeCommandLine);
  if (g_startParams.hostWindow == 0) {
    // Spelled as the log readers expect; do not correct.
    LogFatal("=>[fatal error]: Invaild game web control handle!\n", nullptr);
    return false;
  }
  CopyPlatformToWebId(g_startParams);
  return true;
}

void BringMainWindowToTop() {
  DWORD foregroundThread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
  DWORD thisThread = GetCurrentThreadId();
  bool attached = foregroundThread && foregroundThread != thisThread &&
                  AttachThreadInput(thisThread, foregroundThread, TRUE);
  SetWindowPos(MainWindowHandle(), HWND_TOP, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
  if (attached) AttachThreadInput(thisThread, foregroundThread, FALSE);
}

void TearDown() {
  if (!IsHosted()) {
    delete g_loginPage;
    g_loginPage = nullptr;
    OleUninitialize();
  }
  launcher::DataReport& report = launcher::DataReport::Instance();
  report.Stop();
  report.FlushQueue();
}

}  // namespace

int RunLauncher(HINSTANCE instance, const char* commandLine, int showCommand) {
  ResetStartParams(g_startParams);
  g_launchMode = LaunchModeFromShowCommand(showCommand);
  if (DeferToRunningLauncher()) return kExitOtherLauncherUp;

  GdiplusSession gdiplus;
  SetUnhandledExceptionFilter(EndCompanionOnCrash);
  EnterProgramFolder();

  common::CopyText(g_startParams.commandLine, commandLine);
  if (ClassifyCommandLine(g_launchMode, g_startParams.commandLine) == CommandForm::HallShortcut) {
    launcher::OpenHallEntry();
    return kExitNormal;
  }
  if (IsHosted()) {
    if (!ReadHostedSettings(commandLine)) return kExitNormal;
  } else {
    if (!ParseStandalone()) return kExitNormal;
    if (!ReadStandaloneSettings()) return kExitNormal;
  }

  launcher::DataReport::Instance().Start();
  if (!RegisterLauncherClasses(instance) || !CreateLauncherWindows(instance, showCommand)) {
    return kExitNormal;
  }
  HWND mainWindow = MainWindowHandle();

  if (IsHosted()) {
    if (HWND host = HostWindowHandle()) {
      SendMessageA(host, WM_HOST_SET_UPDATER, reinterpret_cast<WPARAM>(mainWindow), 0);
      StartDownload();
    }
  } else {
    BringMainWindowToTop();
  }

  int exitCode = RunMessageLoop();
  TearDown();
  return exitCode;
}

}  // namespace launcher
