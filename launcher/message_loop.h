// The launcher's message loop with the login page routing, the page refresh rule and
// the watch for the game's window. Main thread; returns the quit code.
#pragma once

namespace launcher {

class Session;

int RunMessageLoop(Session& session);

}  // namespace launcher
