// CGameWebCtrl: the ActiveX control that a page places and drives with GameStart and
// ResetSize. It is a thin adapter: the plugin behaviour (start, panel, messages) is the
// plugin core's PluginState; this class supplies the COM identity, the OLE control
// interfaces with in-place activation of a real child window, dispatch from the type
// library, scripting safety, and the page origin for the site lock.
//
// Contract: apartment-threaded. Every method runs on the thread that created the
// object, which also owns its window. Aggregatable. Owns its window (created at
// in-place activation, destroyed at deactivation or final release), one reference
// to each site interface it was given, and its own plugin state: its pending start,
// updater and game are its own, whatever other controls the page holds.
#pragma once
#include <windows.h>
#include <objsafe.h>
#include <ocidl.h>
#include <oleidl.h>

#include "GameWebPlugin_h.h"
#include "activex/com_object.h"
#include "common/com_ptr.h"
#include "activex/connection_point.h"
#include "plugin_core/plugin_state.h"

namespace activex {

class CGameWebCtrl final : public AggregatableObject,
                           public IGameWebCtrl,
                           public IObjectSafety,
                           public IPersistStreamInit,
                           public IOleControl,
                           public IOleObject,
                           public IOleInPlaceActiveObject,
                           public IViewObjectEx,
                           public IOleInPlaceObjectWindowless,
                           public IObjectWithSite,
                           public IPersistStorage,
                           public ISpecifyPropertyPages,
                           public IQuickActivate,
                           public IDataObject,
                           public IConnectionPointContainer,
                           public ISupportErrorInfo,
                           public IProvideClassInfo2 {
 public:
  static HRESULT Create(IUnknown* outer, REFIID iid, void** out);

  // OLE miscellaneous status: recompose on resize, can't link inside, inside-out,
  // activate when visible, set client site first.
  static constexpr DWORD kMiscStatus = 0x20191;
  // Window style of the control's child window.
  static constexpr DWORD kWindowStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  // Options of IObjectSafety: safe for untrusted callers and data.
  static constexpr DWORD kSafetyOptions =
      INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;

  AX_DELEGATE_IUNKNOWN

  // IDispatch
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* exception, UINT* argError) override;
  // IGameWebCtrl
  STDMETHODIMP GameStart(BSTR bstrStartCmd) override;
  STDMETHODIMP ResetSize(LONG width, LONG height) override;

  // IObjectSafety
  STDMETHODIMP GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) override;
  STDMETHODIMP SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) override;

  // IPersist, IPersistStreamInit, IPersistStorage
  STDMETHODIMP GetClassID(CLSID* clsid) override;
  STDMETHODIMP IsDirty() override;
  STDMETHODIMP Load(LPSTREAM stream) override;
  STDMETHODIMP Save(LPSTREAM stream, BOOL clearDirty) override;
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;
  STDMETHODIMP InitNew() override;
  STDMETHODIMP InitNew(IStorage* storage) override;
  STDMETHODIMP Load(IStorage* storage) override;
  STDMETHODIMP Save(IStorage* storage, BOOL sameAsLoad) override;
  STDMETHODIMP SaveCompleted(IStorage* storage) override;
  STDMETHODIMP HandsOffStorage() override;

  // IOleControl
  STDMETHODIMP GetControlInfo(CONTROLINFO* info) override;
  STDMETHODIMP OnMnemonic(MSG* message) override;
  STDMETHODIMP OnAmbientPropertyChange(DISPID id) override;
  STDMETHODIMP FreezeEvents(BOOL freeze) override;

  // IOleObject
  STDMETHODIMP SetClientSite(IOleClientSite* site) override;
  STDMETHODIMP GetClientSite(IOleClientSite** site) override;
  STDMETHODIMP SetHostNames(LPCOLESTR app, LPCOLESTR object) override;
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
  STDMETHODIMP EnumAdvise(IEnumSTATDATA** advise) override;
  STDMETHODIMP GetMiscStatus(DWORD aspect, DWORD* status) override;
  STDMETHODIMP SetColorScheme(LOGPALETTE* palette) override;

  // IOleWindow, IOleInPlaceActiveObject
  STDMETHODIMP GetWindow(HWND* window) override;
  STDMETHODIMP ContextSensitiveHelp(BOOL enter) override;
  STDMETHODIMP TranslateAccelerator(LPMSG message) override;
  STDMETHODIMP OnFrameWindowActivate(BOOL activate) override;
  STDMETHODIMP OnDocWindowActivate(BOOL activate) override;
  STDMETHODIMP ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frame) override;
  STDMETHODIMP EnableModeless(BOOL enable) override;

  // IOleInPlaceObject, IOleInPlaceObjectWindowless
  STDMETHODIMP InPlaceDeactivate() override;
  STDMETHODIMP UIDeactivate() override;
  STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT clip) override;
  STDMETHODIMP ReactivateAndUndo() override;
  STDMETHODIMP OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  STDMETHODIMP GetDropTarget(IDropTarget** target) override;

  // IViewObject, IViewObject2, IViewObjectEx
  STDMETHODIMP Draw(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* device,
                    HDC targetDc, HDC drawDc, LPCRECTL bounds, LPCRECTL windowBounds,
                    BOOL(STDMETHODCALLTYPE* proceed)(ULONG_PTR), ULONG_PTR proceedArg) override;
  STDMETHODIMP GetColorSet(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* device,
                           HDC targetDc, LOGPALETTE** colors) override;
  STDMETHODIMP Freeze(DWORD aspect, LONG index, void* aspectInfo, DWORD* freeze) override;
  STDMETHODIMP Unfreeze(DWORD freeze) override;
  STDMETHODIMP SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
  STDMETHODIMP GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
  STDMETHODIMP GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, LPSIZEL size) override;
  STDMETHODIMP GetRect(DWORD aspect, LPRECTL rect) override;
  STDMETHODIMP GetViewStatus(DWORD* status) override;
  STDMETHODIMP QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT location, LONG closeHint,
                             DWORD* hitResult) override;
  STDMETHODIMP QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT location, LONG closeHint,
                            DWORD* hitResult) override;
  STDMETHODIMP GetNaturalExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, HDC targetDc,
                                DVEXTENTINFO* info, LPSIZEL size) override;

  // IObjectWithSite
  STDMETHODIMP SetSite(IUnknown* site) override;
  STDMETHODIMP GetSite(REFIID iid, void** site) override;

  // ISpecifyPropertyPages
  STDMETHODIMP GetPages(CAUUID* pages) override;

  // IQuickActivate
  STDMETHODIMP QuickActivate(QACONTAINER* container, QACONTROL* control) override;
  STDMETHODIMP SetContentExtent(LPSIZEL size) override;
  STDMETHODIMP GetContentExtent(LPSIZEL size) override;

  // IDataObject
  STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override;
  STDMETHODIMP GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
  STDMETHODIMP QueryGetData(FORMATETC* format) override;
  STDMETHODIMP GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
  STDMETHODIMP SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;
  STDMETHODIMP DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) override;
  STDMETHODIMP DUnadvise(DWORD connection) override;
  STDMETHODIMP EnumDAdvise(IEnumSTATDATA** advise) override;

  // IConnectionPointContainer
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override;
  STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // ISupportErrorInfo
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override;

  // IProvideClassInfo, IProvideClassInfo2
  STDMETHODIMP GetClassInfo(ITypeInfo** info) override;
  STDMETHODIMP GetGUID(DWORD kind, GUID* guid) override;

  // The control's window procedure body (window.cpp): true when handled.
  bool HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  HWND window() const { return window_; }
  plugin_core::PluginState& state() { return state_; }

 private:
  explicit CGameWebCtrl(IUnknown* outer);
  ~CGameWebCtrl() override;
  friend HRESULT CreateAggregatable<CGameWebCtrl>(IUnknown*, REFIID, void**);

  HRESULT InternalQueryInterface(REFIID iid, void** out) override;
  void FinalRelease() override;

  // In-place activation (ole.cpp).
  HRESULT InPlaceActivate(LONG verb, const RECT* position);
  HRESULT UIActivate();
  void SendViewChange();

  // Window (window.cpp).
  HRESULT CreateControlWindow(HWND parent, const RECT& position);
  void DestroyControlWindow();
  void Paint();
  void OnDraw(HDC dc, const RECT& bounds);

  // Persistence of the property map (_cx, _cy).
  HRESULT LoadProperties(IStream* stream);
  HRESULT SaveProperties(IStream* stream);

  // The origin of the page that hosts the control ("" when no site tells it).
  void PageOrigin(char* origin, size_t size);
  // The address of the page: the HTML document's URL; the browser's location only
  // when the control has no client site at all.
  bool PageUrl(common::Bstr* url);

  HWND window_ = nullptr;
  common::ComPtr<IOleClientSite> clientSite_;
  common::ComPtr<IOleInPlaceSite> inPlaceSite_;
  common::ComPtr<IUnknown> site_;  // IObjectWithSite
  common::ComPtr<IOleAdviseHolder> oleAdviseHolder_;
  common::ComPtr<IDataAdviseHolder> dataAdviseHolder_;
  common::ComPtr<IAdviseSink> viewSink_;
  DWORD viewAspects_ = 0;
  DWORD viewAdviseFlags_ = 0;
  SIZEL extent_;       // HIMETRIC; persisted as _cx, _cy
  RECT position_ = {};
  bool inPlaceActive_ = false;
  bool uiActive_ = false;
  bool dirty_ = false;
  LONG eventsFrozen_ = 0;
  DWORD safetyOptions_ = 0;
  ConnectionPoint propertyNotify_;
  ConnectionPoint events_;
  plugin_core::PluginState state_;
};

// Removes the control's window class at DLL unload: a class must not outlive the
// window procedure it points to.
void UnregisterControlWindowClass(HINSTANCE instance);

}  // namespace activex
