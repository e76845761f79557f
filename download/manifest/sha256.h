// SHA-256 (FIPS 180-4) in portable C++, for the publisher and the tests; the Windows
// engine hashes with the system's provider. Incremental: Update any number of times,
// then Finish once. No shared state; one object per thread.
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

 private:
  void Compress(const uint8_t* block);

  std::array<uint32_t, 8> m_state;
  std::array<uint8_t, 64> m_block{};
  size_t m_blockUsed = 0;
  uint64_t m_totalBytes = 0;
};

// 64 lower-case hex digits.
std::string DigestHex(const Sha256Digest& digest);

}  // namespace vmr
