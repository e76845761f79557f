/*
 * Carries one plugin instance from a script's start request to a running updater and game.
 * GameStart finds the DLL's folder, checks the page's origin and stores the command; the NPAPI
 * kind then starts the updater at once, while the ActiveX kind leaves the start pending until
 * OnDraw picks it up. Later window messages reach HandleMessage, which turns them into panel
 * changes, stored companion windows, a game start or forwarded input. gameStartAllowed_ links the
 * two programs: a successful updater start sets it, and StartGame refuses without it.
 */
#include "plugin_core/plugin_state.h"

#include <imm.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>

#include "common/fixed_text.h"
#include "common/host_messages.h"
#include "common/settings/install_settings.h"
#include "plugin_core/panel_texts.h"
#include "common/param_value.h"
#include "plugin_core/plugin_log.h"
#include "plugin_core/plugin_paths.h"
#include "plugin_core/site_lock.h"

namespace plugin_core {
namespace {

// The spare 32 bytes hold what is appended to the start command: a blank and a window number of up
// to 11 characters, as in "-2147483648".
constexpr size_t kCommandLineSize = PluginState::kCommandSize + 32;
// Fits a full folder plus a backslash and program name; "\Pulldock.exe" adds 13 characters.
constexpr size_t kPathSize = PluginState::kFolderSize + 32;

// Handles travel as 32-bit numbers; a 64-bit handle is the sign-extended low half.
HWND HandleFromParam(WPARAM value) {
  // The cast to LONG makes bit 31 the sign, and widening to LONG_PTR copies it upwards: in a
  // 64-bit process 0xFFFF0010 becomes 0xFFFFFFFFFFFF0010.
  return reinterpret_cast<HWND>(static_cast<LONG_PTR>(static_cast<LONG>(value & 0xFFFFFFFFu)));
}

// Counterpart of HandleFromParam: keeps the low 32 bits as a signed number, so a handle with bit
// 31 set becomes negative and still converts back.
long HandleValue(HWND window) {
  return static_cast<long>(static_cast<LONG>(reinterpret_cast<LONG_PTR>(window)));
}

struct ErrorBox {
  UINT message;
  const char* text;
  UINT style;
};

const ErrorBox kErrorBoxes[] = {
    {WM_HOST_NET_ERROR,
     "Network anomaly, update file failed, please refresh the page to connect again!", MB_OK},
    {WM_HOST_SAVE_ERROR, "Failed to save file, please refresh the page to re start the game!",
     MB_OK},
    {WM_HOST_FILE_BUSY,
     "The file is being used by another person or program,\nPleaseClose any program may use "
     "this file and try again!",
     MB_ICONERROR},
};

// The window property that leads from a plugin window to its instance's state.
const char kStateProperty[] = "ZarnPluginState";

// One input-method context for the process, created on the first WM_HOST_IME.
HIMC g_inputContext = nullptr;

// Any address inside the module that carries the core.
void ModuleAnchor() {}

// Finds the module by an address inside it, so the DLL's name does not matter. The extra flag
// decides the reference count: UNCHANGED_REFCOUNT only looks, PIN keeps the module loaded until
// the process ends. Returns null if the lookup fails.
HMODULE CoreModule(DWORD extraFlags) {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | extraFlags,
                     reinterpret_cast<LPCSTR>(&ModuleAnchor), &module);
  return module;
}

// Bytes of ANSI text to keep: at most `maxBytes`, never half of a double-byte character.
size_t AnsiCutLength(const char* text, size_t maxBytes) {
  size_t keep = 0;
  while (text[keep]) {
    // A lead byte directly before the NUL counts as one byte, so the walk cannot step over the
    // terminator. For "A" plus a double-byte character and maxBytes 2, keep reaches 1, the next
    // step would give 3, and the result is 1.
    size_t step = IsDBCSLeadByte(static_cast<BYTE>(text[keep])) && text[keep + 1] ? 2 : 1;
    if (keep + step > maxBytes) break;
    keep += step;
  }
  return keep;
}

// Shows an error box with the DLL held. Touches no plugin state: the instance may be
// torn down inside the box's message loop.
void ShowErrorBox(const char* text, UINT style, void (*lockModule)(), void (*unlockModule)()) {
  // The hooks count only as a pair; with one missing neither is called, so no lock is left without
  // its unlock.
  if (lockModule && unlockModule) {
    lockModule();
  } else {
    // No lock count to take: keep the module for the rest of the process.
    CoreModule(GET_MODULE_HANDLE_EX_FLAG_PIN);
  }
  MessageBoxA(nullptr, text, "Error", style);
  if (lockModule && unlockModule) unlockModule();
}

}  // namespace

// Without this the window property would still point to the destroyed state and FromWindow would
// hand it out.
PluginState::~PluginState() { DetachWindow(); }

void PluginState::Configure(const PluginOptions& options) {
  options_ = options;
  kind_ = options.kind;
  // The name is copied, with null becoming empty, so later folder lookups do not depend on the
  // caller's string.
  common::CopyText(moduleFileName_, options.moduleFileName ? options.moduleFileName : "");
}

void PluginState::AttachWindow(HWND window) {
  // Detaching first keeps the property on at most one window per state.
  DetachWindow();
  pluginWindow_ = window;
  // attachedWindow_ is set only if the property was really stored, so DetachWindow removes nothing
  // that was never there.
  if (window && SetPropA(window, kStateProperty, this)) attachedWindow_ = window;
}

void PluginState::DetachWindow() {
  // The window may be gone, or another state may have attached to it since; the property is
  // removed only while it still names this state.
  if (attachedWindow_ && IsWindow(attachedWindow_) &&
      GetPropA(attachedWindow_, kStateProperty) == this)
    RemovePropA(attachedWindow_, kStateProperty);
  attachedWindow_ = nullptr;
}

PluginState* PluginState::FromWindow(HWND window) {
  return window ? static_cast<PluginState*>(GetPropA(window, kStateProperty)) : nullptr;
}

DWORD PluginState::updaterProcessId() const {
  // A process handle stays valid after the process ends, so holding one proves nothing. A
  // zero-length wait that times out means the process still runs.
  if (!updaterProcess_ || WaitForSingleObject(updaterProcess_.Get(), 0) != WAIT_TIMEOUT) return 0;
  return GetProcessId(updaterProcess_.Get());
}

void PluginState::ReloadSettings() {
  originsLoaded_ = false;
  allowedOrigins_.clear();
}

// Depends on the module name from Configure: returns false when the module is not found or
// ExtractPluginFolder cannot match that name in its path.
bool PluginState::FindOwnFolder(char* folder, size_t size) {
  // The module that holds this code is the plugin DLL (or a test program).
  HMODULE module = CoreModule(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT);
  if (!module) {
    common::CopyText(folder, size, "");
    return false;
  }
  char path[kFolderSize] = {};
  GetModuleFileNameA(module, path, sizeof path);
  if (!ExtractPluginFolder(path, moduleFileName_, folder, size)) return false;
  moduleHandle_ = module;
  return true;
}

void PluginState::LoadAllowedOrigins(const char* folder) {
  std::vector<std::string> problems;
  common::InstallSettings settings = common::LoadInstallSettings(folder, &problems);
  // Problems are logged but do not stop the load; the origins that were delivered are used.
  for (const std::string& problem : problems) WritePluginLog(folder, "settings: %s", problem.c_str());
  allowedOrigins_ = settings.allowedOrigins;
  // Set even after problems, so the settings are not read and logged again on each check until
  // ReloadSettings clears the flag.
  originsLoaded_ = true;
}

bool PluginState::OriginAllowed(const char* operation, const char* pageOrigin) {
  char folder[kFolderSize];
  // ResetSize may be called before any GameStart has stored the folder, so it is looked up here
  // for this one check. If that fails the origin is refused.
  if (pluginFolder_[0]) {
    common::CopyText(folder, pluginFolder_);
  } else if (!FindOwnFolder(folder, sizeof folder)) {
    return false;
  }
  if (!originsLoaded_) LoadAllowedOrigins(folder);
  if (IsOriginAllowed(pageOrigin, allowedOrigins_)) return true;
  char shown[200];
  SanitizeForLog(pageOrigin, shown, sizeof shown);
  WritePluginLog(folder, "refused %s from origin \"%s\"", operation, shown);
  return false;
}

PluginResult PluginState::GameStart(HWND window, const char* startCommand, const char* pageOrigin) {
  try {
    // The NPAPI kind starts the updater within this call and needs the window now; the ActiveX
    // kind can still get one from its next draw.
    if (kind_ == PluginKind::Npapi && !window) return PLUGIN_E_NO_WINDOW;
    char folder[kFolderSize];
    if (!FindOwnFolder(folder, sizeof folder)) return PLUGIN_E_MODULE_NOT_FOUND;
    // A start reads the settings again, so an operator's change applies to the next start.
    ReloadSettings();
    // Stored before the origin check so that OriginAllowed uses this folder instead of searching
    // for it again.
    common::CopyText(pluginFolder_, folder);
    if (!OriginAllowed("GameStart", pageOrigin)) return PLUGIN_E_ORIGIN_REFUSED;

    // The current directory belongs to the whole process. StartUpdater reads it for the per-user
    // folder, and the panel falls back to it for images.
    SetCurrentDirectoryA(pluginFolder_);
    const char* text = startCommand ? startCommand : "";
    // The text's encoding picks the cutter. The limit is 512 - 1 - 12 = 499 bytes, so the NUL
    // written at `keep` stays inside the buffer; a two-byte character at bytes 499 and 500 is
    // dropped whole, leaving 498.
    size_t keep = kind_ == PluginKind::Npapi ? Utf8CutLength(text, kMaxStartCommand)
                                             : AnsiCutLength(text, kMaxStartCommand);
    memcpy(startCommand_, text, keep);
    startCommand_[keep] = '\0';
    // Both values are read from the shortened copy, so a parameter beyond the cut is not seen.
    common::GetParamValue("pid", startCommand_, platform_, sizeof platform_);
    common::GetParamValue("game", startCommand_, gameName_, sizeof gameName_);

    if (kind_ == PluginKind::Npapi) {
      StartUpdater(window);
      return PLUGIN_OK;
    }
    // A second GameStart before the next draw only replaces the command and window; one updater is
    // started, with the latest values.
    startPending_ = true;
    pendingWindow_ = window;
    if (window) InvalidateRect(window, nullptr, TRUE);
    return PLUGIN_OK;
  } catch (...) {
    return PLUGIN_E_INTERNAL;
  }
}

PluginResult PluginState::ResetSize(int width, int height, const char* pageOrigin) {
  try {
    if (!OriginAllowed("ResetSize", pageOrigin)) return PLUGIN_E_ORIGIN_REFUSED;
    // No registered game counts as success, since the page may resize before the game has
    // announced its window.
    if (!gameWindow_) return PLUGIN_OK;
    // The page may already have resized the element: the game hears the size anyway.
    SendMessageA(gameWindow_, WM_GAME_RESIZE, static_cast<WPARAM>(static_cast<LONG_PTR>(width)),
                 static_cast<LPARAM>(height));
    return PLUGIN_OK;
  } catch (...) {
    return PLUGIN_E_INTERNAL;
  }
}

void PluginState::EndPreviousUpdater() {
  if (!updaterProcess_) return;
  HANDLE process = updaterProcess_.Get();
  if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
    // A registered updater is asked to end as at teardown; one that has not
    // registered yet has started no download and is simply ended.
    bool asked = updaterWindow_ && PostMessageA(updaterWindow_, WM_DESTROY, 0, 0);
    // With no window to ask, or a failed post, the wait is skipped and the process is terminated
    // at once. An updater that was asked gets kUpdaterEndWaitMs to finish first.
    if (!asked || WaitForSingleObject(process, kUpdaterEndWaitMs) != WAIT_OBJECT_0) {
      TerminateProcess(process, 1);
      // TerminateProcess only begins the end; this wait lets the old process go before a new one
      // uses the same folder.
      WaitForSingleObject(process, kUpdaterEndWaitMs);
    }
  }
  updaterProcess_.Close();
  updaterWindow_ = nullptr;
}

void PluginState::StartUpdater(HWND window) {
  // Two updaters of one page would write the same data folder.
  EndPreviousUpdater();
  // Withdrawn until ShellExecuteExA succeeds, so a failed updater start also leaves StartGame
  // refusing.
  gameStartAllowed_ = false;
  pluginWindow_ = window;
  // With the NPAPI kind the panel's folder is left unset here, which makes Init look in the
  // per-user folder instead.
  if (kind_ == PluginKind::ActiveX) panel_.SetFolder(pluginFolder_);

  char appData[MAX_PATH] = {};
  // For other platforms appData stays empty and is passed on that way.
  if (strcmp(platform_, "qqgame") == 0) SHGetSpecialFolderPathA(nullptr, appData, CSIDL_APPDATA, FALSE);
  char currentDirectory[MAX_PATH] = {};
  GetCurrentDirectoryA(sizeof currentDirectory, currentDirectory);
  char perUser[kFolderSize];
  PerUserDataFolder(platform_, gameName_, appData, currentDirectory, perUser, sizeof perUser);
  panel_.Init(window, perUser);

  panel_.SetStatus(kCheckingStatusText);
  panel_.SetVisible(true);
  if (kind_ == PluginKind::ActiveX && window) InvalidateRect(window, nullptr, TRUE);

  char parameters[kCommandLineSize];
  UpdaterParameters(startCommand_, HandleValue(window), parameters, sizeof parameters);
  char file[kPathSize];
  common::FormatText(file, sizeof file, "%s\\Pulldock.exe", pluginFolder_);
  SHELLEXECUTEINFOA execute = {};
  execute.cbSize = sizeof execute;
  // NOCLOSEPROCESS makes the shell return the process handle, without which EndPreviousUpdater
  // would have nothing to wait for or end. FLAG_NO_UI keeps the shell from showing its own error
  // box.
  execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  execute.lpVerb = "open";
  execute.lpFile = file;
  execute.lpParameters = parameters;
  execute.lpDirectory = pluginFolder_;
  execute.nShow = SW_HIDE;
  if (ShellExecuteExA(&execute)) {
    // updaterProcess_ takes over the handle and closes it on the next start or with the state.
    updaterProcess_.Reset(execute.hProcess);
    gameStartAllowed_ = true;
  }
}

void PluginState::StartGame() {
  if (!gameStartAllowed_) {
    char logFolder[kFolderSize];
    if (pluginFolder_[0]) {
      common::CopyText(logFolder, pluginFolder_);
    } else {
      FindOwnFolder(logFolder, sizeof logFolder);
    }
    WritePluginLog(logFolder, "refused game start: no updater of this control awaits its game");
    return;
  }
  // The folder of this plugin, never the browser's current directory.
  const char* folder = pluginFolder_;
  char file[kPathSize];
  common::FormatText(file, sizeof file, "%s\\Orvane.exe", folder);
  // Logged as it stands when no verifier is configured; a verifier that refuses puts its own
  // reason here.
  char reason[128] = "no verification available";
  common::ScopedHandle held;  // the verified file, unchangeable until it is started
  if (!options_.verifyGame || !options_.verifyGame(file, folder, &held, reason, sizeof reason)) {
    WritePluginLog(folder, "refused game start: Orvane.exe failed verification (%s)", reason);
    return;
  }
  // One game per updater start.
  gameStartAllowed_ = false;
  char parameters[kCommandLineSize];
  GameParameters(startCommand_, HandleValue(pluginWindow_), parameters, sizeof parameters);
  ShellExecuteA(nullptr, "open", file, parameters, folder, SW_SHOWNORMAL);
}

// The messages are posted, not sent, so teardown does not wait for either program. The updater's
// process handle is kept, and updaterProcessId can still tell whether it runs.
void PluginState::StopCompanions() {
  if (updaterWindow_) PostMessageA(updaterWindow_, WM_DESTROY, 0, 0);
  updaterWindow_ = nullptr;
  if (gameWindow_) PostMessageA(gameWindow_, WM_DESTROY, 0, 0);
  gameWindow_ = nullptr;
  // A launch message that arrives late can no longer start a game.
  gameStartAllowed_ = false;
}

void PluginState::OnDraw(HWND window, HDC dc, int width, int height) {
  try {
    if (panel_.visible()) panel_.Draw(dc, width, height);
    if (kind_ == PluginKind::ActiveX && startPending_) {
      // Cleared before the start: a draw that arrives while StartUpdater pumps messages would
      // otherwise start a second updater. A null draw window falls back to the one GameStart
      // remembered.
      startPending_ = false;
      // Starting may pump messages; the caller holds this instance alive.
      StartUpdater(window ? window : pendingWindow_);
    }
  } catch (...) {
    // Drawing runs inside the browser's paint; nothing may unwind into it.
  }
}

void PluginState::Paint(HWND window) {
  // `window` stays the painted window even if drawing detaches this state.
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (dc) {
    RECT client = {};
    GetClientRect(window, &client);
    // OnDraw lets no exception out, so EndPaint below is reached for each BeginPaint.
    OnDraw(window, dc, client.right - client.left, client.bottom - client.top);
  }
  EndPaint(window, &paint);
}

// UpdateWindow delivers WM_PAINT at once instead of when the queue is empty, so progress shows
// during a busy stream of messages.
void PluginState::RepaintAll(HWND window) {
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
}

void PluginState::OnProgress(HWND window, WPARAM channel, LPARAM value) {
  const int number = static_cast<int>(value);
  switch (channel) {
    case 0: panel_.SetBar0(number); break;
    case 1: panel_.SetBar1(number); break;
    case 2: panel_.SetSpeed(number); break;
    default: break;
  }
  // The ActiveX kind relies on the bar setters to mark their own areas. SetSpeed marks none, so
  // there a new speed appears with the next repaint.
  if (kind_ == PluginKind::Npapi) RepaintAll(window);
}

void PluginState::OnStatus(HWND window, WPARAM kind, LPARAM value) {
  char text[kPanelTextSize];
  // When no text matches the kind and value, the panel keeps its previous status.
  if (SelectStatusText(static_cast<long>(kind), static_cast<long>(value), text, sizeof text))
    panel_.SetStatus(text);
  if (kind_ == PluginKind::Npapi) RepaintAll(window);
}

void PluginState::OnInputMethod(HWND window, WPARAM on) {
  // All instances share this context; it is created once and kept.
  if (!g_inputContext) g_inputContext = ImmCreateContext();
  if (on == 1) {
    ImmAssociateContext(window, g_inputContext);
    ImmSetOpenStatus(g_inputContext, TRUE);
  } else {
    // Associating null switches input-method composition off for this window; any value other than
    // 1 ends here.
    ImmAssociateContext(window, nullptr);
  }
}

void PluginState::ReportError(UINT message) {
  if (updaterWindow_) PostMessageA(updaterWindow_, WM_DESTROY, 0, 0);
  // Copied to locals because the state may be destroyed while the box is open, and the unlock hook
  // is needed after it closes.
  void (*lockModule)() = options_.lockModule;
  void (*unlockModule)() = options_.unlockModule;
  for (const ErrorBox& box : kErrorBoxes) {
    // Nothing of this instance is touched once the box is open.
    if (box.message == message) return ShowErrorBox(box.text, box.style, lockModule, unlockModule);
  }
}

bool PluginState::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                LRESULT* result) {
  *result = 0;
  try {
    switch (message) {
      case WM_HOST_PROGRESS: OnProgress(window, wParam, lParam); return true;
      case WM_HOST_STATUS: OnStatus(window, wParam, lParam); return true;
      case WM_HOST_LAUNCH_GAME:
        if (kind_ != PluginKind::ActiveX) return false;
        StartGame();
        return true;
      case WM_HOST_SET_UPDATER: updaterWindow_ = HandleFromParam(wParam); return true;
      case WM_HOST_SET_GAME: gameWindow_ = HandleFromParam(wParam); return true;
      case WM_HOST_IME: OnInputMethod(window, wParam); return true;
      case WM_HOST_NET_ERROR:
      case WM_HOST_SAVE_ERROR:
      case WM_HOST_FILE_BUSY: ReportError(message); return true;
      case WM_KEYDOWN:
      case WM_KEYUP:
        // Without a game the input goes to the default procedure.
        if (!gameWindow_) return false;
        PostMessageA(gameWindow_, message, wParam, lParam);
        return true;
      case WM_MOUSEWHEEL:
        if (!gameWindow_) return false;
        // The wheel is sent, so this thread waits for the game's window, while keys are posted and
        // return at once.
        SendMessageA(gameWindow_, message, wParam, lParam);
        return true;
      case WM_IME_CHAR:
        if (!gameWindow_) return false;
        // Composed characters travel under a separate message number, with both parameters
        // unchanged.
        PostMessageA(gameWindow_, WM_GAME_IME_CHAR, wParam, lParam);
        return true;
      case WM_SETFOCUS: SetFocus(window); return true;
      // Nothing is erased, because a visible panel copies a complete picture over the area and
      // clearing first would flicker.
      case WM_ERASEBKGND: return true;
      case WM_PAINT: Paint(window); return true;
      default: return false;
    }
  } catch (...) {
    // Nothing may unwind into the browser's message dispatch.
    *result = 0;
    // Reported as handled, so the default procedure does not run on a message that was already
    // partly processed.
    return true;
  }
}

void ConvertStartCommand(const wchar_t* text, int length, char* out, size_t size) {
  if (!out || size == 0) return;
  // Emptied first, so each early return below leaves a valid empty string.
  out[0] = '\0';
  if (!text || length <= 0) return;
  // The first call only measures; the second fills a buffer of exactly that size. The explicit
  // length means no terminator is needed or counted.
  int needed = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return;
  std::string converted;
  try {
    converted.assign(static_cast<size_t>(needed), '\0');
  } catch (...) {
    return;
  }
  WideCharToMultiByte(CP_ACP, 0, text, length, &converted[0], needed, nullptr, nullptr);
  // Cut on a character boundary: never leave half of a double-byte character.
  size_t keep = 0;
  while (keep < converted.size()) {
    size_t step = IsDBCSLeadByte(static_cast<BYTE>(converted[keep])) ? 2 : 1;
    // One byte is reserved for the NUL. With size 4, "A" and two double-byte characters move keep
    // to 1, then 3; the next step would give 5, so 3 bytes are copied.
    if (keep + step > size - 1 || keep + step > converted.size()) break;
    keep += step;
  }
  memcpy(out, converted.data(), keep);
  out[keep] = '\0';
}

}  // namespace plugin_core
