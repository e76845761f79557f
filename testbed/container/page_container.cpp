/*
 * Hosts an ActiveX control in a plain top-level window and supplies the COM objects through which
 * the control can learn its page address. PageContainer loads the ATL host, makes the window and
 * has the host create the control in it; the site is created separately and handed over by the
 * caller. From the site, QueryService leads to the browser object and its LocationURL, while
 * IOleClientSite::GetContainer leads to the document and its get_URL. The setters write straight
 * into those two objects, so the next read sees the new address. The COM objects start with one
 * reference, which belongs to their creator.
 */
#include "testbed/container/page_container.h"

#include <servprov.h>
#include <shlguid.h>

#include "testbed/container/html_document_base.h"

namespace testbed {
namespace {

// GetIDsOfNames hands out this id and Invoke accepts no other, so both must use the same constant.
constexpr DISPID kUrlProperty = 211;
constexpr char kWindowClass[] = "ZarnPageContainer";

// An automation object with one string property: the browser (LocationURL) or the
// HTML document (URL) behind the site.
class UrlObject : public IDispatch {
 public:
  explicit UrlObject(const wchar_t* property) : property_(property) {}
  virtual ~UrlObject() = default;
  std::wstring url;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override {
    // The new count is kept in a local because refs_ no longer exists once the object has deleted
    // itself.
    LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  // With no type information on offer, a caller has to bind by name through GetIDsOfNames and then
  // Invoke.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    // Automation names ignore case, hence lstrcmpiW. A request that also carries argument names
    // has a count above 1 and fails as a whole, with each id set to DISPID_UNKNOWN.
    if (count == 1 && lstrcmpiW(names[0], property_) == 0) {
      ids[0] = kUrlProperty;
      return S_OK;
    }
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                      UINT*) override {
    if (id != kUrlProperty) return DISP_E_MEMBERNOTFOUND;
    // The flag is tested as a bit, so a caller that combines method and property get is served
    // too. The result is overwritten without being cleared first, and the caller frees the string.
    if (!(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
    V_VT(result) = VT_BSTR;
    V_BSTR(result) = SysAllocString(url.c_str());
    return S_OK;
  }

 protected:
  const wchar_t* property_;
  volatile LONG refs_ = 1;
};

// The HTML document: the container of the client site. Its address is read through
// IHTMLDocument2::get_URL; the whole BSTR is handed out, however long.
class Document final : public HtmlDocumentBase, public IOleContainer {
 public:
  std::wstring url;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    // IUnknown is answered with the same pointer on each query, as COM identity requires. The
    // container interfaces need their own cast because they live in the other base.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
        IsEqualIID(iid, IID_IHTMLDocument) || IsEqualIID(iid, IID_IHTMLDocument2)) {
      *out = static_cast<IHTMLDocument2*>(this);
    } else if (IsEqualIID(iid, IID_IOleContainer) || IsEqualIID(iid, IID_IParseDisplayName)) {
      *out = static_cast<IOleContainer*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  // This one override serves both interface bases, so references taken through either keep the
  // whole document alive.
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  // Copying by length keeps embedded null characters: L"a\0b" with size 3 arrives as a
  // three-character BSTR. The caller frees it.
  STDMETHODIMP get_URL(BSTR* value) override {
    if (!value) return E_POINTER;
    *value = SysAllocStringLen(url.data(), static_cast<UINT>(url.size()));
    // An empty address still gives a valid zero-length BSTR, so null here means that allocation
    // failed.
    return *value ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHODIMP ParseDisplayName(IBindCtx*, LPOLESTR, ULONG*, IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP EnumObjects(DWORD, IEnumUnknown**) override { return E_NOTIMPL; }
  STDMETHODIMP LockContainer(BOOL) override { return S_OK; }

 private:
  volatile LONG refs_ = 1;
};

}  // namespace

// Stays outside the unnamed namespace because the header declares this type for callers, who hold
// it only as an incomplete type.
class PageSite final : public IServiceProvider, public IOleClientSite {
 public:
  PageSite() : browser_(new UrlObject(L"LocationURL")), document_(new Document) {}
  // Drops only the site's own references; a control that still holds the browser or the document
  // keeps it alive beyond the site.
  ~PageSite() {
    browser_->Release();
    document_->Release();
  }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IServiceProvider)) {
      *out = static_cast<IServiceProvider*>(this);
      AddRef();
      return S_OK;
    }
    // The condition is checked at query time only: a client site pointer obtained earlier still
    // reaches the document after its address is emptied.
    if (IsEqualIID(iid, IID_IOleClientSite) && (documentOffered_ || !document_->url.empty())) {
      *out = static_cast<IOleClientSite*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  STDMETHODIMP QueryService(REFGUID service, REFIID iid, void** out) override {
    *out = nullptr;
    if (!IsEqualGUID(service, SID_SWebBrowserApp)) return E_NOINTERFACE;
    // The browser object answers IUnknown and IDispatch only, so a request for a richer browser
    // interface gets E_NOINTERFACE.
    return browser_->QueryInterface(iid, out);
  }

  // IOleClientSite: only the container (the document) is of use to the control.
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
    *moniker = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetContainer(IOleContainer** container) override {
    // The reference added by QueryInterface belongs to the caller. No address check is made here,
    // since the site's QueryInterface already decides whether a document is offered.
    return document_->QueryInterface(IID_IOleContainer, reinterpret_cast<void**>(container));
  }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  // Public so that the free setter functions below can reach them.
  UrlObject* browser_;
  Document* document_;
  bool documentOffered_ = false;

 private:
  volatile LONG refs_ = 1;
};

PageSite* CreatePageSite(const wchar_t* url) {
  PageSite* site = new PageSite;
  SetPageUrl(site, url);
  return site;
}

// Null is turned into an empty string because a std::wstring cannot be assigned from a null
// pointer.
void SetPageUrl(PageSite* site, const wchar_t* url) { site->browser_->url = url ? url : L""; }

void SetDocumentUrl(PageSite* site, const wchar_t* url) { site->document_->url = url ? url : L""; }

void SetDocumentUrl(PageSite* site, const std::wstring& url) { site->document_->url = url; }

void SetDocumentOffered(PageSite* site, bool offered) { site->documentOffered_ = offered; }

// The site inherits IUnknown twice, so a plain conversion would be ambiguous. This picks the base
// that QueryInterface returns for IID_IUnknown; callers also need it to release their reference.
IUnknown* AsUnknown(PageSite* site) { return static_cast<IServiceProvider*>(site); }

PageContainer::~PageContainer() { Destroy(); }

// Call it once, or again only after Destroy, because the members are overwritten without being
// released. After a failure, whatever was already made stays in the members until Destroy or the
// destructor.
HRESULT PageContainer::Create(const wchar_t* progId, int width, int height) {
  atl_ = LoadLibraryA("atl100.dll");
  if (!atl_) return HRESULT_FROM_WIN32(GetLastError());
  using WinInit = BOOL(WINAPI*)();
  using CreateControlEx = HRESULT(WINAPI*)(LPCOLESTR, HWND, IStream*, IUnknown**, IUnknown**, REFIID, IUnknown*);
  auto winInit = reinterpret_cast<WinInit>(reinterpret_cast<void*>(GetProcAddress(atl_, "AtlAxWinInit")));
  auto createControl = reinterpret_cast<CreateControlEx>(
      reinterpret_cast<void*>(GetProcAddress(atl_, "AtlAxCreateControlEx")));
  if (!winInit || !createControl) return E_FAIL;
  winInit();  // FALSE on a second call in the process: its window class exists already

  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = kWindowClass;
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  // The result is ignored: a second container in the process finds the class already registered
  // and can use it.
  RegisterClassA(&windowClass);
  RECT area = {0, 0, width, height};
  // Grows the client area to the outer window size. With side borders of 8 pixels, for example, 0
  // to 800 becomes -8 to 808, and the subtraction below gives a width of 816.
  AdjustWindowRect(&area, WS_OVERLAPPEDWINDOW, FALSE);
  window_ = CreateWindowA(kWindowClass, "page", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                          area.right - area.left, area.bottom - area.top, nullptr, nullptr,
                          GetModuleHandleA(nullptr), nullptr);
  if (!window_) return HRESULT_FROM_WIN32(GetLastError());
  ShowWindow(window_, SW_SHOW);
  UpdateWindow(window_);
  // IID_NULL and the null sink mean that no event connection is made.
  return createControl(progId, window_, nullptr, &host_, &control_, IID_NULL, nullptr);
}

// Each pointer is cleared after use, so the destructor does nothing more after an explicit call.
void PageContainer::Destroy() {
  if (control_) control_->Release();
  control_ = nullptr;
  if (host_) host_->Release();
  host_ = nullptr;
  if (window_) DestroyWindow(window_);
  window_ = nullptr;
  // atl100.dll stays loaded: its window class may still be registered.
}

}  // namespace testbed
