// Reference counting with aggregation for the DLL's COM objects. A derived class
// implements its interfaces, routes their IUnknown calls to Outer() (AX_DELEGATE_IUNKNOWN)
// and answers InternalQueryInterface. When the object is aggregated, Outer() is the
// aggregating object; otherwise it is the object's own inner unknown.
//
// Contract: the reference count is atomic; everything else follows the derived class's
// threading. Every live object keeps the module locked.
#pragma once
#include <windows.h>
#include <unknwn.h>

#include <new>

#include "activex/com_module.h"

namespace activex {

class AggregatableObject {
 public:
  AggregatableObject(const AggregatableObject&) = delete;
  AggregatableObject& operator=(const AggregatableObject&) = delete;

  IUnknown* Outer() const { return outer_; }
  IUnknown* Inner() { return &inner_; }

 protected:
  explicit AggregatableObject(IUnknown* outer) : inner_(this), outer_(outer ? outer : &inner_) {
    Module().Lock();
  }
  virtual ~AggregatableObject() { Module().Unlock(); }

  // QueryInterface for every interface but IUnknown; E_NOINTERFACE when not served.
  virtual HRESULT InternalQueryInterface(REFIID iid, void** out) = 0;
  // Runs once when the last reference goes, before the object is deleted.
  virtual void FinalRelease() {}

 private:
  class InnerUnknown final : public IUnknown {
   public:
    explicit InnerUnknown(AggregatableObject* owner) : owner_(owner) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
      if (!out) return E_POINTER;
      *out = nullptr;
      if (IsEqualIID(iid, IID_IUnknown)) {
        *out = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
      }
      return owner_->InternalQueryInterface(iid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    STDMETHODIMP_(ULONG) Release() override {
      LONG left = InterlockedDecrement(&refs_);
      if (left == 0) {
        refs_ = 1;  // guards against re-entry through FinalRelease
        owner_->FinalRelease();
        delete owner_;
      }
      return static_cast<ULONG>(left);
    }

   private:
    AggregatableObject* owner_;
    volatile LONG refs_ = 0;
  };

  InnerUnknown inner_;
  IUnknown* outer_;
};

// Hands out `pointer` (already cast to the asked interface) with one more reference.
inline HRESULT GiveInterface(IUnknown* pointer, void** out) {
  *out = pointer;
  pointer->AddRef();
  return S_OK;
}

// Creates a T (constructor T(IUnknown* outer)) and asks its inner unknown for `iid`.
template <class T>
HRESULT CreateAggregatable(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  T* object = new (std::nothrow) T(outer);
  if (!object) return E_OUTOFMEMORY;
  IUnknown* inner = object->Inner();
  inner->AddRef();
  HRESULT hr = inner->QueryInterface(iid, out);
  inner->Release();
  return hr;
}

}  // namespace activex

#define AX_DELEGATE_IUNKNOWN                                              \
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {          \
    return Outer()->QueryInterface(iid, out);                             \
  }                                                                       \
  STDMETHODIMP_(ULONG) AddRef() override { return Outer()->AddRef(); }    \
  STDMETHODIMP_(ULONG) Release() override { return Outer()->Release(); }
