// Installation settings: one INI file, "settings.ini", in the installation folder
// (the folder of Pulldock.exe and of the plugin DLLs). It holds the values that are
// operator choices rather than constants of the program. A missing file or a
// malformed value falls back to the documented default and yields a problem line
// for the caller to log.
#pragma once
#include <string>
#include <vector>

#include "crypt/host_crypt.h"

struct InstallSettings {
  CipherKey cipher;                         // [Cipher] KeyWord, PreScramble
  std::string statisticsHost;               // [Report] StatisticsHost
  std::string publisherName;                // [Verification] Publisher
  std::string hallAppId;                    // [Hall] AppId
  std::vector<std::string> allowedOrigins;  // [Plugin] AllowedOrigins (comma-separated)
};

InstallSettings DefaultInstallSettings();

#ifdef _WIN32
// Reads "<folder>\settings.ini" with the private-profile functions. Each problem
// (missing file, malformed value) is appended to `problems` as one readable line.
InstallSettings LoadInstallSettings(const char* folder, std::vector<std::string>* problems);
#endif
