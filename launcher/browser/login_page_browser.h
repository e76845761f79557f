// MyStWebBrowser: the login page's host. It lives in the browser window, exposes
// JsDispatch as the page's external object (to the documents of the login page's own
// origin only, the origin of the address it is created for), restyles the body of every completed
// document (no scroll bars, no border) and keeps the page watch's timer while the
// page has not completed once. Main thread only.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "launcher/browser/js_dispatch.h"
#include "launcher/browser/login_page_actions.h"
#include "launcher/browser/web_browser.h"

namespace launcher {

class Session;

class MyStWebBrowser : public stWebBrowser {
 public:
  // Creates the control in a temporary storage; without it the object stays inert.
  // `pageUrl` is the login page's address: its origin alone may call the launcher.
  // `session` gets the page flags and what the page's calls set.
  MyStWebBrowser(Session& session, HWND hostWindow, LoginPageActions& actions, const char* pageUrl);
  ~MyStWebBrowser() override;

  HWND GetHostWindow() override;
  // Styles the body; the first success marks the page as loaded.
  void OnDocumentComplete() override;
  // Any status text before the page completed restarts the page watch's timer.
  void OnStatusTextChange(const char* text) override;

 private:
  // The address of the document the control shows now; empty without one.
  std::wstring TopDocumentUrl();

  Session& m_session;
  HWND m_hostWindow;
  JsDispatch m_external;
};

// The page area's rectangle in the browser window.
constexpr RECT kLoginPageRect = {0, 0, 635, 430};

// Creates the login page in `browserWindow` and starts loading `url`, in the order the
// page watch relies on: control, in-place activation and events, silent navigation,
// the page timer (the session's pageTimerStart), the rectangle.
std::unique_ptr<MyStWebBrowser> CreateLoginPageHost(Session& session, HWND browserWindow,
                                                    const char* url, LoginPageActions& actions);

}  // namespace launcher
