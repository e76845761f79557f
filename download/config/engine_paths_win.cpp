/*
 * Works out the engine's folders afresh on each call from the run's start parameters and the
 * process's current directory, so changing that directory changes the results. GetLanderDir
 * depends on GetDataDir, because the recorded launcher folder is read from the config.ini there.
 */
#include <windows.h>
#include <shlobj.h>

#include <string>

#include "download/config/config_files.h"
#include "download/config/config_rules.h"
#include "common/install_layout.h"
#include "common/log/current_dir.h"
#include "download/config/engine_paths.h"
#include "download/config/engine_state.h"
#include "download/config/folder_identity.h"
#include "common/log/pivotal_log.h"
#include "common/fixed_text.h"

namespace vmr {
namespace {

std::string CurrentDirectory() {
  char directory[MAX_PATH];
  common::ReadCurrentDirectory(directory, sizeof directory);
  return directory;
}

std::string RoamingAppData() {
  char folder[MAX_PATH] = "";
  // FALSE asks Windows not to create the folder; a failed lookup yields empty text.
  if (!SHGetSpecialFolderPathA(nullptr, folder, CSIDL_APPDATA, FALSE)) folder[0] = '\0';
  return folder;
}

}  // namespace

void GetDataDir(const EngineRun& run, size_t bufferLength, char* out) {
  common::DataFolderInputs inputs;
  inputs.currentDir = CurrentDirectory();
  inputs.platform = run.m_strPlatform;
  inputs.game = run.m_strGame;
  inputs.oldEnvironment = run.m_bOldEnvironment;
  // The roaming folder is looked up for this platform code alone.
  if (run.m_strPlatform == "qqgame") inputs.appDataDir = RoamingAppData();
  common::CopyText(out, bufferLength, common::DataFolderFor(inputs).c_str());
}

bool GetLanderDir(const EngineRun& run, size_t bufferLength, char* out) {
  std::string current = CurrentDirectory();
  switch (ChooseLanderDir(current, run.m_strPlatform, run.m_strGame, run.m_bOldEnvironment)) {
    case LanderDirSource::kNotWritten:
      return false;
    case LanderDirSource::kConfigLanderDir: {
      char dataDir[MAX_PATH];
      GetDataDir(run, sizeof dataDir, dataDir);
      // The result is true even when LanderDir is missing and `out` becomes empty text.
      ReadLanderDir(dataDir, out, bufferLength);
      return true;
    }
    case LanderDirSource::kCurrentDir:
      break;
  }
  common::CopyText(out, bufferLength, current.c_str());
  return true;
}

bool DataDirHoldsProgramFolder(const EngineRun& run) {
  char dataDir[MAX_PATH];
  GetDataDir(run, sizeof dataDir, dataDir);
  std::string programDir = CurrentDirectory();
  // For example, "C:\Games" holds "c:\games\Launcher\", but "C:\Games2" is not held, since a
  // separator must follow the outer name.
  if (!FolderHolds(dataDir, programDir)) return false;
  common::PivotalLogf(common::kPivotalLongLine,
                      "=>[fatal error]: data folder [%s] holds the program folder [%s], no update!\n",
                      dataDir, programDir.c_str());
  return true;
}

}  // namespace vmr
