// Decoding of enciphered host values (server.ini "vd_host", "res_host", ...):
// a 6-byte pre-scramble followed by RC6 (w = 32, r = 16) with a one-word key.
// The key word and the table are installation settings (see settings/), so that
// operators' encoders and the program agree. Portable; any thread; no locks.
#pragma once
#include <cstddef>
#include <cstdint>

namespace common {

struct CipherKey {
  uint32_t keyWord;
  uint8_t preScramble[6];
};

// The documented defaults, used when the installation settings give none.
CipherKey DefaultCipherKey();

// Process-wide key used by DecodeHexText(text, out). Set once at start-up,
// before other threads exist; defaults to DefaultCipherKey().
void SetProcessCipherKey(const CipherKey& key);
const CipherKey& ProcessCipherKey();

// Transforms `length` bytes in place (pre-scramble, then RC6 encryption function).
class CSIMCrypt {
 public:
  CSIMCrypt(unsigned char* data, size_t length, const CipherKey& key);
  virtual ~CSIMCrypt();
  void Transform();

 private:
  unsigned char* m_pData;  // not owned
  size_t m_nLength;
  uint32_t m_S[36];
  CipherKey m_key;
};

// 64 (or 65, the last ignored) hex characters -> text of at most 32 bytes plus NUL
// in `out` (>= 33 bytes). Returns false and leaves `out` untouched on a wrong length.
bool DecodeHexText(const char* text, char* out);
bool DecodeHexText(const char* text, char* out, const CipherKey& key);

}  // namespace common
