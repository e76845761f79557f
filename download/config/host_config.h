// Reading of the engine's configuration at the start of every update: environment
// (old or new), resource host (live or test, primary or spare, plain or enciphered)
// and the debug switches. Windows.
//
// Called by vmr::DownloadManager::Open on the shell's main thread, after Open has
// copied the start parameters into g_strPlatform and g_strGame; the manager keeps
// `testEnv` as its m_nTestEnv. Blocking (INI reads, two folder creations).
#pragma once

namespace vmr {

// Sets g_bOldEnvironment, g_strResHost, g_bUseSpareHost (never clears it), creates
// the DownloadTemp and DownloadCfg folders and, on success, reads g_bPrintLog and
// g_bLogEnable. Writes its steps and errors to the pivotal log. `testEnv` non-zero
// selects the test_ host keys. Returns true when every host key needed was found;
// on false the resource base and the debug switches keep their values.
bool LoadHostConfig(int testEnv);

}  // namespace vmr
