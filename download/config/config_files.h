// Reads and writes of the engine's small INI files through the private-profile
// functions: version.cfg, config.ini (LanderDir) and download_debug.ini.
// Windows; any thread; paths are full paths.
#pragma once
#include <cstddef>

#include "download/config/engine_state.h"

namespace vmr {

// version.cfg: [Version] Version (0 when missing).
int ReadResourceVersion(const char* versionFile);
// version.cfg: [Version] GameName, default "kvrq", at most 31 characters (and at most
// size - 1).
void ReadGameName(const char* versionFile, char* out, size_t size);
// version.cfg: [ConfigSuffix] Type (0 when missing); 1 selects the .cfg catalog names.
int ReadConfigSuffixType(const char* versionFile);

// <dataDir>\config.ini, [GameSetting] LanderDir: written at the end of every update
// flow, read by GetLanderDir (empty text when missing).
bool WriteLanderDir(const char* dataDir, const char* landerDir);
void ReadLanderDir(const char* dataDir, char* out, size_t size);

// download_debug.ini, [Default] PrintLog and LogEnable -> `switches`.
void LoadDebugSwitches(const char* debugIni, DebugSwitches& switches);

}  // namespace vmr
