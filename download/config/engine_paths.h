// The engine's two folders, from the current directory and the run's start
// parameters (platform, game, old environment). Windows; any thread (they only read
// the run, the current directory and config.ini).
#pragma once
#include <cstddef>

#include "download/config/engine_state.h"

namespace vmr {

// Data directory: where catalogs, resources and the local version.cfg live.
// Writes it into `out` (cut to bufferLength - 1 characters).
void GetDataDir(const EngineRun& run, size_t bufferLength, char* out);

// Lander directory: where the launcher and its server.ini live. Returns false and
// leaves `out` as it was when no platform code is set.
bool GetLanderDir(const EngineRun& run, size_t bufferLength, char* out);

// True, after the pivotal line "=>[fatal error]: data folder [...] holds the program
// folder [...], no update!", when the data directory lies above the program folder
// (the current directory), however either is spelled: every entry could then reach
// the installation through a sub-path. Such a folder is never updated. The data
// directory may be the program folder itself (old environment, or a program folder
// named after its platform): its own protections apply there.
bool DataDirHoldsProgramFolder(const EngineRun& run);

}  // namespace vmr
