// Folder and command-line composition of the plugin start. Portable string work;
// no system calls; any thread. All outputs are fixed-size fields cut to fit.
#pragma once
#include <cstddef>

namespace plugin_core {

// Finds `moduleName` in `modulePath` (case-sensitive, then with the name in lower
// case) and copies the folder before the backslash that precedes it into `folder`.
// Returns false, leaving `folder` empty, when the name is not in the path.
bool ExtractPluginFolder(const char* modulePath, const char* moduleName, char* folder,
                         size_t size);

// The panel's per-user image folder for a start command's platform and game:
//   platform or game empty, or not made of letters, digits, '_' and '-' -> empty
//   (the page cannot point the panel at its parent or elsewhere);
//   "qqgame"       -> "<appData>\tamix\<game>\<platform>";
//   otherwise      -> "<parent of currentDirectory>\<game>\<platform>"
// (common::DataFolderBeside). Unlike the updater's data folder, a current folder that
// ends in the platform is not taken as it is: it is the browser's, never a data folder.
void PerUserDataFolder(const char* platform, const char* gameName, const char* appData,
                       const char* currentDirectory, char* out, size_t size);

// Updater parameters: empty for an empty start command, else "%s %d" with the
// command and the plugin window as a signed 32-bit number.
void UpdaterParameters(const char* startCommand, long windowValue, char* out, size_t size);

// Bytes of `text` to keep so that at most `maxBytes` are kept and the cut does not
// split a UTF-8 sequence (text that is not UTF-8 is cut at `maxBytes`).
size_t Utf8CutLength(const char* text, size_t maxBytes);

// Game parameters: empty for an empty start command, else " %s %d %d" with the
// command, the plugin window and mode 1.
void GameParameters(const char* startCommand, long windowValue, char* out, size_t size);

}  // namespace plugin_core
