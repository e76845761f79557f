// Windows reader of settings.ini: the private-profile functions, as for every INI
// file of the installation.
#include <windows.h>

#include <cstring>

#include "common/settings/install_settings.h"
#include "common/fixed_text.h"

namespace common {

namespace {

// GetPrivateProfileStringA cannot tell a missing key from an empty one except by a
// default that no file contains.
const char kAbsent[] = "\x01";

RawSetting ReadSetting(const char* path, const char* section, const char* key) {
  char value[4096];
  GetPrivateProfileStringA(section, key, kAbsent, value, sizeof value, path);
  RawSetting raw;
  raw.present = strcmp(value, kAbsent) != 0;
  if (raw.present) raw.value = value;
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
  RawInstallSettings raw;
  raw.keyWord = ReadSetting(path, "Cipher", "KeyWord");
  raw.preScramble = ReadSetting(path, "Cipher", "PreScramble");
  raw.statisticsHost = ReadSetting(path, "Report", "StatisticsHost");
  raw.publisher = ReadSetting(path, "Verification", "Publisher");
  raw.appId = ReadSetting(path, "Hall", "AppId");
  raw.allowedOrigins = ReadSetting(path, "Plugin", "AllowedOrigins");
  return ResolveInstallSettings(raw, problems);
}

}  // namespace common
