/*
 * Hosts a WebBrowser control through OLE. CreateControl makes the storage and the control,
 * InPlaceActivate brings it up in the host window and connects the event sink, Navigate loads an
 * address and SetRect places it; ReleaseControl takes all of this down. In between the control
 * calls back: GetWindow and GetWindowContext tell it where it lives, GetExternal hands out the
 * page's script object, and Invoke turns browser events into virtual calls. A derived class
 * supplies the window and the event handling by overriding those virtuals.
 */
#include "launcher/browser/web_browser.h"

#include <exdispid.h>

#include <string>

#include "launcher/browser/ansi_text.h"

namespace launcher {
namespace {

constexpr size_t kStatusTextSize = 512;  // status texts: 511 characters

using common::ComFirewall;

// Extent given to the control for its content aspect, in the units the page area uses.
SIZEL ExtentOf(const RECT& rect) { return SIZEL{rect.right - rect.left, rect.bottom - rect.top}; }

// Zero or inverted sizes count as empty: {0, 0, 635, 430} is not empty, the initial {0, 0, 0, 0}
// is, and InPlaceActivate then falls back to the host's client area.
bool IsEmpty(const RECT& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

}  // namespace

// The derived part is already gone here, so callbacks would reach this class's own virtuals. A
// derived destructor that released the control earlier leaves only null pointers, and this call
// then does nothing.
stWebBrowser::~stWebBrowser() { ReleaseControl(); }

HWND stWebBrowser::GetHostWindow() { return nullptr; }
void stWebBrowser::OnDocumentComplete() {}
void stWebBrowser::OnStatusTextChange(const char*) {}

bool stWebBrowser::CreateControl() {
  // WebBrowser's OleCreate needs a storage; a null one crashes some implementations.
  HRESULT hr = StgCreateDocfile(nullptr,
                                STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE |
                                    STGM_DELETEONRELEASE,
                                0, m_storage.Receive());
  if (FAILED(hr) || !m_storage) return false;
  // The control receives this object as its client site and may call it before OleCreate returns.
  hr = OleCreate(CLSID_WebBrowser, IID_IOleObject, OLERENDER_DRAW, nullptr,
                 static_cast<IOleClientSite*>(this), m_storage.Get(), m_oleObject.ReceiveVoid());
  if (FAILED(hr) || !m_oleObject) {
    m_oleObject.Reset();
    return false;
  }
  // A control without this interface still counts as created; SetRect and ReleaseControl test the
  // pointer before using it.
  m_oleObject.As(IID_IOleInPlaceObject, m_inPlaceObject);
  return true;
}

RECT stWebBrowser::HostClientRect() {
  RECT rect = {};
  // Without a host window the rectangle stays all zero, which IsEmpty reports as empty.
  if (HWND window = GetHostWindow()) GetClientRect(window, &rect);
  return rect;
}

void stWebBrowser::InPlaceActivate() {
  if (!m_oleObject) return;
  if (IsEmpty(m_rect)) m_rect = HostClientRect();
  if (!m_inPlace) {
    // Set before the verb runs, because the control asks CanInPlaceActivate during activation and
    // would get S_FALSE otherwise. A repeated call skips the verb but still reaches AdviseEvents.
    m_inPlace = true;
    m_oleObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(this), 0,
                        GetHostWindow(), &m_rect);
  }
  AdviseEvents();
}

void stWebBrowser::AdviseEvents() {
  // One connection at most: a second one would deliver each event twice, and there is room for
  // only one cookie to undo it.
  if (m_eventsPoint) return;
  common::ComPtr<IConnectionPointContainer> container;
  if (FAILED(m_oleObject.As(IID_IConnectionPointContainer, container))) return;
  common::ComPtr<IConnectionPoint> point;
  if (FAILED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, point.Receive())) || !point) {
    return;
  }
  DWORD cookie = 0;
  if (FAILED(point->Advise(static_cast<IDispatch*>(this), &cookie))) return;
  // Point and cookie belong together, as Unadvise accepts the cookie only at the point that issued
  // it. They are stored only after Advise succeeded, so after a failure the next InPlaceActivate
  // tries again.
  m_eventsPoint = point;
  m_eventsCookie = cookie;
}

IWebBrowser2* stWebBrowser::WebBrowser() {
  if (!m_webBrowser && m_oleObject) m_oleObject.As(IID_IWebBrowser2, m_webBrowser);
  // The reference stays with m_webBrowser: callers must neither release the pointer nor keep it
  // beyond ReleaseControl.
  return m_webBrowser.Get();
}

void stWebBrowser::Navigate(const char* url) {
  IWebBrowser2* browser = WebBrowser();
  if (!browser) return;
  // Set before navigating, so that the control's dialogs are already suppressed during the first
  // load.
  browser->put_Silent(VARIANT_TRUE);
  common::Bstr address(AnsiToWide(url).c_str());
  common::Variant flags, target, postData, headers;
  browser->Navigate(address.Get(), flags.Get(), target.Get(), postData.Get(), headers.Get());
}

void stWebBrowser::SetRect(const RECT& rect) {
  // Before activation the rectangle is only stored, and InPlaceActivate uses it later. Afterwards
  // the control is told at once: {0, 0, 635, 430} gives an extent of 635 by 430, and the same
  // rectangle serves as position and clip, so no part of the control is cut off.
  if (m_inPlace && m_oleObject) {
    SIZEL extent = ExtentOf(rect);
    m_oleObject->SetExtent(DVASPECT_CONTENT, &extent);
    if (m_inPlaceObject) m_inPlaceObject->SetObjectRects(&rect, &rect);
  }
  m_rect = rect;
}

void stWebBrowser::Refresh() {
  if (IWebBrowser2* browser = WebBrowser()) browser->Refresh();
}

bool stWebBrowser::TranslatePageAccelerator(MSG& message) {
  common::ComPtr<IOleInPlaceActiveObject> active;
  if (FAILED(m_oleObject.As(IID_IOleInPlaceActiveObject, active)) || !active) return false;
  // The control acts on keys such as Tab and Delete only if its host offers it the message before
  // dispatching it.
  active->TranslateAccelerator(&message);
  return true;
}

void stWebBrowser::ReleaseControl() {
  // Events are cut off first, so that deactivating and closing cannot raise OnDocumentComplete or
  // OnStatusTextChange during tear-down.
  if (m_eventsPoint) {
    m_eventsPoint->Unadvise(m_eventsCookie);
    m_eventsPoint.Reset();
  }
  m_webBrowser.Reset();
  if (m_inPlaceObject) {
    if (m_inPlace) m_inPlaceObject->InPlaceDeactivate();
    m_inPlaceObject.Reset();
  }
  if (m_oleObject) {
    m_oleObject->Close(OLECLOSE_NOSAVE);
    // The control holds a reference to its client site. Clearing it makes the control drop that
    // pointer, which matters because the reference count does not keep this object alive.
    m_oleObject->SetClientSite(nullptr);
    m_oleObject.Reset();
  }
  m_storage.Reset();
}

// --- IUnknown -------------------------------------------------------------------

STDMETHODIMP stWebBrowser::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // Each base class brings its own IUnknown, so every interface needs its own cast. IUnknown is
  // answered with the same pointer as IDispatch each time, because COM compares IUnknown pointers
  // to decide whether two interfaces belong to one object.
  if (IsEqualIID(iid, IID_IOleClientSite)) {
    *object = static_cast<IOleClientSite*>(this);
  } else if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
    *object = static_cast<IDispatch*>(this);
  } else if (IsEqualIID(iid, IID_IDocHostUIHandler)) {
    *object = static_cast<IDocHostUIHandler*>(this);
  } else if (IsEqualIID(iid, IID_IOleInPlaceSite)) {
    *object = static_cast<IOleInPlaceSite*>(this);
  } else if (IsEqualIID(iid, IID_IOleInPlaceFrame) || IsEqualIID(iid, IID_IOleInPlaceUIWindow)) {
    *object = static_cast<IOleInPlaceFrame*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) stWebBrowser::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }

// Never deletes: the owner destroys the object explicitly.
STDMETHODIMP_(ULONG) stWebBrowser::Release() { return static_cast<ULONG>(InterlockedDecrement(&m_refs)); }

// --- IDispatch: DWebBrowserEvents2 ----------------------------------------------

STDMETHODIMP stWebBrowser::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }
STDMETHODIMP stWebBrowser::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
STDMETHODIMP stWebBrowser::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

STDMETHODIMP stWebBrowser::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                  EXCEPINFO*, UINT*) {
  return ComFirewall([&]() -> HRESULT {
    switch (id) {
      case DISPID_DOCUMENTCOMPLETE:
        OnDocumentComplete();
        return S_OK;
      case DISPID_BEFORENAVIGATE2:
        return S_OK;  // the navigation goes on
      case DISPID_STATUSTEXTCHANGE:
        // The text is the event's only argument. The type is checked first because bstrVal is
        // meaningful only in a VT_BSTR variant.
        if (params && params->cArgs >= 1 && params->rgvarg[0].vt == VT_BSTR) {
          char text[kStatusTextSize];
          if (WideToAnsi(params->rgvarg[0].bstrVal, text, sizeof text)) OnStatusTextChange(text);
        }
        return E_NOTIMPL;
      default:
        return E_NOTIMPL;
    }
  });
}

// --- IOleClientSite -------------------------------------------------------------

STDMETHODIMP stWebBrowser::SaveObject() { return S_OK; }

STDMETHODIMP stWebBrowser::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  // COM expects out pointers to be null when a call fails, since a caller or proxy may look at
  // them regardless of the result.
  if (moniker) *moniker = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP stWebBrowser::GetContainer(IOleContainer** container) {
  if (container) *container = nullptr;
  return E_FAIL;
}

STDMETHODIMP stWebBrowser::ShowObject() { return S_OK; }
STDMETHODIMP stWebBrowser::OnShowWindow(BOOL) { return S_OK; }
STDMETHODIMP stWebBrowser::RequestNewObjectLayout() { return S_OK; }

// --- IOleWindow -----------------------------------------------------------------

STDMETHODIMP stWebBrowser::GetWindow(HWND* window) {
  return ComFirewall([&]() -> HRESULT {
    if (!window) return E_POINTER;
    *window = GetHostWindow();
    return S_OK;
  });
}

STDMETHODIMP stWebBrowser::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

// --- IOleInPlaceSite ------------------------------------------------------------

STDMETHODIMP stWebBrowser::CanInPlaceActivate() { return m_inPlace ? S_OK : S_FALSE; }
STDMETHODIMP stWebBrowser::OnInPlaceActivate() { return S_OK; }
STDMETHODIMP stWebBrowser::OnUIActivate() { return S_OK; }

STDMETHODIMP stWebBrowser::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                            LPRECT position, LPRECT clip,
                                            LPOLEINPLACEFRAMEINFO frameInfo) {
  return ComFirewall([&]() -> HRESULT {
    if (frame) {
      *frame = static_cast<IOleInPlaceFrame*>(this);
      // The frame pointer goes out with a reference of its own, which the control releases.
      AddRef();
    }
    if (document) *document = nullptr;
    // The control learns the host's whole client area here, not m_rect; the page area's rectangle
    // reaches it through DoVerb or SetRect.
    RECT client = HostClientRect();
    if (position) *position = client;
    if (clip) *clip = client;
    if (frameInfo) {
      frameInfo->cb = sizeof(OLEINPLACEFRAMEINFO);
      frameInfo->fMDIApp = FALSE;
      HWND host = GetHostWindow();
      // The frame is the host window's parent, or null when there is no host window.
      frameInfo->hwndFrame = host ? GetParent(host) : nullptr;
      frameInfo->haccel = nullptr;
      frameInfo->cAccelEntries = 0;
    }
    return S_OK;
  });
}

STDMETHODIMP stWebBrowser::Scroll(SIZE) { return E_NOTIMPL; }
STDMETHODIMP stWebBrowser::OnUIDeactivate(BOOL) { return S_OK; }
STDMETHODIMP stWebBrowser::OnInPlaceDeactivate() { return S_OK; }
STDMETHODIMP stWebBrowser::DiscardUndoState() { return S_OK; }
STDMETHODIMP stWebBrowser::DeactivateAndUndo() { return S_OK; }
STDMETHODIMP stWebBrowser::OnPosRectChange(LPCRECT) { return S_OK; }

// --- IOleInPlaceUIWindow / IOleInPlaceFrame -------------------------------------

STDMETHODIMP stWebBrowser::GetBorder(LPRECT border) {
  return ComFirewall([&]() -> HRESULT {
    if (!border) return E_POINTER;
    *border = HostClientRect();
    return S_OK;
  });
}

STDMETHODIMP stWebBrowser::RequestBorderSpace(LPCBORDERWIDTHS) { return S_OK; }
STDMETHODIMP stWebBrowser::SetBorderSpace(LPCBORDERWIDTHS) { return S_OK; }
STDMETHODIMP stWebBrowser::SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) { return S_OK; }
STDMETHODIMP stWebBrowser::InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) { return E_NOTIMPL; }
STDMETHODIMP stWebBrowser::SetMenu(HMENU, HOLEMENU, HWND) { return E_NOTIMPL; }
STDMETHODIMP stWebBrowser::RemoveMenus(HMENU) { return E_NOTIMPL; }
STDMETHODIMP stWebBrowser::SetStatusText(LPCOLESTR) { return E_NOTIMPL; }
STDMETHODIMP stWebBrowser::EnableModeless(BOOL) { return E_NOTIMPL; }
STDMETHODIMP stWebBrowser::TranslateAccelerator(LPMSG, WORD) { return E_NOTIMPL; }

// --- IDocHostUIHandler: the browser's defaults apply except for two answers -----

STDMETHODIMP stWebBrowser::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) { return E_NOTIMPL; }

STDMETHODIMP stWebBrowser::GetHostInfo(DOCHOSTUIINFO* info) {
  if (!info) return E_POINTER;
  // Added to the flags already in the structure instead of replacing them.
  info->dwFlags |= DOCHOSTUIFLAG_NO3DOUTERBORDER;
  return S_OK;
}

STDMETHODIMP stWebBrowser::ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*,
                                  IOleInPlaceFrame*, IOleInPlaceUIWindow*) {
  return E_NOTIMPL;
}

STDMETHODIMP stWebBrowser::HideUI() { return E_NOTIMPL; }
STDMETHODIMP stWebBrowser::UpdateUI() { return E_NOTIMPL; }
STDMETHODIMP stWebBrowser::OnDocWindowActivate(BOOL) { return E_NOTIMPL; }
STDMETHODIMP stWebBrowser::OnFrameWindowActivate(BOOL) { return E_NOTIMPL; }
STDMETHODIMP stWebBrowser::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return E_NOTIMPL; }
// The document's overload, told apart from the frame's by its command group parameter. Declining
// leaves the key to the browser's own handling.
STDMETHODIMP stWebBrowser::TranslateAccelerator(LPMSG, const GUID*, DWORD) { return E_NOTIMPL; }
STDMETHODIMP stWebBrowser::GetOptionKeyPath(LPOLESTR*, DWORD) { return E_NOTIMPL; }
STDMETHODIMP stWebBrowser::GetDropTarget(IDropTarget*, IDropTarget**) { return E_NOTIMPL; }

STDMETHODIMP stWebBrowser::GetExternal(IDispatch** external) {
  if (!external) return E_POINTER;
  *external = m_external;
  // A null pointer with S_FALSE means that the page has no external object.
  if (!m_external) return S_FALSE;
  // This reference is the caller's to release; the object's lifetime stays with the derived class.
  m_external->AddRef();
  return S_OK;
}

STDMETHODIMP stWebBrowser::TranslateUrl(DWORD, LPWSTR, LPWSTR* out) {
  // A null result together with E_NOTIMPL lets the browser go on with the address unchanged.
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP stWebBrowser::FilterDataObject(IDataObject*, IDataObject** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

}  // namespace launcher
