// Owner of WinINet handles (sessions, connections, requests): InternetCloseHandle.
// Apart from common/win_handle.h because it needs <wininet.h> and the wininet library.
#pragma once
#include <windows.h>
#include <wininet.h>

#include "common/win_handle.h"

namespace common {

struct InternetHandleTraits {
  using Type = HINTERNET;
  static Type Empty() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static bool Close(Type h) { return InternetCloseHandle(h) != FALSE; }
};

using ScopedInternetHandle = UniqueHandle<InternetHandleTraits>;

}  // namespace common
