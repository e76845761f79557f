// Installation settings: one INI file, "settings.ini", in the installation folder
// (the folder of Pulldock.exe and of the plugin DLLs). It holds the values that are
// operator choices rather than constants of the program. A missing file or a
// malformed value falls back to the documented default and yields a problem line
// for the caller to log. Portable except LoadInstallSettings; no locks.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/crypt/host_crypt.h"

namespace common {

// What the engine asks of a version's signed manifest ([Verification] Manifest).
enum class ManifestPolicy {
  kRequired,  // "required": no update without a valid manifest
  kOptional,  // "optional": checked when the host has one (hosts published before have none)
  kOff,       // "off": not fetched
};

struct InstallSettings {
  CipherKey cipher;                         // [Cipher] KeyWord, PreScramble
  std::string statisticsHost;               // [Report] StatisticsHost
  std::string publisherName;                // [Verification] Publisher
  ManifestPolicy manifestPolicy = ManifestPolicy::kOptional;  // [Verification] Manifest
  bool keepAlive = false;                   // [Download] KeepAlive: reuse connections
  std::string hallAppId;                    // [Hall] AppId
  std::vector<std::string> allowedOrigins;  // [Plugin] AllowedOrigins (comma-separated)
};

InstallSettings DefaultInstallSettings();

#ifdef _WIN32
// Reads "<folder>\settings.ini" with the private-profile functions. Each problem
// (missing file, malformed value) is appended to `problems` as one readable line.
InstallSettings LoadInstallSettings(const char* folder, std::vector<std::string>* problems);
// The same for a settings file given by its full path.
InstallSettings LoadInstallSettingsFile(const char* path, std::vector<std::string>* problems);
#endif

// --- Portable parts of the reader -------------------------------------------------

// One value as read from the file; `present` is false when the key or the file is missing.
struct RawSetting {
  bool present = false;
  std::string value;
};

struct RawInstallSettings {
  RawSetting keyWord, preScramble, statisticsHost, publisher, manifest, keepAlive, appId, allowedOrigins;
};

// Reads every setting with `read(section, key)`: the one list of where each setting
// lives in settings.ini, for the Windows reader and the portable one alike.
using SettingReader = std::function<RawSetting(const char* section, const char* key)>;
RawInstallSettings ReadRawInstallSettings(const SettingReader& read);

// The raw settings in the text of a settings.ini, found as the installation finds them
// (see IniReader).
RawInstallSettings ReadRawInstallSettingsText(const std::string& text);

// Turns raw values into settings: missing keys take their default silently, malformed
// or empty ones take their default and add a problem line (an empty AllowedOrigins is
// valid and allows nothing).
InstallSettings ResolveInstallSettings(const RawInstallSettings& raw,
                                       std::vector<std::string>* problems);

// "0x5A61726E" or "5A61726E": 1 to 8 hex digits.
bool ParseKeyWord(const std::string& text, uint32_t* keyWord);
// Exactly 12 hex digits, two per table byte in order: "3CA517E2589B".
bool ParsePreScramble(const std::string& text, uint8_t (&table)[6]);
// "required", "optional" or "off", in any letter case.
bool ParseManifestPolicy(const std::string& text, ManifestPolicy* policy);
const char* ManifestPolicyText(ManifestPolicy policy);
// "0" or "1" (blanks around allowed).
bool ParseSwitch(const std::string& text, bool* on);
// Decimal digits only, as the hall's application id.
bool ParseAppId(const std::string& text);

// Comma-separated origins such as "https://game.example.com, http://127.0.0.1:8080".
// Each entry becomes its normal form (see NormalizeOrigin); entries that are not an
// origin are left out and named in `problems`.
std::vector<std::string> ParseOriginList(const std::string& text,
                                         std::vector<std::string>* problems);

// Normal form of a web origin: "http" or "https", "://", host, optional port; scheme
// and host lower-cased, the scheme's default port and one trailing slash dropped.
// Returns false for anything else (paths, queries, credentials, other schemes).
bool NormalizeOrigin(const std::string& text, std::string* origin);

}  // namespace common
