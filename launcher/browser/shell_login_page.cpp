/*
 * Connects the page's script calls to the launcher. An actions object forwards each effect to the
 * session's download control, the view switch, the event reporter or the main window, and a
 * wrapper owns it together with the page host. The wrapper is stored in session.loginPage, through
 * which key messages and refreshes reach the control.
 */
#include "launcher/browser/shell_login_page.h"

#include <memory>

#include "launcher/browser/login_page_actions.h"
#include "launcher/browser/login_page_browser.h"
#include "launcher/report/data_report.h"
#include "launcher/shell/download_control.h"
#include "launcher/shell/session.h"
#include "launcher/shell/shell_texts.h"
#include "launcher/shell/view_switch.h"

namespace launcher {
namespace {

// 登录验证失败或已超时,请重新启动游戏! (code page 936)
constexpr const char kLoginFailed[] =
    "\xb5\xc7\xc2\xbc\xd1\xe9\xd6\xa4\xca\xa7\xb0\xdc\xbb\xf2\xd2\xd1\xb3\xac\xca\xb1,"
    "\xc7\xeb\xd6\xd8\xd0\xc2\xc6\xf4\xb6\xaf\xd3\xce\xcf\xb7!";

constexpr int kProgressView = 2;

class ShellLoginPageActions : public LoginPageActions {
 public:
  explicit ShellLoginPageActions(Session& session) : m_session(session) {}

  void WriteIntoGameStep() override { m_session.download.LogIntoGameStep(); }
  void ShowProgressView() override { ShowView(m_session, kProgressView); }
  void StartGameDownload() override { m_session.download.Start(); }
  void EnableReporting(bool enabled) override { DataReport::Instance().SetEnabled(enabled); }
  bool IsReporterSuppressed() override { return DataReport::Instance().IsSuppressed(); }
  void QueueEvent(const char* eventName) override {
    DataReport::Instance().ReportEvent(eventName, false);
  }
  void ShowLoginFailure(HWND owner) override {
    MessageBoxA(owner, kLoginFailed, texts::kHintTitle, MB_OK);
  }
  void EndLauncher() override {
    // The main window's destruction stops the download and posts the quit message too.
    PostMessageA(m_session.mainWindow, WM_CLOSE, 0, 0);
    // Windows delivers WM_QUIT only when the thread's queue holds no more posted messages, so the
    // WM_CLOSE posted above is handled first.
    PostQuitMessage(0);
  }

 private:
  Session& m_session;
};

// What the message loop sees of the page.
class ShellLoginPage : public LoginPage {
 public:
  explicit ShellLoginPage(Session& session)
      : m_actions(session),
        m_host(CreateLoginPageHost(session, session.browserWindow,
                                   session.startParams.loginPageUrl, m_actions)) {}

  bool TranslateAccelerator(MSG& message) override {
    return m_host->TranslatePageAccelerator(message);
  }
  void Refresh() override { m_host->Refresh(); }

 private:
  // Must stay declared before m_host, which keeps a reference to it: members are destroyed in
  // reverse order, so the actions outlive the host and its control.
  ShellLoginPageActions m_actions;
  std::unique_ptr<MyStWebBrowser> m_host;
};

}  // namespace

void CreateShellLoginPage(Session& session) {
  if (!session.browserWindow || session.loginPage) return;
  // The pointer is assigned only after the constructor has created the control and begun the
  // navigation, so session.loginPage is still null during callbacks made in that time.
  session.loginPage = std::make_unique<ShellLoginPage>(session);
}

}  // namespace launcher
