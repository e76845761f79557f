// The hostcrypt command line: enciphers host values for server.ini with the cipher
// key of an installation, or deciphers one to check it. Blocking; one thread.
#pragma once
#include <ostream>

// Exit codes of the tool.
enum HostCryptExit {
  HOSTCRYPT_OK = 0,
  HOSTCRYPT_USAGE = 1,          // wrong options
  HOSTCRYPT_SETTINGS = 2,       // the settings file named by --settings cannot be read
  HOSTCRYPT_BAD_VALUE = 3,      // a value longer than 32 bytes, or a hex text of wrong length
};

int RunHostCrypt(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
