// The launcher's message loop with the login page routing, the page refresh rule and
// the watch for the game's window. Main thread; returns the quit code.
#pragma once

namespace launcher {

int RunMessageLoop();

}  // namespace launcher
