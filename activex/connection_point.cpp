/*
 * Implements the event side of a COM object: a ConnectionPoint keeps the list of sinks for one
 * interface, and enumerators list connection points or connections. Advise adds a sink and returns
 * a cookie, and Unadvise removes the sink by that cookie. Enumerators work on a copy taken at
 * creation, so later changes to the list do not affect them. Each stored or handed-out interface
 * pointer carries its own reference.
 */
#include "activex/connection_point.h"

#include "activex/com_module.h"
#include "activex/error_codes.h"
#include "common/firewall.h"

namespace activex {
namespace {

// Copying of enumerated items: a reference for each interface pointer handed out.
struct PointPolicy {
  using Item = IConnectionPoint*;
  static void Copy(Item* to, const Item& from) {
    *to = from;
    from->AddRef();
  }
  static void Destroy(Item& item) { item->Release(); }
};

struct ConnectionPolicy {
  using Item = CONNECTDATA;
  static void Copy(Item* to, const Item& from) {
    *to = from;
    // Only the pointer needs a reference; the cookie is copied as a plain number.
    from.pUnk->AddRef();
  }
  static void Destroy(Item& item) { item.pUnk->Release(); }
};

// A snapshot enumerator (IEnumConnectionPoints or IEnumConnections).
template <class Interface, const IID& kIid, class Policy>
class Enumerator final : public Interface {
 public:
  using Item = typename Policy::Item;
  Enumerator(const Item* items, size_t count) {
    // Room is reserved before any reference is taken, so push_back cannot fail halfway and leave
    // references that no destructor would release.
    items_.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      Item copy;
      Policy::Copy(&copy, items[i]);
      items_.push_back(copy);
    }
    Module().Lock();
  }
  ~Enumerator() {
    for (Item& item : items_) Policy::Destroy(item);
    Module().Unlock();
  }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kIid)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // Each item handed out has its own reference, which the caller releases. With 3 items and
  // position 2, asking for 2 gives 1 item, sets `fetched` to 1 and returns S_FALSE. `fetched` may
  // be null only when at most one item is wanted.
  STDMETHODIMP Next(ULONG wanted, Item* out, ULONG* fetched) override {
    if (!out || (wanted > 1 && !fetched)) return E_POINTER;
    ULONG given = 0;
    while (given < wanted && position_ < items_.size()) {
      Policy::Copy(&out[given], items_[position_]);
      ++given;
      ++position_;
    }
    if (fetched) *fetched = given;
    return given == wanted ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    // position_ never passes the end, so the subtraction cannot wrap. With 3 items and position 1,
    // skipping 5 finds 2 left, moves to 3 and returns S_FALSE.
    size_t left = items_.size() - position_;
    position_ += count < left ? count : left;
    return count <= left ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    position_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(Interface** out) override {
    return common::ComFirewall([&] {
      if (!out) return kNullPointer;
      // Copies this enumerator's snapshot and position, not the connection point's present list.
      auto* copy = new Enumerator(items_.data(), items_.size());
      copy->position_ = position_;
      *out = copy;
      return kOk;
    });
  }

 private:
  std::vector<Item> items_;
  size_t position_ = 0;
  // Starts at 1: that reference belongs to whoever receives the new enumerator, so the creating
  // functions add none.
  volatile LONG refs_ = 1;
};

using PointEnumerator = Enumerator<IEnumConnectionPoints, IID_IEnumConnectionPoints, PointPolicy>;
using ConnectionEnumerator = Enumerator<IEnumConnections, IID_IEnumConnections, ConnectionPolicy>;

}  // namespace

ConnectionPoint::ConnectionPoint(REFIID iid, IConnectionPointContainer* container)
    : iid_(iid), container_(container) {}

ConnectionPoint::~ConnectionPoint() { Clear(); }

void ConnectionPoint::Clear() {
  std::vector<CONNECTDATA> sinks;
  // The list is emptied before any sink is released. A sink that calls back from Release then
  // finds no connections instead of a vector that is being walked.
  sinks.swap(sinks_);
  for (CONNECTDATA& data : sinks) data.pUnk->Release();
}

STDMETHODIMP ConnectionPoint::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IConnectionPoint)) {
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

// The point has no count of its own. A reference to it is one on the container, which keeps both
// alive; container_ itself is stored without a reference, as counting it would keep the container
// alive forever.
STDMETHODIMP_(ULONG) ConnectionPoint::AddRef() { return container_->AddRef(); }
STDMETHODIMP_(ULONG) ConnectionPoint::Release() { return container_->Release(); }

STDMETHODIMP ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return kNullPointer;
  *iid = iid_;
  return kOk;
}

STDMETHODIMP ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return kNullPointer;
  *container = container_;
  container_->AddRef();
  return kOk;
}

STDMETHODIMP ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  return common::ComFirewall([&] {
    if (!cookie) return kNullPointer;
    *cookie = 0;
    if (!sink) return kNullPointer;
    // Making room first means push_back need not allocate once the sink's reference is held, so an
    // allocation failure cannot lose that reference.
    sinks_.reserve(sinks_.size() + 1);
    IUnknown* typed = nullptr;
    if (FAILED(sink->QueryInterface(iid_, reinterpret_cast<void**>(&typed))) || !typed)
      return kBadSource;
    // Stores the pointer obtained for iid_, not the one passed in, and takes over the reference
    // from QueryInterface. A refused sink uses up no cookie.
    CONNECTDATA data = {typed, nextCookie_++};
    sinks_.push_back(data);
    *cookie = data.dwCookie;
    return kOk;
  });
}

STDMETHODIMP ConnectionPoint::Unadvise(DWORD cookie) {
  for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
    if (it->dwCookie == cookie) {
      IUnknown* sink = it->pUnk;
      // The entry goes before the release, because Release may run the sink's code and re-enter
      // this object; the iterator is not used afterwards.
      sinks_.erase(it);
      sink->Release();
      return kOk;
    }
  }
  return kNoConnection;
}

STDMETHODIMP ConnectionPoint::EnumConnections(IEnumConnections** connections) {
  return common::ComFirewall([&] {
    if (!connections) return kNullPointer;
    *connections = new ConnectionEnumerator(sinks_.data(), sinks_.size());
    return kOk;
  });
}

// The caller keeps its `points` array; the enumerator copies the pointers and adds a reference to
// each.
HRESULT CreateConnectionPointEnumerator(IConnectionPoint* const* points, size_t count,
                                        IEnumConnectionPoints** out) {
  return common::ComFirewall([&] {
    if (!out) return kNullPointer;
    *out = new PointEnumerator(points, count);
    return kOk;
  });
}

}  // namespace activex
