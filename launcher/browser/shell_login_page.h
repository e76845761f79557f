// The login page of a standalone launcher, wired to the shell: IntoGame, LoginFail and
// NewUser act on the views, the download control, the event reporter and the main
// window. Main thread only.
#pragma once

namespace launcher {

class Session;

// Creates the page host in the session's browser window, starts loading its start
// parameter loginPageUrl and makes it the session's loginPage (the message loop's page;
// tear-down deletes it before OLE ends). Without a browser window nothing is created.
void CreateShellLoginPage(Session& session);

}  // namespace launcher
