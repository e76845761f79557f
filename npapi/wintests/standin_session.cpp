#include "npapi/wintests/standin_session.h"

#include <sstream>

#include "testbed/testkit/process.h"
#include "testbed/testkit/windows_path.h"

namespace {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

std::string StandinRun::Line(const std::string& prefix, int n) const {
  for (const std::string& line : lines) {
    if (line.compare(0, prefix.size(), prefix) == 0 && n-- == 0) return line;
  }
  return "";
}

std::string StandinRun::All() const {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

StandinRun RunStandin(const std::vector<std::string>& script, DWORD timeoutMs) {
  StandinRun run;
  testbed::TempFolder folder("np-test-");
  std::string content;
  for (const std::string& line : script) content += line + "\n";
  if (!folder.Write("script.txt", content)) return run;

  // The output is read without a blocking reader: a process that inherited the
  // pipe's write end (a started updater, say) must not keep this call from returning.
  testbed::ProcessOptions options;
  options.captureOutput = true;
  testbed::RunResult result = testbed::RunProcess(
      "\"" + testbed::WindowsPath(NP_BROWSER_EXE) + "\" \"" + folder.File("script.txt") + "\"",
      timeoutMs, options);
  run.exitCode = static_cast<int>(result.exitCode);
  run.lines = SplitLines(result.output);
  return run;
}

bool MakeInstallation(const testbed::TempFolder& folder, const std::string& allowedOrigins,
                      bool withUpdater) {
  if (!CopyFileA(testbed::WindowsPath(NP_PLUGIN_DLL).c_str(),
                 folder.File("NPZarnGameWebPlugin.dll").c_str(), FALSE))
    return false;
  if (!folder.Write("settings.ini", "[Plugin]\r\nAllowedOrigins=" + allowedOrigins + "\r\n"))
    return false;
  if (!withUpdater) return true;
  std::string updater = testbed::WindowsPath(NP_DIST_DIR) + "\\Pulldock.exe";
  if (!CopyFileA(updater.c_str(), folder.File("Pulldock.exe").c_str(), FALSE)) return false;
  // Only the section named by "pid=qzone" and "game=kvrq": the updater gets as far
  // as registering with the plugin only when the start command reached it intact.
  // Its resource host is a loopback address where nothing listens.
  return folder.Write("server.ini", "[qzone_kvrq]\r\nexe_file=Orvane.exe\r\n");
}
