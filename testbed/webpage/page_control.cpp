/*
 * Plays the part of a browser control: it fetches a page, draws its title and text, runs its
 * inline scripts and tells the host about each stage through events. Navigate and Refresh post
 * kLoadMessage; LoadPage then starts a worker thread, which posts its FetchJob back with
 * kFetchedMessage. ShowPage stores the page and leads, at once or after a timer, to FinishPage,
 * which runs the scripts and reports completion. The worker touches only its job, not the control.
 * m_loadId tells a current answer from a stale one, and m_closed stops further work once the host
 * has closed the control.
 */
#include "testbed/webpage/page_control.h"

#include <exdispid.h>
#include <mshtmhst.h>
#include <olectl.h>

#include <cstdio>
#include <cwchar>
#include <thread>

#include "testbed/webpage/page_fetch.h"
#include "testbed/webpage/standin_record.h"

namespace testbed {
namespace {

using common::ComPtr;

constexpr UINT kLoadMessage = WM_APP + 1;
constexpr UINT kFetchedMessage = WM_APP + 2;  // lParam: a FetchJob
constexpr UINT_PTR kStatusTimer = 1;
constexpr UINT_PTR kScriptTimer = 2;
constexpr wchar_t kMessageWindowClass[] = L"ZwPageStandinMessages";
constexpr wchar_t kPageWindowClass[] = L"ZwPageStandin";

std::string Rect(const RECT& r) {
  // Four 32-bit values of at most 11 characters, three blanks and the ending zero take 48 bytes,
  // so the text is never cut.
  char text[64];
  snprintf(text, sizeof text, "%ld %ld %ld %ld", r.left, r.top, r.right, r.bottom);
  return text;
}

// The mark may stand anywhere in the address. Such a page is not fetched, so its load never
// reaches FinishPage and the control stays busy.
bool IsSilentAddress(const std::wstring& url) { return url.find(L"zw-silent") != std::wstring::npos; }

// Milliseconds of "zw-status-after=N"; 0 when absent.
UINT StatusAfterMs(const std::wstring& url) {
  const wchar_t kKey[] = L"zw-status-after=";
  size_t at = url.find(kKey);
  if (at == std::wstring::npos) return 0;
  // wcstoul stops at the first character that is no digit: "zw-status-after=250&x=1" gives 250,
  // and a key without a number gives 0, which sets no timer.
  return static_cast<UINT>(wcstoul(url.c_str() + at + wcslen(kKey), nullptr, 10));
}
// ZW_WEBPAGE_SCRIPT_AFTER_MS=N: the page is drawn, and its scripts run N ms later,
// as when a player reads the page before acting on it.
UINT ScriptAfterMs() {
  char text[16] = {};
  DWORD length = GetEnvironmentVariableA("ZW_WEBPAGE_SCRIPT_AFTER_MS", text, sizeof text);
  // The call returns 0 for an unset variable and the needed size for one that does not fit; both
  // count as no delay.
  return length > 0 && length < sizeof text ? static_cast<UINT>(strtoul(text, nullptr, 10)) : 0;
}

std::wstring HostOf(const std::wstring& url) {
  size_t start = url.find(L"://");
  start = start == std::wstring::npos ? 0 : start + 3;
  size_t end = url.find_first_of(L"/?#", start);
  return url.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

std::wstring FromUtf8(const std::string& bytes) {
  // MultiByteToWideChar fails for a length of 0, so empty input is answered first. The length is
  // passed explicitly, so no ending zero is counted in size.
  if (bytes.empty()) return std::wstring();
  int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring text(static_cast<size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) {
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], size);
  }
  return text;
}

void RegisterWindowClasses(WNDPROC messageProc, WNDPROC pageProc) {
  // Window classes belong to the whole process, so the first control registers them for all later
  // ones.
  static bool registered = false;
  if (registered) return;
  registered = true;
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = messageProc;
  windowClass.hInstance = StandinModule();
  windowClass.lpszClassName = kMessageWindowClass;
  RegisterClassExW(&windowClass);
  // The same structure is used again, so size and module carry over; only the visible page window
  // needs a cursor and a background.
  windowClass.lpfnWndProc = pageProc;
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszClassName = kPageWindowClass;
  RegisterClassExW(&windowClass);
}

}  // namespace

// The entries are matched to PageBrowserCalls by position, so both must keep the same order. As
// the initializer of a static member, these functions may reach the control's private fields.
const PageBrowserCalls PageControl::kBrowserCalls = {
    [](void* control, const IID* iid, void** object) {
      return static_cast<PageControl*>(control)->QueryInterface(*iid, object);
    },
    [](void* control) { return static_cast<PageControl*>(control)->AddRef(); },
    [](void* control) { return static_cast<PageControl*>(control)->Release(); },
    // Nothing may unwind through the C tear-off.
    [](void* control, const wchar_t* url) {
      return common::ComFirewall([&] { return static_cast<PageControl*>(control)->Navigate(url); });
    },
    [](void* control) {
      return common::ComFirewall([&] { return static_cast<PageControl*>(control)->Refresh(); });
    },
    [](void* control, BOOL silent) {
      // The flag is only kept, recorded and given back; loading and scripts do not depend on it.
      static_cast<PageControl*>(control)->m_silent = silent != FALSE;
      Record(silent ? "silent 1" : "silent 0");
    },
    [](void* control) -> BOOL { return static_cast<PageControl*>(control)->m_silent; },
    [](void* control) { return static_cast<PageControl*>(control)->Document(); },
    [](void* control) { return SysAllocString(static_cast<PageControl*>(control)->m_url.c_str()); },
    [](void* control) -> BOOL { return static_cast<PageControl*>(control)->m_busy; },
};

PageControl::PageControl() {
  PageBrowserAutomationInit(&m_automation, this, &kBrowserCalls);
  RegisterWindowClasses(MessageWindowProc, PageWindowProc);
  // A message-only window is never shown. It exists to bring posted messages and timers to the
  // thread that made the control, even before a page window exists.
  m_messageWindow = CreateWindowExW(0, kMessageWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                    nullptr, StandinModule(), nullptr);
  // Messages sent during CreateWindowExW find no control yet and go to DefWindowProcW.
  if (m_messageWindow) SetWindowLongPtrW(m_messageWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  Record("create");
}

PageControl::~PageControl() { DestroyWindows(); }

// Called by Close and again by the destructor; the handles are set to null so that the second call
// finds nothing to do.
void PageControl::DestroyWindows() {
  if (m_messageWindow) {
    KillTimer(m_messageWindow, kStatusTimer);
    KillTimer(m_messageWindow, kScriptTimer);
    DestroyWindow(m_messageWindow);
    m_messageWindow = nullptr;
  }
  if (m_pageWindow) {
    DestroyWindow(m_pageWindow);
    m_pageWindow = nullptr;
  }
}

// --- IUnknown ---------------------------------------------------------------------

STDMETHODIMP PageControl::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // COM identity requires the same pointer for each IUnknown request. Several bases contain
  // IUnknown, so the IOleObject one is the fixed choice.
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleObject)) {
    *object = static_cast<IOleObject*>(this);
  } else if (IsEqualIID(iid, IID_IOleInPlaceObject) || IsEqualIID(iid, IID_IOleWindow)) {
    *object = static_cast<IOleInPlaceObject*>(this);
  } else if (IsEqualIID(iid, IID_IOleInPlaceActiveObject)) {
    *object = static_cast<IOleInPlaceActiveObject*>(this);
  } else if (IsEqualIID(iid, IID_IPersistStorage) || IsEqualIID(iid, IID_IPersist)) {
    *object = static_cast<IPersistStorage*>(this);
  } else if (IsEqualIID(iid, IID_IConnectionPointContainer)) {
    *object = static_cast<IConnectionPointContainer*>(this);
  } else if (IsEqualIID(iid, IID_IWebBrowser2) || IsEqualIID(iid, IID_IWebBrowserApp) ||
             IsEqualIID(iid, IID_IWebBrowser) || IsEqualIID(iid, IID_IDispatch)) {
    *object = Automation();
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) PageControl::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }

STDMETHODIMP_(ULONG) PageControl::Release() {
  // The new count is kept in a local because no member may be read after delete.
  LONG refs = InterlockedDecrement(&m_refs);
  if (refs == 0) delete this;
  return static_cast<ULONG>(refs);
}

// --- IOleObject -------------------------------------------------------------------

STDMETHODIMP PageControl::SetClientSite(IOleClientSite* site) {
  m_site = ComPtr<IOleClientSite>(site);
  Record(site ? "client-site set" : "client-site cleared");
  return S_OK;
}

STDMETHODIMP PageControl::GetClientSite(IOleClientSite** site) {
  if (!site) return E_POINTER;
  *site = m_site.Get();
  // The caller gets a reference of its own, as COM requires for a returned interface.
  if (*site) (*site)->AddRef();
  return S_OK;
}

STDMETHODIMP PageControl::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }

STDMETHODIMP PageControl::Close(DWORD) {
  if (m_closed) return S_OK;
  // Set before the teardown, so Navigate, LoadPage, the script loops and late fetch results all
  // stop from here on, even when the host calls back in.
  m_closed = true;
  Record("close");
  // A script that is running ends first; LoadPage closes its engine afterwards.
  if (!m_loading) CloseScripts();
  m_document.Reset();
  m_events.Clear();
  // This also ends the timers, so scripts still waiting for their delay do not run.
  DestroyWindows();
  return S_OK;
}

STDMETHODIMP PageControl::SetMoniker(DWORD, IMoniker*) { return E_NOTIMPL; }

STDMETHODIMP PageControl::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (moniker) *moniker = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP PageControl::InitFromData(IDataObject*, BOOL, DWORD) { return E_NOTIMPL; }

STDMETHODIMP PageControl::GetClipboardData(DWORD, IDataObject** data) {
  if (data) *data = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP PageControl::DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent,
                                 LPCRECT rect) {
  if (verb != OLEIVERB_INPLACEACTIVATE && verb != OLEIVERB_SHOW && verb != OLEIVERB_UIACTIVATE) {
    return E_NOTIMPL;
  }
  // Repeated activation, for example SHOW after INPLACEACTIVATE, must not call the host's
  // OnInPlaceActivate twice.
  if (m_inPlace) return S_OK;
  // The site passed with the verb goes before the one stored by SetClientSite.
  ComPtr<IOleClientSite> activeSite(site ? site : m_site.Get());
  ComPtr<IOleInPlaceSite> inPlaceSite;
  if (FAILED(activeSite.As(IID_IOleInPlaceSite, inPlaceSite))) return E_NOINTERFACE;
  // A host refuses with S_FALSE, which is a success code, so FAILED would miss it.
  if (inPlaceSite->CanInPlaceActivate() != S_OK) {
    Record("activate refused");
    return E_FAIL;
  }
  inPlaceSite->OnInPlaceActivate();
  HWND window = nullptr;
  inPlaceSite->GetWindow(&window);
  ComPtr<IOleInPlaceFrame> frame;
  ComPtr<IOleInPlaceUIWindow> document;
  RECT position = {}, clip = {};
  OLEINPLACEFRAMEINFO frameInfo = {};
  frameInfo.cb = sizeof frameInfo;
  // The host must be given places for its frame and document window, but only the position is used
  // here.
  inPlaceSite->GetWindowContext(frame.Receive(), document.Receive(), &position, &clip, &frameInfo);
  // The caller's rectangle wins; the host's own position serves when none was passed.
  RECT place = rect ? *rect : position;
  m_inPlace = true;
  CreatePageWindow(window ? window : parent, place);
  Record("activate " + Rect(place));
  return S_OK;
}

STDMETHODIMP PageControl::EnumVerbs(IEnumOLEVERB** verbs) {
  if (verbs) *verbs = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP PageControl::Update() { return S_OK; }
STDMETHODIMP PageControl::IsUpToDate() { return S_OK; }

STDMETHODIMP PageControl::GetUserClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_WebBrowser;
  return S_OK;
}

STDMETHODIMP PageControl::GetUserType(DWORD, LPOLESTR* type) {
  if (type) *type = nullptr;
  // Tells the caller to read the type name from the registry.
  return OLE_S_USEREG;
}

STDMETHODIMP PageControl::SetExtent(DWORD, SIZEL* size) {
  if (!size) return E_POINTER;
  // Only remembered for GetExtent. The page window takes its size from DoVerb and SetObjectRects,
  // not from here.
  m_extent = *size;
  char line[64];
  snprintf(line, sizeof line, "extent %ld %ld", size->cx, size->cy);
  Record(line);
  return S_OK;
}

STDMETHODIMP PageControl::GetExtent(DWORD, SIZEL* size) {
  if (!size) return E_POINTER;
  *size = m_extent;
  return S_OK;
}

STDMETHODIMP PageControl::Advise(IAdviseSink*, DWORD* connection) {
  if (connection) *connection = 0;
  return OLE_E_ADVISENOTSUPPORTED;
}

STDMETHODIMP PageControl::Unadvise(DWORD) { return OLE_E_NOCONNECTION; }

STDMETHODIMP PageControl::EnumAdvise(IEnumSTATDATA** advises) {
  if (advises) *advises = nullptr;
  return OLE_E_ADVISENOTSUPPORTED;
}

STDMETHODIMP PageControl::GetMiscStatus(DWORD, DWORD* status) {
  // SETCLIENTSITEFIRST asks the host for its site before initialization; INSIDEOUT with
  // ACTIVATEWHENVISIBLE asks it to activate the control as soon as it is visible.
  if (!status) return E_POINTER;
  *status = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT |
            OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE;
  return S_OK;
}

STDMETHODIMP PageControl::SetColorScheme(LOGPALETTE*) { return E_NOTIMPL; }

// --- IOleWindow, IOleInPlaceObject, IOleInPlaceActiveObject -----------------------

STDMETHODIMP PageControl::GetWindow(HWND* window) {
  if (!window) return E_POINTER;
  *window = m_pageWindow;
  // Before the first activation there is no page window, and the caller gets null with E_FAIL.
  return m_pageWindow ? S_OK : E_FAIL;
}

STDMETHODIMP PageControl::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

STDMETHODIMP PageControl::InPlaceDeactivate() {
  if (!m_inPlace) return S_OK;
  // Cleared before the host is told, so a host that calls back into this method returns at once.
  m_inPlace = false;
  Record("deactivate");
  if (m_pageWindow) ShowWindow(m_pageWindow, SW_HIDE);
  ComPtr<IOleInPlaceSite> inPlaceSite;
  if (SUCCEEDED(m_site.As(IID_IOleInPlaceSite, inPlaceSite))) inPlaceSite->OnInPlaceDeactivate();
  return S_OK;
}

STDMETHODIMP PageControl::UIDeactivate() { return S_OK; }

STDMETHODIMP PageControl::SetObjectRects(LPCRECT position, LPCRECT clip) {
  if (!position) return E_POINTER;
  m_rect = *position;
  if (m_pageWindow) {
    // MoveWindow wants width and height, not corners: 10 20 110 70 becomes 100 by 50 at 10, 20.
    // The clip rectangle is only recorded.
    MoveWindow(m_pageWindow, position->left, position->top, position->right - position->left,
               position->bottom - position->top, TRUE);
  }
  Record("rects " + Rect(*position) + " clip " + Rect(clip ? *clip : *position));
  return S_OK;
}

STDMETHODIMP PageControl::ReactivateAndUndo() { return E_NOTIMPL; }

// The page handles no accelerators of its own.
STDMETHODIMP PageControl::TranslateAccelerator(LPMSG) { return S_FALSE; }
STDMETHODIMP PageControl::OnFrameWindowActivate(BOOL) { return S_OK; }
STDMETHODIMP PageControl::OnDocWindowActivate(BOOL) { return S_OK; }
STDMETHODIMP PageControl::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return S_OK; }
STDMETHODIMP PageControl::EnableModeless(BOOL) { return S_OK; }

// --- IPersistStorage --------------------------------------------------------------

STDMETHODIMP PageControl::GetClassID(CLSID* clsid) { return GetUserClassID(clsid); }
// S_FALSE means unchanged, so the host has no reason to save.
STDMETHODIMP PageControl::IsDirty() { return S_FALSE; }

STDMETHODIMP PageControl::InitNew(IStorage* storage) {
  // Only the presence of a storage is noted. No pointer to it is kept, which is why
  // HandsOffStorage has nothing to release.
  Record(storage ? "storage" : "storage none");
  return S_OK;
}

STDMETHODIMP PageControl::Load(IStorage*) { return S_OK; }
STDMETHODIMP PageControl::Save(IStorage*, BOOL) { return S_OK; }
STDMETHODIMP PageControl::SaveCompleted(IStorage*) { return S_OK; }
STDMETHODIMP PageControl::HandsOffStorage() { return S_OK; }

// --- connection points ------------------------------------------------------------

STDMETHODIMP PageControl::EnumConnectionPoints(IEnumConnectionPoints** points) {
  if (points) *points = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP PageControl::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  if (!IsEqualIID(iid, DIID_DWebBrowserEvents2)) return CONNECT_E_NOCONNECTION;
  *point = &m_events;
  // The point is a member of the control, so the reference given out is one on the control and
  // keeps both alive.
  AddRef();
  return S_OK;
}

STDMETHODIMP PageControl::EventsPoint::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // The point has its own identity: asking it for IUnknown gives the point, and the control is
  // reached through GetConnectionPointContainer.
  if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IConnectionPoint)) return E_NOINTERFACE;
  *object = static_cast<IConnectionPoint*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP PageControl::EventsPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = DIID_DWebBrowserEvents2;
  return S_OK;
}

STDMETHODIMP PageControl::EventsPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return E_POINTER;
  *container = &m_control;
  m_control.AddRef();
  return S_OK;
}

// Like the browser: the sink's DWebBrowserEvents2, else its IDispatch.
STDMETHODIMP PageControl::EventsPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!sink || !cookie) return E_POINTER;
  ComPtr<IDispatch> dispatch;
  if (FAILED(sink->QueryInterface(DIID_DWebBrowserEvents2, dispatch.ReceiveVoid())) &&
      FAILED(sink->QueryInterface(IID_IDispatch, dispatch.ReceiveVoid()))) {
    return CONNECT_E_CANNOTCONNECT;
  }
  *cookie = m_nextCookie++;
  // The cookie is the sink's key for Unadvise. The counter moves on with each Advise, so a cookie
  // that was given up does not match a later sink.
  m_sinks.emplace_back(*cookie, dispatch);
  Record("advise");
  return S_OK;
}

STDMETHODIMP PageControl::EventsPoint::Unadvise(DWORD cookie) {
  for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
    if (it->first == cookie) {
      // The erase invalidates the iterator, so the loop must be left right after it.
      m_sinks.erase(it);
      Record("unadvise");
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

STDMETHODIMP PageControl::EventsPoint::EnumConnections(IEnumConnections** connections) {
  if (connections) *connections = nullptr;
  return E_NOTIMPL;
}

// Returns a copy, because a sink may call Advise or Unadvise while FireEvent walks the list; the
// copied pointers also keep each sink alive during its call.
std::vector<ComPtr<IDispatch>> PageControl::EventsPoint::Sinks() const {
  std::vector<ComPtr<IDispatch>> sinks;
  for (const auto& entry : m_sinks) sinks.push_back(entry.second);
  return sinks;
}

// --- IWebBrowser2 -----------------------------------------------------------------

HRESULT PageControl::Navigate(const wchar_t* url) {
  if (m_closed) return E_FAIL;
  std::wstring address(url ? url : L"");
  Record("navigate " + Utf8(address));
  // The host decides before any state changes, so a cancelled navigation leaves the old address
  // and busy flag as they were and still counts as success.
  if (!FireBeforeNavigate(address)) {
    Record("navigate cancelled");
    return S_OK;
  }
  m_url = address;
  m_busy = true;
  // Posted, so loading begins from the message loop after Navigate has returned. LoadPage reads
  // m_url at that time: after two quick calls both loads use the second address, and the first of
  // them becomes stale.
  if (m_messageWindow) PostMessageW(m_messageWindow, kLoadMessage, 0, 0);
  return S_OK;
}

HRESULT PageControl::Refresh() {
  if (m_closed) return E_FAIL;
  Record("refresh");
  // Nothing has been navigated to yet, so there is nothing to reload. Unlike Navigate, a refresh
  // does not ask the host for permission.
  if (m_url.empty()) return S_OK;
  m_busy = true;
  // A silent page does nothing worth a message: a caller that refreshes on every
  // message would otherwise keep its queue busy for ever.
  if (IsSilentAddress(m_url)) {
    LoadPage();
  } else if (m_messageWindow) {
    PostMessageW(m_messageWindow, kLoadMessage, 0, 0);
  }
  return S_OK;
}

IDispatch* PageControl::Document() {
  // The added reference belongs to the caller; without a document the result is null.
  if (m_document) m_document->AddRef();
  return m_document.Get();
}

// --- loading ----------------------------------------------------------------------

// A page fetched on a worker thread, on its way back to the control's thread.
struct PageControl::FetchJob {
  // The value of m_loadId when the load began; the answer is shown only if the two still match on
  // its return.
  unsigned loadId;
  std::wstring url;
  PageFetch result;
  std::vector<LoadedFrame> frames;
};

namespace {

// The frames of a fetched page, fetched in turn; a frame that cannot be fetched shows
// the browser's error page, as the top page does.
std::vector<PageControl::LoadedFrame> FetchFrames(const PageFetch& page) {
  std::vector<PageControl::LoadedFrame> frames;
  if (!page.ok) return frames;
  // Goes one level deep: frames named inside a frame's own page are not fetched.
  for (const std::wstring& src : ReadPageSource(FromUtf8(page.body)).frames) {
    // Relative addresses are resolved against the address after redirects, as that is where the
    // page really came from.
    std::wstring address = ResolveAddress(page.finalUrl, src);
    PageFetch fetch = FetchPage(address);
    std::wstring html = fetch.ok ? FromUtf8(fetch.body)
                                 : L"<title>The page cannot be displayed</title>";
    frames.push_back({fetch.ok ? fetch.finalUrl : address, ReadPageSource(html)});
  }
  return frames;
}

}  // namespace

void PageControl::LoadPage() {
  if (m_closed || m_url.empty()) return;
  std::wstring url = m_url;
  // Makes answers of earlier loads stale. Their threads are not stopped; HandleControlMessage
  // drops what they bring.
  ++m_loadId;
  m_pendingScripts.reset();
  KillTimer(m_messageWindow, kScriptTimer);
  if (IsSilentAddress(url)) {
    Record("silent-load " + Utf8(url));
    // A page without the key, or with 0, sends no status text at all.
    if (UINT after = StatusAfterMs(url)) SetTimer(m_messageWindow, kStatusTimer, after, nullptr);
    return;
  }
  FireStatusText(L"Connecting to " + HostOf(url) + L"...");
  // Like a browser, the page arrives while the thread goes on with its messages.
  auto* job = new FetchJob{m_loadId, url, {}, {}};
  // The worker gets the handle by value, because the control may be gone when the fetch ends.
  HWND window = m_messageWindow;
  std::thread([job, window] {
    job->result = FetchPage(job->url);
    job->frames = FetchFrames(job->result);
    // A posted job belongs to the window procedure, which deletes it. If the window no longer
    // exists the post fails and the job is deleted here.
    if (!PostMessageW(window, kFetchedMessage, 0, reinterpret_cast<LPARAM>(job))) delete job;
  }).detach();
}

void PageControl::ShowPage(const std::wstring& requested, const PageFetch& fetch,
                           std::vector<LoadedFrame> frames) {
  AddRef();  // a script may make the host let go of the control
  // While this is set, Close leaves the script engines open for FinishPage to close.
  m_loading = true;
  std::wstring html;
  std::wstring url = requested;
  char line[96];
  if (fetch.ok) {
    snprintf(line, sizeof line, "http %u", fetch.status);
    html = FromUtf8(fetch.body);
    // A redirected page is the document of the address it came from.
    if (!fetch.finalUrl.empty() && fetch.finalUrl != requested) {
      url = fetch.finalUrl;
      m_url = url;
      Record("redirect " + Utf8(url));
    }
  } else {
    snprintf(line, sizeof line, "fetch-failed %lu", fetch.error);
    html = L"<title>The page cannot be displayed</title><body>" + url + L"</body>";
  }
  Record(line);
  FireStatusText(L"Opening page " + url + L"...");
  PageSource page = ReadPageSource(html);
  // Title and text are kept in members because PaintPage needs them again at each repaint.
  m_title = page.title;
  m_text = page.text;
  m_frames = std::move(frames);
  m_document.Reset();
  *m_document.Receive() = PageDocumentCreate(m_title.c_str(), url.c_str());
  if (m_pageWindow) InvalidateRect(m_pageWindow, nullptr, TRUE);
  AskHostInfo();
  m_loading = false;
  if (UINT delay = ScriptAfterMs()) {
    // Paints at once, so the page is visible during the script delay and does not wait for the
    // next WM_PAINT.
    if (m_pageWindow) UpdateWindow(m_pageWindow);
    // Address and page are stored with the load's number, because this call returns long before
    // the timer fires.
    m_pendingScripts = std::make_unique<PendingScripts>(PendingScripts{m_loadId, url, std::move(page)});
    SetTimer(m_messageWindow, kScriptTimer, delay, nullptr);
  } else {
    FinishPage(url, page);
  }
  // This may delete the control, so no member may be used after it.
  Release();
}

// Runs the page's scripts and completes the load.
void PageControl::FinishPage(const std::wstring& url, const PageSource& page) {
  AddRef();  // a script may make the host let go of the control
  m_loading = true;
  RunScripts(page);
  // Cleared before the event, so a host that asks for the ready state in its handler sees a
  // complete page.
  m_busy = false;
  // A script may have led the host to close the control; completion is then not reported.
  if (!m_closed) {
    FireDocumentComplete(url);
    Record("complete " + Utf8(url));
    FireStatusText(L"Done");
  }
  m_loading = false;
  // Does the part that Close left undone because m_loading was set.
  if (m_closed) CloseScripts();
  Release();
}

void PageControl::RunPendingScripts() {
  // A window timer repeats until it is killed, and the scripts must run once.
  KillTimer(m_messageWindow, kScriptTimer);
  // Moved into a local because a script may start a new load, and LoadPage clears
  // m_pendingScripts; the page being run must survive that.
  std::unique_ptr<PendingScripts> pending = std::move(m_pendingScripts);
  if (pending && !m_closed && pending->loadId == m_loadId) FinishPage(pending->url, pending->page);
}

void PageControl::RunScripts(const PageSource& page) {
  // The previous page's engines are closed before new ones are made.
  CloseScripts();
  m_script = std::make_unique<PageScript>(HostExternal().Get(), m_document.Get());
  // Without an engine for the top page the frames' scripts are skipped too, but FinishPage still
  // completes the load.
  if (!m_script->Start()) {
    Record("script-engine-missing");
    return;
  }
  // Scripts with a source address are not fetched; a page with two of them leaves two such lines.
  for (int i = 0; i < page.externalScripts; ++i) Record("script-src-ignored");
  for (const std::wstring& code : page.scripts) {
    // Tested before each script, since the one before it may have closed the control.
    if (m_closed) return;
    m_script->Run(code);
  }
  // Every frame is a document of its own: its window, its address, and the external
  // object the host gives it.
  for (const LoadedFrame& frame : m_frames) {
    if (m_closed) return;
    Record("frame " + Utf8(frame.url));
    ComPtr<IDispatch> document;
    *document.Receive() = PageDocumentCreate(frame.page.title.c_str(), frame.url.c_str());
    // Kept in the member list, so a frame's engine lives on after this loop until CloseScripts.
    m_frameScripts.push_back(std::make_unique<PageScript>(HostExternal().Get(), document.Get()));
    PageScript& script = *m_frameScripts.back();
    // One frame without an engine does not keep the others from running.
    if (!script.Start()) continue;
    for (const std::wstring& code : frame.page.scripts) {
      if (m_closed) return;
      script.Run(code);
    }
  }
}

void PageControl::CloseScripts() {
  // The top engine is closed but kept until RunScripts replaces it, while the frames' engines are
  // closed and then dropped.
  if (m_script) m_script->Close();
  for (auto& script : m_frameScripts) script->Close();
  m_frameScripts.clear();
}

// What the host's GetExternal gives, found through the client site.
ComPtr<IDispatch> PageControl::HostExternal() {
  // Stays empty when the host has no IDocHostUIHandler or gives no object. The host is asked anew
  // for each document, so a page with two frames asks three times.
  ComPtr<IDispatch> external;
  ComPtr<IDocHostUIHandler> handler;
  if (SUCCEEDED(m_site.As(IID_IDocHostUIHandler, handler)) && handler) {
    handler->GetExternal(external.Receive());
  }
  Record(external ? "external yes" : "external none");
  return external;
}

void PageControl::AskHostInfo() {
  ComPtr<IDocHostUIHandler> handler;
  if (FAILED(m_site.As(IID_IDocHostUIHandler, handler)) || !handler) return;
  DOCHOSTUIINFO info = {};
  // The size is set before the call, because the host tells from it which form of the structure it
  // may fill.
  info.cbSize = sizeof info;
  if (FAILED(handler->GetHostInfo(&info))) return;
  char line[64];
  snprintf(line, sizeof line, "hostinfo flags=0x%lx", info.dwFlags);
  Record(line);
  // The host allocates these strings and the receiver must free them; CoTaskMemFree accepts null.
  CoTaskMemFree(info.pchHostCss);
  CoTaskMemFree(info.pchHostNS);
}

// --- events -----------------------------------------------------------------------

void PageControl::FireEvent(DISPID id, DISPPARAMS& params) {
  // Results are ignored, so a failing sink does not keep the event from the next. All sinks share
  // the same arguments, so a cancel flag set by one is seen by those after it.
  for (const ComPtr<IDispatch>& sink : m_events.Sinks()) {
    sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                 nullptr);
  }
}

void PageControl::FireStatusText(const std::wstring& text) {
  common::Bstr value(text.c_str());
  VARIANTARG argument;
  VariantInit(&argument);
  argument.vt = VT_BSTR;
  // The variant only borrows the string. Clearing it with VariantClear would free what value still
  // owns.
  argument.bstrVal = value.Get();
  DISPPARAMS params = {&argument, nullptr, 1, 0};
  Record("status " + Utf8(text));
  FireEvent(DISPID_STATUSTEXTCHANGE, params);
}

bool PageControl::FireBeforeNavigate(const std::wstring& url) {
  common::Bstr address(url.c_str());
  VARIANT urlValue, flags, target, postData, headers;
  for (VARIANT* v : {&urlValue, &flags, &target, &postData, &headers}) VariantInit(v);
  urlValue.vt = VT_BSTR;
  urlValue.bstrVal = address.Get();
  flags.vt = VT_I4;
  // Stays false unless a sink writes to it through the reference in arguments[0].
  VARIANT_BOOL cancel = VARIANT_FALSE;
  VARIANTARG arguments[7];  // last argument first
  for (VARIANTARG& a : arguments) VariantInit(&a);
  arguments[0].vt = VT_BYREF | VT_BOOL;
  arguments[0].pboolVal = &cancel;
  VARIANT* byReference[] = {&headers, &postData, &target, &flags, &urlValue};
  for (int i = 0; i < 5; ++i) {
    // Shifts the list by one place, after the cancel flag: i = 0 puts the headers in arguments[1]
    // and i = 4 the address in arguments[5].
    arguments[i + 1].vt = VT_BYREF | VT_VARIANT;
    arguments[i + 1].pvarVal = byReference[i];
  }
  arguments[6].vt = VT_DISPATCH;
  // IWebBrowser2 derives from IDispatch, so its table begins with the IDispatch slots. The pointer
  // is lent for the call without an added reference.
  arguments[6].pdispVal = reinterpret_cast<IDispatch*>(Automation());
  DISPPARAMS params = {arguments, nullptr, 7, 0};
  FireEvent(DISPID_BEFORENAVIGATE2, params);
  return cancel == VARIANT_FALSE;
}

void PageControl::FireDocumentComplete(const std::wstring& url) {
  common::Bstr address(url.c_str());
  VARIANT urlValue;
  VariantInit(&urlValue);
  urlValue.vt = VT_BSTR;
  urlValue.bstrVal = address.Get();
  VARIANTARG arguments[2];  // last argument first
  VariantInit(&arguments[0]);
  VariantInit(&arguments[1]);
  arguments[0].vt = VT_BYREF | VT_VARIANT;
  arguments[0].pvarVal = &urlValue;
  // The browser is the event's first parameter and therefore stands last; the address, its second,
  // is in arguments[0].
  arguments[1].vt = VT_DISPATCH;
  arguments[1].pdispVal = reinterpret_cast<IDispatch*>(Automation());
  DISPPARAMS params = {arguments, nullptr, 2, 0};
  FireEvent(DISPID_DOCUMENTCOMPLETE, params);
}

// --- windows ----------------------------------------------------------------------

void PageControl::CreatePageWindow(HWND parent, const RECT& rect) {
  // The window is made once; without a parent a WS_CHILD window cannot exist.
  if (m_pageWindow || !parent) return;
  m_rect = rect;
  m_pageWindow = CreateWindowExW(0, kPageWindowClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
                                 rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                                 parent, nullptr, StandinModule(), nullptr);
  if (m_pageWindow) SetWindowLongPtrW(m_pageWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

void PageControl::PaintPage(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT area;
  GetClientRect(window, &area);
  FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetBkMode(dc, TRANSPARENT);
  // Leaves a margin of 16 pixels: a client area of 800 by 600 becomes 16, 16 to 784, 584.
  InflateRect(&area, -16, -16);
  // A negative height sets the character height in pixels, without the extra leading.
  HFONT titleFont = CreateFontW(-22, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0,
                                0, 0, L"Tahoma");
  HFONT textFont = CreateFontW(-14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0,
                               0, 0, L"Tahoma");
  HGDIOBJ previous = SelectObject(dc, titleFont);
  SetTextColor(dc, RGB(20, 40, 120));
  RECT title = area;
  // DT_CALCRECT draws nothing; it sets the bottom of the rectangle to fit the wrapped title. With
  // a bottom of 70, the text below starts at 82.
  DrawTextW(dc, m_title.c_str(), -1, &title, DT_WORDBREAK | DT_CALCRECT);
  DrawTextW(dc, m_title.c_str(), -1, &title, DT_WORDBREAK);
  SelectObject(dc, textFont);
  SetTextColor(dc, RGB(0, 0, 0));
  RECT text = area;
  text.top = title.bottom + 12;
  DrawTextW(dc, m_text.c_str(), -1, &text, DT_WORDBREAK);
  // A font must not be deleted while it is selected into a device context, so the earlier one goes
  // back first.
  SelectObject(dc, previous);
  DeleteObject(titleFont);
  DeleteObject(textFont);
  EndPaint(window, &paint);
}

LRESULT CALLBACK PageControl::MessageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    return HandleControlMessage(window, message, wParam, lParam);
  } catch (...) {
    return 0;  // nothing escapes into the system's dispatcher
  }
}

LRESULT PageControl::HandleControlMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<PageControl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (control && message == kLoadMessage) {
    control->LoadPage();
    return 0;
  }
  if (message == kFetchedMessage) {
    // Takes ownership before the checks, so a stale job is freed as well, and so is one that finds
    // no control.
    std::unique_ptr<FetchJob> job(reinterpret_cast<FetchJob*>(lParam));
    // A later navigation, or a closed control, makes the page stale.
    if (control && !control->m_closed && job->loadId == control->m_loadId) {
      // ShowPage may drop the last reference, so control is not used after this call.
      control->ShowPage(job->url, job->result, std::move(job->frames));
    }
    return 0;
  }
  if (control && message == WM_TIMER && wParam == kScriptTimer) {
    control->RunPendingScripts();
    return 0;
  }
  if (control && message == WM_TIMER && wParam == kStatusTimer) {
    // Makes the timer fire once per silent load.
    KillTimer(window, kStatusTimer);
    control->FireStatusText(L"Waiting for " + HostOf(control->m_url));
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK PageControl::PageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<PageControl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (control && message == WM_PAINT) {
    try {
      control->PaintPage(window);
    } catch (...) {
      // After a failed paint the area would still count as invalid, and Windows would keep sending
      // WM_PAINT.
      ValidateRect(window, nullptr);
    }
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace testbed
