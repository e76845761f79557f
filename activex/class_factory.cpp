/*
 * Turns a CLSID into a class factory and lets that factory build objects. GetClassFactory looks
 * the CLSID up in the module's object map, wraps the matching entry in a new ClassFactory and asks
 * it for the requested interface. CreateInstance later passes the call on to the entry's create
 * function.
 */
#include "activex/class_factory.h"

#include "activex/error_codes.h"
#include "common/firewall.h"

namespace activex {
namespace {

class ClassFactory final : public IClassFactory {
 public:
  explicit ClassFactory(const ObjectEntry& entry) : entry_(entry) { Module().Lock(); }
  ~ClassFactory() { Module().Unlock(); }
  ClassFactory(const ClassFactory&) = delete;
  ClassFactory& operator=(const ClassFactory&) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // A non-null `outer` asks for aggregation; `iid` must then be IID_IUnknown, because the outer
  // object needs the inner unknown to control the lifetime.
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    return common::ComFirewall([&] {
      if (!out) return kNullPointer;
      *out = nullptr;
      // An aggregated object hands out its inner unknown only.
      if (outer && !IsEqualIID(iid, IID_IUnknown)) return kNoAggregation;
      return entry_.create(outer, iid, out);
    });
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock)
      Module().Lock();
    else
      Module().Unlock();
    return S_OK;
  }

 private:
  // Refers to an element of the static object map, so the factory neither copies nor frees it.
  const ObjectEntry& entry_;
  volatile LONG refs_ = 1;
};

}  // namespace

HRESULT GetClassFactory(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return kNullPointer;
  *out = nullptr;
  const ObjectEntry* entry = Module().Find(clsid);
  if (!entry) return kNoClass;
  ClassFactory* factory = new (std::nothrow) ClassFactory(*entry);
  if (!factory) return kOutOfMemory;
  // The factory starts with one reference. On success QueryInterface makes it 2 and Release leaves
  // 1 for the caller; on failure Release takes it from 1 to 0 and deletes the factory.
  HRESULT hr = factory->QueryInterface(iid, out);
  factory->Release();
  return hr;
}

}  // namespace activex
