#include "launcher/browser/js_dispatch.h"
#include "download/config/engine_state.h"

#include <cstdint>
#include <cstring>

#include "common/com_ptr.h"
#include "common/log/pivotal_log.h"
#include "launcher/browser/ansi_text.h"
#include "launcher/core/start_params.h"
#include "launcher/shell/shell_state.h"

namespace launcher {
namespace {

constexpr size_t kNameSize = 64;          // method names: 63 characters
constexpr size_t kCommandSize = 512;      // IntoGame's start command: 511 characters
constexpr size_t kNewUserFlagSize = 64;   // NewUser's argument: 63 characters

struct MethodName {
  const char* name;
  DISPID id;
};

constexpr MethodName kMethods[] = {
    {"IntoGame", JsDispatch::kIntoGame},
    {"LoginFail", JsDispatch::kLoginFail},
    {"NewUser", JsDispatch::kNewUser},
};

// The first argument of a call (arguments arrive last to first); null when none.
const VARIANT* FirstArgument(const DISPPARAMS* params) {
  if (!params || params->cArgs == 0 || !params->rgvarg) return nullptr;
  return &params->rgvarg[params->cArgs - 1];
}

bool IsString(const VARIANT* argument) { return argument && argument->vt == VT_BSTR; }

bool BrowserWindowExists() { return g_browserWindow && IsWindow(g_browserWindow); }

// Window handles travel as signed 32-bit numbers.
int32_t WindowNumber(HWND window) {
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(window));
}

}  // namespace

STDMETHODIMP JsDispatch::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch)) return E_NOINTERFACE;
  *object = static_cast<IDispatch*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) JsDispatch::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }

// Never deletes: the host owns the object.
STDMETHODIMP_(ULONG) JsDispatch::Release() { return static_cast<ULONG>(InterlockedDecrement(&m_refs)); }

STDMETHODIMP JsDispatch::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }
STDMETHODIMP JsDispatch::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }

STDMETHODIMP JsDispatch::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  return common::ComFirewall([&]() -> HRESULT {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    char name[kNameSize];
    if (!WideToAnsi(names[0], name, sizeof name)) return DISP_E_UNKNOWNNAME;
    for (const MethodName& method : kMethods) {
      if (strcmp(name, method.name) == 0) {
        ids[0] = method.id;
        return S_OK;
      }
    }
    return DISP_E_UNKNOWNNAME;
  });
}

STDMETHODIMP JsDispatch::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                EXCEPINFO*, UINT*) {
  return common::ComFirewall([&]() -> HRESULT {
    switch (id) {
      case kIntoGame:
        IntoGame(FirstArgument(params));
        break;
      case kLoginFail:
        LoginFail();
        break;
      case kNewUser:
        NewUser(FirstArgument(params));
        break;
      default:
        break;
    }
    return S_OK;
  });
}

void JsDispatch::IntoGame(const VARIANT* argument) {
  if (IsHosted() || !BrowserWindowExists()) return;
  // An argument that is not a string starts the download with gameCommand as it is.
  if (IsString(argument)) {
    char command[kCommandSize];
    if (!WideToAnsi(argument->bstrVal, command, sizeof command)) return;
    // pid and game pick folders and server.ini sections: the page may not steer them.
    if (const char* key = UnsafeFolderValue(CommandForm::Channel, command)) {
      common::PivotalLogf(common::kPivotalLongLine,
                          "=>[error]: IntoGame value \"%s\" may hold only letters, digits, '_' and '-'!\n", key);
      return;
    }
    ApplyIntoGameCommand(command, WindowNumber(vmr::MainWindowHandle()), g_startParams);
  }
  m_actions.WriteIntoGameStep();
  g_intoGameCalled = true;
  m_actions.ShowProgressView();
  m_actions.StartGameDownload();
}

void JsDispatch::LoginFail() {
  if (IsHosted() || !BrowserWindowExists()) return;
  m_actions.ShowLoginFailure(vmr::MainWindowHandle());
  m_actions.EndLauncher();
}

void JsDispatch::NewUser(const VARIANT* argument) {
  if (IsHosted() || !IsString(argument)) return;
  char flag[kNewUserFlagSize];
  if (!WideToAnsi(argument->bstrVal, flag, sizeof flag)) return;
  if (strcmp(flag, "1") != 0) {
    m_actions.EnableReporting(false);
    return;
  }
  m_actions.EnableReporting(true);
  if (!m_actions.IsReporterSuppressed()) m_actions.QueueEvent("LaunchPulldock");
}

}  // namespace launcher
