#include "plugin_core/plugin_paths.h"

#include <cctype>
#include <cstring>

#include "common/fixed_text.h"
#include "common/install_layout.h"

namespace plugin_core {
namespace {

constexpr size_t kNameSize = 260;

// pid and game come from the page: only plain names may become parts of a folder.
bool IsFolderName(const char* value) {
  if (!value || !*value) return false;
  for (const char* at = value; *at; ++at) {
    char c = *at;
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

}  // namespace

bool ExtractPluginFolder(const char* modulePath, const char* moduleName, char* folder,
                         size_t size) {
  common::CopyText(folder, size, "");
  if (!modulePath || !moduleName || !*moduleName) return false;
  const char* found = strstr(modulePath, moduleName);
  if (!found) {
    char lower[kNameSize];
    common::CopyText(lower, moduleName);
    for (char* c = lower; *c; ++c) *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
    found = strstr(modulePath, lower);
  }
  if (!found) return false;
  // The character before the name is the backslash; the folder ends before it.
  size_t length = found > modulePath ? static_cast<size_t>(found - modulePath) - 1 : 0;
  if (length + 1 > size) length = size - 1;
  memcpy(folder, modulePath, length);
  folder[length] = '\0';
  return true;
}

void PerUserDataFolder(const char* platform, const char* gameName, const char* appData,
                       const char* currentDirectory, char* out, size_t size) {
  if (!IsFolderName(platform) || !IsFolderName(gameName)) {
    common::CopyText(out, size, "");
    return;
  }
  // The browser's folder is never a data folder: only the folder beside it counts.
  common::CopyText(out, size,
                   common::DataFolderBeside(currentDirectory ? currentDirectory : "", platform,
                                            gameName, appData ? appData : "")
                       .c_str());
}

void UpdaterParameters(const char* startCommand, long windowValue, char* out, size_t size) {
  if (!startCommand || !*startCommand) {
    common::CopyText(out, size, "");
    return;
  }
  common::FormatText(out, size, "%s %d", startCommand, static_cast<int>(windowValue));
}

size_t Utf8CutLength(const char* text, size_t maxBytes) {
  if (!text) return 0;
  const size_t length = strlen(text);
  if (length <= maxBytes) return length;
  size_t cut = maxBytes;
  // Step back over continuation bytes (10xxxxxx) to the start of the cut character.
  size_t back = 0;
  while (cut > 0 && back < 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
    --cut;
    ++back;
  }
  if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) return maxBytes;  // not UTF-8
  return cut;
}

void GameParameters(const char* startCommand, long windowValue, char* out, size_t size) {
  if (!startCommand || !*startCommand) {
    common::CopyText(out, size, "");
    return;
  }
  common::FormatText(out, size, " %s %d %d", startCommand, static_cast<int>(windowValue), 1);
}

}  // namespace plugin_core
