// Owners for COM references, BSTRs and VARIANTs. Windows only; each owner is used on
// the thread (apartment) that made it. The firewall of COM methods: common/firewall.h.
//   ComPtr<T>  one reference to an interface (Release once)
//   Bstr       one BSTR (SysFreeString)
//   Variant    one VARIANT (VariantClear)
#pragma once
#include <windows.h>
#include <oleauto.h>

#include <utility>

#include "common/firewall.h"

namespace common {

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes a new reference to `p` (AddRef).
  explicit ComPtr(T* p) : m_p(p) {
    if (m_p) m_p->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.m_p) {}
  ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(m_p, other.m_p);
    return *this;
  }
  ~ComPtr() { Reset(); }

  T* Get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

  void Reset() {
    if (T* old = std::exchange(m_p, nullptr)) old->Release();
  }
  // For out-parameters: releases what is held, then lets the call write a reference.
  T** Receive() {
    Reset();
    return &m_p;
  }
  void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }
  // Hands the reference to the caller (for out-parameters of our own methods).
  T* Detach() { return std::exchange(m_p, nullptr); }

  // QueryInterface into `out`; E_NOINTERFACE when nothing is held.
  template <class U>
  HRESULT As(REFIID iid, ComPtr<U>& out) const {
    if (!m_p) return E_NOINTERFACE;
    return m_p->QueryInterface(iid, out.ReceiveVoid());
  }

 private:
  T* m_p = nullptr;
};

class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const wchar_t* text) : m_b(text ? SysAllocString(text) : nullptr) {}
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(m_b); }
  BSTR Get() const { return m_b; }
  BSTR* Receive() {
    SysFreeString(std::exchange(m_b, nullptr));
    return &m_b;
  }
  BSTR Detach() { return std::exchange(m_b, nullptr); }
  UINT Length() const { return SysStringLen(m_b); }

 private:
  BSTR m_b = nullptr;
};

class Variant {
 public:
  Variant() { VariantInit(&m_v); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  ~Variant() { VariantClear(&m_v); }
  VARIANT* Get() { return &m_v; }

 private:
  VARIANT m_v;
};

}  // namespace common
