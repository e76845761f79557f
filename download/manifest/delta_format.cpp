/*
 * Packs and unpacks the reference frame byte by byte, so its little-endian layout does not depend
 * on the processor's byte order.
 */
#include "download/manifest/delta_format.h"

#include <algorithm>

namespace vmr {
namespace {

constexpr uint32_t kReferencePayloadSize = 16;

void PutLe(uint8_t* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLe(const uint8_t* in, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

}  // namespace

void EncodeDeltaReference(const DeltaReference& reference, uint8_t (&frame)[kDeltaReferenceFrameSize]) {
  PutLe(frame, kDeltaReferenceMagic, 4);
  PutLe(frame + 4, kReferencePayloadSize, 4);
  PutLe(frame + 8, reference.offset, 8);
  PutLe(frame + 16, reference.length, 8);
}

bool DecodeDeltaReference(const uint8_t* frame, DeltaReference& reference) {
  // No length is passed, so `frame` must hold all 24 bytes. On a mismatch `reference` keeps its
  // old values.
  if (GetLe(frame, 4) != kDeltaReferenceMagic || GetLe(frame + 4, 4) != kReferencePayloadSize) return false;
  reference.offset = GetLe(frame + 8, 8);
  reference.length = GetLe(frame + 16, 8);
  return true;
}

uint64_t DeltaMemoryBound(uint64_t referenceSize, uint64_t resultSize) {
  // A 10 MiB reference and a 200 MiB result give 10 + 64 = 74 MiB.
  return std::min(referenceSize, kMaxDeltaReference) + std::min(resultSize, uint64_t(1) << kMaxDeltaWindowLog);
}

}  // namespace vmr
