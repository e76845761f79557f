// CGameWebCtrl: the control's child window, its message routing and its drawing.
#include "activex/game_web_ctrl.h"

#include "activex/error_codes.h"
#include "common/firewall.h"

namespace activex {
namespace {

constexpr char kWindowClass[] = "ZarnGameWebCtrl";

LRESULT CALLBACK ControlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return common::WindowProcFirewall([&]() -> LRESULT {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
      SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* control = reinterpret_cast<CGameWebCtrl*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY) SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    LRESULT result = 0;
    if (control) {
      // Handling may run a nested message loop (error box, start of the updater) in
      // which the page releases the control: it lives until the message is done.
      common::ComPtr<IUnknown> alive(static_cast<IGameWebCtrl*>(control));
      if (control->HandleWindowMessage(message, wParam, lParam, &result)) return result;
    }
    return DefWindowProcA(window, message, wParam, lParam);
  });
}

bool RegisterControlClass(HINSTANCE instance) {
  WNDCLASSEXA existing = {};
  existing.cbSize = sizeof(existing);
  if (GetClassInfoExA(instance, kWindowClass, &existing)) return true;
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = ControlWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kWindowClass;
  return RegisterClassExA(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

// Notifications that the container reflects back to the control (OCM_ = OCM__BASE +
// the original message) get the default processing of the original message.
bool DefaultReflection(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  constexpr UINT kReflectionBase = WM_USER + 0x1c00;
  static const UINT kReflected[] = {
      WM_COMMAND,         WM_NOTIFY,          WM_PARENTNOTIFY,      WM_DRAWITEM,
      WM_MEASUREITEM,     WM_COMPAREITEM,     WM_DELETEITEM,        WM_VKEYTOITEM,
      WM_CHARTOITEM,      WM_HSCROLL,         WM_VSCROLL,           WM_CTLCOLORBTN,
      WM_CTLCOLORDLG,     WM_CTLCOLOREDIT,    WM_CTLCOLORLISTBOX,   WM_CTLCOLORMSGBOX,
      WM_CTLCOLORSCROLLBAR, WM_CTLCOLORSTATIC};
  if (message < kReflectionBase) return false;
  for (UINT original : kReflected) {
    if (message == kReflectionBase + original) {
      *result = DefWindowProcA(window, original, wParam, lParam);
      return true;
    }
  }
  return false;
}

void UnregisterControlWindowClass(HINSTANCE instance) { UnregisterClassA(kWindowClass, instance); }

HRESULT CGameWebCtrl::CreateControlWindow(HWND parent, const RECT& position) {
  HINSTANCE instance = Module().instance();
  if (!RegisterControlClass(instance)) return HRESULT_FROM_WIN32(GetLastError());
  position_ = position;
  // window_ is set before CreateWindow returns so that the first messages reach us.
  HWND created = CreateWindowExA(0, kWindowClass, "", kWindowStyle, position.left, position.top,
                                 position.right - position.left, position.bottom - position.top,
                                 parent, nullptr, instance, this);
  if (!created) return HRESULT_FROM_WIN32(GetLastError());
  window_ = created;
  return kOk;
}

void CGameWebCtrl::DestroyControlWindow() {
  if (!window_) return;
  HWND window = window_;
  window_ = nullptr;
  SetWindowLongPtrA(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
}

// Message routing, first handler wins: the control's paint, kill-focus and
// mouse-activate handling (the plugin core handles none of these three); the plugin
// core's protocol, focus, erase and input forwarding; reflected notifications; then
// default processing.
bool CGameWebCtrl::HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (!window_) return false;  // still being created, or already being destroyed
  switch (message) {
    case WM_PAINT:
      Paint();
      *result = 0;
      return true;
    case WM_MOUSEACTIVATE:
      if (!uiActive_) InPlaceActivate(OLEIVERB_UIACTIVATE, nullptr);
      return false;  // default processing follows
    case WM_KILLFOCUS: {
      common::ComPtr<IOleControlSite> controlSite;
      if (clientSite_ &&
          SUCCEEDED(clientSite_->QueryInterface(IID_IOleControlSite, controlSite.ReceiveVoid())))
        controlSite->OnFocus(FALSE);
      return false;
    }
    default:
      break;
  }
  HWND window = window_;
  if (state_.HandleMessage(window, message, wParam, lParam, result)) return true;
  return DefaultReflection(window, message, wParam, lParam, result);
}

void CGameWebCtrl::Paint() {
  // Drawing can start the updater, which can pump messages and release the control
  // or destroy its window: the control is held and the window stays in a local.
  common::ComPtr<IUnknown> alive(static_cast<IGameWebCtrl*>(this));
  HWND window = window_;
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!dc) return;
  RECT client;
  GetClientRect(window, &client);
  OnDraw(dc, client);
  EndPaint(window, &paint);
}

void CGameWebCtrl::OnDraw(HDC dc, const RECT& bounds) {
  state_.OnDraw(window_, dc, bounds.right - bounds.left, bounds.bottom - bounds.top);
}

}  // namespace activex
