// The DLL's entry point and its COM exports. Each export is an exception firewall.
#include <windows.h>
#include <objbase.h>

#include "class_factory.h"
#include "com_module.h"
#include "com_util.h"
#include "crash_dump.h"
#include "game_web_ctrl.h"
#include "plugin_state.h"

namespace {

constexpr char kModuleFileName[] = "MSZarnGameWebPlugin_X64.dll";

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  try {
    switch (reason) {
      case DLL_PROCESS_ATTACH: {
        if (!ax::Module().Init(instance)) return FALSE;
        DisableThreadLibraryCalls(instance);
        PluginOptions options;
        options.kind = PluginKind::ActiveX;
        options.moduleFileName = kModuleFileName;
        GetPluginState().Configure(options);
        ax::CrashHandler().Install();
        return TRUE;
      }
      case DLL_PROCESS_DETACH:
        ax::CrashHandler().Uninstall();
        if (!reserved) ax::UnregisterControlWindowClass(instance);
        ax::Module().Term(reserved != nullptr);
        return TRUE;
      default:
        return TRUE;
    }
  } catch (...) {
    return FALSE;
  }
}

STDAPI DllCanUnloadNow() { return ax::Module().LockCount() == 0 ? S_OK : S_FALSE; }

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  return ax::Firewall([&] { return ax::GetClassFactory(clsid, iid, out); });
}

STDAPI DllRegisterServer() {
  return ax::Firewall([] { return ax::Module().RegisterServer(); });
}

STDAPI DllUnregisterServer() {
  return ax::Firewall([] { return ax::Module().UnregisterServer(); });
}
