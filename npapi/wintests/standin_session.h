// Test helpers: run the browser stand-in on a script and collect its report lines;
// a throw-away installation folder with the plugin, Pulldock and settings.ini.
// Windows only; runs under Wine. The caller's thread keeps pumping its own window
// messages while the stand-in runs, so windows of the test can take part.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

// Windows form of a Unix path given at build time ("/a/b" -> "Z:\a\b").
std::string WindowsPath(const char* unixPath);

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

// A fresh folder under the temp folder, removed with everything in it on destruction.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const char* name) const { return path_ + "\\" + name; }
  bool Write(const char* name, const std::string& content) const;
  std::string Read(const char* name) const;

 private:
  std::string path_;
};

// An installation folder: the plugin DLL, settings.ini allowing `allowedOrigins`,
// and (when `withUpdater`) Pulldock.exe with a server.ini for the test's start command.
bool MakeInstallation(const TempFolder& folder, const std::string& allowedOrigins,
                      bool withUpdater);
