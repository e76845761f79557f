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
#include "launcher/shell/session.h"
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
bool DeferToRunningLauncher(const Session& session) {
  HWND companion = FindCompanionWindow();
  HWND running = FindWindowA(common::kMainWindowClass, "");
  if (companion && running && !session.IsHosted()) {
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
void EnterProgramFolder(Session& session) {
  char modulePath[512] = {};
  GetModuleFileNameA(nullptr, modulePath, sizeof modulePath);
  char folder[512];
  if (CutProgramFolder(modulePath, folder, sizeof folder)) SetCurrentDirectoryA(folder);
  BuildServerIniPath(folder, session.startParams);

  std::vector<std::string> problems;
  common::InstallSettings settings = common::LoadInstallSettings(folder, &problems);
  common::SetProcessCipherKey(settings.cipher);
  launcher::DataReport::Instance().Configure(settings.statisticsHost.c_str(), &session.startParams);
  session.hallAppId = launcher::ParseHallAppId(settings.hallAppId.c_str());
  for (const std::string& problem : problems) {
    char line[512];
    common::FormatText(line, sizeof line, "=>[error]: %s\n", problem.c_str());
    common::WritePivotalLog(line, sizeof line);
  }
}

void LookUpPf(StartParams& params) {
  char configPath[MAX_PATH];
  char folder[MAX_PATH] = {};
  GetCurrentDirectoryA(sizeof folder, folder);
  common::FormatText(configPath, sizeof configPath, "%s\\config.ini", folder);
  GetPrivateProfileStringA("PFMap", params.webId, "", params.pf,
                           sizeof params.pf, configPath);
  ApplyPfFallback(params);
}

// A pid or game value that could leave its folder or section ends start-up; it
// never falls back to the section "Default". Nor does an empty one of a hosted form:
// the data folder would be the program folder's parent.
bool FolderValuesSafe(const StartParams& params, CommandForm form) {
  if (const char* key = UnsafeFolderValue(form, params.commandLine)) {
    common::PivotalLogf(common::kPivotalLongLine,
                        "=>[fatal error]: start command value \"%s\" may hold only letters, "
                        "digits, '_' and '-'!\n",
                        key);
    return false;
  }
  if (const char* key = EmptyFolderValue(form, params.commandLine)) {
    common::PivotalLogf(common::kPivotalLongLine,
                        "=>[fatal error]: start command value \"%s\" is empty or missing!\n", key);
    return false;
  }
  return true;
}

// Standalone command line; false when the user has been told and start-up ends.
bool ParseStandalone(Session& session) {
  StartParams& params = session.startParams;
  CommandForm form = ClassifyCommandLine(LaunchMode::Standalone, params.commandLine);
  bool valid = ParseStandaloneCommand(form, params.commandLine, params);
  if (!FolderValuesSafe(params, form)) return false;
  if (form == CommandForm::Qzone) LookUpPf(params);
  if (form == CommandForm::Hall && params.procPara[0]) launcher::ConnectHall(session, params.procPara);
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

bool ReadExeFile(StartParams& params, const char* section) {
  GetPrivateProfileStringA(section, "exe_file", "", params.exeFile,
                           sizeof params.exeFile, params.serverIniPath);
  if (params.exeFile[0]) return true;
  LogFatal("=>[fatal error]: read exe_file in [%s] failed!\n", section);
  return false;
}

// Standalone: the login page address and the game program's name.
bool ReadStandaloneSettings(StartParams& params) {
  char section[kSectionSize];
  ServerIniSection(params, section, sizeof section);
  const char* ini = params.serverIniPath;
  if (GetPrivateProfileIntA(section, "compress", 0, ini) != 0) {
    char enciphered[512] = {};
    GetPrivateProfileStringA(section, "vd_host", "", enciphered, sizeof enciphered, ini);
    common::DecodeHexText(enciphered, params.loginPageUrl);
  } else {
    GetPrivateProfileStringA(section, "vd_host", "", params.loginPageUrl,
                             sizeof params.loginPageUrl, ini);
  }
  // An enciphered value that does not decode leaves no address either.
  if (!params.loginPageUrl[0]) {
    LogFatal("=>[fatal error]: read vd_host in [%s] failed!\n", section);
    return false;
  }
  if (params.modelId[0]) SetAppUserModelId(params.modelId);
  AppendLoginQuery(params);
  return ReadExeFile(params, section);
}

// Hosted: the plugin's start command and window. `wholeCommandLine` is the command
// line before it was cut to its field: the window is its last token.
bool ReadHostedSettings(StartParams& params, const char* wholeCommandLine) {
  if (params.commandLine[0]) {
    ParseHostedCommand(params.commandLine, params);
    if (!FolderValuesSafe(params, ClassifyCommandLine(LaunchMode::Hosted, params.commandLine)))
      return false;
    char section[kSectionSize];
    ServerIniSection(params, section, sizeof section);
    if (!ReadExeFile(params, section)) return false;
  }
  params.hostWindow = HostWindowFromCommandLine(wholeCommandLine);
  if (params.hostWindow == 0) {
    // Spelled as the log readers expect; do not correct.
    LogFatal("=>[fatal error]: Invaild game web control handle!\n", nullptr);
    return false;
  }
  CopyPlatformToWebId(params);
  return true;
}

void BringMainWindowToTop(HWND mainWindow) {
  DWORD foregroundThread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
  DWORD thisThread = GetCurrentThreadId();
  bool attached = foregroundThread && foregroundThread != thisThread &&
                  AttachThreadInput(thisThread, foregroundThread, TRUE);
  SetWindowPos(mainWindow, HWND_TOP, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
  if (attached) AttachThreadInput(thisThread, foregroundThread, FALSE);
}

void TearDown(Session& session) {
  if (!session.IsHosted()) {
    session.loginPage.reset();
    OleUninitialize();
  }
  launcher::DataReport& report = launcher::DataReport::Instance();
  report.Stop();
  report.FlushQueue();
}

}  // namespace

int RunLauncher(HINSTANCE instance, const char* commandLine, int showCommand) {
  Session session;  // before GDI+: it goes after it
  session.launchMode = LaunchModeFromShowCommand(showCommand);
  if (DeferToRunningLauncher(session)) return kExitOtherLauncherUp;

  GdiplusSession gdiplus;
  SetUnhandledExceptionFilter(EndCompanionOnCrash);
  EnterProgramFolder(session);

  StartParams& params = session.startParams;
  common::CopyText(params.commandLine, commandLine);
  if (ClassifyCommandLine(session.launchMode, params.commandLine) == CommandForm::HallShortcut) {
    launcher::OpenHallEntry(session.hallAppId);
    return kExitNormal;
  }
  if (session.IsHosted()) {
    if (!ReadHostedSettings(params, commandLine)) return kExitNormal;
  } else {
    if (!ParseStandalone(session)) return kExitNormal;
    if (!ReadStandaloneSettings(params)) return kExitNormal;
  }

  launcher::DataReport::Instance().Start();
  if (!RegisterLauncherClasses(session, instance) ||
      !CreateLauncherWindows(session, instance, showCommand)) {
    return kExitNormal;
  }
  HWND mainWindow = session.mainWindow;

  if (session.IsHosted()) {
    if (HWND host = session.HostWindowHandle()) {
      SendMessageA(host, WM_HOST_SET_UPDATER, reinterpret_cast<WPARAM>(mainWindow), 0);
      session.download.Start();
    }
  } else {
    BringMainWindowToTop(mainWindow);
  }

  int exitCode = RunMessageLoop(session);
  TearDown(session);
  return exitCode;
}

}  // namespace launcher
