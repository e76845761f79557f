/*
 * Hashes and counts served bytes while handing them on, then closes the hash once to compare
 * digest and total; unpacked bytes pass through and do not touch either.
 */
#include "download/transfer/served_digest.h"

#include <cstring>

namespace vmr {

void ServedDigest::OnServedBytes(const uint8_t* data, size_t size) {
  m_hash.Update(data, size);
  m_size += size;
  if (m_next != nullptr) m_next->OnServedBytes(data, size);
}

void ServedDigest::OnUnpackedBytes(const uint8_t* data, size_t size) {
  if (m_next != nullptr) m_next->OnUnpackedBytes(data, size);
}

bool ServedDigest::Matches(uint64_t size, const uint8_t (&digest)[32]) {
  const Sha256Digest served = m_hash.Finish();
  return m_size == size && memcmp(served.data(), digest, served.size()) == 0;
}

}  // namespace vmr
