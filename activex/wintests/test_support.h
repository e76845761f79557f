// Helpers of the ActiveX control's Windows tests: installation folders in the build
// tree, child processes, the DLL loaded without registration.
#pragma once
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace axtest {

// A Unix path from the environment as Wine's Z: path.
inline std::string WinePath(const std::string& unixPath) {
  std::string path = "Z:" + unixPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

inline std::string EnvPath(const char* name) {
  const char* value = getenv(name);
  return value ? WinePath(value) : std::string();
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A fresh installation folder below the build tree holding the DLL, Pulldock.exe
// and a settings.ini whose [Plugin] AllowedOrigins is `allowedOrigins`.
inline std::string MakeInstallFolder(const std::string& name, const std::string& allowedOrigins) {
  std::string folder = EnvPath("ZW_BINARY_DIR") + "\\activex\\wintests\\" + name;
  std::string dist = EnvPath("ZW_DIST_DIR");
  SHFILEOPSTRUCTA remove = {};
  std::string doubleNul = folder + std::string(1, '\0');
  remove.wFunc = FO_DELETE;
  remove.pFrom = doubleNul.c_str();
  remove.fFlags = FOF_NO_UI;
  SHFileOperationA(&remove);
  CreateDirectoryA(folder.c_str(), nullptr);
  const char* files[] = {"MSZarnGameWebPlugin_X64.dll", "Pulldock.exe"};
  for (const char* file : files) {
    CopyFileA((dist + "\\" + file).c_str(), (folder + "\\" + file).c_str(), FALSE);
  }
  std::string settings = folder + "\\settings.ini";
  WritePrivateProfileStringA("Plugin", "AllowedOrigins", allowedOrigins.c_str(), settings.c_str());
  return folder;
}

// Runs a command line and waits for it; returns its exit code (or -1).
inline DWORD RunProcess(const std::string& commandLine, DWORD timeoutMs = 60000) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return static_cast<DWORD>(-1);
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0)
    GetExitCodeProcess(process.hProcess, &code);
  else
    TerminateProcess(process.hProcess, 99);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

// Ids of the running processes named `exeName` that this process started.
inline std::vector<DWORD> ChildProcesses(const char* exeName) {
  std::vector<DWORD> found;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    if (_stricmp(entry.szExeFile, exeName) == 0 && entry.th32ParentProcessID == GetCurrentProcessId())
      found.push_back(entry.th32ProcessID);
  }
  CloseHandle(snapshot);
  return found;
}

// Counts every process this process starts from now on, also those that end at once:
// the process joins a job, which its children inherit.
class StartedProcessCounter {
 public:
  StartedProcessCounter() : job_(CreateJobObjectA(nullptr, nullptr)) {
    if (job_ && !AssignProcessToJobObject(job_, GetCurrentProcess())) {
      CloseHandle(job_);
      job_ = nullptr;
    }
  }
  ~StartedProcessCounter() {
    if (job_) CloseHandle(job_);
  }
  StartedProcessCounter(const StartedProcessCounter&) = delete;
  StartedProcessCounter& operator=(const StartedProcessCounter&) = delete;

  bool ok() const { return job_ != nullptr; }
  // Processes started so far, this one not included.
  long Started() const {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info = {};
    if (!job_ || !QueryInformationJobObject(job_, JobObjectBasicAccountingInformation, &info,
                                            sizeof(info), nullptr))
      return -1;
    return static_cast<long>(info.TotalProcesses) - 1;
  }

 private:
  HANDLE job_;
};

inline void KillProcesses(const std::vector<DWORD>& ids) {
  for (DWORD id : ids) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
    if (!process) continue;
    TerminateProcess(process, 0);
    WaitForSingleObject(process, 5000);
    CloseHandle(process);
  }
}

// Handles the messages that are waiting, for about `milliseconds`.
inline void PumpMessages(DWORD milliseconds) {
  DWORD end = GetTickCount() + milliseconds;
  do {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    Sleep(10);
  } while (static_cast<LONG>(end - GetTickCount()) > 0);
}

// The DLL loaded from a folder and its class objects, without registration.
class LoadedPlugin {
 public:
  explicit LoadedPlugin(const std::string& folder) {
    module_ = LoadLibraryA((folder + "\\MSZarnGameWebPlugin_X64.dll").c_str());
  }
  ~LoadedPlugin() {
    if (module_) FreeLibrary(module_);
  }
  LoadedPlugin(const LoadedPlugin&) = delete;
  LoadedPlugin& operator=(const LoadedPlugin&) = delete;

  HMODULE module() const { return module_; }
  template <class F>
  F Export(const char* name) const {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }
  HRESULT Create(REFCLSID clsid, IUnknown* outer, REFIID iid, void** out) const {
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto get = Export<GetClassObject>("DllGetClassObject");
    if (!get) return E_FAIL;
    IClassFactory* factory = nullptr;
    HRESULT hr = get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(outer, iid, out);
    factory->Release();
    return hr;
  }

 private:
  HMODULE module_ = nullptr;
};

}  // namespace axtest
