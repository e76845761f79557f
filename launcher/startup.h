// Start-up of Pulldock: mode, single-launcher rule, command line, server.ini,
// windows, then the message loop and tear-down. Main thread; returns the exit code.
#pragma once
#include <windows.h>

namespace launcher {

int RunLauncher(HINSTANCE instance, const char* commandLine, int showCommand);

}  // namespace launcher
