// The plugin core shared by the ActiveX control and the NPAPI plugin: the process-wide
// plugin state, the script operations GameStart and ResetSize, the start of the
// updater and the game, the window procedure body of the plugin window, and teardown.
//
// Contract: one PluginState per process (GetPluginState()). Every member runs on the
// thread that owns the plugin window (the browser's page thread); nothing is locked.
// Nothing blocks except the error boxes (modal MessageBoxA) and the synchronous
// sends of ResetSize and wheel forwarding. No exception leaves a public member.
// The state does not own the windows whose handles it keeps.
#pragma once
#ifndef _WIN32
#error "plugin_state.h is Windows-only"
#endif

#include <windows.h>

#include <string>
#include <vector>

#include "plugin_core/plugin_result.h"
#include "plugin_core/progress_panel.h"

namespace plugin_core {

// The two plugins differ in a few stated points; the kind selects them.
enum class PluginKind {
  ActiveX,  // start runs at the next draw; exact bar repaints; starts the game itself
  Npapi,    // start runs inside GameStart; whole-window repaints; game started by the updater
};

struct PluginOptions {
  PluginKind kind = PluginKind::ActiveX;
  // File name of the DLL that carries the core, searched for in the module path,
  // e.g. "MSZarnGameWebPlugin_X64.dll" or "NPZarnGameWebPlugin.dll".
  const char* moduleFileName = "";
};

class PluginState {
 public:
  static constexpr size_t kFolderSize = 512;
  static constexpr size_t kCommandSize = 512;
  static constexpr size_t kValueSize = 32;

  // Selects the plugin kind and the module name. Call once, before anything else
  // (DllMain or the first entry point of the adapter).
  void Configure(const PluginOptions& options);

  // NPAPI: the browser gave the plugin its window (after the adapter subclassed it).
  // The ActiveX control does not call this: its window becomes the plugin window
  // when the pending start runs at its next draw.
  void AttachWindow(HWND window);

  // Script method GameStart. `window` is the calling control's or instance's window
  // (may be null for NPAPI before set-window: PLUGIN_E_NO_WINDOW). `startCommand`
  // is the ANSI (ActiveX) or UTF-8 (NPAPI) text, cut to 511 bytes. `pageOrigin` is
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

  // Teardown of a plugin instance: posts WM_DESTROY to the updater, then to the
  // game, each only if registered, and forgets both handles.
  void StopCompanions();

  // The start routine and the game start (ActiveX, on WM_HOST_LAUNCH_GAME).
  void StartUpdater(HWND window);
  void StartGame();

  // Read access, for the adapters and tests.
  PluginKind kind() const { return kind_; }
  HWND pluginWindow() const { return pluginWindow_; }
  HWND updaterWindow() const { return updaterWindow_; }
  HWND gameWindow() const { return gameWindow_; }
  bool startPending() const { return startPending_; }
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
  void OnProgress(HWND window, WPARAM channel, LPARAM value);
  void OnStatus(HWND window, WPARAM kind, LPARAM value);
  void OnInputMethod(HWND window, WPARAM on);
  void RepaintAll(HWND window);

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
  HIMC inputContext_ = nullptr;  // created on the first WM_HOST_IME, kept for the process
  bool originsLoaded_ = false;
  std::vector<std::string> allowedOrigins_;
  ProgressPanel panel_;
};

// The process-wide plugin state.
PluginState& GetPluginState();

// A complete window procedure over GetPluginState().HandleMessage with DefWindowProcA
// for the rest. Usable as a window class procedure or as a subclass procedure.
LRESULT CALLBACK PluginWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Creates a child plugin window (style WS_CHILD|WS_VISIBLE|WS_CLIPSIBLINGS|WS_CLIPCHILDREN)
// of class "ZarnPluginWindow" with PluginWindowProc, covering `area` of `parent`.
// Returns null on failure. The caller owns and destroys the window.
HWND CreatePluginWindow(HWND parent, const RECT& area);

// Converts a UTF-16 start command (ActiveX BSTR and its length) to the ANSI code
// page, cut to fit `out` (size bytes, NUL-terminated).
void ConvertStartCommand(const wchar_t* text, int length, char* out, size_t size);

}  // namespace plugin_core
