#include "common/crypt/host_encode.h"

#include <cstring>

#include "common/crypt/rc6_core.h"

namespace common {

bool EncodeHexText(const char* plain, size_t plainLength, const CipherKey& key, char* out,
                   size_t outSize) {
  constexpr size_t kBytes = 32;
  if (!plain || !out || plainLength > kMaxHostValueLength || outSize < 2 * kBytes + 1) {
    return false;
  }
  // The decoder's output is the RC6 encryption of the pre-scrambled input bytes,
  // so encoding runs RC6 decryption and then undoes the pre-scramble.
  unsigned char bytes[kBytes] = {};
  memcpy(bytes, plain, plainLength);
  uint32_t table[common::kTableWords];
  common::ExpandKey(key.keyWord, table);
  for (size_t offset = 0; offset < kBytes; offset += common::kBlockBytes) {
    common::DecryptBlock(bytes + offset, table);
  }
  common::UndoPreScramble(bytes, kBytes, key.preScramble);

  static const char kDigits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < kBytes; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  out[2 * kBytes] = '\0';
  return true;
}

}  // namespace common
