/*
 * Gives the login page's script three methods to call on the launcher. The script engine first
 * turns a name into an id, then calls by id; both ways of calling meet in Call, which checks the
 * origin of the page before it runs the method. The methods read and change the shared session and
 * leave the visible work to m_actions. The entry points that do real work run inside ComFirewall.
 * A new method needs an id, a row in kMethods and a case in Call, as well as a place in its test
 * of known ids.
 */
#include <initguid.h>  // IDispatchEx's identifier is not in libuuid

#include "launcher/browser/js_dispatch.h"

#include <cstdint>
#include <cstring>

#include "common/com_ptr.h"
#include "common/log/pivotal_log.h"
#include "common/settings/page_origin.h"
#include "launcher/browser/ansi_text.h"
#include "launcher/browser/page_caller.h"
#include "launcher/core/start_params.h"
#include "launcher/shell/session.h"

namespace launcher {
namespace {

// The sizes include the closing NUL. WideToAnsi cuts a longer name, and the cut name still matches
// no method, as the known ones are far shorter.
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
  // For f(a, b) the array holds b at 0 and a at 1, so with cArgs = 2 the first argument is at
  // index 1.
  return &params->rgvarg[params->cArgs - 1];
}

// A number or a reference to a variant is not a string here. A null BSTR is one, and WideToAnsi
// turns it into empty text.
bool IsString(const VARIANT* argument) { return argument && argument->vt == VT_BSTR; }

DISPID MethodId(const char* name) {
  for (const MethodName& method : kMethods) {
    // Case counts, as it does in script: "intogame" is unknown.
    if (strcmp(name, method.name) == 0) return method.id;
  }
  return DISPID_UNKNOWN;
}

const char* NameOfMethod(DISPID id) {
  for (const MethodName& method : kMethods) {
    if (method.id == id) return method.name;
  }
  return "?";
}

// An origin for the log: "none" for an address without a web origin.
std::string OriginOf(const std::wstring& url) {
  std::string origin = common::OriginFromWideUrl(url.c_str(), url.size());
  return origin.empty() ? "none" : origin;
}

bool BrowserWindowExists(const Session& session) {
  // The stored handle can outlive its window, so a non-null value alone proves nothing.
  return session.browserWindow && IsWindow(session.browserWindow);
}

// Window handles travel as signed 32-bit numbers.
int32_t WindowNumber(HWND window) {
  // Windows handles carry 32 significant bits even in a 64-bit process, so the cut loses nothing.
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(window));
}

}  // namespace

STDMETHODIMP JsDispatch::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // IDispatchEx derives from IDispatch and that from IUnknown, so one pointer serves all three.
  if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch) &&
      !IsEqualIID(iid, IID_IDispatchEx)) {
    return E_NOINTERFACE;
  }
  *object = static_cast<IDispatchEx*>(this);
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
    // Filled before the lookup, so a failed call leaves no stray id behind.
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    char name[kNameSize];
    if (!WideToAnsi(names[0], name, sizeof name)) return DISP_E_UNKNOWNNAME;
    ids[0] = MethodId(name);
    return ids[0] == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
  });
}

STDMETHODIMP JsDispatch::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                EXCEPINFO*, UINT*) {
  // Plain IDispatch does not say who calls, so CallerAllowed gets a null provider on this route.
  return common::ComFirewall([&]() -> HRESULT { return Call(id, params, nullptr); });
}

// The flags are ignored, so a script cannot add a member by asking for a new name.
STDMETHODIMP JsDispatch::GetDispID(BSTR name, DWORD, DISPID* id) {
  return common::ComFirewall([&]() -> HRESULT {
    if (!id) return E_POINTER;
    *id = DISPID_UNKNOWN;
    char text[kNameSize];
    if (!name || !WideToAnsi(name, text, sizeof text)) return DISP_E_UNKNOWNNAME;
    *id = MethodId(text);
    return *id == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
  });
}

STDMETHODIMP JsDispatch::InvokeEx(DISPID id, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                  IServiceProvider* caller) {
  return common::ComFirewall([&]() -> HRESULT { return Call(id, params, caller); });
}

STDMETHODIMP JsDispatch::DeleteMemberByName(BSTR, DWORD) { return S_FALSE; }
STDMETHODIMP JsDispatch::DeleteMemberByDispID(DISPID) { return S_FALSE; }
STDMETHODIMP JsDispatch::GetMemberProperties(DISPID, DWORD, DWORD*) { return E_NOTIMPL; }
STDMETHODIMP JsDispatch::GetMemberName(DISPID, BSTR* name) {
  if (name) *name = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP JsDispatch::GetNextDispID(DWORD, DISPID, DISPID* next) {
  // Ends an enumeration at its first step, so a script that lists the members sees none.
  if (next) *next = DISPID_UNKNOWN;
  return S_FALSE;
}
STDMETHODIMP JsDispatch::GetNameSpaceParent(IUnknown** parent) {
  if (parent) *parent = nullptr;
  return E_NOTIMPL;
}

HRESULT JsDispatch::Call(DISPID id, DISPPARAMS* params, IServiceProvider* caller) {
  // Other ids succeed without effect, and without the origin check or a log line.
  if (id != kIntoGame && id != kLoginFail && id != kNewUser) return S_OK;
  if (!CallerAllowed(NameOfMethod(id), caller)) return E_ACCESSDENIED;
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
  }
  // The methods return nothing, so the page sees success even where one of them chose to do
  // nothing.
  return S_OK;
}

// A frame or a page of another site may be shown (a login may pass through one), but
// it must not pick the account, the folders or the reporting of the launcher.
bool JsDispatch::CallerAllowed(const char* method, IServiceProvider* caller) {
  const std::wstring callerUrl = CallerDocumentUrl(caller);
  const std::wstring topUrl = m_topDocumentUrl ? m_topDocumentUrl() : std::wstring();
  const std::string callerOrigin = OriginOf(callerUrl);
  const std::string topOrigin = OriginOf(topUrl);
  // Both pages must match: a foreign frame in the login page fails on the caller, and the login
  // page framed by a foreign site fails on the top page. With no allowed origin set, every call is
  // refused.
  if (!m_allowedOrigin.empty() && callerOrigin == m_allowedOrigin && topOrigin == m_allowedOrigin) {
    return true;
  }
  common::PivotalLogf(common::kPivotalLongLine,
                      "=>[error]: external.%s refused: calling page [%s] in top page [%s], "
                      "only [%s] may call!\n",
                      method, callerOrigin.c_str(), topOrigin.c_str(),
                      m_allowedOrigin.empty() ? "none" : m_allowedOrigin.c_str());
  return false;
}

void JsDispatch::IntoGame(const VARIANT* argument) {
  // Without a browser window, or in hosted mode, the call is dropped before anything changes.
  if (m_session.IsHosted() || !BrowserWindowExists(m_session)) return;
  // An argument that is not a string starts the download with gameCommand as it is.
  if (IsString(argument)) {
    char command[kCommandSize];
    // Returning here, or after the fault below, leaves the start parameters untouched and starts
    // no download.
    if (!WideToAnsi(argument->bstrVal, command, sizeof command)) return;
    // pid and game pick folders and server.ini sections: the page may not steer them,
    // nor leave them empty where they are read.
    if (const char* key = IntoGameFolderFault(command)) {
      common::PivotalLogf(common::kPivotalLongLine,
                          "=>[error]: IntoGame value \"%s\" must be 1 or more of letters, digits, '_' and '-'!\n",
                          key);
      return;
    }
    ApplyIntoGameCommand(command, WindowNumber(m_session.mainWindow), m_session.startParams);
  }
  m_actions.WriteIntoGameStep();
  // Set before the view changes and the download starts, so code reached from those calls already
  // sees it.
  m_session.intoGameCalled = true;
  m_actions.ShowProgressView();
  m_actions.StartGameDownload();
}

void JsDispatch::LoginFail() {
  if (m_session.IsHosted() || !BrowserWindowExists(m_session)) return;
  // Shown before EndLauncher, while the main window is still there to own the message.
  m_actions.ShowLoginFailure(m_session.mainWindow);
  m_actions.EndLauncher();
}

void JsDispatch::NewUser(const VARIANT* argument) {
  // Anything but a string leaves reporting as it was. Unlike the other two methods, this one does
  // not ask for the browser window.
  if (m_session.IsHosted() || !IsString(argument)) return;
  char flag[kNewUserFlagSize];
  if (!WideToAnsi(argument->bstrVal, flag, sizeof flag)) return;
  // Only the exact text "1" turns reporting on; "0", "01" and an empty string turn it off.
  if (strcmp(flag, "1") != 0) {
    m_actions.EnableReporting(false);
    return;
  }
  m_actions.EnableReporting(true);
  // Queued after reporting is on, and not at all while the reporter is suppressed.
  if (!m_actions.IsReporterSuppressed()) m_actions.QueueEvent("LaunchPulldock");
}

}  // namespace launcher
