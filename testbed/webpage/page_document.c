/* The page stand-in's document: a title, an address and a body with a style, just
 * enough for the host's styling, which is recorded. */
#include <windows.h>
#include <mshtml.h>
#include <stdio.h>

#include "testbed/webpage/page_objects.h"
#include "testbed/webpage/slot_stub.h"

/* "what=value" of a wide value, as UTF-8. */
static void RecordSetting(const char* what, BSTR value) {
  /* The initialiser zeroes the whole array and the conversion is offered only 255 bytes, so the
     last byte stays zero and the text is terminated even when a long value does not fit. A null
     value is recorded as an empty one. */
  char text[256] = "";
  if (value) WideCharToMultiByte(CP_UTF8, 0, value, -1, text, sizeof text - 1, NULL, NULL);
  char line[320];
  /* The longest name used here, "style overflow", needs 14 + 1 + 255 + 1 = 271 bytes at most, so a
     line of 320 holds any setting. */
  snprintf(line, sizeof line, "%s=%s", what, text);
  StandinRecord(line);
}

/* Shared by the string getters. The caller gets a string of its own to free, never the stored one;
   a value that was never set comes back as NULL with S_OK. */
static HRESULT CopyBstr(BSTR value, BSTR* out) {
  if (!out) return E_POINTER;
  *out = value ? SysAllocString(value) : NULL;
  return S_OK;
}

/* --- style ---------------------------------------------------------------------- */

typedef struct Style {
  /* Must stay the first member: StyleOf casts the interface pointer straight to the structure. */
  IHTMLStyle iface;
  LONG refs;
  /* Owned copy, NULL until the host sets it. */
  BSTR overflow;
  BSTR border;
} Style;

static Style* StyleOf(IHTMLStyle* This) { return (Style*)This; }

static HRESULT STDMETHODCALLTYPE StyleQueryInterface(IHTMLStyle* This, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = NULL;
  /* IHTMLStyle derives from IDispatch and so from IUnknown, which lets one pointer answer all
     three. */
  if (!IsEqualIID(iid, &IID_IUnknown) && !IsEqualIID(iid, &IID_IDispatch) &&
      !IsEqualIID(iid, &IID_IHTMLStyle)) {
    return E_NOINTERFACE;
  }
  *object = This;
  InterlockedIncrement(&StyleOf(This)->refs);
  return S_OK;
}

static ULONG STDMETHODCALLTYPE StyleAddRef(IHTMLStyle* This) {
  return (ULONG)InterlockedIncrement(&StyleOf(This)->refs);
}

static ULONG STDMETHODCALLTYPE StyleRelease(IHTMLStyle* This) {
  Style* style = StyleOf(This);
  /* The count is kept in a local because the structure may be gone by the time it is returned. */
  LONG refs = InterlockedDecrement(&style->refs);
  if (refs == 0) {
    /* SysFreeString accepts NULL, so properties that were never set need no test. */
    SysFreeString(style->overflow);
    SysFreeString(style->border);
    HeapFree(GetProcessHeap(), 0, style);
  }
  return (ULONG)refs;
}

static HRESULT STDMETHODCALLTYPE StylePutOverflow(IHTMLStyle* This, BSTR value) {
  Style* style = StyleOf(This);
  /* Freeing before copying is sound because StyleGetOverflow hands out copies, so a caller never
     holds this very string. Setting NULL just clears the property. */
  SysFreeString(style->overflow);
  style->overflow = value ? SysAllocString(value) : NULL;
  /* Recorded on every call, even when the value is unchanged, so the record shows each setting in
     the order the host made it. */
  RecordSetting("style overflow", value);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE StyleGetOverflow(IHTMLStyle* This, BSTR* value) {
  return CopyBstr(StyleOf(This)->overflow, value);
}

static HRESULT STDMETHODCALLTYPE StylePutBorder(IHTMLStyle* This, BSTR value) {
  Style* style = StyleOf(This);
  SysFreeString(style->border);
  style->border = value ? SysAllocString(value) : NULL;
  RecordSetting("style border", value);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE StyleGetBorder(IHTMLStyle* This, BSTR* value) {
  return CopyBstr(StyleOf(This)->border, value);
}

static IHTMLStyleVtbl g_styleTable;

static IHTMLStyle* StyleCreate(void) {
  /* The static table starts zeroed, so an empty QueryInterface slot means it has not been filled
     yet. Later styles share the filled table. */
  if (!g_styleTable.QueryInterface) {
    /* Has to run before the assignments below: it is given the whole table, and they then put the
       real methods over its entries. */
    FillSlots(&g_styleTable, sizeof g_styleTable);
    g_styleTable.QueryInterface = StyleQueryInterface;
    g_styleTable.AddRef = StyleAddRef;
    g_styleTable.Release = StyleRelease;
    g_styleTable.put_overflow = StylePutOverflow;
    g_styleTable.get_overflow = StyleGetOverflow;
    g_styleTable.put_border = StylePutBorder;
    g_styleTable.get_border = StyleGetBorder;
  }
  /* Zeroed memory makes both strings start as NULL, which the setters and StyleRelease rely on. */
  Style* style = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof *style);
  if (!style) return NULL;
  style->iface.lpVtbl = &g_styleTable;
  /* This first reference belongs to the caller; for a body's style, BodyRelease gives it back. */
  style->refs = 1;
  return &style->iface;
}

/* --- body: IHTMLElement and IHTMLBodyElement of one object ------------------------ */

typedef struct Body {
  /* Must stay first, as BodyOfElement casts without an offset. */
  IHTMLElement element;
  /* A second table pointer inside the same object, so its address differs from the object's own
     and needs BodyOfBodyElement to get back. */
  IHTMLBodyElement bodyElement;
  /* One count for both interfaces: a reference taken through either keeps the whole body alive. */
  LONG refs;
  IHTMLStyle* style;
  BSTR scroll;
} Body;

static Body* BodyOfElement(IHTMLElement* This) { return (Body*)This; }
static Body* BodyOfBodyElement(IHTMLBodyElement* This) {
  /* Steps back from the inner interface to the start of the body. In a 64-bit build the element
     before it is one 8-byte pointer, so an interface at 0x1008 gives a body at 0x1000. */
  return (Body*)((char*)This - offsetof(Body, bodyElement));
}

static HRESULT BodyQueryInterface(Body* body, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = NULL;
  /* IUnknown is answered with the element whichever interface was asked, because COM compares
     IUnknown pointers to tell whether two interfaces are one object. */
  if (IsEqualIID(iid, &IID_IUnknown) || IsEqualIID(iid, &IID_IDispatch) ||
      IsEqualIID(iid, &IID_IHTMLElement)) {
    *object = &body->element;
  } else if (IsEqualIID(iid, &IID_IHTMLBodyElement)) {
    *object = &body->bodyElement;
  } else {
    return E_NOINTERFACE;
  }
  InterlockedIncrement(&body->refs);
  return S_OK;
}

static ULONG BodyRelease(Body* body) {
  LONG refs = InterlockedDecrement(&body->refs);
  if (refs == 0) {
    /* Drops only the body's own reference; a host still holding the style keeps it alive after the
       body is gone. */
    if (body->style) body->style->lpVtbl->Release(body->style);
    SysFreeString(body->scroll);
    HeapFree(GetProcessHeap(), 0, body);
  }
  return (ULONG)refs;
}

static HRESULT STDMETHODCALLTYPE ElementQueryInterface(IHTMLElement* This, REFIID iid, void** object) {
  return BodyQueryInterface(BodyOfElement(This), iid, object);
}
static ULONG STDMETHODCALLTYPE ElementAddRef(IHTMLElement* This) {
  return (ULONG)InterlockedIncrement(&BodyOfElement(This)->refs);
}
static ULONG STDMETHODCALLTYPE ElementRelease(IHTMLElement* This) {
  return BodyRelease(BodyOfElement(This));
}

static HRESULT STDMETHODCALLTYPE ElementGetStyle(IHTMLElement* This, IHTMLStyle** style) {
  if (!style) return E_POINTER;
  Body* body = BodyOfElement(This);
  *style = body->style;
  /* The style is missing when StyleCreate ran out of memory; the caller then gets NULL and E_FAIL. */
  if (!body->style) return E_FAIL;
  body->style->lpVtbl->AddRef(body->style);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE ElementGetTagName(IHTMLElement* This, BSTR* name) {
  (void)This;
  if (!name) return E_POINTER;
  *name = SysAllocString(L"BODY");
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE BodyElementQueryInterface(IHTMLBodyElement* This, REFIID iid,
                                                           void** object) {
  return BodyQueryInterface(BodyOfBodyElement(This), iid, object);
}
static ULONG STDMETHODCALLTYPE BodyElementAddRef(IHTMLBodyElement* This) {
  return (ULONG)InterlockedIncrement(&BodyOfBodyElement(This)->refs);
}
static ULONG STDMETHODCALLTYPE BodyElementRelease(IHTMLBodyElement* This) {
  return BodyRelease(BodyOfBodyElement(This));
}

static HRESULT STDMETHODCALLTYPE BodyElementPutScroll(IHTMLBodyElement* This, BSTR value) {
  Body* body = BodyOfBodyElement(This);
  SysFreeString(body->scroll);
  body->scroll = value ? SysAllocString(value) : NULL;
  RecordSetting("body scroll", value);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE BodyElementGetScroll(IHTMLBodyElement* This, BSTR* value) {
  return CopyBstr(BodyOfBodyElement(This)->scroll, value);
}

static IHTMLElementVtbl g_elementTable;
static IHTMLBodyElementVtbl g_bodyElementTable;

static Body* BodyCreate(void) {
  /* The element table's slot stands for both tables, which are always filled together. */
  if (!g_elementTable.QueryInterface) {
    FillSlots(&g_elementTable, sizeof g_elementTable);
    g_elementTable.QueryInterface = ElementQueryInterface;
    g_elementTable.AddRef = ElementAddRef;
    g_elementTable.Release = ElementRelease;
    g_elementTable.get_style = ElementGetStyle;
    g_elementTable.get_tagName = ElementGetTagName;
    FillSlots(&g_bodyElementTable, sizeof g_bodyElementTable);
    g_bodyElementTable.QueryInterface = BodyElementQueryInterface;
    g_bodyElementTable.AddRef = BodyElementAddRef;
    g_bodyElementTable.Release = BodyElementRelease;
    g_bodyElementTable.put_scroll = BodyElementPutScroll;
    g_bodyElementTable.get_scroll = BodyElementGetScroll;
  }
  Body* body = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof *body);
  if (!body) return NULL;
  body->element.lpVtbl = &g_elementTable;
  body->bodyElement.lpVtbl = &g_bodyElementTable;
  body->refs = 1;
  /* May be NULL; the body is still returned, and ElementGetStyle and BodyRelease both check for
     it. */
  body->style = StyleCreate();
  return body;
}

/* --- document --------------------------------------------------------------------- */

typedef struct Document {
  IHTMLDocument2 iface;
  LONG refs;
  BSTR title;
  BSTR url;
  /* Held as the structure rather than an interface, with the one reference BodyCreate gave. */
  Body* body;
} Document;

static Document* DocumentOf(IHTMLDocument2* This) { return (Document*)This; }

static HRESULT STDMETHODCALLTYPE DocumentQueryInterface(IHTMLDocument2* This, REFIID iid,
                                                        void** object) {
  if (!object) return E_POINTER;
  *object = NULL;
  /* IHTMLDocument2 extends IHTMLDocument, which extends IDispatch, so the same pointer serves all
     four identifiers. */
  if (!IsEqualIID(iid, &IID_IUnknown) && !IsEqualIID(iid, &IID_IDispatch) &&
      !IsEqualIID(iid, &IID_IHTMLDocument) && !IsEqualIID(iid, &IID_IHTMLDocument2)) {
    return E_NOINTERFACE;
  }
  *object = This;
  InterlockedIncrement(&DocumentOf(This)->refs);
  return S_OK;
}

static ULONG STDMETHODCALLTYPE DocumentAddRef(IHTMLDocument2* This) {
  return (ULONG)InterlockedIncrement(&DocumentOf(This)->refs);
}

static ULONG STDMETHODCALLTYPE DocumentRelease(IHTMLDocument2* This) {
  Document* document = DocumentOf(This);
  LONG refs = InterlockedDecrement(&document->refs);
  if (refs == 0) {
    /* A body the host still holds outlives the document, since it has its own count and no pointer
       back. */
    if (document->body) BodyRelease(document->body);
    SysFreeString(document->title);
    SysFreeString(document->url);
    HeapFree(GetProcessHeap(), 0, document);
  }
  return (ULONG)refs;
}

static HRESULT STDMETHODCALLTYPE DocumentGetBody(IHTMLDocument2* This, IHTMLElement** body) {
  if (!body) return E_POINTER;
  Document* document = DocumentOf(This);
  *body = document->body ? &document->body->element : NULL;
  if (!document->body) return E_FAIL;
  /* The reference handed to the caller, who releases it through the element; the document's own
     stays untouched. */
  InterlockedIncrement(&document->body->refs);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE DocumentGetTitle(IHTMLDocument2* This, BSTR* title) {
  return CopyBstr(DocumentOf(This)->title, title);
}

static HRESULT STDMETHODCALLTYPE DocumentGetUrl(IHTMLDocument2* This, BSTR* url) {
  return CopyBstr(DocumentOf(This)->url, url);
}

static IHTMLDocument2Vtbl g_documentTable;

/* Returns a document with one reference owned by the caller, or NULL when memory runs out. Title
   and address are copied, so the arguments need not outlive the call. */
IDispatch* PageDocumentCreate(const wchar_t* title, const wchar_t* url) {
  if (!g_documentTable.QueryInterface) {
    FillSlots(&g_documentTable, sizeof g_documentTable);
    g_documentTable.QueryInterface = DocumentQueryInterface;
    g_documentTable.AddRef = DocumentAddRef;
    g_documentTable.Release = DocumentRelease;
    g_documentTable.get_body = DocumentGetBody;
    g_documentTable.get_title = DocumentGetTitle;
    g_documentTable.get_URL = DocumentGetUrl;
  }
  Document* document = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof *document);
  if (!document) return NULL;
  document->iface.lpVtbl = &g_documentTable;
  document->refs = 1;
  /* A null argument becomes an empty string, unlike the style's properties, where null stays NULL. */
  document->title = SysAllocString(title ? title : L"");
  document->url = SysAllocString(url ? url : L"");
  document->body = BodyCreate();
  /* The cast holds because the IHTMLDocument2 table begins with the IDispatch methods. */
  return (IDispatch*)&document->iface;
}
