#include "npapi/wintests/standin_session.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = entry.cFileName;
      if (name == "." || name == "..") continue;
      std::string path = folder + "\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(path);
      else
        DeleteFileA(path.c_str());
    } while (FindNextFileA(find, &entry));
    FindClose(find);
  }
  RemoveDirectoryA(folder.c_str());
}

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

std::string WindowsPath(const char* unixPath) {
  std::string path = std::string("Z:") + unixPath;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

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
  TempFolder folder;
  std::string content;
  for (const std::string& line : script) content += line + "\n";
  if (!folder.Write("script.txt", content)) return run;

  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  std::string commandLine = "\"" + WindowsPath(NP_BROWSER_EXE) + "\" \"" +
                            folder.File("script.txt") + "\"";
  PROCESS_INFORMATION process = {};
  BOOL started = CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                                nullptr, &startup, &process);
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    return run;
  }

  // The pipe is drained here, without a blocking reader: a process that inherited the
  // write end (a started updater, say) must not keep this call from returning.
  std::string output;
  auto drain = [&] {
    char buffer[4096];
    DWORD available = 0, got = 0;
    while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available) {
      if (!ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) || !got) break;
      output.append(buffer, got);
    }
  };
  DWORD start = GetTickCount();
  for (;;) {
    drain();
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= timeoutMs) {
      TerminateProcess(process.hProcess, 99);
      WaitForSingleObject(process.hProcess, 5000);
      break;
    }
    DWORD slice = timeoutMs - elapsed < 50 ? timeoutMs - elapsed : 50;
    DWORD wait = MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, slice, QS_ALLINPUT);
    if (wait == WAIT_OBJECT_0) break;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  drain();
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  run.exitCode = static_cast<int>(code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  CloseHandle(readEnd);
  run.lines = SplitLines(output);
  return run;
}

TempFolder::TempFolder() {
  char base[MAX_PATH] = {};
  GetTempPathA(sizeof base, base);
  static int counter = 0;
  char name[MAX_PATH];
  std::snprintf(name, sizeof name, "%snp-test-%lu-%d", base, GetCurrentProcessId(), ++counter);
  path_ = name;
  CreateDirectoryA(path_.c_str(), nullptr);
}

TempFolder::~TempFolder() { RemoveTree(path_); }

bool TempFolder::Write(const char* name, const std::string& content) const {
  std::ofstream file(File(name), std::ios::binary);
  file << content;
  return static_cast<bool>(file);
}

std::string TempFolder::Read(const char* name) const {
  std::ifstream file(File(name), std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

bool MakeInstallation(const TempFolder& folder, const std::string& allowedOrigins,
                      bool withUpdater) {
  if (!CopyFileA(WindowsPath(NP_PLUGIN_DLL).c_str(), folder.File("NPZarnGameWebPlugin.dll").c_str(),
                 FALSE))
    return false;
  if (!folder.Write("settings.ini", "[Plugin]\r\nAllowedOrigins=" + allowedOrigins + "\r\n"))
    return false;
  if (!withUpdater) return true;
  std::string updater = WindowsPath(NP_DIST_DIR) + "\\Pulldock.exe";
  if (!CopyFileA(updater.c_str(), folder.File("Pulldock.exe").c_str(), FALSE)) return false;
  // Only the section named by "pid=qzone" and "game=kvrq": the updater gets as far
  // as registering with the plugin only when the start command reached it intact.
  // Its resource host is a loopback address where nothing listens.
  return folder.Write("server.ini", "[qzone_kvrq]\r\nexe_file=Orvane.exe\r\n");
}
