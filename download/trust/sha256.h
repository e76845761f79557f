// SHA-256 of bytes that arrive in pieces, computed by the system (BCrypt), for
// checking downloaded files and the manifest against what the publisher signed.
// One object per stream; not shared between threads. Windows only.
#pragma once
#include <windows.h>
#include <bcrypt.h>

#include <cstddef>

#include "download/manifest/sha256.h"

namespace vmr {

class SystemSha256 {
 public:
  SystemSha256();
  ~SystemSha256();
  SystemSha256(const SystemSha256&) = delete;
  SystemSha256& operator=(const SystemSha256&) = delete;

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
bool SystemSha256Of(const void* data, size_t size, Sha256Digest* digest);

}  // namespace vmr
