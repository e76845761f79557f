// The login page of a standalone launcher, wired to the shell: IntoGame, LoginFail and
// NewUser act on the views, the download control, the event reporter and the main
// window. Main thread only.
#pragma once

namespace launcher {

// Creates the page host in g_browserWindow, starts loading g_startParams.loginPageUrl
// and makes it g_loginPage (the message loop's page; tear-down deletes it before OLE
// ends). Without a browser window nothing is created.
void CreateShellLoginPage();

}  // namespace launcher
