/*
 * Decides which download environment applies, then loads the matching resource host and debug
 * switches into the run. LoadHostConfig settles the folders first, tests server.ini to choose old
 * or new, and hands over to one loader. The new environment takes its host from the game's section
 * and then checks the Default section. Both sections share g_bUseSpareHost: a missing primary sets
 * it, and once it is set a missing spare is an error.
 */
#include <windows.h>

#include <string>

#include "download/config/config_files.h"
#include "common/install_layout.h"
#include "common/crypt/host_crypt.h"
#include "common/log/current_dir.h"
#include "download/config/engine_paths.h"
#include "download/config/engine_state.h"
#include "common/fixed_text.h"
#include "download/config/host_config.h"
#include "common/log/pivotal_log.h"

namespace vmr {
namespace {

constexpr size_t kHostSize = 260;   // res_host values: at most 259 characters
constexpr size_t kDecodedSize = 512;

struct HostKeys {
  const char* primary;
  const char* spare;
};

HostKeys KeysFor(int testEnv) {
  if (testEnv != 0) return {"test_res_host", "test_res_host_spare"};
  return {"res_host", "res_host_spare"};
}

std::string ReadProfileText(const char* section, const char* key, const char* iniFile) {
  // A missing file, section or key gives the same empty text as an empty value, so callers need a
  // single test.
  char value[kHostSize] = "";
  GetPrivateProfileStringA(section, key, "", value, sizeof value, iniFile);
  return value;
}

bool FileExists(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void CreateFolder(const char* parent, const char* name) {
  char path[MAX_PATH];
  common::FormatText(path, sizeof path, "%s\\%s", parent, name);
  CreateDirectoryA(path, nullptr);  // single level; an existing folder is fine
}

// A value that is not 64 (or 65) hex characters becomes an empty host.
std::string Decipher(const std::string& value) {
  char plain[kDecodedSize] = "";
  common::DecodeHexText(value.c_str(), plain);
  return plain;
}

// Works with two folders: the debug switches come from `lander`, server.ini from `current`. Only
// the primary host is read, as plain text, and g_bUseSpareHost is neither read nor set.
bool LoadOldEnvironment(EngineRun& run, const char* lander, const char* current) {
  CreateFolder(lander, "DownloadTemp");
  CreateFolder(lander, "DownloadCfg");
  char debugIni[MAX_PATH], serverIni[MAX_PATH];
  common::FormatText(debugIni, sizeof debugIni, "%s\\download_debug.ini", lander);
  common::FormatText(serverIni, sizeof serverIni, "%s\\server.ini", current);

  const HostKeys keys = KeysFor(run.m_nTestEnv);
  std::string host = ReadProfileText("Default", keys.primary, serverIni);
  if (host.empty()) {
    common::PivotalLogf(common::kPivotalLongLine,
                        "=>[error]: read game %s in [%s] failed, switch to spare address!\n", keys.primary,
                        "Default");
    return false;
  }
  run.m_strResHost = host;
  LoadDebugSwitches(debugIni, run.m_switches);
  return true;
}

// The game's own section: selects the resource base.
bool LoadGameSection(EngineRun& run, const char* serverIni) {
  const std::string section = common::GameSectionName(run.m_strPlatform, run.m_strGame);
  // One switch covers both hosts: non-zero means primary and spare are stored as hex text to
  // decipher, missing means plain text.
  const bool enciphered = GetPrivateProfileIntA(section.c_str(), "compress", 0, serverIni) != 0;
  const HostKeys keys = KeysFor(run.m_nTestEnv);

  std::string primary = ReadProfileText(section.c_str(), keys.primary, serverIni);
  if (primary.empty()) {
    common::PivotalLogf(common::kPivotalLongLine,
                        "=>[error]: read game %s in [%s] failed, switch to spare address!\n", keys.primary,
                        section.c_str());
    // Must be set before the spare is tested, because that test and the final choice of host
    // depend on it.
    g_bUseSpareHost = true;
  }
  std::string spare = ReadProfileText(section.c_str(), keys.spare, serverIni);
  if (spare.empty()) {
    common::PivotalLogf(common::kPivotalLongLine, "=>[error]: read game %s in [%s] failed!\n", keys.spare,
                        section.c_str());
    if (enciphered)
      common::PivotalLogf(common::kPivotalLongLine, "=>[error]: switch to spare resource address...\n");
    // A missing spare stops loading only while the spare is in use. With the flag clear the
    // primary serves; with the flag left set by an earlier manager, loading fails although the
    // primary was found.
    if (g_bUseSpareHost) return false;
  }
  if (enciphered) {
    // Runs after the empty tests, which therefore judge the stored text and not the deciphered
    // one.
    primary = Decipher(primary);
    spare = Decipher(spare);
  }
  // Uses the flag as it stands now: CheckCommonSection may set it later without altering this
  // run's host.
  run.m_strResHost = g_bUseSpareHost ? spare : primary;
  return true;
}

// Section Default: its hosts are checked (a missing one switches to the spare host
// for later managers) but not used for transfers.
bool CheckCommonSection(int testEnv, const char* serverIni) {
  const HostKeys keys = KeysFor(testEnv);
  std::string primary = ReadProfileText("Default", keys.primary, serverIni);
  if (primary.empty()) {
    common::PivotalLogf(common::kPivotalLongLine,
                        "=>[error]: read common %s in [%s] failed, switch to spare address!\n",
                        keys.primary, "Default");
    g_bUseSpareHost = true;
  }
  std::string spare = ReadProfileText("Default", keys.spare, serverIni);
  if (spare.empty()) {
    common::PivotalLogf(common::kPivotalLongLine, "=>[error]: read common %s in [%s] failed!\n", keys.spare,
                        "Default");
    // The flag may already have been set by the game section, so a missing primary there makes
    // this spare mandatory too.
    if (g_bUseSpareHost) return false;
  }
  return true;
}

bool LoadNewEnvironment(EngineRun& run, const char* lander, const char* data,
                        const char* serverIni) {
  CreateFolder(lander, "DownloadTemp");
  CreateFolder(data, "DownloadCfg");
  char debugIni[MAX_PATH];
  common::FormatText(debugIni, sizeof debugIni, "%s\\download_debug.ini", lander);

  if (!LoadGameSection(run, serverIni)) return false;
  if (!CheckCommonSection(run.m_nTestEnv, serverIni)) return false;
  // Read last, so a failed section returns before the run's switches are touched.
  LoadDebugSwitches(debugIni, run.m_switches);
  return true;
}

}  // namespace

bool LoadHostConfig(EngineRun& run) {
  // Cleared first because GetLanderDir and GetDataDir read it: both folders follow the new
  // environment's rules even when the old one is chosen below.
  run.m_bOldEnvironment = false;
  common::PivotalLogf(common::kPivotalLongLine, "[step-1]: start initialize download manager.\n");

  char current[MAX_PATH], lander[MAX_PATH], data[MAX_PATH], serverIni[MAX_PATH];
  common::ReadCurrentDirectory(current, sizeof current);
  // Without a platform code GetLanderDir writes nothing: the launcher's own folder.
  common::CopyText(lander, current);
  GetLanderDir(run, sizeof lander, lander);
  GetDataDir(run, sizeof data, data);
  common::FormatText(serverIni, sizeof serverIni, "%s\\server.ini", lander);

  if (!FileExists(serverIni)) {
    run.m_bOldEnvironment = true;
    common::PivotalLogf(common::kPivotalLongLine, "[step-2]: current is in [%s] download environment.\n",
                        "old");
  } else {
    // An existing server.ini does not settle it: a non-empty addr still selects the old
    // environment.
    if (!ReadProfileText("Dump", "addr", serverIni).empty()) run.m_bOldEnvironment = true;
    common::PivotalLogf(common::kPivotalLongLine, "[step-2]: current is in [%s] download environment.\n",
                        "new");
  }

  if (run.m_bOldEnvironment) return LoadOldEnvironment(run, lander, current);
  return LoadNewEnvironment(run, lander, data, serverIni);
}

}  // namespace vmr
