// vmr::IdleConnections: connections to resource hosts that finished a response the
// host offered to keep open ([Download] KeepAlive), waiting for the next transfer to
// the same host and port. Any thread: every call takes the lock.
//
// A connection is handed over whole: Take moves it to the transfer, Give moves it
// back. Close empties the store for good (the manager's shutdown, before Winsock is
// cleaned up); a transfer that gives a connection afterwards closes it instead.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/win_socket.h"

namespace vmr {

class IdleConnections {
 public:
  static constexpr size_t kCapacity = 8;        // the workers, the requester and some spare
  static constexpr DWORD kMaxIdleMs = 15000;    // well inside the hosts' own idle limits

  IdleConnections() = default;
  IdleConnections(const IdleConnections&) = delete;
  IdleConnections& operator=(const IdleConnections&) = delete;

  // The most recently kept connection to `host`:`port`, or an empty socket. Stale
  // ones met on the way are closed.
  common::ScopedSocket Take(const std::string& host, uint16_t port);
  // Keeps `connection` for the next transfer to `host`:`port`; closes it when the
  // store is closed or full.
  void Give(const std::string& host, uint16_t port, common::ScopedSocket connection);
  // Closes every kept connection; later gifts are closed at once.
  void Close();
  size_t IdleCount();

 private:
  struct Kept {
    std::string host;
    uint16_t port = 0;
    DWORD since = 0;
    common::ScopedSocket connection;
  };

  std::mutex m_lock;
  std::vector<Kept> m_kept;
  bool m_bClosed = false;
};

}  // namespace vmr
