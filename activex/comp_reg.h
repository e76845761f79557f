// CKqCompReg: the component registrar, a scriptable object through which an installer
// registers and unregisters the DLL's classes one by one or all together, and lists
// them. It works on the module's own registration routines.
//
// Contract: any thread (it keeps no state); blocks on the registry. Aggregatable.
#pragma once
#include <windows.h>

#include "GameWebPlugin_h.h"
#include "activex/com_object.h"

namespace activex {

class CKqCompReg final : public AggregatableObject, public IComponentRegistrar, public IProvideClassInfo {
 public:
  static HRESULT Create(IUnknown* outer, REFIID iid, void** out);

  AX_DELEGATE_IUNKNOWN

  // IDispatch
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* exception, UINT* argError) override;

  // IComponentRegistrar
  STDMETHODIMP Attach(BSTR bstrPath) override;
  STDMETHODIMP RegisterAll() override;
  STDMETHODIMP UnregisterAll() override;
  STDMETHODIMP GetComponents(SAFEARRAY** pbstrCLSIDs, SAFEARRAY** pbstrDescriptions) override;
  STDMETHODIMP RegisterComponent(BSTR bstrCLSID) override;
  STDMETHODIMP UnregisterComponent(BSTR bstrCLSID) override;

  // IProvideClassInfo
  STDMETHODIMP GetClassInfo(ITypeInfo** info) override;

 private:
  explicit CKqCompReg(IUnknown* outer) : AggregatableObject(outer) {}
  ~CKqCompReg() override = default;
  friend HRESULT CreateAggregatable<CKqCompReg>(IUnknown*, REFIID, void**);

  HRESULT InternalQueryInterface(REFIID iid, void** out) override;
};

}  // namespace activex
