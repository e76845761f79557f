/*
 * Picks the lander directory's source by ordered tests, the platform first.
 */
#include "download/config/config_rules.h"

namespace vmr {

LanderDirSource ChooseLanderDir(const std::string& currentDir, const std::string& platform,
                                const std::string& game, bool oldEnvironment) {
  if (platform.empty()) return LanderDirSource::kNotWritten;
  // A case-sensitive match anywhere in the path; an empty game matches too.
  if (currentDir.find(game) != std::string::npos && !oldEnvironment) {
    return LanderDirSource::kConfigLanderDir;
  }
  return LanderDirSource::kCurrentDir;
}

}  // namespace vmr
