#include "download/trust/sha256.h"

#include <limits>
#include <string>

namespace vmr {
namespace {

// One provider for the process, opened on first use and kept (the system frees it at
// exit); hash objects made from it may be used on any thread.
BCRYPT_ALG_HANDLE Provider() {
  static BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE opened = nullptr;
    if (BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0) return BCRYPT_ALG_HANDLE{};
    return opened;
  }();
  return provider;
}

}  // namespace

SystemSha256::SystemSha256() {
  BCRYPT_ALG_HANDLE provider = Provider();
  m_ok = provider && BCryptCreateHash(provider, &m_hash, nullptr, 0, nullptr, 0, 0) >= 0;
}

SystemSha256::~SystemSha256() {
  if (m_hash) BCryptDestroyHash(m_hash);
}

void SystemSha256::Update(const void* data, size_t size) {
  auto* bytes = static_cast<const UCHAR*>(data);
  while (m_ok && size > 0) {
    ULONG piece = size > std::numeric_limits<ULONG>::max() ? std::numeric_limits<ULONG>::max()
                                                           : static_cast<ULONG>(size);
    m_ok = BCryptHashData(m_hash, const_cast<UCHAR*>(bytes), piece, 0) >= 0;
    bytes += piece;
    size -= piece;
  }
}

Sha256Digest SystemSha256::Finish() {
  Sha256Digest digest{};
  if (m_ok) m_ok = BCryptFinishHash(m_hash, digest.data(), static_cast<ULONG>(digest.size()), 0) >= 0;
  if (m_hash) BCryptDestroyHash(m_hash);
  m_hash = nullptr;
  return digest;
}

bool SystemSha256Of(const void* data, size_t size, Sha256Digest* digest) {
  SystemSha256 hash;
  hash.Update(data, size);
  *digest = hash.Finish();
  return hash.Ok();
}

}  // namespace vmr
