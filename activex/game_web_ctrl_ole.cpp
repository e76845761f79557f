// CGameWebCtrl: the OLE control interfaces - client site, verbs and in-place
// activation, view drawing, quick activation and data advise.
#include "activex/game_web_ctrl.h"

#include <olectl.h>

#include "activex/error_codes.h"
#include "plugin_core/plugin_state.h"

namespace activex {

// ---- IOleObject --------------------------------------------------------------------

STDMETHODIMP CGameWebCtrl::SetClientSite(IOleClientSite* site) {
  // A null site also drops the in-place site, because InPlaceActivate obtained that one by
  // querying the client site and it belongs to the same container.
  clientSite_ = common::ComPtr<IOleClientSite>(site);
  if (!site) inPlaceSite_.Reset();
  return kOk;
}

// Hands out a counted reference that the caller must release. With no site set the call still
// succeeds and gives null.
STDMETHODIMP CGameWebCtrl::GetClientSite(IOleClientSite** site) {
  if (!site) return kNullPointer;
  *site = clientSite_.Get();
  if (*site) (*site)->AddRef();
  return kOk;
}

STDMETHODIMP CGameWebCtrl::SetHostNames(LPCOLESTR, LPCOLESTR) { return kOk; }

// The save option is ignored. Deactivation comes first so that the container gets its UI and
// in-place notifications while the site is still there. DestroyControlWindow then covers a window
// left without in-place activation and does nothing if the window is already gone. The advise
// sinks hear of the closing last.
STDMETHODIMP CGameWebCtrl::Close(DWORD) {
  return common::ComFirewall([&] {
    if (inPlaceActive_) InPlaceDeactivate();
    DestroyControlWindow();
    if (oleAdviseHolder_) oleAdviseHolder_->SendOnClose();
    return kOk;
  });
}

STDMETHODIMP CGameWebCtrl::SetMoniker(DWORD, IMoniker*) { return kNotImplemented; }

STDMETHODIMP CGameWebCtrl::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  // COM callers expect out pointers to be null after a failure, so the result is cleared even
  // though no moniker is supplied.
  if (moniker) *moniker = nullptr;
  return kNotImplemented;
}

STDMETHODIMP CGameWebCtrl::InitFromData(IDataObject*, BOOL, DWORD) { return kNotImplemented; }

STDMETHODIMP CGameWebCtrl::GetClipboardData(DWORD, IDataObject** data) {
  if (data) *data = nullptr;
  return kNotImplemented;
}

// Maps the container's verbs to the activation methods. Standard verbs are zero or negative, verbs
// of a control's own are positive, and the default case relies on that: OLEIVERB_OPEN (-2) gives
// kNotImplemented, while an unknown verb 3 gives kInvalidVerb.
STDMETHODIMP CGameWebCtrl::DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND, LPCRECT rect) {
  return common::ComFirewall([&] {
    // The site passed with the verb is only a fallback for a container that has not called
    // SetClientSite; a site already set is kept.
    if (site && !clientSite_) clientSite_ = common::ComPtr<IOleClientSite>(site);
    switch (verb) {
      case OLEIVERB_PRIMARY:
      case OLEIVERB_SHOW:
      case OLEIVERB_UIACTIVATE:
        return InPlaceActivate(OLEIVERB_UIACTIVATE, rect);
      case OLEIVERB_INPLACEACTIVATE:
        return InPlaceActivate(OLEIVERB_INPLACEACTIVATE, rect);
      case OLEIVERB_HIDE:
        UIDeactivate();
        if (window_) ShowWindow(window_, SW_HIDE);
        return kOk;
      case OLEIVERB_PROPERTIES:
        return kNotImplemented;  // the control has no property pages
      default:
        return verb < 0 ? kNotImplemented : kInvalidVerb;
    }
  });
}

// The verbs are read from the registry entries of the class, so the result depends on the control
// being registered.
STDMETHODIMP CGameWebCtrl::EnumVerbs(IEnumOLEVERB** verbs) {
  if (!verbs) return kNullPointer;
  return OleRegEnumVerbs(CLSID_GameWebCtrl, verbs);
}

STDMETHODIMP CGameWebCtrl::Update() { return kOk; }
STDMETHODIMP CGameWebCtrl::IsUpToDate() { return kOk; }

STDMETHODIMP CGameWebCtrl::GetUserClassID(CLSID* clsid) {
  if (!clsid) return kNullPointer;
  *clsid = CLSID_GameWebCtrl;
  return kOk;
}

STDMETHODIMP CGameWebCtrl::GetUserType(DWORD form, LPOLESTR* type) {
  if (!type) return kNullPointer;
  return OleRegGetUserType(CLSID_GameWebCtrl, form, type);
}

// Sizes are in HIMETRIC units (0.01 mm), not pixels. Setting the size already in force is a
// success without side effects, so the container is not asked to redraw for nothing.
// SetContentExtent comes through here too.
STDMETHODIMP CGameWebCtrl::SetExtent(DWORD aspect, SIZEL* size) {
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (!size) return kNullPointer;
  if (size->cx != extent_.cx || size->cy != extent_.cy) {
    // The new size and the dirty mark are stored before the notification, since the sink may call
    // back into GetExtent at once.
    extent_ = *size;
    dirty_ = true;
    SendViewChange();
  }
  return kOk;
}

STDMETHODIMP CGameWebCtrl::GetExtent(DWORD aspect, SIZEL* size) {
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (!size) return kNullPointer;
  *size = extent_;
  return kOk;
}

// The holder is created on the first call and keeps the list of sinks from then on. The connection
// is zeroed first so that a failure does not leave a stale number with the caller.
STDMETHODIMP CGameWebCtrl::Advise(IAdviseSink* sink, DWORD* connection) {
  if (!connection) return kNullPointer;
  *connection = 0;
  if (!oleAdviseHolder_) {
    HRESULT hr = CreateOleAdviseHolder(oleAdviseHolder_.Receive());
    if (FAILED(hr)) return hr;
  }
  return oleAdviseHolder_->Advise(sink, connection);
}

STDMETHODIMP CGameWebCtrl::Unadvise(DWORD connection) {
  // Without a holder Advise has not handed out a connection, so no number can be valid.
  if (!oleAdviseHolder_) return OLE_E_NOCONNECTION;
  return oleAdviseHolder_->Unadvise(connection);
}

STDMETHODIMP CGameWebCtrl::EnumAdvise(IEnumSTATDATA** advise) {
  if (!advise) return kNullPointer;
  *advise = nullptr;
  // Before the first Advise there is no list to enumerate; the caller gets null and E_FAIL instead
  // of an empty enumerator.
  if (!oleAdviseHolder_) return E_FAIL;
  return oleAdviseHolder_->EnumAdvise(advise);
}

// The answer is the same for each aspect and comes from the constant that QuickActivate also
// reports, so the two ways of asking agree.
STDMETHODIMP CGameWebCtrl::GetMiscStatus(DWORD, DWORD* status) {
  if (!status) return kNullPointer;
  *status = kMiscStatus;
  return kOk;
}

STDMETHODIMP CGameWebCtrl::SetColorScheme(LOGPALETTE*) { return kNotImplemented; }

// ---- In-place activation -------------------------------------------------------------

HRESULT CGameWebCtrl::InPlaceActivate(LONG verb, const RECT* position) {
  // Success is reported with no state changed, so a later verb can activate the control once a
  // site is set.
  if (!clientSite_) return kOk;  // nothing to activate in yet
  // Activation has two levels. This block runs only on the way from inactive to in-place active; a
  // control already in place goes straight to the UI step at the end.
  if (!inPlaceActive_) {
    if (!inPlaceSite_) {
      HRESULT hr = clientSite_->QueryInterface(IID_IOleInPlaceSite, inPlaceSite_.ReceiveVoid());
      if (FAILED(hr)) return hr;
    }
    // A refusal is S_FALSE, which SUCCEEDED would accept, hence the comparison with S_OK.
    if (inPlaceSite_->CanInPlaceActivate() != S_OK) return E_FAIL;
    HRESULT hr = inPlaceSite_->OnInPlaceActivate();
    if (FAILED(hr)) return hr;
    // Set as soon as the site has been told. If creating the window fails below, InPlaceDeactivate
    // needs this flag to send the matching OnInPlaceDeactivate; with it unset, that method returns
    // at once.
    inPlaceActive_ = true;

    HWND parent = nullptr;
    common::ComPtr<IOleInPlaceFrame> frame;
    common::ComPtr<IOleInPlaceUIWindow> documentWindow;
    RECT positionRect = {}, clipRect = {};
    OLEINPLACEFRAMEINFO frameInfo = {};
    frameInfo.cb = sizeof(frameInfo);
    inPlaceSite_->GetWindow(&parent);
    inPlaceSite_->GetWindowContext(frame.Receive(), documentWindow.Receive(), &positionRect,
                                   &clipRect, &frameInfo);
    // A rectangle from the caller takes precedence over the one in the window context. A click
    // arrives here through WM_MOUSEACTIVATE with a null position.
    if (position) positionRect = *position;
    if (!window_) {
      hr = CreateControlWindow(parent, positionRect);
      if (FAILED(hr)) {
        // Undoes the activation already announced to the site, then returns the error of the
        // window creation.
        InPlaceDeactivate();
        return hr;
      }
    } else {
      SetObjectRects(&positionRect, &clipRect);
    }
    ShowWindow(window_, SW_SHOW);
  }
  // Reached by fresh and by earlier in-place activations alike, so a click on a control that is in
  // place but not UI active runs only this step.
  if (verb == OLEIVERB_UIACTIVATE && !uiActive_) return UIActivate();
  return kOk;
}

// Needs inPlaceSite_, which InPlaceActivate has set by the time it calls this. It makes the
// control the active object of the document window and the frame, then takes the keyboard focus.
HRESULT CGameWebCtrl::UIActivate() {
  // Set before the calls to the container, which may re-enter the control; a nested
  // InPlaceActivate then sees the flag and does not activate a second time.
  uiActive_ = true;
  inPlaceSite_->OnUIActivate();
  common::ComPtr<IOleInPlaceFrame> frame;
  common::ComPtr<IOleInPlaceUIWindow> documentWindow;
  RECT positionRect = {}, clipRect = {};
  OLEINPLACEFRAMEINFO frameInfo = {};
  frameInfo.cb = sizeof(frameInfo);
  if (SUCCEEDED(inPlaceSite_->GetWindowContext(frame.Receive(), documentWindow.Receive(),
                                               &positionRect, &clipRect, &frameInfo))) {
    IOleInPlaceActiveObject* self = static_cast<IOleInPlaceActiveObject*>(this);
    // A container may have no separate document window and then returns null for it, so both
    // interfaces are tested.
    if (documentWindow) {
      documentWindow->SetActiveObject(self, nullptr);
      // A null border space says that the control brings no toolbars of its own and the container
      // can leave its own in place.
      documentWindow->SetBorderSpace(nullptr);
    }
    if (frame) {
      frame->SetActiveObject(self, nullptr);
      frame->SetBorderSpace(nullptr);
    }
  }
  // The focus may already be here, for example after the container's own handling of the
  // activation; setting it again is skipped.
  if (window_ && GetFocus() != window_) SetFocus(window_);
  return kOk;
}

// Takes the levels down in reverse order: UI first, then the window, then the notice to the site.
// Calling it on an inactive control is a harmless success, which Close and the failure path of
// InPlaceActivate can rely on.
STDMETHODIMP CGameWebCtrl::InPlaceDeactivate() {
  return common::ComFirewall([&] {
    if (!inPlaceActive_) return kOk;
    UIDeactivate();
    // Cleared before the window is destroyed and the site called, so that a nested call returns at
    // the first test instead of sending the notice twice.
    inPlaceActive_ = false;
    DestroyControlWindow();
    if (inPlaceSite_) inPlaceSite_->OnInPlaceDeactivate();
    return kOk;
  });
}

// Reverses UIActivate but leaves the window and the in-place state alone. The flag is cleared
// before the container is called, for the same re-entry reason as in InPlaceDeactivate.
STDMETHODIMP CGameWebCtrl::UIDeactivate() {
  return common::ComFirewall([&] {
    if (!uiActive_) return kOk;
    uiActive_ = false;
    if (inPlaceSite_) {
      common::ComPtr<IOleInPlaceFrame> frame;
      common::ComPtr<IOleInPlaceUIWindow> documentWindow;
      RECT positionRect = {}, clipRect = {};
      OLEINPLACEFRAMEINFO frameInfo = {};
      frameInfo.cb = sizeof(frameInfo);
      if (SUCCEEDED(inPlaceSite_->GetWindowContext(frame.Receive(), documentWindow.Receive(),
                                                   &positionRect, &clipRect, &frameInfo))) {
        // Both places that UIActivate registered with must let go of the control, or they would
        // keep a pointer to an object that is no longer active.
        if (documentWindow) documentWindow->SetActiveObject(nullptr, nullptr);
        if (frame) frame->SetActiveObject(nullptr, nullptr);
      }
      // FALSE tells the container that the control keeps no undo state, in line with
      // ReactivateAndUndo.
      inPlaceSite_->OnUIDeactivate(FALSE);
    }
    return kOk;
  });
}

STDMETHODIMP CGameWebCtrl::SetObjectRects(LPCRECT position, LPCRECT clip) {
  if (!position) return E_POINTER;
  // Remembered even without a window; both rectangles are in the coordinates of the parent window.
  position_ = *position;
  if (window_) {
    // The window is placed at the position; clipping to `clip` keeps it inside the
    // container's visible area.
    HRGN region = nullptr;
    if (clip) {
      RECT visible;
      // A region is needed only when the clip cuts something off. If the position lies wholly
      // inside the clip, region stays null and SetWindowRgn removes a region set earlier.
      if (IntersectRect(&visible, position, clip) && !EqualRect(&visible, position)) {
        // Window regions count from the window's own corner. Position (100,50,300,250) with clip
        // (0,0,250,400) leaves (100,50,250,250), which becomes (0,0,150,200).
        OffsetRect(&visible, -position->left, -position->top);
        region = CreateRectRgnIndirect(&visible);
      }
    }
    SetWindowRgn(window_, region, TRUE);  // the window owns the region from here
    SetWindowPos(window_, nullptr, position->left, position->top, position->right - position->left,
                 position->bottom - position->top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return kOk;
}

STDMETHODIMP CGameWebCtrl::ReactivateAndUndo() { return kNotImplemented; }

// Lets the container deliver messages by a call instead of through the window procedure. kFalse
// means the message was not handled and default processing is up to the caller.
STDMETHODIMP CGameWebCtrl::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return common::ComFirewall([&] {
    // HandleWindowMessage writes through its result pointer, so a caller that passes null gets a
    // local to write to.
    LRESULT ignored = 0;
    return HandleWindowMessage(message, wParam, lParam, result ? result : &ignored) ? kOk : kFalse;
  });
}

STDMETHODIMP CGameWebCtrl::GetDropTarget(IDropTarget** target) {
  if (target) *target = nullptr;
  return kNotImplemented;
}

// ---- IOleWindow, IOleInPlaceActiveObject ----------------------------------------------

STDMETHODIMP CGameWebCtrl::GetWindow(HWND* window) {
  if (!window) return kNullPointer;
  *window = window_;
  // There is no window before activation and after deactivation; the caller then gets a null
  // handle together with the failure.
  return window_ ? kOk : E_FAIL;
}

STDMETHODIMP CGameWebCtrl::ContextSensitiveHelp(BOOL) { return kNotImplemented; }
// Keystrokes are not consumed here, so they go on as ordinary messages.
STDMETHODIMP CGameWebCtrl::TranslateAccelerator(LPMSG) { return kFalse; }
STDMETHODIMP CGameWebCtrl::OnFrameWindowActivate(BOOL) { return kOk; }
STDMETHODIMP CGameWebCtrl::OnDocWindowActivate(BOOL) { return kOk; }
STDMETHODIMP CGameWebCtrl::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return kOk; }
STDMETHODIMP CGameWebCtrl::EnableModeless(BOOL) { return kOk; }

// ---- IOleControl -----------------------------------------------------------------------

STDMETHODIMP CGameWebCtrl::GetControlInfo(CONTROLINFO*) { return kNotImplemented; }
STDMETHODIMP CGameWebCtrl::OnMnemonic(MSG*) { return kNotImplemented; }
STDMETHODIMP CGameWebCtrl::OnAmbientPropertyChange(DISPID) { return kOk; }

STDMETHODIMP CGameWebCtrl::FreezeEvents(BOOL freeze) {
  // Freezing nests: TRUE, TRUE, FALSE leaves a count of 1 and events still frozen. A surplus FALSE
  // at 0 stays at 0, so it cannot cancel a later freeze.
  eventsFrozen_ += freeze ? 1 : (eventsFrozen_ > 0 ? -1 : 0);
  return kOk;
}

// ---- IViewObject, IViewObject2, IViewObjectEx -----------------------------------------

STDMETHODIMP CGameWebCtrl::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC drawDc,
                                LPCRECTL bounds, LPCRECTL, BOOL(STDMETHODCALLTYPE*)(ULONG_PTR),
                                ULONG_PTR) {
  // Serves containers that draw the control into a device context of their own. It ends in the
  // same OnDraw as WM_PAINT, so both show the same picture.
  return common::ComFirewall([&] {
    if (aspect != DVASPECT_CONTENT) return static_cast<HRESULT>(DV_E_DVASPECT);
    if (!drawDc || !bounds) return static_cast<HRESULT>(E_INVALIDARG);
    RECT area = {bounds->left, bounds->top, bounds->right, bounds->bottom};
    OnDraw(drawDc, area);
    return kOk;
  });
}

STDMETHODIMP CGameWebCtrl::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colors) {
  if (colors) *colors = nullptr;
  return kNotImplemented;
}

STDMETHODIMP CGameWebCtrl::Freeze(DWORD, LONG, void*, DWORD*) { return kNotImplemented; }
STDMETHODIMP CGameWebCtrl::Unfreeze(DWORD) { return kNotImplemented; }

// There is room for one view sink: a new one replaces the last and null ends the notifications.
// This is separate from the lists behind Advise and DAdvise.
STDMETHODIMP CGameWebCtrl::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) {
  viewSink_ = common::ComPtr<IAdviseSink>(sink);
  viewAspects_ = aspects;
  viewAdviseFlags_ = flags;
  return kOk;
}

// Each out pointer is optional. A returned sink carries a reference that the caller must release.
STDMETHODIMP CGameWebCtrl::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
  if (aspects) *aspects = viewAspects_;
  if (flags) *flags = viewAdviseFlags_;
  if (sink) {
    *sink = viewSink_.Get();
    if (*sink) (*sink)->AddRef();
  }
  return kOk;
}

void CGameWebCtrl::SendViewChange() {
  // The index -1 stands for the whole view rather than a part of it.
  if (viewSink_) viewSink_->OnViewChange(DVASPECT_CONTENT, -1);
}

// The IViewObject2 form drops the index and target device and shares the answer of the IOleObject
// form.
STDMETHODIMP CGameWebCtrl::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) {
  return GetExtent(aspect, size);
}

STDMETHODIMP CGameWebCtrl::GetRect(DWORD, LPRECTL) { return kNotImplemented; }

STDMETHODIMP CGameWebCtrl::GetViewStatus(DWORD* status) {
  if (!status) return kNullPointer;
  *status = 0;
  // With VIEWSTATUS_OPAQUE left unset, the container cannot count on the control covering its
  // whole rectangle.
  return kOk;
}

// The bounds come from the caller, not from position_. PtInRect excludes the right and bottom
// edges: with bounds (0,0,100,100), the point (99,50) is a hit and (100,50) is outside.
STDMETHODIMP CGameWebCtrl::QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT location, LONG,
                                         DWORD* hitResult) {
  if (!bounds || !hitResult) return kNullPointer;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  *hitResult = PtInRect(bounds, location) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
  return kOk;
}

// Rectangles that merely touch do not overlap: bounds ending at x = 100 and a location starting at
// x = 100 give HITRESULT_OUTSIDE.
STDMETHODIMP CGameWebCtrl::QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT location, LONG,
                                        DWORD* hitResult) {
  if (!bounds || !location || !hitResult) return kNullPointer;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  RECT overlap;
  *hitResult = IntersectRect(&overlap, bounds, location) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
  return kOk;
}

STDMETHODIMP CGameWebCtrl::GetNaturalExtent(DWORD, LONG, DVTARGETDEVICE*, HDC, DVEXTENTINFO*, LPSIZEL) {
  return kNotImplemented;
}

// ---- IQuickActivate ------------------------------------------------------------------

STDMETHODIMP CGameWebCtrl::QuickActivate(QACONTAINER* container, QACONTROL* control) {
  // Does in one call what a container would otherwise do by separate calls for the site, the sinks
  // and the status values.
  return common::ComFirewall([&] {
    if (!container || !control) return kNullPointer;
    // The caller states the size of both structures, so this must come before their other fields
    // are read or written.
    if (container->cbSize < sizeof(QACONTAINER) || control->cbSize < sizeof(QACONTROL))
      return static_cast<HRESULT>(E_INVALIDARG);
    HRESULT hr = SetClientSite(container->pClientSite);
    if (FAILED(hr)) return hr;
    if (container->pAdviseSink) SetAdvise(DVASPECT_CONTENT, 0, container->pAdviseSink);
    // Each sink is optional. The cookie goes back to the container, which needs it to end the
    // connection later.
    if (container->pPropertyNotifySink)
      propertyNotify_.Advise(container->pPropertyNotifySink, &control->dwPropNotifyCookie);
    if (container->pUnkEventSink) events_.Advise(container->pUnkEventSink, &control->dwEventCookie);
    // These must stay equal to what GetMiscStatus and GetViewStatus return, since a container may
    // use either way.
    control->dwMiscStatus = kMiscStatus;
    control->dwViewStatus = 0;
    control->dwPointerActivationPolicy = 0;
    return kOk;
  });
}

STDMETHODIMP CGameWebCtrl::SetContentExtent(LPSIZEL size) { return SetExtent(DVASPECT_CONTENT, size); }
STDMETHODIMP CGameWebCtrl::GetContentExtent(LPSIZEL size) { return GetExtent(DVASPECT_CONTENT, size); }

// ---- IDataObject -------------------------------------------------------------------

STDMETHODIMP CGameWebCtrl::GetData(FORMATETC*, STGMEDIUM*) { return kNotImplemented; }
STDMETHODIMP CGameWebCtrl::GetDataHere(FORMATETC*, STGMEDIUM*) { return kNotImplemented; }
STDMETHODIMP CGameWebCtrl::QueryGetData(FORMATETC*) { return kNotImplemented; }
STDMETHODIMP CGameWebCtrl::GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) { return kNotImplemented; }
STDMETHODIMP CGameWebCtrl::SetData(FORMATETC*, STGMEDIUM*, BOOL) { return kNotImplemented; }

STDMETHODIMP CGameWebCtrl::EnumFormatEtc(DWORD, IEnumFORMATETC** formats) {
  if (formats) *formats = nullptr;
  return kNotImplemented;
}

// Works like Advise but on a list of its own, so connection numbers from one must not be passed to
// the other's Unadvise.
STDMETHODIMP CGameWebCtrl::DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) {
  if (!connection) return kNullPointer;
  *connection = 0;
  if (!dataAdviseHolder_) {
    HRESULT hr = CreateDataAdviseHolder(dataAdviseHolder_.Receive());
    if (FAILED(hr)) return hr;
  }
  return dataAdviseHolder_->Advise(static_cast<IDataObject*>(this), format, flags, sink, connection);
}

STDMETHODIMP CGameWebCtrl::DUnadvise(DWORD connection) {
  if (!dataAdviseHolder_) return OLE_E_NOCONNECTION;
  return dataAdviseHolder_->Unadvise(connection);
}

STDMETHODIMP CGameWebCtrl::EnumDAdvise(IEnumSTATDATA** advise) {
  if (!advise) return kNullPointer;
  *advise = nullptr;
  // As in EnumAdvise, there is nothing to enumerate until the first DAdvise has created the
  // holder.
  if (!dataAdviseHolder_) return E_FAIL;
  return dataAdviseHolder_->EnumAdvise(advise);
}

}  // namespace activex
