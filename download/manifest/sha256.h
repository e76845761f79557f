// SHA-256 (FIPS 180-4) in portable C++, with the x86 SHA extensions where the processor
// has them (chosen once, at run time): for the publisher, the engine's check of every
// downloaded body, and the tests. Incremental: Update any number of times, then Finish
// once. No shared state; one object per thread.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vmr {

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, size_t size);
  Sha256Digest Finish();

  static Sha256Digest Of(const void* data, size_t size);
  // Whether this processor's SHA extensions do the work (else the portable rounds).
  static bool UsesShaExtensions();
  // The portable rounds only, whatever the processor: for the tests that compare both.
  static Sha256Digest PortableOf(const void* data, size_t size);

 private:
  void CompressBlocks(const uint8_t* blocks, size_t count);

  std::array<uint32_t, 8> m_state;
  std::array<uint8_t, 64> m_block{};
  size_t m_blockUsed = 0;
  uint64_t m_totalBytes = 0;
  bool m_portableOnly = false;
};

// 64 lower-case hex digits.
std::string DigestHex(const Sha256Digest& digest);

}  // namespace vmr
