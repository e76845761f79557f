/*
 * Creates the child window of a plugin instance and routes its messages. PluginWindowProc looks up
 * the state attached to the window and offers it each message first; DefWindowProcA takes those it
 * declines, and all of them until AttachWindow has been called.
 */
#include "plugin_core/plugin_state.h"

namespace plugin_core {
namespace {

const char kWindowClass[] = "ZarnPluginWindow";

// The class must belong to the module that holds the procedure, not to the browser's executable.
HINSTANCE OwnModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&PluginWindowProc), &module);
  return module;
}

bool RegisterPluginClass(HINSTANCE instance) {
  WNDCLASSEXA cls = {};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = PluginWindowProc;
  cls.hInstance = instance;
  cls.hCursor = LoadCursor(nullptr, IDC_ARROW);
  cls.lpszClassName = kWindowClass;
  // The class outlives a single window, so the second window finds it registered, which counts as
  // success.
  return RegisterClassExA(&cls) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

LRESULT CALLBACK PluginWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  PluginState* state = PluginState::FromWindow(window);
  if (state && state->HandleMessage(window, message, wParam, lParam, &result)) return result;
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreatePluginWindow(HWND parent, const RECT& area) {
  HINSTANCE instance = OwnModule();
  if (!RegisterPluginClass(instance)) return nullptr;
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  return CreateWindowExA(0, kWindowClass, "", style, area.left, area.top, area.right - area.left,
                         area.bottom - area.top, parent, nullptr, instance, nullptr);
}

}  // namespace plugin_core
