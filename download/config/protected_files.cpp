#include "download/config/protected_files.h"

#include <cstring>
#include <vector>

#include "download/config/folder_identity.h"
#include "download/manifest/manifest.h"
#include "download/transfer/temporary_name.h"

namespace vmr {
namespace {

// One name as Windows opens it: a ":stream" suffix names a stream of the same file,
// and trailing dots and blanks are dropped.
std::string NameAsOpened(std::string name) {
  size_t colon = name.find(':');
  if (colon != std::string::npos) name.resize(colon);
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  return FoldPathCase(name);
}

// The names of the path below the data folder, lower case, "." dropped and ".."
// applied (leaving the data folder is refused elsewhere; here it stops at the top).
std::vector<std::string> Names(const std::string& relativePath) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= relativePath.size()) {
    size_t end = relativePath.find_first_of("\\/", start);
    if (end == std::string::npos) end = relativePath.size();
    std::string raw = relativePath.substr(start, end - start);
    start = end + 1;
    if (raw == "..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    std::string name = NameAsOpened(raw);
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

bool EndsWith(const std::string& text, const char* suffix) {
  size_t length = strlen(suffix);
  return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// "DOWNLO~1": the form of a generated short name, which Windows may resolve to a
// protected long name.
bool LooksLikeShortName(const std::string& name) {
  for (size_t tilde = name.find('~'); tilde != std::string::npos; tilde = name.find('~', tilde + 1)) {
    if (tilde + 1 < name.size() && name[tilde + 1] >= '0' && name[tilde + 1] <= '9') return true;
  }
  return false;
}

ProtectedKind EngineStateKind(const std::vector<std::string>& names) {
  // The engine's own files beside a target (a temporary file, a kept part's record) carry
  // a prefix no published name has: swept or rewritten by the engine, never delivered.
  if (!names.empty() && names.back().compare(0, strlen(kTemporaryPrefix), kTemporaryPrefix) == 0)
    return ProtectedKind::kEngineState;
  if (names.size() == 1 && (names[0] == "version.cfg" || names[0] == "config.ini"))
    return ProtectedKind::kEngineState;
  if (names.size() >= 2 && (names[0] == "downloadcfg" || LooksLikeShortName(names[0])))
    return ProtectedKind::kEngineState;
  return ProtectedKind::kNone;
}

ProtectedKind InstallationKind(const std::vector<std::string>& names) {
  if (names.size() != 1) return ProtectedKind::kNone;
  const std::string& name = names[0];
  // Any library beside Pulldock.exe would be loaded by it before the system's; of the
  // programs only the launcher is ours: the game program of the old layout lives here
  // and is delivered by the update (and verified before it is started).
  if (name == "pulldock.exe" || (LooksLikeShortName(name) && EndsWith(name, ".exe")) || EndsWith(name, ".dll"))
    return ProtectedKind::kProgramOrLibrary;
  if (name == "settings.ini" || name == "server.ini") return ProtectedKind::kInstallationSettings;
  return ProtectedKind::kNone;
}

}  // namespace

ProtectedKind ProtectedFileKind(const std::string& relativePath, DataFolderKind folder,
                                UpdatePhase phase) {
  std::vector<std::string> names = Names(relativePath);
  if (folder == DataFolderKind::kProgramFolder) {
    ProtectedKind kind = InstallationKind(names);
    if (kind != ProtectedKind::kNone) return kind;
  }
  if (phase == UpdatePhase::kResources) return EngineStateKind(names);
  return ProtectedKind::kNone;
}

const char* ProtectedKindText(ProtectedKind kind) {
  switch (kind) {
    case ProtectedKind::kNone: return "none";
    case ProtectedKind::kProgramOrLibrary: return "a program or library of the installation";
    case ProtectedKind::kInstallationSettings: return "a settings file of the installation";
    case ProtectedKind::kEngineState: return "the updater's own state";
  }
  return "unknown";
}

DataFolderKind DataFolderKindOf(const std::string& dataDir, const std::string& programDir) {
  return SameFolder(dataDir, programDir) ? DataFolderKind::kProgramFolder : DataFolderKind::kOwnFolder;
}

}  // namespace vmr
