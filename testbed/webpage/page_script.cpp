/*
 * Runs script text for one document in a JScript engine and serves as that engine's site. Start
 * creates the engine, attaches the site and registers the item names; the engine asks GetItemInfo
 * for the objects behind them. Run feeds blocks to the same engine, so globals of one block are
 * visible to the next, and Close parts engine and site. Calls on the host's external object go
 * through a proxy that names the site as caller, from which the host reaches the document's window
 * through QueryService.
 */
#include <initguid.h>  // IActiveScriptParse64's identifier is not in libuuid

#include "testbed/webpage/page_script.h"

#include <cstdio>

#include <cguid.h>
#include <dispex.h>
#include <mshtml.h>

#include "testbed/webpage/page_objects.h"
#include "testbed/webpage/standin_record.h"

namespace testbed {
namespace {

// {F414C260-6AC0-11CF-B6D1-00AA00BBBB58}
const CLSID kJScript = {0xf414c260, 0x6ac0, 0x11cf, {0xb6, 0xd1, 0x00, 0xaa, 0x00, 0xbb, 0xbb, 0x58}};

// The host's external object as one document's scripts reach it. A browser's script
// engine calls a host object through IDispatchEx::InvokeEx with a caller whose
// services lead to the calling script's window; Wine's JScript passes a caller that
// offers no such service, so this proxy makes the call the browser would make, with
// the document's own script site as the caller.
class ExternalProxy : public IDispatchEx {
 public:
  // The target's IDispatchEx is looked up once; without one, the calls below fall back to plain
  // IDispatch.
  ExternalProxy(IDispatch* target, IServiceProvider* caller) : m_target(target), m_caller(caller) {
    m_target.As(IID_IDispatchEx, m_targetEx);
  }

  // Hands out the proxy itself and refuses other interfaces, so the engine cannot get past it to
  // the target and lose the substituted caller.
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch) &&
        !IsEqualIID(iid, IID_IDispatchEx)) {
      return E_NOINTERFACE;
    }
    *object = static_cast<IDispatchEx*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is kept in a local because the object may be gone when it is returned.
    LONG refs = InterlockedDecrement(&m_refs);
    if (refs == 0) delete this;
    return static_cast<ULONG>(refs);
  }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override { return m_target->GetTypeInfoCount(count); }
  STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return m_target->GetTypeInfo(index, locale, info);
  }
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override {
    return m_target->GetIDsOfNames(iid, names, count, locale, ids);
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* exception, UINT*) override {
    // Plain IDispatch callers take the same route, so the target sees the site as caller either
    // way.
    return InvokeEx(id, locale, flags, params, result, exception, nullptr);
  }
  STDMETHODIMP GetDispID(BSTR name, DWORD options, DISPID* id) override {
    if (m_targetEx) return m_targetEx->GetDispID(name, options, id);
    // GetIDsOfNames has no counterpart for the lookup options, so they are dropped here.
    return m_target->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, id);
  }
  STDMETHODIMP InvokeEx(DISPID id, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, IServiceProvider*) override {
    // The caller passed in by the engine is ignored; m_caller takes its place.
    if (m_targetEx) return m_targetEx->InvokeEx(id, locale, flags, params, result, exception, m_caller);
    return m_target->Invoke(id, IID_NULL, locale, flags, params, result, exception, nullptr);
  }
  STDMETHODIMP DeleteMemberByName(BSTR, DWORD) override { return S_FALSE; }
  STDMETHODIMP DeleteMemberByDispID(DISPID) override { return S_FALSE; }
  STDMETHODIMP GetMemberProperties(DISPID, DWORD, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP GetMemberName(DISPID, BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP GetNextDispID(DWORD, DISPID, DISPID*) override { return S_FALSE; }
  STDMETHODIMP GetNameSpaceParent(IUnknown**) override { return E_NOTIMPL; }

 private:
  virtual ~ExternalProxy() = default;
  LONG m_refs = 1;
  common::ComPtr<IDispatch> m_target;
  common::ComPtr<IDispatchEx> m_targetEx;
  IServiceProvider* m_caller;  // the script site, which outlives the engine's references
};

}  // namespace

PageScript::PageScript(IDispatch* external, IDispatch* document) {
  // The proxy starts with one reference, which m_external takes over. It must exist before the
  // window is created, so that window.external and the item "external" are the same object.
  if (external) *m_external.Receive() = new ExternalProxy(external, this);
  *m_window.Receive() = PageWindowCreate(document, m_external.Get());  // takes its first reference
}

// The engine holds a pointer to this site, so it has to be closed before the members go away.
PageScript::~PageScript() { Close(); }

bool PageScript::Start() {
  HRESULT hr = CoCreateInstance(kJScript, nullptr, CLSCTX_INPROC_SERVER, IID_IActiveScript,
                                m_engine.ReceiveVoid());
  if (FAILED(hr) || !m_engine) return false;
  if (FAILED(m_engine.As(IID_IActiveScriptParse, m_parse))) return false;
  // The site and InitNew come first, as the engine accepts named items and can be started only
  // once both are in place.
  if (FAILED(m_engine->SetScriptSite(this)) || FAILED(m_parse->InitNew())) return false;
  // Only names are registered here. Without a host object "external" is not a global name at all,
  // while window.external still reads as null.
  m_engine->AddNamedItem(L"window", SCRIPTITEM_ISVISIBLE);
  if (m_external) m_engine->AddNamedItem(L"external", SCRIPTITEM_ISVISIBLE);
  return SUCCEEDED(m_engine->SetScriptState(SCRIPTSTATE_STARTED));
}

// In the started state ParseScriptText executes the block at once, so its effects and errors have
// happened by the time it returns. Before Start or after Close there is no parser and the result
// is false.
bool PageScript::Run(const std::wstring& code) {
  if (!m_parse) return false;
  EXCEPINFO exception = {};
  HRESULT hr = m_parse->ParseScriptText(code.c_str(), nullptr, nullptr, nullptr, 0, 0,
                                        SCRIPTTEXT_ISVISIBLE, nullptr, &exception);
  // The strings belong to the caller. The zeroed structure makes these calls harmless when none
  // was set, since SysFreeString accepts null.
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  return SUCCEEDED(hr);
}

void PageScript::Close() {
  m_parse.Reset();
  // Makes a second call do nothing, which matters because the destructor calls Close again after
  // an explicit one.
  if (m_engine) {
    m_engine->SetScriptState(SCRIPTSTATE_CLOSED);
    m_engine->Close();
    m_engine.Reset();
  }
}

STDMETHODIMP PageScript::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // The two bases have different addresses; IUnknown must lead to the same one each time, since
  // COM compares it for identity.
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IActiveScriptSite)) {
    *object = static_cast<IActiveScriptSite*>(this);
  } else if (IsEqualIID(iid, IID_IServiceProvider)) {
    *object = static_cast<IServiceProvider*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) PageScript::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
// Reaching zero deletes nothing: the owner decides the lifetime, and the count only satisfies the
// COM contract.
STDMETHODIMP_(ULONG) PageScript::Release() { return static_cast<ULONG>(InterlockedDecrement(&m_refs)); }

STDMETHODIMP PageScript::GetLCID(LCID*) { return E_NOTIMPL; }

STDMETHODIMP PageScript::GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item, ITypeInfo** info) {
  if (info) *info = nullptr;
  if (item) *item = nullptr;
  if (!name) return E_INVALIDARG;
  IDispatch* object = nullptr;
  if (lstrcmpW(name, L"window") == 0) object = m_window.Get();
  if (lstrcmpW(name, L"external") == 0) object = m_external.Get();
  // Reached for unknown names and also for "external" when the page has no host object.
  if (!object) return TYPE_E_ELEMENTNOTFOUND;
  if ((mask & SCRIPTINFO_IUNKNOWN) && item) {
    *item = object;
    // The reference handed out with the item belongs to the engine.
    object->AddRef();
  }
  return S_OK;
}

STDMETHODIMP PageScript::GetDocVersionString(BSTR*) { return E_NOTIMPL; }
STDMETHODIMP PageScript::OnScriptTerminate(const VARIANT*, const EXCEPINFO*) { return S_OK; }
STDMETHODIMP PageScript::OnStateChange(SCRIPTSTATE) { return S_OK; }

STDMETHODIMP PageScript::OnScriptError(IActiveScriptError* error) {
  EXCEPINFO exception = {};
  DWORD context = 0;
  ULONG line = 0;
  LONG column = 0;
  if (error) {
    error->GetExceptionInfo(&exception);
    error->GetSourcePosition(&context, &line, &column);
  }
  std::wstring description = exception.bstrDescription ? exception.bstrDescription : L"";
  char head[64];
  snprintf(head, sizeof head, "script-error line %lu: ", line + 1);
  Record(head + Utf8(description));
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  // S_OK tells the engine that the error has been dealt with.
  return S_OK;
}

STDMETHODIMP PageScript::OnEnterScript() { return S_OK; }
STDMETHODIMP PageScript::OnLeaveScript() { return S_OK; }

// The host's way from a call to its document: it asks the caller for SID_SHTMLWindow, gets this
// window, and calls get_document on it.
STDMETHODIMP PageScript::QueryService(REFGUID service, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!IsEqualGUID(service, SID_SHTMLWindow) || !m_window) return E_NOINTERFACE;
  return m_window->QueryInterface(iid, object);
}

}  // namespace testbed
