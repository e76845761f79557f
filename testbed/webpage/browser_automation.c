/* IWebBrowser2 of the page stand-in: what the launcher calls, handed to the control. */
#include <windows.h>
#include <exdisp.h>

#include "testbed/webpage/page_objects.h"
#include "testbed/webpage/slot_stub.h"

/* The cast holds only while the vtable pointer is the first member of PageBrowserAutomation,
   because COM callers read the table through this same address. */
static PageBrowserAutomation* Self(IWebBrowser2* This) { return (PageBrowserAutomation*)This; }

/* Identity and reference count are the control's own, so this interface and the control's others
   form one COM object, and a pointer obtained here keeps the control alive. */
static HRESULT STDMETHODCALLTYPE QueryInterface(IWebBrowser2* This, REFIID iid, void** object) {
  return Self(This)->calls->queryInterface(Self(This)->control, iid, object);
}

static ULONG STDMETHODCALLTYPE AddRef(IWebBrowser2* This) {
  return Self(This)->calls->addRef(Self(This)->control);
}

static ULONG STDMETHODCALLTYPE Release(IWebBrowser2* This) {
  return Self(This)->calls->release(Self(This)->control);
}

static HRESULT STDMETHODCALLTYPE Navigate(IWebBrowser2* This, BSTR url, VARIANT* flags,
                                          VARIANT* target, VARIANT* postData, VARIANT* headers) {
  (void)flags, (void)target, (void)postData, (void)headers;
  /* A null BSTR is refused here, although COM code often treats one as an empty string. */
  if (!url) return E_INVALIDARG;
  return Self(This)->calls->navigate(Self(This)->control, url);
}

static HRESULT STDMETHODCALLTYPE Navigate2(IWebBrowser2* This, VARIANT* url, VARIANT* flags,
                                           VARIANT* target, VARIANT* postData, VARIANT* headers) {
  (void)flags, (void)target, (void)postData, (void)headers;
  if (!url) return E_INVALIDARG;
  if (V_VT(url) == VT_BSTR) return Self(This)->calls->navigate(Self(This)->control, V_BSTR(url));
  /* Script callers often pass a variable as a reference to another VARIANT. One such level is
     followed: VT_BYREF|VT_VARIANT pointing to a VT_BSTR is accepted, while a deeper chain or
     another type gives E_INVALIDARG. */
  if (V_VT(url) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(url) &&
      V_VT(V_VARIANTREF(url)) == VT_BSTR) {
    return Self(This)->calls->navigate(Self(This)->control, V_BSTR(V_VARIANTREF(url)));
  }
  return E_INVALIDARG;
}

static HRESULT STDMETHODCALLTYPE Refresh(IWebBrowser2* This) {
  return Self(This)->calls->refresh(Self(This)->control);
}

static HRESULT STDMETHODCALLTYPE Refresh2(IWebBrowser2* This, VARIANT* level) {
  (void)level;
  return Self(This)->calls->refresh(Self(This)->control);
}

static HRESULT STDMETHODCALLTYPE PutSilent(IWebBrowser2* This, VARIANT_BOOL silent) {
  /* VARIANT_TRUE is -1, so the test against VARIANT_FALSE turns it into the 1 that a BOOL normally
     holds. */
  Self(This)->calls->setSilent(Self(This)->control, silent != VARIANT_FALSE);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE GetSilent(IWebBrowser2* This, VARIANT_BOOL* silent) {
  if (!silent) return E_POINTER;
  *silent = Self(This)->calls->silent(Self(This)->control) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE GetDocument(IWebBrowser2* This, IDispatch** document) {
  /* The control's Document() has already added the reference that the caller must release; the
     result is null while no page has been shown. */
  if (!document) return E_POINTER;
  *document = Self(This)->calls->document(Self(This)->control);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE GetLocationUrl(IWebBrowser2* This, BSTR* url) {
  /* The string is a fresh BSTR that the caller frees. */
  if (!url) return E_POINTER;
  *url = Self(This)->calls->locationUrl(Self(This)->control);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE GetBusy(IWebBrowser2* This, VARIANT_BOOL* busy) {
  if (!busy) return E_POINTER;
  *busy = Self(This)->calls->busy(Self(This)->control) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE GetReadyState(IWebBrowser2* This, READYSTATE* state) {
  /* Derived from the busy flag alone, so the states between loading and complete are not reported. */
  if (!state) return E_POINTER;
  *state = Self(This)->calls->busy(Self(This)->control) ? READYSTATE_LOADING : READYSTATE_COMPLETE;
  return S_OK;
}

static IWebBrowser2Vtbl g_table;

void PageBrowserAutomationInit(PageBrowserAutomation* automation, void* control,
                               const PageBrowserCalls* calls) {
  /* One table serves all objects, and its QueryInterface slot doubles as the mark that it is
     filled. FillSlots is given the whole table, so it has to run before the assignments below,
     which replace the slots implemented here. */
  if (!g_table.QueryInterface) {
    FillSlots(&g_table, sizeof g_table);
    g_table.QueryInterface = QueryInterface;
    g_table.AddRef = AddRef;
    g_table.Release = Release;
    g_table.Navigate = Navigate;
    g_table.Navigate2 = Navigate2;
    g_table.Refresh = Refresh;
    g_table.Refresh2 = Refresh2;
    g_table.put_Silent = PutSilent;
    g_table.get_Silent = GetSilent;
    g_table.get_Document = GetDocument;
    g_table.get_LocationURL = GetLocationUrl;
    g_table.get_Busy = GetBusy;
    g_table.get_ReadyState = GetReadyState;
  }
  automation->vtable = &g_table;
  /* Both pointers are stored as they are, so the control and its call table must outlive the
     automation object. */
  automation->control = control;
  automation->calls = calls;
}
