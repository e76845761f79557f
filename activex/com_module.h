// CGameWebPluginModule: the DLL's module object. It owns the lock count that decides
// DllCanUnloadNow, serves the object map (the classes this DLL creates), registers and
// unregisters them with the type library, the AppID and the component categories, and
// caches the type library for dispatch.
//
// Contract: one per process (Module()). The lock count and the type library cache may be
// used from any thread; registration blocks on the registry and runs on the caller's
// thread. Holds no COM object except the cached type library.
#pragma once
#include <windows.h>
#include <oaidl.h>

#include <string>

#include "common/critical_section.h"

namespace activex {

using CreateFunction = HRESULT (*)(IUnknown* outer, REFIID iid, void** out);

struct ObjectEntry {
  const CLSID* clsid;
  int scriptId;              // REGISTRY resource with the class's entries
  const char* friendlyName;  // %FriendlyName% of the script
  const wchar_t* description;  // listed by GetComponents; null: not listed
  bool safeForScripting;     // listed in the two "safely ..." component categories
  CreateFunction create;
};

class CGameWebPluginModule {
 public:
  // Process attach.
  void Init(HINSTANCE instance);
  // Process detach; `processEnding` when the whole process exits (then nothing is
  // released: other DLLs may already be gone).
  void Term(bool processEnding);

  HINSTANCE instance() const { return instance_; }
  LONG Lock();
  LONG Unlock();
  LONG LockCount() const { return lockCount_; }

  const ObjectEntry* begin() const;
  const ObjectEntry* end() const;
  const ObjectEntry* Find(REFCLSID clsid) const;

  // DllRegisterServer / DllUnregisterServer, steps and results as documented there.
  HRESULT RegisterServer();
  HRESULT UnregisterServer();

  // Every class of the object map, then the type library (register) or the type library
  // after the classes (unregister).
  HRESULT RegisterAllClasses();
  HRESULT UnregisterAllClasses();
  // One class by CLSID; unknown CLSIDs change nothing and succeed.
  HRESULT RegisterClass(REFCLSID clsid);
  HRESULT UnregisterClass(REFCLSID clsid);
  HRESULT RegisterTypeLibrary();
  HRESULT UnregisterTypeLibrary();

  // Type information of an interface or class from the embedded type library.
  // The caller receives its own reference.
  HRESULT GetTypeInfo(REFGUID guid, ITypeInfo** info);

  // Full path of the DLL in the ANSI code page ("" if it cannot be read).
  std::string ModulePathA() const;

 private:
  HRESULT RunScript(int resourceId, const char* friendlyName, bool doRegister);
  HRESULT RunClassScript(const ObjectEntry& entry, bool doRegister);
  void RegisterCategories();
  void UnregisterCategories();

  HINSTANCE instance_ = nullptr;
  volatile LONG lockCount_ = 0;
  common::CriticalSection typeLibLock_;  // guards typeLib_
  ITypeLib* typeLib_ = nullptr;
};

CGameWebPluginModule& Module();

// Registry text of a GUID: braced, hyphenated, upper-case hexadecimal.
std::string GuidText(REFGUID guid);

}  // namespace activex
