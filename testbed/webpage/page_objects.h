/* The page stand-in's automation objects: IWebBrowser2 and a document with a body and
 * a style. They are written in C so that one stub can fill the slots nobody calls of
 * their large method tables; that is sound only under the x86_64 convention, where the
 * caller cleans the stack. Apartment-threaded, like the control. */
#pragma once
#include <windows.h>
#include <ole2.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Appends one line to the stand-in's record file (the C++ part writes it). */
void StandinRecord(const char* line);

/* What the IWebBrowser2 tear-off asks of the control that embeds it. */
typedef struct PageBrowserCalls {
  HRESULT (*queryInterface)(void* control, const IID* iid, void** object);
  ULONG (*addRef)(void* control);
  ULONG (*release)(void* control);
  HRESULT (*navigate)(void* control, const wchar_t* url);
  HRESULT (*refresh)(void* control);
  void (*setSilent)(void* control, BOOL silent);
  BOOL (*silent)(void* control);
  IDispatch* (*document)(void* control); /* with a reference; null before a load */
  BSTR (*locationUrl)(void* control);    /* a new BSTR */
  BOOL (*busy)(void* control);
} PageBrowserCalls;

/* IWebBrowser2 embedded in the control; its identity and reference count are the
 * control's. */
typedef struct PageBrowserAutomation {
  const void* vtable;
  void* control;
  const PageBrowserCalls* calls;
} PageBrowserAutomation;

void PageBrowserAutomationInit(PageBrowserAutomation* automation, void* control,
                               const PageBrowserCalls* calls);

/* A document with a title, an address and a body; setting the body's scroll attribute
 * or its style's overflow or border is recorded. Returned with one reference. */
IDispatch* PageDocumentCreate(const wchar_t* title, const wchar_t* url);

/* The window of one document: IHTMLWindow2 (get_document, get_external) and, as
 * IDispatch, the property "external". Keeps references to both; either may be null.
 * Returned with one reference. */
IDispatch* PageWindowCreate(IDispatch* document, IDispatch* external);

#ifdef __cplusplus
}
#endif
