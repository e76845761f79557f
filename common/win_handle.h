// Owners of Win32 handles: each closes its handle once, with the function that kind
// of handle needs. Move-only; Windows only. Use them for every handle a function
// opens, so that no error path leaves one open.
//   ScopedHandle     kernel handles: files, processes, threads, events, mutexes,
//                    semaphores, snapshots (CloseHandle; null and INVALID_HANDLE_VALUE
//                    both mean "none")
//   ScopedFindHandle FindFirstFile searches (FindClose)
//   ScopedRegKey     registry keys (RegCloseKey)
//   ScopedGdiObject  bitmaps, brushes, fonts, pens, regions (DeleteObject)
//   ScopedMemoryDc   device contexts made by CreateCompatibleDC (DeleteDC); select
//                    its objects back out before it goes
//   ScopedModule     libraries loaded by LoadLibrary (FreeLibrary)
// Sockets: common/win_socket.h. Critical sections: common/critical_section.h.
#pragma once
#include <windows.h>

#include <utility>

namespace common {

// Traits: `Type`, `Empty()` (the value that owns nothing), `IsValid(h)`, `Close(h)`
// (true when the system closed it).
template <typename Traits>
class UniqueHandle {
 public:
  using Type = typename Traits::Type;

  UniqueHandle() : m_handle(Traits::Empty()) {}
  explicit UniqueHandle(Type handle) : m_handle(handle) {}
  ~UniqueHandle() { Close(); }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : m_handle(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  Type Get() const { return m_handle; }
  bool Valid() const { return Traits::IsValid(m_handle); }
  explicit operator bool() const { return Valid(); }

  // Closes the owned handle, then owns `handle`.
  void Reset(Type handle = Traits::Empty()) {
    Close();
    m_handle = handle;
  }
  // Gives up ownership without closing.
  Type Release() { return std::exchange(m_handle, Traits::Empty()); }
  // Closes now; false when the system refused (a write-behind error surfaces here).
  bool Close() {
    if (!Valid()) return true;
    return Traits::Close(std::exchange(m_handle, Traits::Empty()));
  }
  // For out-parameters of creating functions: closes what is owned, then lets the
  // function write the new handle.
  Type* Receive() {
    Close();
    return &m_handle;
  }

 private:
  Type m_handle;
};

struct KernelHandleTraits {
  using Type = HANDLE;
  static Type Empty() { return nullptr; }
  static bool IsValid(Type h) { return h && h != INVALID_HANDLE_VALUE; }
  static bool Close(Type h) { return CloseHandle(h) != FALSE; }
};

struct FindHandleTraits {
  using Type = HANDLE;
  static Type Empty() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(Type h) { return h && h != INVALID_HANDLE_VALUE; }
  static bool Close(Type h) { return FindClose(h) != FALSE; }
};

struct RegKeyTraits {
  using Type = HKEY;
  static Type Empty() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static bool Close(Type h) { return RegCloseKey(h) == ERROR_SUCCESS; }
};

struct GdiObjectTraits {
  using Type = HGDIOBJ;
  static Type Empty() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static bool Close(Type h) { return DeleteObject(h) != FALSE; }
};

struct MemoryDcTraits {
  using Type = HDC;
  static Type Empty() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static bool Close(Type h) { return DeleteDC(h) != FALSE; }
};

struct ModuleTraits {
  using Type = HMODULE;
  static Type Empty() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static bool Close(Type h) { return FreeLibrary(h) != FALSE; }
};

// A view of a file mapping (MapViewOfFile).
struct FileViewTraits {
  using Type = LPVOID;
  static Type Empty() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static bool Close(Type h) { return UnmapViewOfFile(h) != FALSE; }
};

using ScopedHandle = UniqueHandle<KernelHandleTraits>;
using ScopedFindHandle = UniqueHandle<FindHandleTraits>;
using ScopedRegKey = UniqueHandle<RegKeyTraits>;
using ScopedGdiObject = UniqueHandle<GdiObjectTraits>;
using ScopedMemoryDc = UniqueHandle<MemoryDcTraits>;
using ScopedModule = UniqueHandle<ModuleTraits>;
using ScopedFileView = UniqueHandle<FileViewTraits>;

// A GDI object of a known type (HBITMAP, HBRUSH, HFONT...), for callers that need it typed.
template <typename T>
T GdiCast(const ScopedGdiObject& object) {
  return static_cast<T>(object.Get());
}

}  // namespace common
