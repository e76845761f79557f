// The plugin core shared by the ActiveX control and the NPAPI plugin: the state of
// one plugin instance, the script operations GameStart and ResetSize, the start of
// the updater and the game, the window procedure body of the plugin window, and
// teardown.
//
// Contract: one PluginState per plugin instance (ActiveX control object, NPAPI
// instance), owned by it; several live side by side in one browser process and
// never reach one another's updater, game or pending start. Every member runs on
// the thread that owns the plugin window (the browser's page thread); nothing is
// locked. Nothing blocks except the error boxes (modal MessageBoxA), the synchronous
// sends of ResetSize and wheel forwarding, and a second start's wait for the first
// updater to end (at most kUpdaterEndWaitMs). No exception leaves a public member.
// The state does not own the windows whose handles it keeps; it owns the handle of
// the updater process it started.
#pragma once
#ifndef _WIN32
#error "plugin_state.h is Windows-only"
#endif

#include <windows.h>

#include <string>
#include <vector>

#include "common/win_handle.h"
#include "plugin_core/plugin_result.h"
#include "plugin_core/progress_panel.h"

namespace plugin_core {

// The two plugins differ in a few stated points; the kind selects them.
enum class PluginKind {
  ActiveX,  // start runs at the next draw; exact bar repaints; starts the game itself
  Npapi,    // start runs inside GameStart; whole-window repaints; game started by the updater
};

// Checks the game program that StartGame is about to start (its signature against
// the installation's publisher). `folder` is the plugin folder. On acceptance `held`
// keeps the file unchangeable until the caller has started it; on refusal a short
// reason goes to `reason`. Blocking; page thread.
using GameVerifier = bool (*)(const char* programPath, const char* folder, common::ScopedHandle* held,
                              char* reason, size_t reasonSize);

struct PluginOptions {
  PluginKind kind = PluginKind::ActiveX;
  // File name of the DLL that carries the core, searched for in the module path,
  // e.g. "MSZarnGameWebPlugin_X64.dll" or "NPZarnGameWebPlugin.dll".
  const char* moduleFileName = "";
  // ActiveX: the check of Orvane.exe before StartGame starts it; without one the
  // game is never started by the plugin.
  GameVerifier verifyGame = nullptr;
  // Keep the DLL loaded while an error box is open (the browser may try to unload
  // it from inside the box's message loop). Without them the module is pinned for
  // the rest of the process the first time a box opens.
  void (*lockModule)() = nullptr;
  void (*unlockModule)() = nullptr;
};

class PluginState {
 public:
  static constexpr size_t kFolderSize = 512;
  static constexpr size_t kCommandSize = 512;
  static constexpr size_t kValueSize = 32;
  // Longest start command kept: the updater keeps 511 bytes of its command line, and
  // the blank and the window number (at most 11 characters) must always fit behind it.
  static constexpr size_t kMaxStartCommand = kCommandSize - 1 - 12;
  // How long a second start waits for the first updater to end before ending it.
  static constexpr DWORD kUpdaterEndWaitMs = 10000;

  PluginState() = default;
  ~PluginState();
  PluginState(const PluginState&) = delete;
  PluginState& operator=(const PluginState&) = delete;

  // Selects the plugin kind, the module name and the adapter's hooks. Call before
  // anything else.
  void Configure(const PluginOptions& options);

  // NPAPI (and windows made by CreatePluginWindow): the plugin window of this
  // instance; PluginWindowProc finds the state through it. The ActiveX control routes
  // its own window's messages and does not call this: its window becomes the plugin
  // window when the pending start runs at its next draw.
  void AttachWindow(HWND window);
  // Forgets the window (before it is destroyed or given back to the browser).
  void DetachWindow();
  // The state attached to `window`, or null.
  static PluginState* FromWindow(HWND window);

  // Script method GameStart. `window` is the calling control's or instance's window
  // (may be null for NPAPI before set-window: PLUGIN_E_NO_WINDOW). `startCommand`
  // is the ANSI (ActiveX) or UTF-8 (NPAPI) text, cut on a character boundary to
  // kMaxStartCommand bytes. `pageOrigin` is
  // the calling page's origin ("https://host[:port]"); a page outside the allowed
  // origins of the installation settings gets PLUGIN_E_ORIGIN_REFUSED and nothing
  // changes. ActiveX: the start runs at the next OnDraw; NPAPI: at once.
  PluginResult GameStart(HWND window, const char* startCommand, const char* pageOrigin);

  // Script method ResetSize: sends WM_GAME_RESIZE (width, height) to the registered
  // game window and waits for it; without a game window nothing is sent.
  PluginResult ResetSize(int width, int height, const char* pageOrigin);

  // Drawing of the plugin window: draws the panel (when visible) on `dc` with the
  // given area size; the ActiveX kind then runs a pending start for `window`.
  // The ActiveX adapter calls this from its own draw path; Paint() calls it too.
  void OnDraw(HWND window, HDC dc, int width, int height);

  // WM_PAINT: BeginPaint, OnDraw with the client size, EndPaint.
  void Paint(HWND window);

  // The receiving side of the message protocol plus paint, focus, erase-background
  // and input forwarding. Returns true with *result set when the message was
  // handled; false means "give it to the default procedure". Exception firewall.
  bool HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

  // Teardown of this instance: posts WM_DESTROY to its updater, then to its game,
  // each only if registered, and forgets both handles. Other instances keep theirs.
  void StopCompanions();

  // The start routine: a second start ends this instance's first updater first.
  void StartUpdater(HWND window);
  // ActiveX, on WM_HOST_LAUNCH_GAME: starts Orvane.exe from the plugin folder, only
  // once per updater this instance started and only when the verifier accepts it;
  // otherwise a line in plugin.log and nothing started.
  void StartGame();

  // Read access, for the adapters and tests.
  PluginKind kind() const { return kind_; }
  HWND pluginWindow() const { return pluginWindow_; }
  HWND updaterWindow() const { return updaterWindow_; }
  HWND gameWindow() const { return gameWindow_; }
  bool startPending() const { return startPending_; }
  // The updater process this instance started, while it runs (null otherwise).
  DWORD updaterProcessId() const;
  const char* pluginFolder() const { return pluginFolder_; }
  const char* startCommand() const { return startCommand_; }
  const char* platform() const { return platform_; }
  const char* gameName() const { return gameName_; }
  ProgressPanel& panel() { return panel_; }

  // Forgets the cached allowed origins so the next check reads the settings again.
  void ReloadSettings();

 private:
  bool FindOwnFolder(char* folder, size_t size);
  bool OriginAllowed(const char* operation, const char* pageOrigin);
  void LoadAllowedOrigins(const char* folder);
  void ReportError(UINT message);
  void EndPreviousUpdater();
  void OnProgress(HWND window, WPARAM channel, LPARAM value);
  void OnStatus(HWND window, WPARAM kind, LPARAM value);
  void OnInputMethod(HWND window, WPARAM on);
  void RepaintAll(HWND window);

  PluginOptions options_;
  PluginKind kind_ = PluginKind::ActiveX;
  char moduleFileName_[64] = {};
  HMODULE moduleHandle_ = nullptr;
  char pluginFolder_[kFolderSize] = {};
  char startCommand_[kCommandSize] = {};
  char platform_[kValueSize] = {};
  char gameName_[kValueSize] = {};
  bool startPending_ = false;
  HWND pendingWindow_ = nullptr;
  HWND pluginWindow_ = nullptr;
  HWND updaterWindow_ = nullptr;
  HWND gameWindow_ = nullptr;
  HWND attachedWindow_ = nullptr;          // carries this state's window property
  common::ScopedHandle updaterProcess_;    // the updater this instance started
  bool gameStartAllowed_ = false;          // an updater was started and no game yet
  bool originsLoaded_ = false;
  std::vector<std::string> allowedOrigins_;
  ProgressPanel panel_;
};

// A complete window procedure over the HandleMessage of the state attached to the
// window (PluginState::FromWindow) with DefWindowProcA for the rest. Usable as a
// window class procedure or as a subclass procedure.
LRESULT CALLBACK PluginWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Creates a child plugin window (style WS_CHILD|WS_VISIBLE|WS_CLIPSIBLINGS|WS_CLIPCHILDREN)
// of class "ZarnPluginWindow" with PluginWindowProc, covering `area` of `parent`.
// Returns null on failure. The caller owns and destroys the window.
HWND CreatePluginWindow(HWND parent, const RECT& area);

// Converts a UTF-16 start command (ActiveX BSTR and its length) to the ANSI code
// page, cut on a character boundary to fit `out` (size bytes, NUL-terminated).
void ConvertStartCommand(const wchar_t* text, int length, char* out, size_t size);

}  // namespace plugin_core
