/*
 * Holds the table of creatable classes and carries out the DLL's registration work around it.
 * RegisterServer runs the AppID script, then one script per table entry, then registers the type
 * library and finally the component categories; UnregisterServer takes the entries out again. The
 * scripts are embedded resources whose variables RunScript fills in. The one module object also
 * keeps the lock count and a type library that GetTypeInfo loads on first use.
 */
#include "activex/com_module.h"

#include <comcat.h>
#include <objsafe.h>

#include <cstdio>

#include "GameWebPlugin_h.h"
#include "activex/comp_reg.h"
#include "common/com_ptr.h"
#include "activex/game_web_ctrl.h"
#include "activex/registry_apply.h"
#include "activex/resource_ids.h"
#include "common/win_handle.h"

namespace activex {
namespace {

constexpr char kAppId[] = "{9F405162-7D8E-4f90-B1A2-C3D4E5F60718}";
constexpr char kModuleType[] = "InprocServer32";
constexpr WORD kTypeLibMajor = 1, kTypeLibMinor = 0;
constexpr LCID kTypeLibLocale = 0x409;

// The object map, in its documented order.
const ObjectEntry kObjectMap[] = {
    {&CLSID_KqCompReg, IDR_KQCOMPREG_SCRIPT, "CKqCompReg Object", nullptr, false, &CKqCompReg::Create},
    {&CLSID_GameWebCtrl, IDR_GAMEWEBCTRL_SCRIPT, "CGameWebCtrl Object", nullptr, true,
     &CGameWebCtrl::Create},
};

// COM for the registration steps that need it (component categories): the caller's
// apartment when there is one, else a temporary one.
class ComScope {
 public:
  // S_OK and S_FALSE both count as success and each needs a matching CoUninitialize. If the thread
  // already has another apartment model the call fails; COM is usable there anyway, and the
  // destructor leaves that apartment alone.
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT hr_;
};

// Gives an empty string when the path cannot be read or does not fit. The buffer holds 520
// characters, so a path of 519 fits with its terminator; a longer one is cut and reported as
// length 520, which the check rejects.
std::wstring ModulePathW(HINSTANCE instance) {
  wchar_t path[MAX_PATH * 2] = {};
  DWORD length = GetModuleFileNameW(instance, path, static_cast<DWORD>(sizeof(path) / sizeof(path[0])));
  return length == 0 || length >= sizeof(path) / sizeof(path[0]) ? std::wstring() : std::wstring(path, length);
}

// Any failure to open the key, including denied access, reads as "does not exist".
bool KeyExists(HKEY root, const char* path) {
  common::ScopedRegKey key;
  return RegOpenKeyExA(root, path, 0, KEY_READ, key.Receive()) == ERROR_SUCCESS;
}

}  // namespace

CGameWebPluginModule& Module() {
  static CGameWebPluginModule module;
  return module;
}

std::string GuidText(REFGUID guid) {
  char text[40];
  // The text is 38 characters: 32 digits, 4 hyphens and 2 braces. With the terminator that takes
  // 39 of the 40 bytes.
  snprintf(text, sizeof(text), "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
           static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
           guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
           guid.Data4[6], guid.Data4[7]);
  return text;
}

void CGameWebPluginModule::Init(HINSTANCE instance) { instance_ = instance; }

// The cached pointer is cleared in both cases, but its reference is given back only when the DLL
// unloads from a process that goes on running.
void CGameWebPluginModule::Term(bool processEnding) {
  if (typeLib_ && !processEnding) typeLib_->Release();
  typeLib_ = nullptr;
}

LONG CGameWebPluginModule::Lock() { return InterlockedIncrement(&lockCount_); }
LONG CGameWebPluginModule::Unlock() { return InterlockedDecrement(&lockCount_); }

const ObjectEntry* CGameWebPluginModule::begin() const { return kObjectMap; }
const ObjectEntry* CGameWebPluginModule::end() const {
  return kObjectMap + sizeof(kObjectMap) / sizeof(kObjectMap[0]);
}

// The result points into the static table, so it stays valid while the DLL is loaded and must not
// be freed; null means the CLSID is not in the table.
const ObjectEntry* CGameWebPluginModule::Find(REFCLSID clsid) const {
  for (const ObjectEntry& entry : *this) {
    if (IsEqualCLSID(*entry.clsid, clsid)) return &entry;
  }
  return nullptr;
}

std::string CGameWebPluginModule::ModulePathA() const {
  char path[MAX_PATH * 2] = {};
  DWORD length = GetModuleFileNameA(instance_, path, sizeof(path));
  return length == 0 || length >= sizeof(path) ? std::string() : std::string(path, length);
}

// Runs one embedded registry script in either direction. The same variables are supplied for
// registering and unregistering, so both passes expand the script alike.
HRESULT CGameWebPluginModule::RunScript(int resourceId, const char* friendlyName, bool doRegister) {
  HRSRC found = FindResourceA(instance_, MAKEINTRESOURCEA(resourceId), "REGISTRY");
  if (!found) return HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
  HGLOBAL loaded = LoadResource(instance_, found);
  const char* data = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  if (!data) return HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND);
  // The size comes from the resource itself, because resource data need not end in a null
  // character.
  std::string text(data, SizeofResource(instance_, found));

  std::string modulePath = ModulePathA();
  if (modulePath.empty()) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  regscript::Variables variables = {
      {"MODULE", modulePath},
      {"MODULETYPE", kModuleType},
      {"APPID", kAppId},
      {"MODULEGUID", GuidText(LIBID_GameWebPlugin_X64)},
      {"FriendlyName", friendlyName ? friendlyName : ""},
  };
  return regscript::RunText(text, variables, doRegister);
}

HRESULT CGameWebPluginModule::RunClassScript(const ObjectEntry& entry, bool doRegister) {
  return RunScript(entry.scriptId, entry.friendlyName, doRegister);
}

// REGKIND_NONE loads the library without registering it, which leaves the registration to the
// explicit call below and its result to the caller.
HRESULT CGameWebPluginModule::RegisterTypeLibrary() {
  std::wstring path = ModulePathW(instance_);
  if (path.empty()) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  common::ComPtr<ITypeLib> library;
  HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.Receive());
  if (FAILED(hr)) return hr;
  return ::RegisterTypeLib(library.Get(), const_cast<wchar_t*>(path.c_str()), nullptr);
}

HRESULT CGameWebPluginModule::UnregisterTypeLibrary() {
#ifdef _WIN64
  const SYSKIND kind = SYS_WIN64;
#else
  const SYSKIND kind = SYS_WIN32;
#endif
  // Not registered (any more) counts as done.
  std::string versionKey = "TypeLib\\" + GuidText(LIBID_GameWebPlugin_X64) + "\\1.0";
  // The "1.0" in the key spells out kTypeLibMajor and kTypeLibMinor; change them together, or this
  // test looks at a different version from the one being unregistered.
  if (!KeyExists(HKEY_CLASSES_ROOT, versionKey.c_str())) return S_OK;
  return ::UnRegisterTypeLib(LIBID_GameWebPlugin_X64, kTypeLibMajor, kTypeLibMinor, kTypeLibLocale, kind);
}

// Stops at the first failure. Classes handled before it stay registered, and the type library is
// not reached.
HRESULT CGameWebPluginModule::RegisterAllClasses() {
  for (const ObjectEntry& entry : *this) {
    HRESULT hr = RunClassScript(entry, true);
    if (FAILED(hr)) return hr;
  }
  return RegisterTypeLibrary();
}

HRESULT CGameWebPluginModule::UnregisterAllClasses() {
  for (const ObjectEntry& entry : *this) {
    HRESULT hr = RunClassScript(entry, false);
    if (FAILED(hr)) return hr;
  }
  return UnregisterTypeLibrary();
}

// A CLSID outside the table skips the script but still registers the type library, whose result is
// returned.
HRESULT CGameWebPluginModule::RegisterClass(REFCLSID clsid) {
  if (const ObjectEntry* entry = Find(clsid)) {
    HRESULT hr = RunClassScript(*entry, true);
    if (FAILED(hr)) return hr;
  }
  return RegisterTypeLibrary();
}

// Leaves the type library registered, unlike UnregisterAllClasses.
HRESULT CGameWebPluginModule::UnregisterClass(REFCLSID clsid) {
  const ObjectEntry* entry = Find(clsid);
  return entry ? RunClassScript(*entry, false) : S_OK;
}

void CGameWebPluginModule::RegisterCategories() {
  // Declared before `categories` so that it is destroyed after it: the interface must be released
  // before CoUninitialize runs.
  ComScope com;
  common::ComPtr<ICatRegister> categories;
  if (FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                              IID_ICatRegister, categories.ReceiveVoid())))
    return;
  CATEGORYINFO info[2] = {};
  info[0].catid = CATID_SafeForInitializing;
  info[0].lcid = 0x409;
  // The description field has 128 characters. Copying at most 127 into the zeroed structure leaves
  // the last one as terminator.
  wcsncpy(info[0].szDescription, L"Controls safely initializable!", 127);
  info[1].catid = CATID_SafeForScripting;
  info[1].lcid = 0x409;
  wcsncpy(info[1].szDescription, L"Controls safely scriptable!", 127);
  categories->RegisterCategories(2, info);
  CATID implemented[2] = {CATID_SafeForInitializing, CATID_SafeForScripting};
  // The categories themselves are defined above before classes are listed in them. In the current
  // table only CLSID_GameWebCtrl has the flag set.
  for (const ObjectEntry& entry : *this) {
    if (entry.safeForScripting)
      categories->RegisterClassImplCategories(*entry.clsid, 2, implemented);
  }
}

void CGameWebPluginModule::UnregisterCategories() {
  ComScope com;
  common::ComPtr<ICatRegister> categories;
  if (FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                              IID_ICatRegister, categories.ReceiveVoid())))
    return;
  // Only the classes' membership is removed. The category definitions stay, since they are shared
  // with other components on the machine.
  CATID implemented[2] = {CATID_SafeForInitializing, CATID_SafeForScripting};
  for (const ObjectEntry& entry : *this) {
    if (entry.safeForScripting)
      categories->UnRegisterClassImplCategories(*entry.clsid, 2, implemented);
  }
}

HRESULT CGameWebPluginModule::RegisterServer() {
  HRESULT hr = RunScript(IDR_APPID_SCRIPT, nullptr, true);
  if (FAILED(hr)) return hr;
  hr = RegisterAllClasses();
  if (FAILED(hr)) return hr;
  RegisterCategories();  // its result is not reported
  return hr;
}

// A failing class script ends the work early. A failing AppID script does not: the categories are
// still cleaned up, and the script's error is returned.
HRESULT CGameWebPluginModule::UnregisterServer() {
  HRESULT hr = UnregisterAllClasses();
  if (FAILED(hr)) return hr;
  hr = RunScript(IDR_APPID_SCRIPT, nullptr, false);
  UnregisterCategories();
  return hr;
}

HRESULT CGameWebPluginModule::GetTypeInfo(REFGUID guid, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  // The lock covers both the first load and the lookup, so two threads cannot each load the
  // library and overwrite the other's pointer.
  common::ScopedLock lock(typeLibLock_);
  HRESULT hr = S_OK;
  if (!typeLib_) {
    std::wstring path = ModulePathW(instance_);
    // An empty path leaves the cache null, so a later call tries again.
    hr = path.empty() ? E_FAIL : LoadTypeLibEx(path.c_str(), REGKIND_NONE, &typeLib_);
  }
  if (SUCCEEDED(hr)) hr = typeLib_->GetTypeInfoOfGuid(guid, info);
  return hr;
}

}  // namespace activex
