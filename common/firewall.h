// The exception firewalls at the boundaries where the system or a host calls our code:
// no C++ exception crosses one. One per kind of boundary:
//   Firewall<Result>     any function with an error result (the plugin interface's
//                        NPError, a bool): out of memory and any other exception each
//                        map to a result the caller names
//   ComFirewall          COM methods and exports: E_OUTOFMEMORY, else E_UNEXPECTED
//   WindowProcFirewall   window procedures: an exception counts as a handled message
//                        (0); FirewalledWindowProc builds a whole procedure over a
//                        message handler
// Header only; any thread. The window procedure part is Windows only.
#pragma once
#include <new>

#ifdef _WIN32
#include <windows.h>
#endif

namespace common {

template <class Result, class Body>
Result Firewall(Result outOfMemory, Result failure, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return outOfMemory;
  } catch (...) {
    return failure;
  }
}

#ifdef _WIN32

template <class Body>
HRESULT ComFirewall(Body&& body) noexcept {
  return Firewall<HRESULT>(E_OUTOFMEMORY, E_UNEXPECTED, body);
}

template <class Body>
LRESULT WindowProcFirewall(Body&& body) noexcept {
  return Firewall<LRESULT>(0, 0, body);
}

// A window procedure over `Handle`, which returns true (with `result`) for the messages
// it answers; the rest go to DefWindowProcA.
template <bool (*Handle)(HWND, UINT, WPARAM, LPARAM, LRESULT&)>
LRESULT CALLBACK FirewalledWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return WindowProcFirewall([&]() -> LRESULT {
    LRESULT result = 0;
    if (Handle(window, message, wParam, lParam, result)) return result;
    return DefWindowProcA(window, message, wParam, lParam);
  });
}

#endif

}  // namespace common
