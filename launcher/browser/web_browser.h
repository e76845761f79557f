// stWebBrowser: the host of an embedded WebBrowser control. One object with one
// reference count answers as the control's client site, in-place site and frame, its
// document host UI handler, and (through IDispatch) the sink of its
// DWebBrowserEvents2. Release never deletes the object: its owner destroys it
// explicitly, and the destructor first makes the control let go of it.
// Main thread (the OLE apartment) only. Every COM method is an exception firewall.
#pragma once
#include <windows.h>
#include <ole2.h>
#include <exdisp.h>
#include <mshtmhst.h>

#include "common/com_ptr.h"

namespace launcher {

class stWebBrowser : public IDispatch,
                     public IOleClientSite,
                     public IOleInPlaceSite,
                     public IOleInPlaceFrame,
                     public IDocHostUIHandler {
 public:
  stWebBrowser() = default;
  stWebBrowser(const stWebBrowser&) = delete;
  stWebBrowser& operator=(const stWebBrowser&) = delete;
  virtual ~stWebBrowser();

  // The window the control lives in; none in this base class.
  virtual HWND GetHostWindow();
  virtual void OnDocumentComplete();
  virtual void OnStatusTextChange(const char* text);

  // A temporary compound storage and the control in it (OleCreate). False when either
  // cannot be made; the object then works on without a control.
  bool CreateControl();
  bool HasControl() const { return static_cast<bool>(m_oleObject); }

  // In-place activation in the stored rectangle (the host's client area when empty),
  // then the events sink is advised.
  void InPlaceActivate();
  // Silent navigation to an ANSI address.
  void Navigate(const char* url);
  // The control's extent, position and clip rectangle; stored for later activation.
  void SetRect(const RECT& rect);
  void Refresh();
  // Gives a message to the control's in-place active object; true when that object
  // exists (the message is then finished).
  bool TranslatePageAccelerator(MSG& message);

  // The control's IWebBrowser2, obtained on first need; null without a control.
  IWebBrowser2* WebBrowser();

  // IUnknown (shared by every interface)
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IDispatch: the DWebBrowserEvents2 sink
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                             DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override;

  // IOleClientSite
  STDMETHODIMP SaveObject() override;
  STDMETHODIMP GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
  STDMETHODIMP GetContainer(IOleContainer** container) override;
  STDMETHODIMP ShowObject() override;
  STDMETHODIMP OnShowWindow(BOOL show) override;
  STDMETHODIMP RequestNewObjectLayout() override;

  // IOleWindow (in-place site and frame alike)
  STDMETHODIMP GetWindow(HWND* window) override;
  STDMETHODIMP ContextSensitiveHelp(BOOL enterMode) override;

  // IOleInPlaceSite
  STDMETHODIMP CanInPlaceActivate() override;
  STDMETHODIMP OnInPlaceActivate() override;
  STDMETHODIMP OnUIActivate() override;
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                LPRECT position, LPRECT clip,
                                LPOLEINPLACEFRAMEINFO frameInfo) override;
  STDMETHODIMP Scroll(SIZE extent) override;
  STDMETHODIMP OnUIDeactivate(BOOL undoable) override;
  STDMETHODIMP OnInPlaceDeactivate() override;
  STDMETHODIMP DiscardUndoState() override;
  STDMETHODIMP DeactivateAndUndo() override;
  STDMETHODIMP OnPosRectChange(LPCRECT position) override;

  // IOleInPlaceUIWindow and IOleInPlaceFrame
  STDMETHODIMP GetBorder(LPRECT border) override;
  STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS widths) override;
  STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS widths) override;
  STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR name) override;
  STDMETHODIMP InsertMenus(HMENU shared, LPOLEMENUGROUPWIDTHS widths) override;
  STDMETHODIMP SetMenu(HMENU shared, HOLEMENU descriptor, HWND activeObject) override;
  STDMETHODIMP RemoveMenus(HMENU shared) override;
  STDMETHODIMP SetStatusText(LPCOLESTR text) override;
  // Serves IOleInPlaceFrame and IDocHostUIHandler alike.
  STDMETHODIMP EnableModeless(BOOL enable) override;
  STDMETHODIMP TranslateAccelerator(LPMSG message, WORD id) override;

  // IDocHostUIHandler
  STDMETHODIMP ShowContextMenu(DWORD id, POINT* point, IUnknown* commandTarget,
                               IDispatch* object) override;
  STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override;
  STDMETHODIMP ShowUI(DWORD id, IOleInPlaceActiveObject* activeObject,
                      IOleCommandTarget* commandTarget, IOleInPlaceFrame* frame,
                      IOleInPlaceUIWindow* document) override;
  STDMETHODIMP HideUI() override;
  STDMETHODIMP UpdateUI() override;
  STDMETHODIMP OnDocWindowActivate(BOOL activate) override;
  STDMETHODIMP OnFrameWindowActivate(BOOL activate) override;
  STDMETHODIMP ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frameWindow) override;
  STDMETHODIMP TranslateAccelerator(LPMSG message, const GUID* group, DWORD command) override;
  STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD reserved) override;
  STDMETHODIMP GetDropTarget(IDropTarget* target, IDropTarget** replacement) override;
  STDMETHODIMP GetExternal(IDispatch** external) override;
  STDMETHODIMP TranslateUrl(DWORD translate, LPWSTR in, LPWSTR* out) override;
  STDMETHODIMP FilterDataObject(IDataObject* in, IDataObject** out) override;

 protected:
  // The page's external object; owned by the derived class.
  void SetExternal(IDispatch* external) { m_external = external; }
  // Unadvises, deactivates, closes the control and drops every reference to it, so that
  // it no longer calls this object. Idempotent; derived destructors call it first.
  void ReleaseControl();

 private:
  void AdviseEvents();
  RECT HostClientRect();

  LONG m_refs = 0;
  common::ComPtr<IStorage> m_storage;
  common::ComPtr<IOleObject> m_oleObject;
  common::ComPtr<IOleInPlaceObject> m_inPlaceObject;
  common::ComPtr<IWebBrowser2> m_webBrowser;
  common::ComPtr<IConnectionPoint> m_eventsPoint;
  DWORD m_eventsCookie = 0;
  RECT m_rect = {};
  bool m_inPlace = false;
  IDispatch* m_external = nullptr;
};

}  // namespace launcher
