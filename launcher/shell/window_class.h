// Registration of the launcher's "Vexmar" window classes, which share one look:
// redraw on resize, the arrow cursor, a black background and the program's icon.
// And the way from a launcher window to its session: each is created with the
// session as CreateWindow's lpParam, kept in GWLP_USERDATA from WM_NCCREATE on.
// Main thread.
#pragma once
#include <windows.h>

namespace launcher {

class Session;

bool RegisterLauncherWindowClass(HINSTANCE instance, const char* className, WNDPROC procedure);

// The session `window` was created for; null before WM_NCCREATE and once the session
// let go of its windows.
Session* WindowSession(HWND window);

// At WM_NCCREATE: keeps the session of the creation parameters with the window.
void KeepWindowSession(HWND window, UINT message, LPARAM lParam);

// A message handler of common::FirewalledWindowProc over one taking the session;
// without a session the message gets default processing.
template <bool (*Handle)(Session&, HWND, UINT, WPARAM, LPARAM, LRESULT&)>
bool HandleWithSession(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  KeepWindowSession(window, message, lParam);
  Session* session = WindowSession(window);
  return session && Handle(*session, window, message, wParam, lParam, result);
}

}  // namespace launcher
