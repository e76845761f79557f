// CGameWebCtrl: identity, dispatch, script methods, scripting safety, persistence,
// connection points, class information and the site lock's page origin.
#include "activex/game_web_ctrl.h"

#include <servprov.h>
#include <shlguid.h>

#include <cstring>
#include <string>

#include "common/fixed_text.h"
#include "plugin_core/page_origin.h"
#include "plugin_core/plugin_state.h"

namespace activex {
namespace {

constexpr DWORD kPropertyStreamVersion = 0x0100;
constexpr LONG kDefaultExtent = 2 * 2540;  // two inches in HIMETRIC
constexpr size_t kOriginSize = 512;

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

// Reads the string property `name` of an automation object; false when it has none.
bool ReadStringProperty(IDispatch* object, const wchar_t* name, char* out, size_t size) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return false;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  Variant value;
  if (FAILED(object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                            value.get(), nullptr, nullptr)))
    return false;
  if (V_VT(value.get()) != VT_BSTR || !V_BSTR(value.get())) return false;
  int written = WideCharToMultiByte(CP_ACP, 0, V_BSTR(value.get()), -1, out, static_cast<int>(size),
                                    nullptr, nullptr);
  if (written <= 0) {
    out[0] = '\0';
    return false;
  }
  return out[0] != '\0';
}

// The URL of the HTML document that contains the control (the frame it sits in).
bool DocumentUrl(IUnknown* site, char* out, size_t size) {
  ComPtr<IOleClientSite> clientSite;
  if (!site || FAILED(site->QueryInterface(IID_IOleClientSite, clientSite.ReceiveVoid()))) return false;
  ComPtr<IOleContainer> container;
  if (FAILED(clientSite->GetContainer(container.Receive())) || !container) return false;
  ComPtr<IDispatch> document;
  if (FAILED(container->QueryInterface(IID_IDispatch, document.ReceiveVoid()))) return false;
  return ReadStringProperty(document.get(), L"URL", out, size);
}

// The location of the browser that hosts the page, through the site's services.
bool BrowserUrl(IUnknown* site, char* out, size_t size) {
  ComPtr<IServiceProvider> services;
  if (!site || FAILED(site->QueryInterface(IID_IServiceProvider, services.ReceiveVoid()))) return false;
  ComPtr<IDispatch> browser;
  if (FAILED(services->QueryService(SID_SWebBrowserApp, IID_IDispatch, browser.ReceiveVoid())) || !browser)
    return false;
  return ReadStringProperty(browser.get(), L"LocationURL", out, size);
}

}  // namespace

HRESULT CGameWebCtrl::Create(IUnknown* outer, REFIID iid, void** out) {
  return CreateAggregatable<CGameWebCtrl>(outer, iid, out);
}

CGameWebCtrl::CGameWebCtrl(IUnknown* outer)
    : AggregatableObject(outer),
      propertyNotify_(IID_IPropertyNotifySink, this),
      events_(DIID__IGameWebCtrlEvents, this) {
  extent_.cx = kDefaultExtent;
  extent_.cy = kDefaultExtent;
}

CGameWebCtrl::~CGameWebCtrl() = default;

void CGameWebCtrl::FinalRelease() {
  // The page is gone: end the updater and the game, then the window.
  plugin_core::GetPluginState().StopCompanions();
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
  return kOk;
}

STDMETHODIMP CGameWebCtrl::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (!info) return kNullPointer;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  return Module().GetTypeInfo(IID_IGameWebCtrl, info);
}

STDMETHODIMP CGameWebCtrl::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  return Firewall([&] {
    if (!IsEqualIID(iid, IID_NULL)) return static_cast<HRESULT>(DISP_E_UNKNOWNINTERFACE);
    ComPtr<ITypeInfo> info;
    HRESULT hr = Module().GetTypeInfo(IID_IGameWebCtrl, info.Receive());
    if (FAILED(hr)) return hr;
    return DispGetIDsOfNames(info.get(), names, count, ids);
  });
}

STDMETHODIMP CGameWebCtrl::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params,
                                  VARIANT* result, EXCEPINFO* exception, UINT* argError) {
  return Firewall([&] {
    if (!IsEqualIID(iid, IID_NULL)) return static_cast<HRESULT>(DISP_E_UNKNOWNINTERFACE);
    ComPtr<ITypeInfo> info;
    HRESULT hr = Module().GetTypeInfo(IID_IGameWebCtrl, info.Receive());
    if (FAILED(hr)) return hr;
    return DispInvoke(static_cast<IGameWebCtrl*>(this), info.get(), id, flags, params, result,
                      exception, argError);
  });
}

// ---- IGameWebCtrl ----------------------------------------------------------------

STDMETHODIMP CGameWebCtrl::GameStart(BSTR bstrStartCmd) {
  return Firewall([&] {
    char origin[kOriginSize];
    PageOrigin(origin, sizeof(origin));
    char command[plugin_core::PluginState::kCommandSize];
    plugin_core::ConvertStartCommand(bstrStartCmd, static_cast<int>(SysStringLen(bstrStartCmd)),
                                     command, sizeof(command));
    return ToHresult(plugin_core::GetPluginState().GameStart(window_, command, origin));
  });
}

STDMETHODIMP CGameWebCtrl::ResetSize(LONG width, LONG height) {
  return Firewall([&] {
    char origin[kOriginSize];
    PageOrigin(origin, sizeof(origin));
    return ToHresult(plugin_core::GetPluginState().ResetSize(static_cast<int>(width),
                                                             static_cast<int>(height), origin));
  });
}

void CGameWebCtrl::PageOrigin(char* origin, size_t size) {
  origin[0] = '\0';
  char url[2048 + 64];
  // The document the control sits in decides; the browser's location only stands in
  // when no site offers the document.
  IUnknown* sites[] = {clientSite_.get(), site_.get()};
  bool found = false;
  for (IUnknown* site : sites) {
    if (!found && DocumentUrl(site, url, sizeof(url))) found = true;
  }
  for (IUnknown* site : sites) {
    if (!found && BrowserUrl(site, url, sizeof(url))) found = true;
  }
  if (!found) return;
  // An origin that does not fit stays empty: a cut one could match a shorter origin.
  std::string pageOrigin = plugin_core::OriginFromUrl(url);
  if (pageOrigin.size() < size) common::CopyText(origin, size, pageOrigin.c_str());
}

// ---- IObjectSafety ---------------------------------------------------------------

STDMETHODIMP CGameWebCtrl::GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) {
  if (!supported || !enabled) return kNullPointer;
  ComPtr<IUnknown> answered;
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
  ComPtr<IUnknown> answered;
  if (FAILED(Outer()->QueryInterface(iid, answered.ReceiveVoid()))) return E_NOINTERFACE;
  if (mask & ~kSafetyOptions) return kBadSafetyMask;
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

HRESULT CGameWebCtrl::LoadProperties(IStream* stream) {
  if (!stream) return kNullPointer;
  DWORD version = 0;
  ULONG read = 0;
  HRESULT hr = stream->Read(&version, sizeof(version), &read);
  if (FAILED(hr)) return hr;
  if (read != sizeof(version) || version != kPropertyStreamVersion) return E_FAIL;
  LONG* fields[] = {&extent_.cx, &extent_.cy};
  for (LONG* field : fields) {
    VARTYPE type = VT_EMPTY;
    ULONG value = 0;
    hr = stream->Read(&type, sizeof(type), &read);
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
    if (FAILED(hr)) return hr;
    VARTYPE type = VT_UI4;
    ULONG value = static_cast<ULONG>(field);
    hr = stream->Write(&type, sizeof(type), nullptr);
    if (SUCCEEDED(hr)) hr = stream->Write(&value, sizeof(value), nullptr);
  }
  return hr;
}

STDMETHODIMP CGameWebCtrl::Load(LPSTREAM stream) { return LoadProperties(stream); }

STDMETHODIMP CGameWebCtrl::Save(LPSTREAM stream, BOOL clearDirty) {
  HRESULT hr = SaveProperties(stream);
  if (SUCCEEDED(hr) && clearDirty) dirty_ = false;
  return hr;
}

STDMETHODIMP CGameWebCtrl::GetSizeMax(ULARGE_INTEGER* size) {
  if (!size) return kNullPointer;
  size->QuadPart = sizeof(DWORD) + 2 * (sizeof(VARTYPE) + sizeof(ULONG));
  return kOk;
}

STDMETHODIMP CGameWebCtrl::InitNew() { return kOk; }
STDMETHODIMP CGameWebCtrl::InitNew(IStorage*) { return kOk; }

STDMETHODIMP CGameWebCtrl::Load(IStorage* storage) {
  if (!storage) return kNullPointer;
  ComPtr<IStream> stream;
  HRESULT hr = storage->OpenStream(L"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                   stream.Receive());
  return FAILED(hr) ? hr : LoadProperties(stream.get());
}

STDMETHODIMP CGameWebCtrl::Save(IStorage* storage, BOOL) {
  if (!storage) return kNullPointer;
  ComPtr<IStream> stream;
  HRESULT hr = storage->CreateStream(L"Contents", STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE,
                                     0, 0, stream.Receive());
  return FAILED(hr) ? hr : SaveProperties(stream.get());
}

STDMETHODIMP CGameWebCtrl::SaveCompleted(IStorage*) { return kOk; }
STDMETHODIMP CGameWebCtrl::HandsOffStorage() { return kOk; }

// ---- IObjectWithSite ---------------------------------------------------------------

STDMETHODIMP CGameWebCtrl::SetSite(IUnknown* site) {
  site_ = ComPtr<IUnknown>(site);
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
  IConnectionPoint* list[] = {&propertyNotify_, &events_};
  return CreateConnectionPointEnumerator(list, 2, points);
}

STDMETHODIMP CGameWebCtrl::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (!point) return kNullPointer;
  *point = nullptr;
  ConnectionPoint* points[] = {&propertyNotify_, &events_};
  for (ConnectionPoint* candidate : points) {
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
  return Module().GetTypeInfo(CLSID_GameWebCtrl, info);
}

STDMETHODIMP CGameWebCtrl::GetGUID(DWORD kind, GUID* guid) {
  if (!guid) return kNullPointer;
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
    *guid = GUID_NULL;
    return E_INVALIDARG;
  }
  *guid = DIID__IGameWebCtrlEvents;
  return kOk;
}

STDMETHODIMP CGameWebCtrl::GetPages(CAUUID* pages) {
  if (!pages) return kNullPointer;
  pages->cElems = 0;
  pages->pElems = nullptr;
  return kOk;
}

}  // namespace activex
