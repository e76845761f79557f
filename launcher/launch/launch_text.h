// Texts of the game launch and of the hand-offs: game folder, game arguments,
// hall hand-off text, self-update arguments, the "navigator.cfg" list.
// Portable; no system calls; any thread.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace launcher {

constexpr size_t kGameFolderSize = 512;   // game folder buffer, NUL included
constexpr size_t kHandOffTextSize = 512;  // "pulldockhandle=%d;%s", NUL included
constexpr size_t kNavigatorLineMax = 127; // characters of one "navigator.cfg" line

// The game folder for `platform`/`gameName` seen from `currentDir`: the engine's data
// folder (common::DataFolderFor, never the old environment's).
// `appDataDir` is the roaming application-data folder (used for "qqgame").
// Empty when `platform` is empty; cut to kGameFolderSize - 1 characters.
std::string GameFolderFor(const char* platform, const char* gameName,
                          const char* currentDir, const char* appDataDir);

// "%s %d %d %s": game command, window handle, mode number (1 hosted, 2 standalone),
// platform. Empty when `gameCommand` is empty (the game then gets no arguments).
std::string GameArguments(const char* gameCommand, int window, int mode,
                          const char* platform);

// "pulldockhandle=%d;%s", cut to kHandOffTextSize - 1 characters.
std::string HallHandOffText(int mainWindow, const char* parameterText);

// "%lu %s %s %d %s" for Orvpatch.exe: process id, new launcher path, launcher to
// replace (blanks of both paths become '|'), 1 when standalone, the command line.
std::string SelfUpdateArguments(unsigned long processId, const char* currentDir,
                                bool standalone, const char* commandLine);

// Process file names of "navigator.cfg": one per line, line breaks removed, each
// cut to kNavigatorLineMax characters; empty lines are skipped.
std::vector<std::string> ParseNavigatorList(const std::string& text);

// Case-insensitive (ASCII) comparison of process file names.
bool SameProcessName(const char* a, const char* b);

}  // namespace launcher
