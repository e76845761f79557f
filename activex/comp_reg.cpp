/*
 * Exposes the module's registration routines to scripts and installers as a COM object. Calls
 * arriving through IDispatch are resolved against the type information of IComponentRegistrar and
 * end up in the same methods that direct callers use. Those methods hold no state and pass the
 * work to Module(). Several of them report success whatever the registration itself returned.
 */
#include "activex/comp_reg.h"

#include <vector>

#include "activex/error_codes.h"
#include "common/com_ptr.h"
#include "common/firewall.h"

namespace activex {
namespace {

// Creates a one-dimensional BSTR array (lower bound 0) from `items`.
HRESULT MakeBstrArray(const std::vector<std::wstring>& items, SAFEARRAY** out) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(items.size()));
  if (!array) return kOutOfMemory;
  // SafeArrayPutElement stores its own copy of the string, so `text` still frees the local one. On
  // failure SafeArrayDestroy also frees the strings already stored. An empty list gives a valid
  // array with no elements.
  for (LONG i = 0; i < static_cast<LONG>(items.size()); ++i) {
    common::Bstr text(items[static_cast<size_t>(i)].c_str());
    HRESULT hr = text.Get() ? SafeArrayPutElement(array, &i, text.Get()) : kOutOfMemory;
    if (FAILED(hr)) {
      SafeArrayDestroy(array);
      return kOutOfMemory;
    }
  }
  *out = array;
  return kOk;
}

std::wstring WideGuid(REFGUID guid) {
  wchar_t text[40] = {};
  // The braced text needs 39 characters including the terminator, so the buffer of 40 is enough.
  StringFromGUID2(guid, text, 40);
  return text;
}

}  // namespace

HRESULT CKqCompReg::Create(IUnknown* outer, REFIID iid, void** out) {
  return CreateAggregatable<CKqCompReg>(outer, iid, out);
}

// Reached through the inner unknown, which has already answered IID_IUnknown and set `out` to
// null. IDispatch is served by the IComponentRegistrar pointer, which derives from it; the casts
// select the right base, as the class inherits IUnknown along more than one path.
HRESULT CKqCompReg::InternalQueryInterface(REFIID iid, void** out) {
  if (IsEqualIID(iid, IID_IComponentRegistrar) || IsEqualIID(iid, IID_IDispatch))
    return GiveInterface(static_cast<IComponentRegistrar*>(this), out);
  if (IsEqualIID(iid, IID_IProvideClassInfo)) return GiveInterface(static_cast<IProvideClassInfo*>(this), out);
  return E_NOINTERFACE;
}

STDMETHODIMP CKqCompReg::GetTypeInfoCount(UINT* count) {
  if (!count) return kNullPointer;
  *count = 1;
  return kOk;
}

STDMETHODIMP CKqCompReg::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (!info) return kNullPointer;
  *info = nullptr;
  // GetTypeInfoCount reports one description, so 0 is the only valid index.
  if (index != 0) return DISP_E_BADINDEX;
  return Module().GetTypeInfo(IID_IComponentRegistrar, info);
}

STDMETHODIMP CKqCompReg::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  return common::ComFirewall([&] {
    // IDispatch reserves this parameter, and callers must pass IID_NULL.
    if (!IsEqualIID(iid, IID_NULL)) return static_cast<HRESULT>(DISP_E_UNKNOWNINTERFACE);
    common::ComPtr<ITypeInfo> info;
    HRESULT hr = Module().GetTypeInfo(IID_IComponentRegistrar, info.Receive());
    return FAILED(hr) ? hr : DispGetIDsOfNames(info.Get(), names, count, ids);
  });
}

STDMETHODIMP CKqCompReg::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params,
                                VARIANT* result, EXCEPINFO* exception, UINT* argError) {
  return common::ComFirewall([&] {
    if (!IsEqualIID(iid, IID_NULL)) return static_cast<HRESULT>(DISP_E_UNKNOWNINTERFACE);
    common::ComPtr<ITypeInfo> info;
    HRESULT hr = Module().GetTypeInfo(IID_IComponentRegistrar, info.Receive());
    if (FAILED(hr)) return hr;
    // DispInvoke calls through the vtable that the type information describes, so the pointer must
    // be the IComponentRegistrar base and not just `this`.
    return DispInvoke(static_cast<IComponentRegistrar*>(this), info.Get(), id, flags, params,
                      result, exception, argError);
  });
}

// Accepts the path and ignores it; registration works on this DLL's own file.
STDMETHODIMP CKqCompReg::Attach(BSTR) { return kOk; }

STDMETHODIMP CKqCompReg::RegisterAll() {
  return common::ComFirewall([] { return Module().RegisterAllClasses(); });
}

STDMETHODIMP CKqCompReg::UnregisterAll() {
  return common::ComFirewall([] {
    // The result is dropped, so a failed script is not reported here, whereas RegisterAll returns
    // its error.
    Module().UnregisterAllClasses();
    return kOk;
  });
}

// The two arrays run in parallel: element i of one belongs to element i of the other. Both current
// table entries have a null description, so both arrays come back empty.
STDMETHODIMP CKqCompReg::GetComponents(SAFEARRAY** pbstrCLSIDs, SAFEARRAY** pbstrDescriptions) {
  return common::ComFirewall([&] {
    if (!pbstrCLSIDs || !pbstrDescriptions) return kNullPointer;
    *pbstrCLSIDs = nullptr;
    *pbstrDescriptions = nullptr;
    std::vector<std::wstring> clsids, descriptions;
    for (const ObjectEntry& entry : Module()) {
      if (!entry.description) continue;
      clsids.push_back(WideGuid(*entry.clsid));
      descriptions.push_back(entry.description);
    }
    SAFEARRAY* clsidArray = nullptr;
    HRESULT hr = MakeBstrArray(clsids, &clsidArray);
    if (FAILED(hr)) return hr;
    SAFEARRAY* descriptionArray = nullptr;
    hr = MakeBstrArray(descriptions, &descriptionArray);
    if (FAILED(hr)) {
      // The out parameters are filled only once both arrays exist, so the caller has nothing to
      // free after an error.
      SafeArrayDestroy(clsidArray);
      return hr;
    }
    *pbstrCLSIDs = clsidArray;
    *pbstrDescriptions = descriptionArray;
    return kOk;
  });
}

// Succeeds even when RegisterClass returns an error, since its result is not looked at.
STDMETHODIMP CKqCompReg::RegisterComponent(BSTR bstrCLSID) {
  return common::ComFirewall([&] {
    CLSID clsid = GUID_NULL;
    // Text that is not a CLSID is ignored; a CLSID that is not ours registers only
    // the type library.
    if (bstrCLSID && SUCCEEDED(CLSIDFromString(bstrCLSID, &clsid))) Module().RegisterClass(clsid);
    return kOk;
  });
}

STDMETHODIMP CKqCompReg::UnregisterComponent(BSTR bstrCLSID) {
  return common::ComFirewall([&] {
    CLSID clsid = GUID_NULL;
    // Null text, text that does not parse and unknown CLSIDs all change nothing.
    if (bstrCLSID && SUCCEEDED(CLSIDFromString(bstrCLSID, &clsid))) Module().UnregisterClass(clsid);
    return kOk;
  });
}

STDMETHODIMP CKqCompReg::GetClassInfo(ITypeInfo** info) {
  if (!info) return kNullPointer;
  // Describes the class as a whole, hence the CLSID, where the IDispatch methods ask for the
  // interface.
  return Module().GetTypeInfo(CLSID_KqCompReg, info);
}

}  // namespace activex
