// Windows reader of settings.ini: the private-profile functions, as for every INI
// file of the installation.
#include <windows.h>

#include <cstring>
#include <vector>

#include "common/settings/install_settings.h"
#include "common/fixed_text.h"

namespace common {

namespace {

// GetPrivateProfileStringA cannot tell a missing key from an empty one except by a
// default that no file contains.
const char kAbsent[] = "\x01";

// The whole value: GetPrivateProfileStringA cuts a value that does not fit and then
// returns size - 1, so a longer value is read again with a larger buffer.
RawSetting ReadSetting(const char* path, const char* section, const char* key) {
  std::vector<char> value(4096);
  DWORD length;
  for (;;) {
    length = GetPrivateProfileStringA(section, key, kAbsent, value.data(),
                                      static_cast<DWORD>(value.size()), path);
    if (length + 1 < value.size()) break;
    value.resize(value.size() * 2);
  }
  RawSetting raw;
  raw.present = strcmp(value.data(), kAbsent) != 0;
  if (raw.present) raw.value = value.data();
  return raw;
}

}  // namespace

InstallSettings LoadInstallSettings(const char* folder, std::vector<std::string>* problems) {
  char path[MAX_PATH];
  common::FormatText(path, sizeof path, "%s\\settings.ini", folder ? folder : ".");
  return LoadInstallSettingsFile(path, problems);
}

InstallSettings LoadInstallSettingsFile(const char* path, std::vector<std::string>* problems) {
  // A bare file name would make the private-profile functions look in the Windows folder.
  char fullPath[MAX_PATH];
  DWORD length = GetFullPathNameA(path ? path : "settings.ini", sizeof fullPath, fullPath, nullptr);
  if (length == 0 || length >= sizeof fullPath) common::CopyText(fullPath, path ? path : "");
  path = fullPath;
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    if (problems) {
      problems->push_back(std::string("settings.ini: ") + path +
                          " not found; using the built-in defaults");
    }
    return DefaultInstallSettings();
  }
  RawInstallSettings raw = ReadRawInstallSettings(
      [path](const char* section, const char* key) { return ReadSetting(path, section, key); });
  return ResolveInstallSettings(raw, problems);
}

}  // namespace common
