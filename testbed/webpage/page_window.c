/* The page stand-in's window object: one per document, as in a browser. Its
 * IHTMLWindow2 gives the document; as IDispatch it answers the property "external"
 * (the host's external object), which is what a script reads as window.external. */
#include <windows.h>
#include <mshtml.h>

#include "testbed/webpage/page_objects.h"
#include "testbed/webpage/slot_stub.h"

/* Not zero, because zero is DISPID_VALUE, the default member. */
enum { kExternalId = 1 };

/* The interface must stay the first member, since WindowOf casts the interface pointer straight to
   this structure. Each non-null object pointer holds one reference. */
typedef struct Window {
  IHTMLWindow2 iface;
  LONG refs;
  IDispatch* document;
  IDispatch* external;
} Window;

static Window* WindowOf(IHTMLWindow2* This) { return (Window*)This; }

/* One pointer serves all four interfaces, because each one's method table begins with that of the
   interface it derives from. */
static HRESULT STDMETHODCALLTYPE WindowQueryInterface(IHTMLWindow2* This, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = NULL;
  if (!IsEqualIID(iid, &IID_IUnknown) && !IsEqualIID(iid, &IID_IDispatch) &&
      !IsEqualIID(iid, &IID_IHTMLFramesCollection2) && !IsEqualIID(iid, &IID_IHTMLWindow2)) {
    return E_NOINTERFACE;
  }
  *object = This;
  InterlockedIncrement(&WindowOf(This)->refs);
  return S_OK;
}

static ULONG STDMETHODCALLTYPE WindowAddRef(IHTMLWindow2* This) {
  return (ULONG)InterlockedIncrement(&WindowOf(This)->refs);
}

static ULONG STDMETHODCALLTYPE WindowRelease(IHTMLWindow2* This) {
  Window* window = WindowOf(This);
  LONG refs = InterlockedDecrement(&window->refs);
  /* The held objects are released before the block that contains their pointers is freed. */
  if (refs == 0) {
    if (window->document) window->document->lpVtbl->Release(window->document);
    if (window->external) window->external->lpVtbl->Release(window->external);
    HeapFree(GetProcessHeap(), 0, window);
  }
  return (ULONG)refs;
}

static HRESULT STDMETHODCALLTYPE WindowGetTypeInfoCount(IHTMLWindow2* This, UINT* count) {
  (void)This;
  /* Zero tells callers that no type information is available. */
  if (count) *count = 0;
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE WindowGetIDsOfNames(IHTMLWindow2* This, REFIID iid, LPOLESTR* names,
                                                     UINT count, LCID locale, DISPID* ids) {
  (void)This, (void)iid, (void)locale;
  if (!names || !ids || count == 0) return E_INVALIDARG;
  /* Every output is set first, so the caller finds defined values even when the name is unknown. */
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  /* The member's name comes first, any further names being its arguments. The comparison respects
     case, as script names do. */
  if (lstrcmpW(names[0], L"external") != 0) return DISP_E_UNKNOWNNAME;
  ids[0] = kExternalId;
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE WindowInvoke(IHTMLWindow2* This, DISPID id, REFIID iid, LCID locale,
                                              WORD flags, DISPPARAMS* params, VARIANT* result,
                                              EXCEPINFO* exception, UINT* argumentError) {
  (void)iid, (void)locale, (void)params, (void)exception, (void)argumentError;
  /* Tests the one bit and not equality, because an engine may combine property-get with
     method-call flags. */
  if (id != kExternalId || !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
  if (result) {
    Window* window = WindowOf(This);
    VariantInit(result);
    if (window->external) {
      result->vt = VT_DISPATCH;
      result->pdispVal = window->external;
      /* The receiver releases this reference when it clears the variant. */
      window->external->lpVtbl->AddRef(window->external);
    } else {
      /* A script reads this as null, so a page can test for a missing host object. */
      result->vt = VT_NULL;
    }
  }
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE WindowGetDocument(IHTMLWindow2* This, IHTMLDocument2** document) {
  if (!document) return E_POINTER;
  Window* window = WindowOf(This);
  *document = NULL;
  if (!window->document) return E_FAIL;
  /* QueryInterface adds the caller's reference, so none is added here. */
  return window->document->lpVtbl->QueryInterface(window->document, &IID_IHTMLDocument2,
                                                  (void**)document);
}

static HRESULT STDMETHODCALLTYPE WindowGetExternal(IHTMLWindow2* This, IDispatch** external) {
  if (!external) return E_POINTER;
  Window* window = WindowOf(This);
  *external = window->external;
  if (window->external) window->external->lpVtbl->AddRef(window->external);
  /* Having no external object is not an error here: the caller gets null with S_OK. */
  return S_OK;
}

/* Shared by all windows. It starts zeroed as a static, and an empty QueryInterface slot means it
   has not been filled yet. */
static IHTMLWindow2Vtbl g_windowTable;

IDispatch* PageWindowCreate(IDispatch* document, IDispatch* external) {
  /* The first window fills the table. Nothing locks this step, so two first calls must not run at
     once. */
  if (!g_windowTable.QueryInterface) {
    /* Must come before the assignments, as it overwrites the whole table. Slots not set afterwards
       answer E_NOTIMPL. */
    FillSlots(&g_windowTable, sizeof g_windowTable);
    g_windowTable.QueryInterface = WindowQueryInterface;
    g_windowTable.AddRef = WindowAddRef;
    g_windowTable.Release = WindowRelease;
    g_windowTable.GetTypeInfoCount = WindowGetTypeInfoCount;
    g_windowTable.GetIDsOfNames = WindowGetIDsOfNames;
    g_windowTable.Invoke = WindowInvoke;
    g_windowTable.get_document = WindowGetDocument;
    g_windowTable.get_external = WindowGetExternal;
  }
  Window* window = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof *window);
  /* On this failure no reference has been taken on either argument. */
  if (!window) return NULL;
  window->iface.lpVtbl = &g_windowTable;
  window->refs = 1;
  window->document = document;
  if (document) document->lpVtbl->AddRef(document);
  window->external = external;
  if (external) external->lpVtbl->AddRef(external);
  /* The cast holds because the IDispatch methods lead the IHTMLWindow2 table. The initial
     reference goes to the caller. */
  return (IDispatch*)&window->iface;
}
