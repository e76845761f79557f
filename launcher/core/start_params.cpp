/*
 * Turns raw command text into a StartParams record, then builds the login page address and the
 * game command from it. The launch mode and the text decide a form, and the form steers both the
 * parsing and the folder checks. Those checks read the raw text again instead of the filled
 * fields, because a field may hold a value already cut to fit. Text lands in fixed-size buffers
 * and what does not fit is dropped; a null command is read as empty text. The page's later
 * IntoGame command uses the same token and key reading, with a larger parameter buffer.
 */
#include "launcher/core/start_params.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/fixed_text.h"
#include "common/install_layout.h"
#include "common/param_value.h"
#include "launcher/launch/launch_text.h"

namespace launcher {
namespace {

constexpr size_t kWordMax = 128;           // word 1 and word 2: 127 characters
constexpr size_t kParameterTextMax = 256;  // parameter text: 255 characters
// Bounds both arrays in Tokens. The parsers read indexes 0 to 4, so anything after the sixth token
// is dropped unread.
constexpr size_t kMaxTokens = 6;
constexpr size_t kIntoGameParameterTextMax = 512;  // IntoGame's parameter text: 511 characters
constexpr size_t kIntoGameKeyMax = 16;              // IntoGame plain form: 15 characters per key

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Blank-separated tokens of a command line, each cut to its field's size by the caller.
struct Tokens {
  // Points into the split text, with no NUL at the token's end: use `length`, and keep the text
  // alive as long as the Tokens.
  const char* start[kMaxTokens];
  size_t length[kMaxTokens];
  size_t count;
};

Tokens SplitTokens(const char* text) {
  Tokens tokens{};
  const char* at = text;
  // Runs of blanks count as one separator, so a token is never empty. "#A  7" gives "#A" with
  // length 2 and "7" with length 1.
  while (tokens.count < kMaxTokens) {
    while (IsBlank(*at)) ++at;
    if (!*at) break;
    const char* end = at;
    while (*end && !IsBlank(*end)) ++end;
    tokens.start[tokens.count] = at;
    tokens.length[tokens.count] = static_cast<size_t>(end - at);
    ++tokens.count;
    at = end;
  }
  return tokens;
}

// Token `index` cut to `size` - 1 characters; empty when missing.
void TokenText(const Tokens& tokens, size_t index, char* out, size_t size) {
  if (size == 0) return;
  out[0] = '\0';
  if (index >= tokens.count) return;
  size_t length = tokens.length[index] < size - 1 ? tokens.length[index] : size - 1;
  memcpy(out, tokens.start[index], length);
  out[length] = '\0';
}

// Decimal number of token `index`, wrapped to 32 bits like a window handle on the
// wire; 0 when missing or not a number.
int32_t TokenNumber(const Tokens& tokens, size_t index) {
  char text[32];
  TokenText(tokens, index, text, sizeof text);
  // Reading stops at the first character that is no digit, so "12ab" gives 12. The cast keeps the
  // low 32 bits: 4294967295 becomes -1.
  long long value = strtoll(text, nullptr, 10);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(value)));
}

void AppendText(char* out, size_t size, const char* text) {
  size_t used = strnlen(out, size);
  // A full buffer, one without a NUL, or size 0 is left as it is. This also keeps `size - used` at
  // 2 or more for the copy.
  if (used + 1 >= size) return;
  common::CopyText(out + used, size - used, text);
}

template <size_t N>
void AppendText(char (&out)[N], const char* text) { AppendText(out, N, text); }

// The found flag is dropped here, so callers judge a value by the first character of its field. N
// comes from the array, which keeps the limit tied to the field's size.
template <size_t N>
void LookUp(const char* key, const char* text, char (&out)[N]) { common::GetParamValue(key, text, out, N); }

// The '#' form after its first two tokens: account (token 2), test switch (3), and the
// parameter text (4) with the pid, sid and game values it names.
void ReadHashForm(const Tokens& tokens, StartParams& params, char* parameterText, size_t size) {
  TokenText(tokens, 2, params.accountName, sizeof params.accountName);
  params.testEnv = TokenNumber(tokens, 3);
  // Must come before the lookups, which read pid, sid and game from this cut copy and not from the
  // whole command.
  TokenText(tokens, 4, parameterText, size);
  LookUp("pid", parameterText, params.platform);
  LookUp("sid", parameterText, params.sessionId);
  LookUp("game", parameterText, params.gameName);
}

}  // namespace

LaunchMode LaunchModeFromShowCommand(int showCommand) {
  return showCommand == 0 ? LaunchMode::Hosted : LaunchMode::Standalone;
}

void ResetStartParams(StartParams& params) { memset(&params, 0, sizeof params); }

// The shortcut text wins in either mode. After that the order of the tests matters: "ModelID="
// itself contains "ID=", so a Qzone line that also has "Key=" would be taken for Hall if Hall were
// tested first.
CommandForm ClassifyCommandLine(LaunchMode mode, const char* commandLine) {
  const char* text = commandLine ? commandLine : "";
  if (strcmp(text, "-QQGameShortCut") == 0) return CommandForm::HallShortcut;
  if (mode == LaunchMode::Hosted) {
    return text[0] == '#' ? CommandForm::HostedHash : CommandForm::HostedPlain;
  }
  if (strstr(text, "ModelID=")) return CommandForm::Qzone;
  if (strstr(text, "ID=") && strstr(text, "Key=")) return CommandForm::Hall;
  return CommandForm::Channel;
}

// Fields are written before the required ones are judged, so a false result can leave `params`
// partly filled. The hall shortcut and the hosted forms return false without touching it.
bool ParseStandaloneCommand(CommandForm form, const char* commandLine, StartParams& params) {
  const char* text = commandLine ? commandLine : "";
  switch (form) {
    case CommandForm::Qzone:
      LookUp("ID", text, params.openId);
      LookUp("Key", text, params.openKey);
      LookUp("pfkey", text, params.pfKey);
      LookUp("ModelID", text, params.modelId);
      LookUp("PID", text, params.webId);
      common::CopyText(params.platform, "zrk-qzone");
      common::CopyText(params.gameName, "kvrq");
      // An empty modelId does not fail the parse, though AppendLoginQuery chooses its query by
      // that field.
      return params.openId[0] && params.openKey[0] && params.pfKey[0];
    case CommandForm::Hall:
      LookUp("ID", text, params.openId);
      LookUp("Key", text, params.openKey);
      LookUp("PROCPARA", text, params.procPara);
      common::CopyText(params.platform, "qqgame");
      common::CopyText(params.gameName, "kvrq");
      common::CopyText(params.webId, "0");
      return params.openId[0] && params.openKey[0];
    case CommandForm::Channel:
      LookUp("pid", text, params.platform);
      LookUp("game", text, params.gameName);
      LookUp("vdchannel", text, params.vdChannel);
      return params.platform[0] && params.gameName[0];
    default:
      return false;
  }
}

// Judges no values: UnsafeFolderValue and EmptyFolderValue do that on the same text. In the plain
// form "A 8000 0 pid=x,game=y" gives gameCommand "A 8000", platform "x" and gameName "y".
void ParseHostedCommand(const char* commandLine, StartParams& params) {
  const char* text = commandLine ? commandLine : "";
  Tokens tokens = SplitTokens(text);
  char word1[kWordMax];
  TokenText(tokens, 0, word1, sizeof word1);
  int32_t number1 = TokenNumber(tokens, 1);
  if (text[0] == '#') {
    char parameterText[kParameterTextMax];
    ReadHashForm(tokens, params, parameterText, sizeof parameterText);
    common::FormatText(params.gameCommand, sizeof params.gameCommand, "%s %d %s %d %s", word1,
                   number1, params.accountName, params.testEnv, parameterText);
    return;
  }
  common::FormatText(params.gameCommand, sizeof params.gameCommand, "%s %d", word1, number1);
  LookUp("pid", text, params.platform);
  LookUp("sid", text, params.sessionId);
  LookUp("game", text, params.gameName);
}

int32_t HostWindowFromCommandLine(const char* wholeCommandLine) {
  const char* text = wholeCommandLine ? wholeCommandLine : "";
  const char* end = text + strlen(text);
  while (end > text && IsBlank(end[-1])) --end;
  const char* start = end;
  while (start > text && !IsBlank(start[-1])) --start;
  const char* digits = start < end && *start == '-' ? start + 1 : start;
  constexpr size_t kMaxDigits = 10;  // 4294967295
  // Catches an empty token and a lone '-'. The limit of ten digits also keeps the sum below far
  // from overflowing a long long.
  if (digits == end || static_cast<size_t>(end - digits) > kMaxDigits) return 0;
  long long value = 0;
  for (const char* at = digits; at < end; ++at) {
    if (*at < '0' || *at > '9') return 0;
    value = value * 10 + (*at - '0');
  }
  if (digits != start) value = -value;
  // Accepts -2147483648 to 4294967295, so both spellings of a handle meet: "4294967294" and "-2"
  // each return -2.
  if (value < INT32_MIN || value > static_cast<long long>(UINT32_MAX)) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(value)));
}

namespace {

bool IsFolderCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool EndsPair(char c) { return c == '\0' || IsBlank(c) || c == ',' || c == ';'; }

// The value of `key` found as the scanner finds it (the first occurrence at the start
// of the text or after a blank, ',', ';' or '.'), checked up to the end of its
// key=value pair. True when there is none or it holds only folder characters.
bool FolderSafeValue(const char* key, const char* text) {
  const size_t keyLength = strlen(key);
  for (const char* at = strstr(text, key); at; at = strstr(at + 1, key)) {
    // The start of the text is tested first, so at[-1] never reads before it. A hit inside another
    // word, such as "pid" in "xpid=1", is passed over.
    if (at != text && !IsBlank(at[-1]) && at[-1] != ',' && at[-1] != ';' && at[-1] != '.')
      continue;
    // The '=' need not touch the key, and blanks after it are skipped: "pid = a/b" is judged by
    // "a/b" and fails at '/'.
    const char* value = strchr(at + keyLength, '=');
    if (!value) return true;
    ++value;
    while (IsBlank(*value)) ++value;
    for (; !EndsPair(*value); ++value) {
      if (!IsFolderCharacter(*value)) return false;
    }
    return true;
  }
  return true;
}

// The text a form reads pid and game from: the whole command, or the '#' form's
// parameter text (`buffer`). Null for the forms with constant names.
const char* FolderValueText(CommandForm form, const char* text, char* buffer, size_t size) {
  switch (form) {
    case CommandForm::Channel:
    case CommandForm::HostedPlain:
      return text;
    case CommandForm::HostedHash:
      // Callers pass a buffer of the same size as the parser's own, so the check sees the
      // parameter text cut at the same character as the parse does.
      TokenText(SplitTokens(text), 4, buffer, size);
      return buffer;
    default:
      return nullptr;
  }
}

// True when `key` is missing from `text` or its value, as the scanner reads it, is empty.
bool EmptyValue(const char* key, const char* text) {
  // One character and the NUL are enough to tell an empty value from a filled one.
  char value[2];
  return !common::GetParamValue(key, text, value, sizeof value) || !value[0];
}

}  // namespace

const char* UnsafeFolderValue(CommandForm form, const char* commandLine) {
  char parameterText[kParameterTextMax];
  const char* text = FolderValueText(form, commandLine ? commandLine : "", parameterText,
                                     sizeof parameterText);
  if (!text) return nullptr;  // constant platform and game
  if (!FolderSafeValue("pid", text)) return "pid";
  if (!FolderSafeValue("game", text)) return "game";
  return nullptr;
}

const char* EmptyFolderValue(CommandForm form, const char* commandLine) {
  // Leaves only forms for which FolderValueText returns a text, so `text` needs no null check
  // below. A '#' command without a fifth token gives an empty text and is reported as "pid".
  if (form != CommandForm::HostedPlain && form != CommandForm::HostedHash) return nullptr;
  char parameterText[kParameterTextMax];
  const char* text = FolderValueText(form, commandLine ? commandLine : "", parameterText,
                                     sizeof parameterText);
  if (EmptyValue("pid", text)) return "pid";
  if (EmptyValue("game", text)) return "game";
  return nullptr;
}

// Judges a finished value, not a command: a blank, ',' or ';' does not end it but makes it fail.
bool IsFolderValue(const char* value) {
  if (!value || !*value) return false;
  for (const char* at = value; *at; ++at) {
    if (!IsFolderCharacter(*at)) return false;
  }
  return true;
}

// The result points to a string literal, so it stays valid after the local buffers are gone.
const char* IntoGameFolderFault(const char* command) {
  const char* text = command ? command : "";
  if (text[0] == '#') {
    char parameterText[kIntoGameParameterTextMax];
    TokenText(SplitTokens(text), 4, parameterText, sizeof parameterText);
    for (const char* key : {"pid", "game"}) {
      if (!FolderSafeValue(key, parameterText) || EmptyValue(key, parameterText)) return key;
    }
    return nullptr;
  }
  // Both keys are checked for bad characters before either is checked for being empty:
  // "pid=,game=a/b" reports "game" here, while the same parameter text in the '#' form reports
  // "pid".
  for (const char* key : {"pid", "game"}) {
    if (!FolderSafeValue(key, text)) return key;
  }
  // The plain form replaces both only when both keys are there.
  char value[2];
  bool both = common::GetParamValue("pid", text, value, sizeof value) &&
              common::GetParamValue("game", text, value, sizeof value);
  if (both && EmptyValue("pid", text)) return "pid";
  if (both && EmptyValue("game", text)) return "game";
  return nullptr;
}

void CopyPlatformToWebId(StartParams& params) { common::CopyText(params.webId, params.platform); }

// Has to run before AppendLoginQuery, which puts pf into the modelId query as it stands at that
// moment.
void ApplyPfFallback(StartParams& params) {
  if (!params.pf[0]) common::CopyText(params.pf, "qzone");
}

void ServerIniSection(const StartParams& params, char* out, size_t size) {
  common::CopyText(out, size, common::GameSectionName(params.platform, params.gameName).c_str());
}

bool AppendLoginQuery(StartParams& params) {
  char* url = params.loginPageUrl;
  const size_t size = sizeof params.loginPageUrl;
  // Tested before openId because the Qzone form fills both; the other way round, its starts would
  // get the hall query. Each call appends again, so one call per address.
  if (params.modelId[0]) {
    const char* parts[] = {"?openid=", params.openId, "&openkey=", params.openKey,
                           "&pfkey=", params.pfKey, "&pf=", params.pf};
    for (const char* part : parts) AppendText(url, size, part);
    if (params.webId[0]) {
      AppendText(url, size, "&webid=");
      AppendText(url, size, params.webId);
    }
    return true;
  }
  if (params.openId[0]) {
    const char* parts[] = {"?openid=", params.openId, "&openkey=", params.openKey,
                           "&pf=qqgame", "&webid=0"};
    for (const char* part : parts) AppendText(url, size, part);
    return false;
  }
  if (params.vdChannel[0]) {
    // The channel text is added without a key name: "a.html" and "c3" give "a.html?c3", while
    // "a.html?x=1" becomes "a.html?x=1&c3".
    AppendText(url, size, strchr(url, '?') ? "&" : "?");
    AppendText(url, size, params.vdChannel);
  }
  return false;
}

// The search is case-sensitive and runs on the copy, so a path whose name was cut off by `size`
// also returns false.
bool CutProgramFolder(const char* modulePath, char* out, size_t size) {
  common::CopyText(out, size, modulePath);
  char* name = strstr(out, "Pulldock.exe");
  if (!name) return false;
  // Cut before the backslash that precedes the name.
  for (char* at = name; at > out;) {
    // Stepping back first keeps `at` inside `out`. "C:\Game\Pulldock.exe" becomes "C:\Game"; with
    // no backslash before the name, the cut falls at the name itself.
    --at;
    if (*at == '\\') {
      *at = '\0';
      return true;
    }
  }
  *name = '\0';
  return true;
}

void BuildServerIniPath(const char* folder, StartParams& params) {
  // Supplies the backslash that CutProgramFolder removed.
  common::FormatText(params.serverIniPath, sizeof params.serverIniPath, "%s\\server.ini", folder);
}

bool ApplyIntoGameCommand(const char* command, int32_t mainWindow, StartParams& params) {
  const char* text = command ? command : "";
  // Has to come before the first write, so that a refused command leaves gameCommand, accountName
  // and the rest as they were.
  if (IntoGameFolderFault(text)) {
    // No download may start with what the page named, nor with the earlier values.
    params.platform[0] = '\0';
    params.gameName[0] = '\0';
    return false;
  }
  Tokens tokens = SplitTokens(text);
  char word1[kWordMax];
  TokenText(tokens, 0, word1, sizeof word1);
  int32_t number1 = TokenNumber(tokens, 1);
  if (text[0] == '#') {
    char parameterText[kIntoGameParameterTextMax];
    ReadHashForm(tokens, params, parameterText, sizeof parameterText);
    // Runs after pid, sid and game were read, so text pushed off the end by the hand-off prefix
    // cannot change them. With window 4242, "pid=qqgame,game=g" becomes
    // "pulldockhandle=4242;pid=qqgame,game=g".
    if (strcmp(params.platform, "qqgame") == 0) {
      std::string handOff = launcher::HallHandOffText(mainWindow, parameterText);
      common::CopyText(parameterText, handOff.c_str());
    }
    common::FormatText(params.gameCommand, sizeof params.gameCommand, "%s %d %s %d %s", word1,
                       number1, params.accountName, params.testEnv, parameterText);
    return true;
  }
  common::FormatText(params.gameCommand, sizeof params.gameCommand, "%s %d", word1, number1);
  // Read into locals so that a command naming just one key leaves both old values in place;
  // gameCommand has been replaced by then either way.
  char platform[kIntoGameKeyMax];
  char gameName[kIntoGameKeyMax];
  bool hasPlatform = common::GetParamValue("pid", text, platform, sizeof platform);
  bool hasGame = common::GetParamValue("game", text, gameName, sizeof gameName);
  if (hasPlatform && hasGame) {
    common::CopyText(params.platform, platform);
    common::CopyText(params.gameName, gameName);
  }
  return true;
}

}  // namespace launcher
