#include <windows.h>
#include <shlobj.h>

#include <string>

#include "config_files.h"
#include "config_rules.h"
#include "current_dir.h"
#include "engine_paths.h"
#include "engine_state.h"
#include "fixed_text.h"

namespace vmr {
namespace {

std::string CurrentDirectory() {
  char directory[MAX_PATH];
  ReadCurrentDirectory(directory, sizeof directory);
  return directory;
}

std::string RoamingAppData() {
  char folder[MAX_PATH] = "";
  if (!SHGetSpecialFolderPathA(nullptr, folder, CSIDL_APPDATA, FALSE)) folder[0] = '\0';
  return folder;
}

}  // namespace

void GetDataDir(size_t bufferLength, char* out) {
  DataDirInputs inputs;
  inputs.currentDir = CurrentDirectory();
  inputs.platform = g_strPlatform;
  inputs.game = g_strGame;
  inputs.oldEnvironment = g_bOldEnvironment;
  if (g_strPlatform == "qqgame") inputs.appDataDir = RoamingAppData();
  zw::CopyText(out, bufferLength, DataDirFor(inputs).c_str());
}

bool GetLanderDir(size_t bufferLength, char* out) {
  std::string current = CurrentDirectory();
  switch (ChooseLanderDir(current, g_strPlatform, g_strGame, g_bOldEnvironment)) {
    case LanderDirSource::kNotWritten:
      return false;
    case LanderDirSource::kConfigLanderDir: {
      char dataDir[MAX_PATH];
      GetDataDir(sizeof dataDir, dataDir);
      ReadLanderDir(dataDir, out, bufferLength);
      return true;
    }
    case LanderDirSource::kCurrentDir:
      break;
  }
  zw::CopyText(out, bufferLength, current.c_str());
  return true;
}

}  // namespace vmr
