/*
 * Parks open sockets by host and port under one mutex: Give appends them with a tick stamp, and
 * Take searches from the end, so the newest match wins. Expired entries in Take and the whole list
 * in Close are moved into locals that outlive the lock, so their sockets are destroyed after it is
 * released.
 */
#include "download/transfer/idle_connections.h"

#include <utility>

namespace vmr {

common::ScopedSocket IdleConnections::Take(const std::string& host, uint16_t port) {
  std::vector<Kept> stale;  // closed outside the lock
  common::ScopedSocket found;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    const DWORD now = GetTickCount();
    // Going backwards keeps the indexes still to be visited valid after an erase; the loop runs on
    // past a match to sweep out expired entries.
    for (size_t i = m_kept.size(); i-- > 0;) {
      Kept& kept = m_kept[i];
      // Unsigned subtraction survives the wrap of the tick counter: since 0xFFFFFF00 and now 0x100
      // give 512 ms.
      if (now - kept.since > kMaxIdleMs) {
        stale.push_back(std::move(kept));
        m_kept.erase(m_kept.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      if (!found.Valid() && kept.port == port && kept.host == host) {
        found = std::move(kept.connection);
        m_kept.erase(m_kept.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
  return found;
}

void IdleConnections::Give(const std::string& host, uint16_t port, common::ScopedSocket connection) {
  if (!connection.Valid()) return;
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_bClosed || m_kept.size() >= kCapacity) return;  // `connection` closes on leaving
  Kept kept;
  kept.host = host;
  kept.port = port;
  kept.since = GetTickCount();
  kept.connection = std::move(connection);
  m_kept.push_back(std::move(kept));
}

void IdleConnections::Close() {
  std::vector<Kept> closing;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_bClosed = true;
    closing.swap(m_kept);
  }
}

size_t IdleConnections::IdleCount() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_kept.size();
}

}  // namespace vmr
