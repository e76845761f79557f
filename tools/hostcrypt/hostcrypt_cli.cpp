/*
 * Turns one host value into the hex digits of its enciphered form, or such digits back into text.
 * RunHostCrypt answers a lone help request first, then lets ParseOptions pick out the settings
 * path, the value and the direction, then has ReadCipherKey settle the key, and only after that
 * encodes or decodes. A stage that fails writes its reason to err and ends the run with its own
 * exit code, so out receives nothing but a result or the requested help text.
 */
#include "tools/hostcrypt/hostcrypt_cli.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/crypt/host_crypt.h"
#include "common/crypt/host_encode.h"
#include "common/settings/install_settings.h"

namespace {

const char kUsage[] =
    "usage: hostcrypt [--settings PATH] VALUE\n"
    "       hostcrypt [--settings PATH] --decode HEX\n"
    "\n"
    "Enciphers a host value (at most 32 bytes, e.g. 127.0.0.1:8080/res/) for a\n"
    "server.ini section whose \"compress\" is 1, printing 64 hex digits.\n"
    "--decode turns such 64 hex digits back into the value, to check them.\n"
    "--settings names the installation's settings.ini, whose [Cipher] KeyWord\n"
    "and PreScramble are used; without it the built-in defaults are used.\n";

struct Options {
  const char* settingsPath = nullptr;
  const char* value = nullptr;
  bool decode = false;
};

bool ParseOptions(int argc, const char* const* argv, Options* options, std::ostream& err) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (strcmp(arg, "--settings") == 0) {
      if (i + 1 >= argc) {
        err << "hostcrypt: --settings needs a file name\n";
        return false;
      }
      // The increment consumes the file name, so the next turn of the loop does not take it for
      // the value. When the option is repeated, the last name counts.
      options->settingsPath = argv[++i];
    } else if (strcmp(arg, "--decode") == 0) {
      options->decode = true;
    } else if (strcmp(arg, "--") == 0 && i + 1 < argc && !options->value && i + 2 == argc) {
      // Reached only when the bare -- is the last argument but one and no value came before it:
      // for "hostcrypt -- --x", i is 1 and argc is 3, so --x becomes the value. In any other place
      // a bare -- falls through to the unknown option message.
      options->value = argv[++i];  // a value that itself starts with "--"
    } else if (strncmp(arg, "--", 2) == 0) {
      err << "hostcrypt: unknown option " << arg << "\n";
      return false;
    } else if (!options->value) {
      options->value = arg;
    } else {
      err << "hostcrypt: give exactly one value\n";
      return false;
    }
  }
  // Tests for a null pointer, not for an empty text: an empty argument is a value and can be
  // enciphered.
  if (!options->value) {
    err << "hostcrypt: no value given\n";
    return false;
  }
  return true;
}

// The cipher key of the installation whose settings file is named (defaults otherwise).
bool ReadCipherKey(const char* settingsPath, common::CipherKey* key, std::ostream& err) {
  *key = common::DefaultCipherKey();
  // The defaults stored just above stand when no file is named, so this path cannot fail.
  if (!settingsPath) return true;
  std::ifstream file(settingsPath, std::ios::binary);
  if (!file) {
    err << "hostcrypt: cannot read settings file " << settingsPath << "\n";
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  // Read as the installation's private-profile reader reads it, and resolved alike.
  std::vector<std::string> problems;
  common::InstallSettings settings = common::ResolveInstallSettings(
      common::ReadRawInstallSettingsText(text.str()), &problems);
  // The installation falls back to the defaults the same way, so the output still
  // matches it; the operator is told all the same.
  for (const std::string& problem : problems) err << "hostcrypt: warning: " << problem << "\n";
  *key = settings.cipher;
  return true;
}

}  // namespace

int RunHostCrypt(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    out << kUsage;
    return HOSTCRYPT_OK;
  }
  Options options;
  if (!ParseOptions(argc, argv, &options, err)) {
    err << kUsage;
    return HOSTCRYPT_USAGE;
  }
  common::CipherKey key;
  if (!ReadCipherKey(options.settingsPath, &key, err)) return HOSTCRYPT_SETTINGS;

  if (options.decode) {
    // 64 hex digits stand for 32 bytes; the 33rd is for the terminating zero that printing plain
    // relies on.
    char plain[33];
    size_t length = strlen(options.value);
    // The length is tested before the call, so the decoder is never handed a longer text than
    // plain has room for.
    if (length != 64 || !common::DecodeHexText(options.value, plain, key)) {
      err << "hostcrypt: --decode needs exactly 64 hex digits, got " << length << " characters\n";
      return HOSTCRYPT_BAD_VALUE;
    }
    out << plain << "\n";
    return HOSTCRYPT_OK;
  }

  size_t length = strlen(options.value);
  if (length > common::kMaxHostValueLength) {
    err << "hostcrypt: the value has " << length << " bytes; at most " << common::kMaxHostValueLength
        << " fit an enciphered host value\n";
    return HOSTCRYPT_BAD_VALUE;
  }
  // Two digits for each of 32 bytes and a terminating zero: 2 x 32 + 1 = 65. Shorter values give
  // 64 digits too.
  char hex[65];
  common::EncodeHexText(options.value, length, key, hex, sizeof hex);
  out << hex << "\n";
  return HOSTCRYPT_OK;
}
