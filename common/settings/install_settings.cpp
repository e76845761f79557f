/*
 * Turns the text values of settings.ini into an InstallSettings. Reading and judging are separate
 * steps: ReadRawInstallSettings collects the strings through a callback, which
 * ReadRawInstallSettingsText backs with an IniReader, and ResolveInstallSettings lays the valid
 * ones over DefaultInstallSettings. A bad value does not stop the load; it falls back and adds a
 * line to the optional problems list. The parsers that fill an output leave it untouched on
 * failure, and the resolver relies on this to keep its defaults.
 */
#include "common/settings/install_settings.h"

#include <cctype>

#include "common/settings/ini_reader.h"
#include "common/text_trim.h"

namespace common {

namespace {

const char kDefaultStatisticsHost[] = "127.0.0.1";
const char kDefaultPublisher[] = "Zarn Games Test Publisher";
const char kDefaultAppId[] = "0";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Lower(std::string text) {
  // tolower is undefined for negative values, which plain char can give for bytes above 127, hence
  // the cast.
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

bool IsHostChar(char c) {
  return isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}

// A bracketed IPv6 literal or a name / IPv4 address of host characters.
bool IsHost(const std::string& host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    // Something must stand between the brackets: [] is refused, [::1] passes.
    if (host.size() < 3 || host.back() != ']') return false;
    for (size_t i = 1; i + 1 < host.size(); ++i) {
      if (HexValue(host[i]) < 0 && host[i] != ':' && host[i] != '.') return false;
    }
    return true;
  }
  for (char c : host) {
    if (!IsHostChar(c)) return false;
  }
  return true;
}

bool IsPort(const std::string& port) {
  // At most five digits keeps stol from overflowing and throwing; 65536 gets through here and
  // fails the range check below.
  if (port.empty() || port.size() > 5) return false;
  for (char c : port) {
    if (!isdigit(static_cast<unsigned char>(c))) return false;
  }
  long value = std::stol(port);
  return value > 0 && value <= 65535;
}

void Problem(std::vector<std::string>* problems, const std::string& line) {
  // Callers that do not want the messages pass null.
  if (problems) problems->push_back(line);
}

// A string setting: missing keeps the default quietly, empty keeps it with a problem line.
std::string TextOrDefault(const RawSetting& raw, const char* name, const char* fallback,
                          std::vector<std::string>* problems) {
  if (!raw.present) return fallback;
  std::string value = Trim(raw.value);
  if (value.empty()) {
    Problem(problems, std::string("settings.ini: ") + name + " is empty; using \"" + fallback +
                          "\"");
    return fallback;
  }
  return value;
}

}  // namespace

InstallSettings DefaultInstallSettings() {
  InstallSettings settings;
  settings.cipher = DefaultCipherKey();
  settings.statisticsHost = kDefaultStatisticsHost;
  settings.publisherName = kDefaultPublisher;
  settings.hallAppId = kDefaultAppId;
  return settings;  // no allowed origins: no page may script the plugins
}

bool ParseKeyWord(const std::string& text, uint32_t* keyWord) {
  std::string digits = Trim(text);
  // A bare 0x is too short to lose its prefix and then fails on the x.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits = digits.substr(2);
  }
  // Eight hex digits fill the 32-bit word exactly, so the shifts below never push a digit out. 1F
  // becomes 1, then 1 * 16 + 15 = 31.
  if (digits.empty() || digits.size() > 8) return false;
  uint32_t value = 0;
  for (char c : digits) {
    int digit = HexValue(c);
    if (digit < 0) return false;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  if (keyWord) *keyWord = value;
  return true;
}

bool ParsePreScramble(const std::string& text, uint8_t (&table)[6]) {
  std::string digits = Trim(text);
  if (digits.size() != 12) return false;
  // Collected in a local array first, so that a bad digit near the end cannot leave the caller's
  // table half changed; the resolver passes the table that already holds the default.
  uint8_t parsed[6];
  for (size_t i = 0; i < 6; ++i) {
    int high = HexValue(digits[2 * i]), low = HexValue(digits[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    parsed[i] = static_cast<uint8_t>(high * 16 + low);
  }
  for (size_t i = 0; i < 6; ++i) table[i] = parsed[i];
  return true;
}

bool ParseManifestPolicy(const std::string& text, ManifestPolicy* policy) {
  std::string word = Lower(Trim(text));
  // Matching against ManifestPolicyText keeps one spelling for reading and printing. A new policy
  // has to be added to this list as well as to that switch.
  for (ManifestPolicy known : {ManifestPolicy::kRequired, ManifestPolicy::kOptional, ManifestPolicy::kOff}) {
    if (word == ManifestPolicyText(known)) {
      if (policy) *policy = known;
      return true;
    }
  }
  return false;
}

const char* ManifestPolicyText(ManifestPolicy policy) {
  switch (policy) {
    case ManifestPolicy::kRequired: return "required";
    case ManifestPolicy::kOptional: return "optional";
    case ManifestPolicy::kOff: return "off";
  }
  // Reached only by a value outside the named policies; it reads as the same word the resolver
  // falls back to.
  return "required";
}

bool ParseSwitch(const std::string& text, bool* on) {
  const std::string word = Trim(text);
  // Only these two exact texts count after trimming: 01, true and yes are refused.
  if (word != "0" && word != "1") return false;
  if (on) *on = word == "1";
  return true;
}

bool ParseAppId(const std::string& text) {
  std::string digits = Trim(text);
  // Ten digits cannot overflow stoull, but they can exceed 32 bits: 4294967295 is accepted,
  // 4294967296 fails the comparison below.
  if (digits.empty() || digits.size() > 10) return false;
  for (char c : digits) {
    if (!isdigit(static_cast<unsigned char>(c))) return false;
  }
  return std::stoull(digits) <= 0xFFFFFFFFull;
}

bool NormalizeOrigin(const std::string& text, std::string* origin) {
  std::string value = Trim(text);
  size_t schemeEnd = value.find("://");
  if (schemeEnd == std::string::npos) return false;
  std::string scheme = Lower(value.substr(0, schemeEnd));
  if (scheme != "http" && scheme != "https") return false;
  std::string authority = value.substr(schemeEnd + 3);
  if (!authority.empty() && authority.back() == '/') authority.pop_back();

  std::string host = authority, port;
  size_t colon = authority.rfind(':');
  // A last colon with a ']' after it belongs to an IPv6 literal, as in [::1], and starts no port;
  // in [::1]:8080 it comes after the bracket and does.
  if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    if (!IsPort(port)) return false;
    if ((scheme == "http" && std::stol(port) == 80) ||
        (scheme == "https" && std::stol(port) == 443)) {
      port.clear();
    }
  }
  if (!IsHost(host)) return false;  // also refuses paths, queries and user names
  if (origin) *origin = scheme + "://" + Lower(host) + (port.empty() ? "" : ":" + port);
  return true;
}

std::vector<std::string> ParseOriginList(const std::string& text,
                                         std::vector<std::string>* problems) {
  std::vector<std::string> origins;
  size_t start = 0;
  // With <= a text that ends in a comma yields one last blank entry, and so does an empty text;
  // then start becomes size() + 1 and the loop ends.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string entry = Trim(text.substr(start, comma - start));
    std::string origin;
    if (entry.empty()) {
      // blank entries (",," or a trailing comma) are harmless
    } else if (NormalizeOrigin(entry, &origin)) {
      // Order and duplicates are kept as written.
      origins.push_back(origin);
    } else {
      Problem(problems, "settings.ini: AllowedOrigins entry \"" + entry +
                            "\" is not an origin such as https://game.example.com; ignored");
    }
    start = comma + 1;
  }
  return origins;
}

// The problem lines in ResolveInstallSettings repeat these section and key names, so a renamed
// setting must change in both places.
RawInstallSettings ReadRawInstallSettings(const SettingReader& read) {
  RawInstallSettings raw;
  raw.keyWord = read("Cipher", "KeyWord");
  raw.preScramble = read("Cipher", "PreScramble");
  raw.statisticsHost = read("Report", "StatisticsHost");
  raw.publisher = read("Verification", "Publisher");
  raw.manifest = read("Verification", "Manifest");
  raw.keepAlive = read("Download", "KeepAlive");
  raw.appId = read("Hall", "AppId");
  raw.allowedOrigins = read("Plugin", "AllowedOrigins");
  return raw;
}

RawInstallSettings ReadRawInstallSettingsText(const std::string& text) {
  IniReader ini(text);
  // The lambda borrows ini, which lives long enough because the reader is used only during this
  // call. A key without '=' also gives nullopt and so counts as not present.
  return ReadRawInstallSettings([&ini](const char* section, const char* key) {
    std::optional<std::string> value = ini.Find(section, key);
    return value ? RawSetting{true, *value} : RawSetting{};
  });
}

InstallSettings ResolveInstallSettings(const RawInstallSettings& raw,
                                       std::vector<std::string>* problems) {
  InstallSettings settings = DefaultInstallSettings();
  if (raw.keyWord.present && !ParseKeyWord(raw.keyWord.value, &settings.cipher.keyWord)) {
    Problem(problems, "settings.ini: [Cipher] KeyWord \"" + raw.keyWord.value +
                          "\" is not a hex word such as 0x5A61726E; using the default");
  }
  if (raw.preScramble.present &&
      !ParsePreScramble(raw.preScramble.value, settings.cipher.preScramble)) {
    Problem(problems, "settings.ini: [Cipher] PreScramble \"" + raw.preScramble.value +
                          "\" is not 12 hex digits; using the default");
  }
  settings.statisticsHost = TextOrDefault(raw.statisticsHost, "[Report] StatisticsHost",
                                          kDefaultStatisticsHost, problems);
  settings.publisherName =
      TextOrDefault(raw.publisher, "[Verification] Publisher", kDefaultPublisher, problems);
  // A value that is not understood must not weaken the check: it takes "required".
  if (raw.manifest.present && !ParseManifestPolicy(raw.manifest.value, &settings.manifestPolicy)) {
    // Assigned outright, so the rule holds whatever default the policy field carries.
    settings.manifestPolicy = ManifestPolicy::kRequired;
    Problem(problems, "settings.ini: [Verification] Manifest \"" + raw.manifest.value +
                          "\" is not required, optional or off; using \"required\"");
  }
  // The message promises 0 but nothing is assigned here, so its wording depends on the default of
  // keepAlive.
  if (raw.keepAlive.present && !ParseSwitch(raw.keepAlive.value, &settings.keepAlive)) {
    Problem(problems, "settings.ini: [Download] KeepAlive \"" + raw.keepAlive.value +
                          "\" is not 0 or 1; using 0");
  }
  if (raw.appId.present) {
    if (ParseAppId(raw.appId.value)) {
      // ParseAppId only checks; the trimmed text itself is stored, so 007 stays 007.
      settings.hallAppId = Trim(raw.appId.value);
    } else {
      Problem(problems, "settings.ini: [Hall] AppId \"" + raw.appId.value +
                            "\" is not a decimal number; using \"" + kDefaultAppId + "\"");
    }
  }
  // A list without one valid entry ends like a missing one: no origin is allowed.
  if (raw.allowedOrigins.present) {
    settings.allowedOrigins = ParseOriginList(raw.allowedOrigins.value, problems);
  }
  return settings;
}

}  // namespace common
