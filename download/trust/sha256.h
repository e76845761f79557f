// SHA-256 of bytes that arrive in pieces, computed by the system (BCrypt), for
// checking downloaded files and the manifest against what the publisher signed.
// One object per stream; not shared between threads. Windows only.
#pragma once
#include <windows.h>
#include <bcrypt.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vmr {

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // False once any step failed; the digest is then not to be trusted.
  bool Ok() const { return m_ok; }
  void Update(const void* data, size_t size);
  // The digest of everything given so far; the object is spent afterwards.
  Sha256Digest Finish();

 private:
  BCRYPT_HASH_HANDLE m_hash = nullptr;
  bool m_ok = false;
};

// False when the system could not hash.
bool Sha256Of(const void* data, size_t size, Sha256Digest* digest);
// Lower-case hexadecimal, 64 characters.
std::string DigestHex(const Sha256Digest& digest);

}  // namespace vmr
