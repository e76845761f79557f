#include <initguid.h>  // IActiveScriptParse64's identifier is not in libuuid

#include "testbed/webpage/page_script.h"

#include <cstdio>

#include "testbed/webpage/standin_record.h"

namespace testbed {
namespace {

// {F414C260-6AC0-11CF-B6D1-00AA00BBBB58}
const CLSID kJScript = {0xf414c260, 0x6ac0, 0x11cf, {0xb6, 0xd1, 0x00, 0xaa, 0x00, 0xbb, 0xbb, 0x58}};

// The page's window object: only its "external" property.
class WindowObject : public IDispatch {
 public:
  explicit WindowObject(IDispatch* external) : m_external(external) {}

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch)) return E_NOINTERFACE;
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG refs = InterlockedDecrement(&m_refs);
    if (refs == 0) delete this;
    return static_cast<ULONG>(refs);
  }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    if (lstrcmpW(names[0], L"external") != 0) return DISP_E_UNKNOWNNAME;
    ids[0] = kExternal;
    return S_OK;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result,
                      EXCEPINFO*, UINT*) override {
    if (id != kExternal) return DISP_E_MEMBERNOTFOUND;
    if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    if (result) {
      VariantInit(result);
      if (m_external) {
        result->vt = VT_DISPATCH;
        result->pdispVal = m_external.Get();
        m_external->AddRef();
      } else {
        result->vt = VT_NULL;
      }
    }
    return S_OK;
  }

 private:
  static constexpr DISPID kExternal = 1;
  virtual ~WindowObject() = default;
  LONG m_refs = 1;
  common::ComPtr<IDispatch> m_external;
};

}  // namespace

PageScript::PageScript(IDispatch* external) : m_external(external) {
  *m_window.Receive() = new WindowObject(external);  // takes its first reference
}

PageScript::~PageScript() { Close(); }

bool PageScript::Start() {
  HRESULT hr = CoCreateInstance(kJScript, nullptr, CLSCTX_INPROC_SERVER, IID_IActiveScript,
                                m_engine.ReceiveVoid());
  if (FAILED(hr) || !m_engine) return false;
  if (FAILED(m_engine.As(IID_IActiveScriptParse, m_parse))) return false;
  if (FAILED(m_engine->SetScriptSite(this)) || FAILED(m_parse->InitNew())) return false;
  m_engine->AddNamedItem(L"window", SCRIPTITEM_ISVISIBLE);
  if (m_external) m_engine->AddNamedItem(L"external", SCRIPTITEM_ISVISIBLE);
  return SUCCEEDED(m_engine->SetScriptState(SCRIPTSTATE_STARTED));
}

bool PageScript::Run(const std::wstring& code) {
  if (!m_parse) return false;
  EXCEPINFO exception = {};
  HRESULT hr = m_parse->ParseScriptText(code.c_str(), nullptr, nullptr, nullptr, 0, 0,
                                        SCRIPTTEXT_ISVISIBLE, nullptr, &exception);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  return SUCCEEDED(hr);
}

void PageScript::Close() {
  m_parse.Reset();
  if (m_engine) {
    m_engine->SetScriptState(SCRIPTSTATE_CLOSED);
    m_engine->Close();
    m_engine.Reset();
  }
}

STDMETHODIMP PageScript::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IActiveScriptSite)) return E_NOINTERFACE;
  *object = static_cast<IActiveScriptSite*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) PageScript::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
STDMETHODIMP_(ULONG) PageScript::Release() { return static_cast<ULONG>(InterlockedDecrement(&m_refs)); }

STDMETHODIMP PageScript::GetLCID(LCID*) { return E_NOTIMPL; }

STDMETHODIMP PageScript::GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item, ITypeInfo** info) {
  if (info) *info = nullptr;
  if (item) *item = nullptr;
  if (!name) return E_INVALIDARG;
  IDispatch* object = nullptr;
  if (lstrcmpW(name, L"window") == 0) object = m_window.Get();
  if (lstrcmpW(name, L"external") == 0) object = m_external.Get();
  if (!object) return TYPE_E_ELEMENTNOTFOUND;
  if ((mask & SCRIPTINFO_IUNKNOWN) && item) {
    *item = object;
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
  return S_OK;
}

STDMETHODIMP PageScript::OnEnterScript() { return S_OK; }
STDMETHODIMP PageScript::OnLeaveScript() { return S_OK; }

}  // namespace testbed
