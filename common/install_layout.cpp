/*
 * Builds paths and names purely from strings, without looking at the disk. DataFolderFor makes the
 * choice: it keeps the current folder or hands over to DataFolderBeside, which adds one component
 * at a time through JoinPath.
 */
#include "common/install_layout.h"

namespace common {
namespace {

std::string JoinPath(std::string base, const std::string& name) {
  // A drive root such as "C:\" already ends in a backslash and gets no second one.
  if (base.empty() || base.back() != '\\') base += '\\';
  return base + name;
}

}  // namespace

std::string FreshLauncherPath(const std::string& folder) {
  return folder + "\\DownloadTemp\\Pulldock.exe";
}

std::string ServedName(const std::string& relativePath, const std::string& game, int version) {
  return relativePath + "." + game + "." + std::to_string(version) + ".txf";
}

std::string GameSectionName(const std::string& platform, const std::string& game) {
  if (platform.empty() || game.empty()) return "Default";
  return platform + "_" + game;
}

std::string ParentFolderOf(const std::string& folder) {
  size_t length = folder.size();
  while (length > 3 && folder[length - 1] != '\\') --length;
  // "C:\Games\App" is cut to "C:\Games", but "C:\App" stops at length 3 and keeps the root's
  // backslash.
  if (length > 3) --length;  // the backslash itself
  return folder.substr(0, length);
}

bool EndsInPlatform(const std::string& folder, const std::string& platform) {
  for (size_t at = folder.find(platform); at != std::string::npos; at = folder.find(platform, at + 1)) {
    // In "C:\qqgame\qqgame" the first match is passed over because a backslash follows it; the
    // second one decides.
    if (folder.find('\\', at) != std::string::npos) continue;
    return at + platform.size() == folder.size();
  }
  return false;
}

std::string DataFolderBeside(const std::string& currentDir, const std::string& platform,
                             const std::string& game, const std::string& appDataDir) {
  if (platform != "qqgame") return JoinPath(JoinPath(ParentFolderOf(currentDir), game), platform);
  return JoinPath(JoinPath(JoinPath(appDataDir, "tamix"), game), platform);
}

std::string DataFolderFor(const DataFolderInputs& in) {
  if (EndsInPlatform(in.currentDir, in.platform) || in.oldEnvironment) return in.currentDir;
  return DataFolderBeside(in.currentDir, in.platform, in.game, in.appDataDir);
}

}  // namespace common
