// CGameWebCtrl: identity, dispatch, script methods, scripting safety, persistence,
// connection points, class information and the site lock's page origin.
#include "activex/game_web_ctrl.h"

#include <mshtml.h>
#include <servprov.h>
#include <shlguid.h>

#include <cstring>
#include <string>
#include <vector>

#include "activex/error_codes.h"
#include "common/fixed_text.h"
#include "common/settings/install_settings.h"
#include "common/codesign/program_verification.h"
#include "common/settings/page_origin.h"

namespace activex {
namespace {

// First value of the saved stream; LoadProperties refuses a stream that starts with anything else.
constexpr DWORD kPropertyStreamVersion = 0x0100;
// HIMETRIC counts hundredths of a millimetre, 2540 to the inch, so a new control is 5080 by 5080
// units.
constexpr LONG kDefaultExtent = 2 * 2540;  // two inches in HIMETRIC
// Includes the terminator, so the longest origin that PageOrigin can return is 511 characters.
constexpr size_t kOriginSize = 512;

// Turns the plugin core's result into what the script's call returns. A result without a case of
// its own becomes kInternalFailure, so a newly added one is reported as a failure until it is
// mapped here.
HRESULT ToHresult(plugin_core::PluginResult result) {
  switch (result) {
    case plugin_core::PLUGIN_OK:
      return kOk;
    case plugin_core::PLUGIN_E_MODULE_NOT_FOUND:
      return kOwnNameNotInPath;
    case plugin_core::PLUGIN_E_ORIGIN_REFUSED:
      return kOriginRefused;
    case plugin_core::PLUGIN_E_NO_WINDOW:
      return kOk;  // only the NPAPI plugin waits for a window
    default:
      return kInternalFailure;
  }
}

constexpr char kModuleFileName[] = "MSZarnGameWebPlugin_X64.dll";

// Reads the string property `name` of an automation object, whole; false when it has none.
bool ReadStringProperty(IDispatch* object, const wchar_t* name, common::Bstr* out) {
  // Late binding in two steps: the name is turned into a DISPID, then a property get without
  // arguments fetches the value. No interface definition of the object is needed.
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return false;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  common::Variant value;
  if (FAILED(object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                            value.Get(), nullptr, nullptr)))
    return false;
  // A null BSTR is a valid way to say "empty string", so the type check alone is not enough.
  if (V_VT(value.Get()) != VT_BSTR || !V_BSTR(value.Get())) return false;
  *out->Receive() = V_BSTR(value.Get());
  // Marked empty, the variant has nothing left to free; otherwise the same string would have two
  // owners.
  V_VT(value.Get()) = VT_EMPTY;  // the BSTR now belongs to `out`
  return out->Length() > 0;
}

// The URL of the HTML document that contains the control (the frame it sits in),
// through IHTMLDocument2::get_URL of the client site's container.
bool DocumentUrl(IUnknown* site, common::Bstr* out) {
  // The way to the page runs from the site to its IOleClientSite, on to the container, and from
  // there to the HTML document. A link that is missing, as in a host that is not a browser, makes
  // the answer false.
  common::ComPtr<IOleClientSite> clientSite;
  if (!site || FAILED(site->QueryInterface(IID_IOleClientSite, clientSite.ReceiveVoid()))) return false;
  common::ComPtr<IOleContainer> container;
  if (FAILED(clientSite->GetContainer(container.Receive())) || !container) return false;
  common::ComPtr<IHTMLDocument2> document;
  if (FAILED(container->QueryInterface(IID_IHTMLDocument2, document.ReceiveVoid())) || !document)
    return false;
  if (FAILED(document->get_URL(out->Receive()))) return false;
  // get_URL can succeed and still give no text, which counts as an unknown address.
  return out->Get() && out->Length() > 0;
}

// The location of the browser that hosts the page, through the site's services.
bool BrowserUrl(IUnknown* site, common::Bstr* out) {
  common::ComPtr<IServiceProvider> services;
  if (!site || FAILED(site->QueryInterface(IID_IServiceProvider, services.ReceiveVoid()))) return false;
  common::ComPtr<IDispatch> browser;
  if (FAILED(services->QueryService(SID_SWebBrowserApp, IID_IDispatch, browser.ReceiveVoid())) || !browser)
    return false;
  return ReadStringProperty(browser.Get(), L"LocationURL", out);
}

// Checks Orvane.exe before the control starts it: the same signature rules as the
// launcher's, against the publisher of the installation's settings.
bool VerifyGameProgram(const char* path, const char* folder, common::ScopedHandle* held, char* reason,
                       size_t reasonSize) {
  // The settings are read first because they hold the publisher name the signature is compared
  // with. `reason` is written only on refusal, with the text of the verification result.
  std::vector<std::string> problems;
  common::InstallSettings settings = common::LoadInstallSettings(folder, &problems);
  common::VerifyResult result = common::VerifyProgram(path, settings.publisherName.c_str(), held);
  if (result == common::VerifyResult::kAccepted) return true;
  common::CopyText(reason, reasonSize, common::VerifyResultText(result));
  return false;
}

// The browser may try to unload the DLL while an error box runs its message loop.
void LockModule() { Module().Lock(); }
// Must match each LockModule call: DllCanUnloadNow answers S_FALSE until the count is back at 0.
void UnlockModule() { Module().Unlock(); }

}  // namespace

HRESULT CGameWebCtrl::Create(IUnknown* outer, REFIID iid, void** out) {
  return CreateAggregatable<CGameWebCtrl>(outer, iid, out);
}

// Both connection points get `this` as their container without counting a reference; a counted one
// would form a cycle, and the control would never reach its final release.
CGameWebCtrl::CGameWebCtrl(IUnknown* outer)
    : AggregatableObject(outer),
      propertyNotify_(IID_IPropertyNotifySink, this),
      events_(DIID__IGameWebCtrlEvents, this) {
  extent_.cx = kDefaultExtent;
  extent_.cy = kDefaultExtent;
  // The core gets its hooks before the object is handed out, so no GameStart can reach it without
  // the signature check and the module lock in place.
  plugin_core::PluginOptions options;
  options.kind = plugin_core::PluginKind::ActiveX;
  options.moduleFileName = kModuleFileName;
  options.verifyGame = VerifyGameProgram;
  options.lockModule = LockModule;
  options.unlockModule = UnlockModule;
  state_.Configure(options);
}

CGameWebCtrl::~CGameWebCtrl() = default;

void CGameWebCtrl::FinalRelease() {
  // The page is gone: end this control's updater and game, then the window.
  state_.StopCompanions();
  // Deactivation runs before the Reset calls below, while the site pointers it may need are still
  // set. The window is destroyed afterwards whether or not the control was active.
  if (inPlaceActive_) InPlaceDeactivate();
  DestroyControlWindow();
  propertyNotify_.Clear();
  events_.Clear();
  viewSink_.Reset();
  oleAdviseHolder_.Reset();
  dataAdviseHolder_.Reset();
  inPlaceSite_.Reset();
  clientSite_.Reset();
  site_.Reset();
}

// Each entry pairs an IID with the base-class pointer whose vtable serves it. Base interfaces are
// answered through one chosen derived interface: IPersist, for example, is inherited through both
// IPersistStreamInit and IPersistStorage, so a direct cast would be ambiguous. A new interface
// needs both a base class and an entry here.
HRESULT CGameWebCtrl::InternalQueryInterface(REFIID iid, void** out) {
  struct Entry {
    const IID* iid;
    IUnknown* pointer;
  };
  const Entry map[] = {
      {&IID_IGameWebCtrl, static_cast<IGameWebCtrl*>(this)},
      {&IID_IDispatch, static_cast<IGameWebCtrl*>(this)},
      {&IID_IObjectSafety, static_cast<IObjectSafety*>(this)},
      {&IID_IPersistStreamInit, static_cast<IPersistStreamInit*>(this)},
      {&IID_IPersist, static_cast<IPersistStreamInit*>(this)},
      {&IID_IOleControl, static_cast<IOleControl*>(this)},
      {&IID_IOleObject, static_cast<IOleObject*>(this)},
      {&IID_IOleInPlaceActiveObject, static_cast<IOleInPlaceActiveObject*>(this)},
      {&IID_IOleWindow, static_cast<IOleInPlaceActiveObject*>(this)},
      {&IID_IViewObjectEx, static_cast<IViewObjectEx*>(this)},
      {&IID_IViewObject2, static_cast<IViewObjectEx*>(this)},
      {&IID_IViewObject, static_cast<IViewObjectEx*>(this)},
      {&IID_IOleInPlaceObjectWindowless, static_cast<IOleInPlaceObjectWindowless*>(this)},
      {&IID_IOleInPlaceObject, static_cast<IOleInPlaceObjectWindowless*>(this)},
      {&IID_IObjectWithSite, static_cast<IObjectWithSite*>(this)},
      {&IID_IPersistStorage, static_cast<IPersistStorage*>(this)},
      {&IID_ISpecifyPropertyPages, static_cast<ISpecifyPropertyPages*>(this)},
      {&IID_IQuickActivate, static_cast<IQuickActivate*>(this)},
      {&IID_IDataObject, static_cast<IDataObject*>(this)},
      {&IID_IConnectionPointContainer, static_cast<IConnectionPointContainer*>(this)},
      {&IID_ISupportErrorInfo, static_cast<ISupportErrorInfo*>(this)},
      {&IID_IProvideClassInfo2, static_cast<IProvideClassInfo2*>(this)},
      {&IID_IProvideClassInfo, static_cast<IProvideClassInfo2*>(this)},
  };
  for (const Entry& entry : map) {
    if (IsEqualIID(iid, *entry.iid)) return GiveInterface(entry.pointer, out);
  }
  return E_NOINTERFACE;
}

// ---- IDispatch -------------------------------------------------------------------

STDMETHODIMP CGameWebCtrl::GetTypeInfoCount(UINT* count) {
  if (!count) return kNullPointer;
  *count = 1;
  // One type description exists, which is why GetTypeInfo accepts index 0 only.
  return kOk;
}

STDMETHODIMP CGameWebCtrl::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (!info) return kNullPointer;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  return Module().GetTypeInfo(IID_IGameWebCtrl, info);
}

// Names are looked up in the type library's description of IGameWebCtrl, so there is no name table
// here to keep in step with the interface. IDispatch reserves `iid`, which must be IID_NULL.
STDMETHODIMP CGameWebCtrl::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  return common::ComFirewall([&] {
    if (!IsEqualIID(iid, IID_NULL)) return static_cast<HRESULT>(DISP_E_UNKNOWNINTERFACE);
    common::ComPtr<ITypeInfo> info;
    HRESULT hr = Module().GetTypeInfo(IID_IGameWebCtrl, info.Receive());
    if (FAILED(hr)) return hr;
    return DispGetIDsOfNames(info.Get(), names, count, ids);
  });
}

STDMETHODIMP CGameWebCtrl::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params,
                                  VARIANT* result, EXCEPINFO* exception, UINT* argError) {
  return common::ComFirewall([&] {
    if (!IsEqualIID(iid, IID_NULL)) return static_cast<HRESULT>(DISP_E_UNKNOWNINTERFACE);
    common::ComPtr<ITypeInfo> info;
    HRESULT hr = Module().GetTypeInfo(IID_IGameWebCtrl, info.Receive());
    if (FAILED(hr)) return hr;
    // DispInvoke converts the arguments to the declared types and calls through the vtable, so a
    // script's ResetSize("800", "600") arrives as two LONGs. The cast matters: the pointer must be
    // to the very interface that the type information describes, or the wrong slots would be
    // called.
    return DispInvoke(static_cast<IGameWebCtrl*>(this), info.Get(), id, flags, params, result,
                      exception, argError);
  });
}

// ---- IGameWebCtrl ----------------------------------------------------------------

STDMETHODIMP CGameWebCtrl::GameStart(BSTR bstrStartCmd) {
  // The origin is worked out anew for each call and handed to the core with the command; a refusal
  // comes back as kOriginRefused. An empty origin means the page's address could not be
  // determined.
  return common::ComFirewall([&] {
    char origin[kOriginSize];
    PageOrigin(origin, sizeof(origin));
    char command[plugin_core::PluginState::kCommandSize];
    // SysStringLen gives 0 for a null BSTR, so a missing command is passed on with length 0.
    plugin_core::ConvertStartCommand(bstrStartCmd, static_cast<int>(SysStringLen(bstrStartCmd)),
                                     command, sizeof(command));
    return ToHresult(state_.GameStart(window_, command, origin));
  });
}

STDMETHODIMP CGameWebCtrl::ResetSize(LONG width, LONG height) {
  // Passes the size to the core together with a fresh origin, as GameStart does. The persisted
  // extent_ is not changed here.
  return common::ComFirewall([&] {
    char origin[kOriginSize];
    PageOrigin(origin, sizeof(origin));
    return ToHresult(state_.ResetSize(static_cast<int>(width), static_cast<int>(height), origin));
  });
}

bool CGameWebCtrl::PageUrl(common::Bstr* url) {
  // The document the control sits in decides. A control with a client site is inside
  // a page: when that page's address cannot be read, the top-level location must not
  // stand in (a foreign frame would be judged by the page around it).
  if (DocumentUrl(clientSite_.Get(), url) || DocumentUrl(site_.Get(), url)) return true;
  // With a client site set and an unreadable document, `!clientSite_` is false, BrowserUrl is not
  // asked and the address stays unknown.
  return !clientSite_ && BrowserUrl(site_.Get(), url);
}

// Writes the page's origin, or an empty string when it is unknown or too long. `size` must be at
// least 1, because the terminator is stored before anything else so that an early return leaves a
// valid string.
void CGameWebCtrl::PageOrigin(char* origin, size_t size) {
  origin[0] = '\0';
  common::Bstr url;
  if (!PageUrl(&url)) return;
  // An origin that does not fit stays empty: a cut one could match a shorter origin.
  std::string pageOrigin = common::OriginFromWideUrl(url.Get(), url.Length());
  // The strict comparison leaves room for the terminator: with 512 bytes, 511 characters are
  // copied and 512 are not.
  if (pageOrigin.size() < size) common::CopyText(origin, size, pageOrigin.c_str());
}

// ---- IObjectSafety ---------------------------------------------------------------

STDMETHODIMP CGameWebCtrl::GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) {
  if (!supported || !enabled) return kNullPointer;
  common::ComPtr<IUnknown> answered;
  // Asking through Outer() lets an aggregating object answer for its own interfaces too. The
  // pointer serves only as a test, and its reference is dropped on return.
  HRESULT hr = Outer()->QueryInterface(iid, answered.ReceiveVoid());
  if (FAILED(hr)) {
    *supported = 0;
    *enabled = 0;
    return hr;
  }
  *supported = kSafetyOptions;
  *enabled = safetyOptions_;
  return kOk;
}

STDMETHODIMP CGameWebCtrl::SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) {
  common::ComPtr<IUnknown> answered;
  if (FAILED(Outer()->QueryInterface(iid, answered.ReceiveVoid()))) return E_NOINTERFACE;
  // One unknown bit refuses the whole call before any option changes.
  if (mask & ~kSafetyOptions) return kBadSafetyMask;
  // Bits outside `mask` keep their value. With options 1, mask 2 and enabled 2 the result is 3;
  // from there, mask 1 with enabled 0 leaves 2. The options are kept once for the control, not per
  // interface.
  safetyOptions_ = (safetyOptions_ & ~mask) | (enabled & mask);
  return kOk;
}

// ---- Persistence (_cx, _cy) --------------------------------------------------------

STDMETHODIMP CGameWebCtrl::GetClassID(CLSID* clsid) {
  if (!clsid) return kNullPointer;
  *clsid = CLSID_GameWebCtrl;
  return kOk;
}

STDMETHODIMP CGameWebCtrl::IsDirty() { return dirty_ ? kOk : kFalse; }

// Reads what SaveProperties writes: a DWORD version, then for width and height a VARTYPE tag
// followed by a 4-byte value. The two functions must change together.
HRESULT CGameWebCtrl::LoadProperties(IStream* stream) {
  if (!stream) return kNullPointer;
  DWORD version = 0;
  ULONG read = 0;
  HRESULT hr = stream->Read(&version, sizeof(version), &read);
  if (FAILED(hr)) return hr;
  // A stream may report success at its end with fewer bytes than asked for, so the count is
  // checked as well as the result.
  if (read != sizeof(version) || version != kPropertyStreamVersion) return E_FAIL;
  LONG* fields[] = {&extent_.cx, &extent_.cy};
  for (LONG* field : fields) {
    VARTYPE type = VT_EMPTY;
    ULONG value = 0;
    hr = stream->Read(&type, sizeof(type), &read);
    // The stream's own error is passed on as it is; a short read or a tag other than VT_UI4
    // becomes E_FAIL.
    if (FAILED(hr) || read != sizeof(type) || type != VT_UI4) return FAILED(hr) ? hr : E_FAIL;
    hr = stream->Read(&value, sizeof(value), &read);
    if (FAILED(hr) || read != sizeof(value)) return FAILED(hr) ? hr : E_FAIL;
    *field = static_cast<LONG>(value);
  }
  return kOk;
}

HRESULT CGameWebCtrl::SaveProperties(IStream* stream) {
  if (!stream) return kNullPointer;
  DWORD version = kPropertyStreamVersion;
  HRESULT hr = stream->Write(&version, sizeof(version), nullptr);
  const LONG fields[] = {extent_.cx, extent_.cy};
  for (LONG field : fields) {
    // Catches a failed version write on the first pass and a failed width on the second; a failed
    // height leaves through the final return.
    if (FAILED(hr)) return hr;
    VARTYPE type = VT_UI4;
    // The unsigned form keeps every bit: -1 is stored as 0xFFFFFFFF and LoadProperties casts it
    // back to -1.
    ULONG value = static_cast<ULONG>(field);
    hr = stream->Write(&type, sizeof(type), nullptr);
    if (SUCCEEDED(hr)) hr = stream->Write(&value, sizeof(value), nullptr);
  }
  return hr;
}

STDMETHODIMP CGameWebCtrl::Load(LPSTREAM stream) { return LoadProperties(stream); }

STDMETHODIMP CGameWebCtrl::Save(LPSTREAM stream, BOOL clearDirty) {
  HRESULT hr = SaveProperties(stream);
  // The flag is cleared only after a complete save, so a failed one leaves the control's state as
  // it was.
  if (SUCCEEDED(hr) && clearDirty) dirty_ = false;
  return hr;
}

STDMETHODIMP CGameWebCtrl::GetSizeMax(ULARGE_INTEGER* size) {
  if (!size) return kNullPointer;
  // 4 + 2 * (2 + 4) = 16 bytes, the exact size of what SaveProperties writes.
  size->QuadPart = sizeof(DWORD) + 2 * (sizeof(VARTYPE) + sizeof(ULONG));
  return kOk;
}

// Nothing to set up: the constructor has already given the control its default extent.
STDMETHODIMP CGameWebCtrl::InitNew() { return kOk; }
STDMETHODIMP CGameWebCtrl::InitNew(IStorage*) { return kOk; }

STDMETHODIMP CGameWebCtrl::Load(IStorage* storage) {
  if (!storage) return kNullPointer;
  common::ComPtr<IStream> stream;
  // The stream name must be the one that Save(IStorage*) creates. Structured storage requires
  // child streams to be opened with exclusive sharing.
  HRESULT hr = storage->OpenStream(L"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                   stream.Receive());
  return FAILED(hr) ? hr : LoadProperties(stream.Get());
}

STDMETHODIMP CGameWebCtrl::Save(IStorage* storage, BOOL) {
  if (!storage) return kNullPointer;
  common::ComPtr<IStream> stream;
  // STGM_CREATE replaces a "Contents" stream left by an earlier save, where the call would
  // otherwise fail because the name exists.
  HRESULT hr = storage->CreateStream(L"Contents", STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE,
                                     0, 0, stream.Receive());
  return FAILED(hr) ? hr : SaveProperties(stream.Get());
}

STDMETHODIMP CGameWebCtrl::SaveCompleted(IStorage*) { return kOk; }
// No storage or stream pointer is kept between calls, so there is nothing to let go of here or to
// pick up again in SaveCompleted.
STDMETHODIMP CGameWebCtrl::HandsOffStorage() { return kOk; }

// ---- IObjectWithSite ---------------------------------------------------------------

STDMETHODIMP CGameWebCtrl::SetSite(IUnknown* site) {
  // Replaces the earlier site. A null argument clears it, and GetSite then answers E_FAIL.
  site_ = common::ComPtr<IUnknown>(site);
  return kOk;
}

STDMETHODIMP CGameWebCtrl::GetSite(REFIID iid, void** site) {
  if (!site) return kNullPointer;
  *site = nullptr;
  if (!site_) return E_FAIL;
  return site_->QueryInterface(iid, site);
}

// ---- Connection points -------------------------------------------------------------

STDMETHODIMP CGameWebCtrl::EnumConnectionPoints(IEnumConnectionPoints** points) {
  // Must list the same points as FindConnectionPoint, and the count passed below must match the
  // list.
  IConnectionPoint* list[] = {&propertyNotify_, &events_};
  return CreateConnectionPointEnumerator(list, 2, points);
}

STDMETHODIMP CGameWebCtrl::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (!point) return kNullPointer;
  *point = nullptr;
  ConnectionPoint* points[] = {&propertyNotify_, &events_};
  for (ConnectionPoint* candidate : points) {
    // The points are members of the control and pass their reference counting to it, so a caller
    // that holds one keeps the whole control alive.
    if (IsEqualIID(iid, candidate->iid())) return GiveInterface(candidate, reinterpret_cast<void**>(point));
  }
  return CONNECT_E_NOCONNECTION;
}

// ---- Error and class information -----------------------------------------------------

STDMETHODIMP CGameWebCtrl::InterfaceSupportsErrorInfo(REFIID iid) {
  return IsEqualIID(iid, IID_IGameWebCtrl) ? kOk : kFalse;
}

STDMETHODIMP CGameWebCtrl::GetClassInfo(ITypeInfo** info) {
  if (!info) return kNullPointer;
  // Looks up the class by its CLSID, not the interface as GetTypeInfo does, because
  // IProvideClassInfo has to describe the coclass, including its event interface.
  return Module().GetTypeInfo(CLSID_GameWebCtrl, info);
}

STDMETHODIMP CGameWebCtrl::GetGUID(DWORD kind, GUID* guid) {
  if (!guid) return kNullPointer;
  // The default event interface is the one kind answered; hosts ask for it to learn which
  // interface their event sink must implement.
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
    *guid = GUID_NULL;
    return E_INVALIDARG;
  }
  *guid = DIID__IGameWebCtrlEvents;
  return kOk;
}

STDMETHODIMP CGameWebCtrl::GetPages(CAUUID* pages) {
  if (!pages) return kNullPointer;
  // Success with an empty list tells the host that there are no property pages, and the null
  // pointer leaves it no array to free.
  pages->cElems = 0;
  pages->pElems = nullptr;
  return kOk;
}

}  // namespace activex
