// Reading of the engine's configuration at the start of every update: environment
// (old or new), resource host (live or test, primary or spare, plain or enciphered)
// and the debug switches. Windows.
//
// Called by vmr::DownloadManager::Open on the shell's main thread, with the run's
// start parameters set. Blocking (INI reads, two folder creations).
#pragma once

#include "download/config/engine_state.h"

namespace vmr {

// Sets the run's m_bOldEnvironment and m_strResHost and g_bUseSpareHost (never
// clears it), creates the DownloadTemp and DownloadCfg folders and, on success, reads
// the run's debug switches. Writes its steps and errors to the pivotal log. The run's
// m_nTestEnv non-zero selects the test_ host keys. Returns true when every host key
// needed was found; on false the resource base and the debug switches keep their values.
bool LoadHostConfig(EngineRun& run);

}  // namespace vmr
