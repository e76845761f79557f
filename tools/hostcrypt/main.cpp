// hostcrypt: enciphers host values for server.ini (see hostcrypt_cli.h).
#include <iostream>

#include "tools/hostcrypt/hostcrypt_cli.h"

int main(int argc, char** argv) {
  try {
    return RunHostCrypt(argc, argv, std::cout, std::cerr);
  } catch (const std::exception& error) {
    std::cerr << "hostcrypt: " << error.what() << "\n";
    return HOSTCRYPT_USAGE;
  }
}
