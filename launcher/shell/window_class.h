// Registration of the launcher's "Vexmar" window classes, which share one look:
// redraw on resize, the arrow cursor, a black background and the program's icon.
// Main thread.
#pragma once
#include <windows.h>

namespace launcher {

bool RegisterLauncherWindowClass(HINSTANCE instance, const char* className, WNDPROC procedure);

// A window procedure over `Handle`, which returns true (with `result`) for the messages
// it answers; the rest go to DefWindowProcA. Nothing may escape into the system's
// dispatcher: an exception counts as a handled message.
template <bool (*Handle)(HWND, UINT, WPARAM, LPARAM, LRESULT&)>
LRESULT CALLBACK FirewalledWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    LRESULT result = 0;
    if (Handle(window, message, wParam, lParam, result)) return result;
  } catch (...) {
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace launcher
