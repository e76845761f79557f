// The rule of the engine's configuration that needs no system call: where the lander
// directory comes from. The data directory and the server.ini section are the
// installation's rules (common/install_layout.h).
// Pure functions of their inputs; any thread. Paths use backslashes (Windows paths).
#pragma once
#include <string>

namespace vmr {

enum class LanderDirSource {
  kNotWritten,      // no platform code: the caller's buffer is left as it is
  kCurrentDir,      // the launcher runs in its own folder
  kConfigLanderDir  // GameSetting/LanderDir of <data dir>\config.ini (empty if missing)
};

// Where the lander directory (launcher and server.ini) comes from: the recorded
// LanderDir when the current directory contains the game code in the new environment.
LanderDirSource ChooseLanderDir(const std::string& currentDir, const std::string& platform,
                                const std::string& game, bool oldEnvironment);

}  // namespace vmr
