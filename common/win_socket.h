// Owner of one Winsock socket (closesocket). Windows only; include before <windows.h>
// users that do not include <winsock2.h> themselves.
#pragma once
#include <winsock2.h>

#include "common/win_handle.h"

namespace common {

struct SocketTraits {
  using Type = SOCKET;
  static Type Empty() { return INVALID_SOCKET; }
  static bool IsValid(Type s) { return s != INVALID_SOCKET; }
  static bool Close(Type s) { return closesocket(s) == 0; }
};

using ScopedSocket = UniqueHandle<SocketTraits>;

}  // namespace common
