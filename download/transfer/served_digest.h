// SHA-256 and size of a body's served bytes as they stream, for the verdict against
// the signed manifest. Only the served bytes are hashed: they fix the unpacked ones,
// which the pack's own sizes (checked against the catalog) and the decoder follow.
// Passes every byte on to `next` (may be null). One per body; the transfer's thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "download/transfer/body_sink.h"
#include "download/manifest/sha256.h"

namespace vmr {

class ServedDigest : public BodyObserver {
 public:
  explicit ServedDigest(BodyObserver* next) : m_next(next) {}

  void OnServedBytes(const uint8_t* data, size_t size) override;
  void OnUnpackedBytes(const uint8_t* data, size_t size) override;
  // True when exactly `size` bytes came and their SHA-256 is `digest`. Once per body.
  bool Matches(uint64_t size, const uint8_t (&digest)[32]);

 private:
  BodyObserver* m_next;
  Sha256 m_hash;
  uint64_t m_size = 0;
};

}  // namespace vmr
