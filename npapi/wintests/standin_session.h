// Test helpers: run the browser stand-in on a script and collect its report lines;
// a throw-away installation folder with the plugin, Pulldock and settings.ini.
// Windows only; runs under Wine. The caller's thread keeps dispatching its own window
// messages while the stand-in runs, so windows of the test can take part.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "testbed/testkit/temp_folder.h"

struct StandinRun {
  int exitCode = -1;
  std::vector<std::string> lines;

  // The report line that starts with `prefix` (the n-th such line), or "".
  std::string Line(const std::string& prefix, int n = 0) const;
  std::string All() const;
};

// Runs the stand-in with `script` (one command per entry) and waits up to
// `timeoutMs`, dispatching this thread's messages meanwhile.
StandinRun RunStandin(const std::vector<std::string>& script, DWORD timeoutMs = 60000);

// An installation folder: the plugin DLL, settings.ini allowing `allowedOrigins`,
// and (when `withUpdater`) Pulldock.exe with a server.ini for the test's start command.
bool MakeInstallation(const testbed::TempFolder& folder, const std::string& allowedOrigins,
                      bool withUpdater);
