// The launcher's start parameters and the rules that fill them from the command
// line, the show command and server.ini values. Portable: no system calls.
// StartParams is written by start-up on the main thread before any other thread
// exists (and once more by IntoGame); after that every thread only reads it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace launcher {

enum class LaunchMode {
  Hosted = 1,      // started hidden by a browser plugin
  Standalone = 2,  // started by the user, a shortcut or the game hall
};

// Show command 0 (SW_HIDE) means a plugin started us.
LaunchMode LaunchModeFromShowCommand(int showCommand);

// Fixed-size ANSI fields; sizes include the NUL, values are cut to fit.
struct StartParams {
  char commandLine[512];
  char serverIniPath[512];
  char openId[64];
  char openKey[64];
  char pfKey[64];
  char modelId[64];
  char webId[32];
  char platform[32];
  char gameName[32];
  char pf[32];
  char vdChannel[64];
  char sessionId[32];
  char accountName[32];
  int32_t testEnv;
  char procPara[128];
  char loginPageUrl[512];
  char exeFile[32];
  char gameCommand[512];
  // Numeric value of the host window handle (signed 32-bit on the wire).
  intptr_t hostWindow;
};

// Clears every field.
void ResetStartParams(StartParams& params);

// The shapes a command line can take.
enum class CommandForm {
  HallShortcut,  // exactly "-QQGameShortCut"
  Qzone,         // standalone, contains "ModelID="
  Hall,          // standalone, contains "ID=" and "Key="
  Channel,       // standalone, anything else
  HostedPlain,   // hosted, first character is not '#'
  HostedHash,    // hosted, first character is '#'
};

CommandForm ClassifyCommandLine(LaunchMode mode, const char* commandLine);

// Fills the fields of a standalone form from `commandLine` (Qzone, Hall or Channel).
// Returns false when a required value is missing or empty. Looking up `pf` in
// config.ini is the caller's business (see ApplyPfFallback).
bool ParseStandaloneCommand(CommandForm form, const char* commandLine, StartParams& params);

// Fills gameCommand, accountName, testEnv, platform, sessionId and gameName from a
// hosted command line (plain or '#' form). Missing tokens leave their field empty or
// 0. The window handle is not taken here: see HostWindowFromCommandLine.
void ParseHostedCommand(const char* commandLine, StartParams& params);

// The plugin window of a hosted start: the last blank-separated token of the whole
// command line, read before the line is cut to its field (a cut would drop digits
// and name another window). A signed or unsigned 32-bit decimal number, wrapped to
// 32 bits; 0 when the token is missing or is not wholly such a number.
int32_t HostWindowFromCommandLine(const char* wholeCommandLine);

// `pid` and `game` pick folders and server.ini sections, so their values may hold
// only letters, digits, '_' and '-'. The value is read as written in the command, up
// to the next blank, ',' or ';' (so "pid=..\\x" or "pid=abc.def" is refused, not
// shortened to a harmless text); in the '#' form only the parameter text is read.
// Returns the key of the first value that holds anything else ("pid" or "game"), or
// null when both are acceptable (an empty value is judged by EmptyFolderValue) or the
// form takes neither from the command.
const char* UnsafeFolderValue(CommandForm form, const char* commandLine);

// The hosted forms need both values: an empty or missing pid or game would fall back
// to the section "Default" and put the data folder above the program folder. Returns
// the key of the first value the form's text lacks (as the scanner reads it), or null.
// The standalone channel form requires both already (ParseStandaloneCommand).
const char* EmptyFolderValue(CommandForm form, const char* commandLine);

// A value that may name a folder and a section: not empty, only letters, digits, '_'
// and '-'. The last check before a download starts, whatever set the value.
bool IsFolderValue(const char* value);

// The login page's IntoGame command, judged on the text it reads the values from (the
// '#' form's parameter text, or the whole plain text): "pid" or "game" when a value is
// not made of folder characters, or is empty where it would be applied (always in the
// '#' form; in the plain form when both keys are present). Null when acceptable.
const char* IntoGameFolderFault(const char* command);

// After a hosted parse: webId := the first 31 characters of platform.
void CopyPlatformToWebId(StartParams& params);

// `pf` stays as looked up, or becomes "qzone" when empty.
void ApplyPfFallback(StartParams& params);

// "%s_%s" of platform and gameName when both are non-empty, else "Default".
void ServerIniSection(const StartParams& params, char* out, size_t size);

// Appends the login page query to loginPageUrl (values are not encoded).
// Returns true when the query uses modelId (the caller then sets the process's
// application user model id first).
bool AppendLoginQuery(StartParams& params);

// Program folder: `modulePath` cut before the backslash that precedes
// "Pulldock.exe". Returns false (and leaves `out` a copy of the path) when the
// name is not in the path.
bool CutProgramFolder(const char* modulePath, char* out, size_t size);

// "%s\\server.ini" with the (cut) program path.
void BuildServerIniPath(const char* folder, StartParams& params);

// The login page's IntoGame start command, applied to the start parameters:
// - '#' form: six tokens as in the hosted '#' form (the parameter text may hold 511
//   characters, the sixth token is not used); "pid", "sid" and "game" are read from the
//   parameter text. For platform "qqgame" the parameter text gets the hall hand-off
//   text in front ("pulldockhandle=<mainWindow>;"). gameCommand := "%s %d %s %d %s".
// - plain form: word 1 and number 1 make gameCommand ("%s %d"); "pid" and "game" of
//   the whole text (15 characters each) replace platform and gameName only when both
//   keys are present.
// A command with an IntoGameFolderFault changes nothing but clears platform and
// gameName, so that no download can start from it; returns false then.
bool ApplyIntoGameCommand(const char* command, int32_t mainWindow, StartParams& params);

}  // namespace launcher
