#include "download/config/config_rules.h"

namespace vmr {
namespace {

// True when the first occurrence of `platform` that has no backslash after it runs
// exactly to the end of `dir`.
bool EndsInPlatformComponent(const std::string& dir, const std::string& platform) {
  size_t position = dir.find(platform);
  while (position != std::string::npos) {
    if (dir.find('\\', position) == std::string::npos) {
      return dir.size() - position == platform.size();
    }
    position = dir.find(platform, position + 1);
  }
  return false;
}

std::string JoinPath(std::string base, const std::string& name) {
  if (base.empty() || base.back() != '\\') base += '\\';
  return base + name;
}

}  // namespace

std::string ParentDirectory(const std::string& directory) {
  std::string parent = directory;
  while (parent.size() > 3 && parent.back() != '\\') parent.pop_back();
  if (parent.size() > 3) parent.pop_back();  // the backslash itself
  return parent;
}

std::string DataDirFor(const DataDirInputs& in) {
  if (EndsInPlatformComponent(in.currentDir, in.platform)) return in.currentDir;
  if (in.oldEnvironment) return in.currentDir;
  if (in.platform != "qqgame") {
    return JoinPath(JoinPath(ParentDirectory(in.currentDir), in.game), in.platform);
  }
  return JoinPath(JoinPath(JoinPath(in.appDataDir, "tamix"), in.game), in.platform);
}

LanderDirSource ChooseLanderDir(const std::string& currentDir, const std::string& platform,
                                const std::string& game, bool oldEnvironment) {
  if (platform.empty()) return LanderDirSource::kNotWritten;
  if (currentDir.find(game) != std::string::npos && !oldEnvironment) {
    return LanderDirSource::kConfigLanderDir;
  }
  return LanderDirSource::kCurrentDir;
}

std::string GameSectionName(const std::string& platform, const std::string& game) {
  if (platform.empty() || game.empty()) return "Default";
  return platform + "_" + game;
}

}  // namespace vmr
