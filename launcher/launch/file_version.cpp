#include "launcher/launch/file_version.h"

#include <windows.h>

#include <cstdio>
#include <vector>

namespace launcher {

std::string FileVersion::Text() const {
  char text[32];
  snprintf(text, sizeof text, "%u.%u.%u.%u", static_cast<unsigned>(value >> 48),
           static_cast<unsigned>((value >> 32) & 0xffff), static_cast<unsigned>((value >> 16) & 0xffff),
           static_cast<unsigned>(value & 0xffff));
  return text;
}

bool ReadFileVersion(const char* path, FileVersion* version) {
  if (!path || !version) return false;
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  if (size == 0) return false;
  std::vector<char> block(size);
  if (!GetFileVersionInfoA(path, 0, size, block.data())) return false;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &fixedSize) || !fixed ||
      fixedSize < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != VS_FFI_SIGNATURE) {
    return false;
  }
  version->value = (static_cast<uint64_t>(fixed->dwFileVersionMS) << 32) | fixed->dwFileVersionLS;
  return true;
}

bool ReadOwnFileVersion(FileVersion* version) {
  char path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  return ReadFileVersion(path, version);
}

}  // namespace launcher
