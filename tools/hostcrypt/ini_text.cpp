/*
 * Scans INI text line by line for one key of one section. FindIniValue does the scan, and
 * ReadRawInstallSettings repeats it from the top of the text for each setting, so lookups share no
 * state and their order does not matter.
 */
#include "tools/hostcrypt/ini_text.h"

#include <cctype>
#include <sstream>

namespace {

std::string Trim(const std::string& text) {
  // The carriage return is in the set because getline splits at the line feed only and leaves it
  // at the end of a CRLF line.
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return std::string();
  size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The casts keep bytes above 127 from reaching tolower as negative numbers, for which its
    // behaviour is undefined.
    if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

common::RawSetting Find(const std::string& text, const char* section, const char* key) {
  common::RawSetting raw;
  // present tells a missing key from one whose value is empty.
  raw.present = FindIniValue(text, section, key, &raw.value);
  return raw;
}

}  // namespace

bool FindIniValue(const std::string& text, const std::string& section, const std::string& key,
                  std::string* value) {
  std::istringstream lines(text);
  std::string line;
  bool inSection = false;
  while (std::getline(lines, line)) {
    std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == ';') continue;
    if (trimmed[0] == '[') {
      size_t close = trimmed.find(']');
      // A header without a closing bracket ends the current section and opens none. "[ cipher ]"
      // matches Cipher.
      inSection = close != std::string::npos && SameName(Trim(trimmed.substr(1, close - 1)), section);
      continue;
    }
    // Splits at the first equals sign, so "A=b=c" is key A with value "b=c".
    size_t equals = trimmed.find('=');
    if (!inSection || equals == std::string::npos) continue;
    if (!SameName(Trim(trimmed.substr(0, equals)), key)) continue;
    std::string found = Trim(trimmed.substr(equals + 1));
    // The size test keeps a lone quote from counting as both ends of a pair, which would make size
    // - 2 wrap.
    if (found.size() >= 2 && found.front() == '"' && found.back() == '"') {
      found = found.substr(1, found.size() - 2);
    }
    if (value) *value = found;
    return true;
  }
  return false;
}

common::RawInstallSettings ReadRawInstallSettings(const std::string& text) {
  common::RawInstallSettings raw;
  raw.keyWord = Find(text, "Cipher", "KeyWord");
  raw.preScramble = Find(text, "Cipher", "PreScramble");
  raw.statisticsHost = Find(text, "Report", "StatisticsHost");
  raw.publisher = Find(text, "Verification", "Publisher");
  raw.appId = Find(text, "Hall", "AppId");
  raw.allowedOrigins = Find(text, "Plugin", "AllowedOrigins");
  return raw;
}
