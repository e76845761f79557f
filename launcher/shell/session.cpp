#include "launcher/shell/session.h"

#include "launcher/report/data_report.h"

namespace launcher {

Session::Session() : m_link(std::make_shared<SessionLink>(*this)) { ResetStartParams(startParams); }

Session::~Session() {
  m_link->Detach();
  // A window may still get a message while the process ends: it finds no session.
  for (HWND window : {mainWindow, skinWindow, browserWindow, progressWindow}) {
    if (window && IsWindow(window)) SetWindowLongPtrA(window, GWLP_USERDATA, 0);
  }
  DataReport::Instance().ForgetIdentity(&startParams);
}

HWND Session::HostWindowHandle() const { return reinterpret_cast<HWND>(startParams.hostWindow); }

void Session::SetHostWindowHandle(HWND window) {
  // Handles are 32-bit values on the wire; keep the sign as a plugin sends it.
  startParams.hostWindow = static_cast<intptr_t>(static_cast<int32_t>(reinterpret_cast<intptr_t>(window)));
}

void SessionLink::Detach() {
  m_session.store(nullptr);
  // An action under way may be waiting for one of this thread's windows to answer.
  while (m_users.load() > 0) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_SENDMESSAGE);
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

}  // namespace launcher
