// Helpers of the ActiveX control's Windows tests: installation folders in the build
// tree, a count of started processes, the DLL loaded without registration. Files,
// processes and waits come from the test kit (testbed/testkit).
#pragma once
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>

#include "common/win_handle.h"
#include "testbed/testkit/file_text.h"
#include "testbed/testkit/message_wait.h"
#include "testbed/testkit/process.h"
#include "testbed/testkit/windows_path.h"

namespace axtest {

// A fresh installation folder below the build tree holding the DLL, Pulldock.exe
// and a settings.ini whose [Plugin] AllowedOrigins is `allowedOrigins`.
inline std::string MakeInstallFolder(const std::string& name, const std::string& allowedOrigins) {
  std::string folder = testbed::EnvironmentPath("ZW_BINARY_DIR") + "\\activex\\wintests\\" + name;
  std::string dist = testbed::EnvironmentPath("ZW_DIST_DIR");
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

// Counts every process this process starts from now on, also those that end at once:
// the process joins a job, which its children inherit.
class StartedProcessCounter {
 public:
  StartedProcessCounter() : job_(CreateJobObjectA(nullptr, nullptr)) {
    if (job_ && !AssignProcessToJobObject(job_.Get(), GetCurrentProcess())) job_.Close();
  }

  bool ok() const { return job_.Valid(); }
  // Processes started so far, this one not included.
  long Started() const {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info = {};
    if (!job_ || !QueryInformationJobObject(job_.Get(), JobObjectBasicAccountingInformation, &info,
                                            sizeof(info), nullptr))
      return -1;
    return static_cast<long>(info.TotalProcesses) - 1;
  }

 private:
  common::ScopedHandle job_;
};

// The DLL loaded from a folder and its class objects, without registration.
class LoadedPlugin {
 public:
  explicit LoadedPlugin(const std::string& folder)
      : module_(LoadLibraryA((folder + "\\MSZarnGameWebPlugin_X64.dll").c_str())) {}

  HMODULE module() const { return module_.Get(); }
  template <class F>
  F Export(const char* name) const {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_.Get(), name)));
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
  common::ScopedModule module_;
};

}  // namespace axtest
