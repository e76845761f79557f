#include "common/crypt/host_crypt.h"

#include <cstring>

#include "common/crypt/rc6_core.h"

namespace common {

namespace {

constexpr size_t kCipherBytes = 32;
constexpr size_t kHexChars = 2 * kCipherBytes;

CipherKey& ProcessKeySlot() {
  static CipherKey key = DefaultCipherKey();
  return key;
}

// Value of one hex digit, or -1 for anything else.
int HexDigit(char c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads the pair from its last character to its first; a non-hex character ends the
// reading and keeps what the characters to its right gave ("G7" -> 7, "7G" -> 0).
unsigned char PairValue(char first, char last) {
  int low = HexDigit(last);
  if (low < 0) return 0;
  int high = HexDigit(first);
  if (high < 0) return static_cast<unsigned char>(low);
  return static_cast<unsigned char>(high * 16 + low);
}

}  // namespace

CipherKey DefaultCipherKey() {
  return CipherKey{0x5A61726Eu, {0x3C, 0xA5, 0x17, 0xE2, 0x58, 0x9B}};
}

void SetProcessCipherKey(const CipherKey& key) { ProcessKeySlot() = key; }

const CipherKey& ProcessCipherKey() { return ProcessKeySlot(); }

CSIMCrypt::CSIMCrypt(unsigned char* data, size_t length, const CipherKey& key)
    : m_pData(data), m_nLength(length), m_S{}, m_key(key) {}

CSIMCrypt::~CSIMCrypt() = default;

void CSIMCrypt::Transform() {
  if (!m_pData || m_nLength == 0) return;
  common::PreScramble(m_pData, m_nLength, m_key.preScramble);
  common::ExpandKey(m_key.keyWord, m_S);
  // Whole blocks only: a shorter tail is never read past the end of the data.
  for (size_t offset = 0; offset + common::kBlockBytes <= m_nLength;
       offset += common::kBlockBytes) {
    common::EncryptBlock(m_pData + offset, m_S);
  }
}

bool DecodeHexText(const char* text, char* out) {
  return DecodeHexText(text, out, ProcessCipherKey());
}

bool DecodeHexText(const char* text, char* out, const CipherKey& key) {
  if (!text || !out) return false;
  // 64 or 65 characters; counting stops early so a long value is not scanned whole.
  if (strnlen(text, kHexChars + 2) / 2 != kCipherBytes) return false;

  unsigned char bytes[kCipherBytes];
  for (size_t i = 0; i < kCipherBytes; ++i) bytes[i] = PairValue(text[2 * i], text[2 * i + 1]);

  CSIMCrypt crypt(bytes, sizeof bytes, key);
  crypt.Transform();

  size_t length = strnlen(reinterpret_cast<const char*>(bytes), kCipherBytes);
  memcpy(out, bytes, length);
  out[length] = '\0';
  return true;
}

}  // namespace common
