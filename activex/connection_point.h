// Connection points of the control: one ConnectionPoint per outgoing interface, living
// inside the control (its references go to the control), with the enumerators that
// IConnectionPointContainer and IConnectionPoint hand out.
//
// Contract: apartment-threaded like the control. A connection point holds one
// reference per advised sink and releases them all in Clear() or at destruction.
#pragma once
#include <windows.h>
#include <ocidl.h>

#include <vector>

namespace activex {

class ConnectionPoint final : public IConnectionPoint {
 public:
  // `container` is the control's container interface; its IUnknown owns this object.
  ConnectionPoint(REFIID iid, IConnectionPointContainer* container);
  ~ConnectionPoint();
  ConnectionPoint(const ConnectionPoint&) = delete;
  ConnectionPoint& operator=(const ConnectionPoint&) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP GetConnectionInterface(IID* iid) override;
  STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override;
  STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
  STDMETHODIMP Unadvise(DWORD cookie) override;
  STDMETHODIMP EnumConnections(IEnumConnections** connections) override;

  const IID& iid() const { return iid_; }
  size_t count() const { return sinks_.size(); }
  // Releases every sink (the control's final release).
  void Clear();

 private:
  IID iid_;
  IConnectionPointContainer* container_;  // not owned: it owns us
  std::vector<CONNECTDATA> sinks_;
  DWORD nextCookie_ = 1;
};

// An IEnumConnectionPoints over a fixed list; keeps each point (and so the control)
// referenced while it lives.
HRESULT CreateConnectionPointEnumerator(IConnectionPoint* const* points, size_t count,
                                        IEnumConnectionPoints** out);

}  // namespace activex
