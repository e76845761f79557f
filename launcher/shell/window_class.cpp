/*
 * Registers window classes with one shared look and links a window to its session through the
 * window's user data slot, which KeepWindowSession fills and WindowSession reads.
 */
#include "launcher/shell/window_class.h"

namespace launcher {
namespace {

constexpr int kAppIcon = 107;  // the icon resource of Pulldock.exe

}  // namespace

bool RegisterLauncherWindowClass(HINSTANCE instance, const char* className, WNDPROC procedure) {
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(kAppIcon));
  windowClass.hIconSm = windowClass.hIcon;
  windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  windowClass.lpszClassName = className;
  return RegisterClassExA(&windowClass) != 0;
}

Session* WindowSession(HWND window) {
  return reinterpret_cast<Session*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

void KeepWindowSession(HWND window, UINT message, LPARAM lParam) {
  // Messages that arrive before WM_NCCREATE, such as WM_GETMINMAXINFO, still find a null session.
  // lParam points to a CREATESTRUCTA only for creation messages, so others must not reach the
  // cast.
  if (message != WM_NCCREATE) return;
  const auto* creation = reinterpret_cast<const CREATESTRUCTA*>(lParam);
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
}

}  // namespace launcher
