// The DLL's entry point and its COM exports. Each export is an exception firewall.
#include <windows.h>
#include <objbase.h>

#include "activex/class_factory.h"
#include "activex/com_module.h"
#include "common/firewall.h"
#include "activex/crash_dump.h"
#include "activex/game_web_ctrl.h"

// The entry point and the exports stay global: the loader and COM find them by name.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  try {
    switch (reason) {
      case DLL_PROCESS_ATTACH: {
        activex::Module().Init(instance);
        DisableThreadLibraryCalls(instance);
        activex::CrashHandler().Install();
        return TRUE;
      }
      case DLL_PROCESS_DETACH:
        activex::CrashHandler().Uninstall();
        if (!reserved) activex::UnregisterControlWindowClass(instance);
        activex::Module().Term(reserved != nullptr);
        return TRUE;
      default:
        return TRUE;
    }
  } catch (...) {
    return FALSE;
  }
}

STDAPI DllCanUnloadNow() { return activex::Module().LockCount() == 0 ? S_OK : S_FALSE; }

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  return common::ComFirewall([&] { return activex::GetClassFactory(clsid, iid, out); });
}

STDAPI DllRegisterServer() {
  return common::ComFirewall([] { return activex::Module().RegisterServer(); });
}

STDAPI DllUnregisterServer() {
  return common::ComFirewall([] { return activex::Module().UnregisterServer(); });
}
