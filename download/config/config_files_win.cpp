/*
 * Wraps the Windows private-profile functions behind typed reads and writes. Nothing is kept
 * between calls, so each read asks for the file's value again, and a missing file or key gives the
 * default passed in.
 */
#include <windows.h>

#include "download/config/config_files.h"
#include "download/config/engine_state.h"
#include "common/fixed_text.h"

namespace vmr {
namespace {

// Clamps before narrowing: cast directly, a size of 0x100000000 would become 0.
DWORD ProfileSize(size_t size) { return static_cast<DWORD>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size); }

}  // namespace

int ReadResourceVersion(const char* versionFile) {
  return static_cast<int>(GetPrivateProfileIntA("Version", "Version", 0, versionFile));
}

void ReadGameName(const char* versionFile, char* out, size_t size) {
  if (!out || size == 0) return;
  // This 32-byte buffer caps the name at 31 characters even when the caller has more room;
  // CopyText then applies the caller's own size.
  char name[kGameNameSize];
  GetPrivateProfileStringA("Version", "GameName", kDefaultGameName, name, sizeof name,
                           versionFile);
  common::CopyText(out, size, name);
}

int ReadConfigSuffixType(const char* versionFile) {
  return static_cast<int>(GetPrivateProfileIntA("ConfigSuffix", "Type", 0, versionFile));
}

bool WriteLanderDir(const char* dataDir, const char* landerDir) {
  char configIni[MAX_PATH];
  common::FormatText(configIni, sizeof configIni, "%s\\config.ini", dataDir);
  // A null landerDir would delete the key instead of storing empty text.
  return WritePrivateProfileStringA("GameSetting", "LanderDir", landerDir, configIni) != FALSE;
}

void ReadLanderDir(const char* dataDir, char* out, size_t size) {
  if (!out || size == 0) return;
  char configIni[MAX_PATH];
  common::FormatText(configIni, sizeof configIni, "%s\\config.ini", dataDir);
  GetPrivateProfileStringA("GameSetting", "LanderDir", "", out, ProfileSize(size), configIni);
}

void LoadDebugSwitches(const char* debugIni, DebugSwitches& switches) {
  switches.m_bPrintLog = GetPrivateProfileIntA("Default", "PrintLog", 0, debugIni) != 0;
  switches.m_bLogEnable = GetPrivateProfileIntA("Default", "LogEnable", 0, debugIni) != 0;
}

}  // namespace vmr
