// Enciphering of host values: the exact inverse of DecodeHexText, for the operators'
// tool and for tests that need enciphered fixtures. The program itself never enciphers.
// Portable; any thread; no locks.
#pragma once
#include <cstddef>

#include "common/crypt/host_crypt.h"

namespace common {

// Largest plain value that fits the 32 enciphered bytes.
constexpr size_t kMaxHostValueLength = 32;

// Writes 64 uppercase hex characters plus NUL into `out` (`outSize` >= 65) so that
// DecodeHexText with the same key gives back `plain`. Returns false, writing nothing,
// when `plain` is longer than 32 bytes or the output is too small.
bool EncodeHexText(const char* plain, size_t plainLength, const CipherKey& key, char* out,
                   size_t outSize);

}  // namespace common
