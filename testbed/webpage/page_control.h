// The page stand-in's WebBrowser control: an OLE object that activates in place in
// its site's window, navigates by fetching the page over HTTP, fires the
// DWebBrowserEvents2 that a host relies on (status text 102, before navigate 250,
// document complete 259), runs the page's inline scripts with the host's external
// object, draws the page's title and text, follows HTTP redirects (the document then
// has the address it came from), loads the page's frames (<iframe src>, <frame src>)
// and runs their scripts as documents of their own, with their own window, and records what happened (see
// standin_record.h). A page address containing "zw-silent" is neither fetched nor
// reported: the control stays silent, except for one status text change after N ms
// when the address also holds "zw-status-after=N". With the environment variable
// ZW_WEBPAGE_SCRIPT_AFTER_MS=N the page is drawn and its scripts run N ms later. Apartment-threaded: everything
// runs on the thread that created it, loads from posted messages as a browser would;
// only the HTTP fetch runs on a worker thread of its own.
#pragma once
#include <windows.h>
#include <ole2.h>
#include <ocidl.h>
#include <exdisp.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/com_ptr.h"
#include "testbed/webpage/page_fetch.h"
#include "testbed/webpage/page_objects.h"
#include "testbed/webpage/page_script.h"
#include "testbed/webpage/page_source.h"

namespace testbed {

class PageControl : public IOleObject,
                    public IOleInPlaceObject,
                    public IOleInPlaceActiveObject,
                    public IPersistStorage,
                    public IConnectionPointContainer {
 public:
  // A frame of the page as fetched.
  struct LoadedFrame {
    std::wstring url;  // after redirects
    PageSource page;
  };

  PageControl();
  PageControl(const PageControl&) = delete;
  PageControl& operator=(const PageControl&) = delete;

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IOleObject
  STDMETHODIMP SetClientSite(IOleClientSite* site) override;
  STDMETHODIMP GetClientSite(IOleClientSite** site) override;
  STDMETHODIMP SetHostNames(LPCOLESTR application, LPCOLESTR object) override;
  STDMETHODIMP Close(DWORD saveOption) override;
  STDMETHODIMP SetMoniker(DWORD which, IMoniker* moniker) override;
  STDMETHODIMP GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
  STDMETHODIMP InitFromData(IDataObject* data, BOOL creation, DWORD reserved) override;
  STDMETHODIMP GetClipboardData(DWORD reserved, IDataObject** data) override;
  STDMETHODIMP DoVerb(LONG verb, LPMSG message, IOleClientSite* site, LONG index, HWND parent,
                      LPCRECT rect) override;
  STDMETHODIMP EnumVerbs(IEnumOLEVERB** verbs) override;
  STDMETHODIMP Update() override;
  STDMETHODIMP IsUpToDate() override;
  STDMETHODIMP GetUserClassID(CLSID* clsid) override;
  STDMETHODIMP GetUserType(DWORD form, LPOLESTR* type) override;
  STDMETHODIMP SetExtent(DWORD aspect, SIZEL* size) override;
  STDMETHODIMP GetExtent(DWORD aspect, SIZEL* size) override;
  STDMETHODIMP Advise(IAdviseSink* sink, DWORD* connection) override;
  STDMETHODIMP Unadvise(DWORD connection) override;
  STDMETHODIMP EnumAdvise(IEnumSTATDATA** advises) override;
  STDMETHODIMP GetMiscStatus(DWORD aspect, DWORD* status) override;
  STDMETHODIMP SetColorScheme(LOGPALETTE* palette) override;

  // IOleWindow (in-place object and active object alike)
  STDMETHODIMP GetWindow(HWND* window) override;
  STDMETHODIMP ContextSensitiveHelp(BOOL enterMode) override;

  // IOleInPlaceObject
  STDMETHODIMP InPlaceDeactivate() override;
  STDMETHODIMP UIDeactivate() override;
  STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT clip) override;
  STDMETHODIMP ReactivateAndUndo() override;

  // IOleInPlaceActiveObject
  STDMETHODIMP TranslateAccelerator(LPMSG message) override;
  STDMETHODIMP OnFrameWindowActivate(BOOL activate) override;
  STDMETHODIMP OnDocWindowActivate(BOOL activate) override;
  STDMETHODIMP ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frameWindow) override;
  STDMETHODIMP EnableModeless(BOOL enable) override;

  // IPersistStorage
  STDMETHODIMP GetClassID(CLSID* clsid) override;
  STDMETHODIMP IsDirty() override;
  STDMETHODIMP InitNew(IStorage* storage) override;
  STDMETHODIMP Load(IStorage* storage) override;
  STDMETHODIMP Save(IStorage* storage, BOOL sameAsLoad) override;
  STDMETHODIMP SaveCompleted(IStorage* storage) override;
  STDMETHODIMP HandsOffStorage() override;

  // IConnectionPointContainer: one point, DWebBrowserEvents2
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override;
  STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

 private:
  // The connection point of DWebBrowserEvents2; its identity is the control's.
  class EventsPoint : public IConnectionPoint {
   public:
    explicit EventsPoint(PageControl& control) : m_control(control) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return m_control.AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_control.Release(); }
    STDMETHODIMP GetConnectionInterface(IID* iid) override;
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override;
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumConnections(IEnumConnections** connections) override;

    // The sinks as they are now (firing may change them).
    std::vector<common::ComPtr<IDispatch>> Sinks() const;
    void Clear() { m_sinks.clear(); }

   private:
    PageControl& m_control;
    std::vector<std::pair<DWORD, common::ComPtr<IDispatch>>> m_sinks;
    DWORD m_nextCookie = 1;
  };

  virtual ~PageControl();

  // IWebBrowser2, through the C tear-off.
  static const PageBrowserCalls kBrowserCalls;
  IWebBrowser2* Automation() { return reinterpret_cast<IWebBrowser2*>(&m_automation); }
  HRESULT Navigate(const wchar_t* url);
  HRESULT Refresh();
  IDispatch* Document();

  struct FetchJob;
  // Starts loading m_url: a silent address stays silent, any other is fetched on a
  // worker thread and shown by ShowPage on this one.
  void LoadPage();
  void ShowPage(const std::wstring& url, const PageFetch& fetch, std::vector<LoadedFrame> frames);
  void FireEvent(DISPID id, DISPPARAMS& params);
  void FireStatusText(const std::wstring& text);
  bool FireBeforeNavigate(const std::wstring& url);  // false when the host cancels
  void FireDocumentComplete(const std::wstring& url);
  void FinishPage(const std::wstring& url, const PageSource& page);
  void RunPendingScripts();
  // The page's scripts, then each frame's, each document with its own window.
  void RunScripts(const PageSource& page);
  void CloseScripts();
  common::ComPtr<IDispatch> HostExternal();
  void AskHostInfo();
  void CreatePageWindow(HWND parent, const RECT& rect);
  void DestroyWindows();
  void PaintPage(HWND window);
  static LRESULT CALLBACK MessageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT HandleControlMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK PageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  LONG m_refs = 1;
  PageBrowserAutomation m_automation;
  common::ComPtr<IOleClientSite> m_site;
  EventsPoint m_events{*this};
  HWND m_messageWindow = nullptr;  // posted loads and timers
  HWND m_pageWindow = nullptr;     // the page as the user sees it
  RECT m_rect = {};
  SIZEL m_extent = {};
  bool m_inPlace = false;
  bool m_silent = false;
  bool m_busy = false;     // navigated, not yet complete
  bool m_loading = false;  // inside ShowPage (scripts may run)
  unsigned m_loadId = 0;   // the latest load; older fetches are dropped
  bool m_closed = false;
  std::wstring m_url;
  struct PendingScripts {
    unsigned loadId;
    std::wstring url;
    PageSource page;
  };
  std::unique_ptr<PendingScripts> m_pendingScripts;  // drawn page whose scripts wait
  std::wstring m_title;
  std::wstring m_text;
  common::ComPtr<IDispatch> m_document;
  std::unique_ptr<PageScript> m_script;
  std::vector<LoadedFrame> m_frames;                    // of the page shown
  std::vector<std::unique_ptr<PageScript>> m_frameScripts;
};

// The stand-in DLL's module handle (set by DllMain).
HINSTANCE StandinModule();

}  // namespace testbed
