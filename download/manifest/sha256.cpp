/*
 * Computes SHA-256 over data given in pieces of any size, and writes digests as hex. Update tops
 * up a partly filled block, compresses whole blocks straight from the caller's memory and keeps
 * the rest in m_block; Finish sends the padding through the same Update. CompressBlocks chooses
 * between the processor's SHA instructions and portable code, which share one m_state layout. An
 * object serves one message, as Finish does not reset it.
 */
#include "download/manifest/sha256.h"

#include <algorithm>
#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace vmr {
namespace {

constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
    0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
    0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
    0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
    0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
    0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
    0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
    0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
    0xc67178f2};

// n must be 1 to 31, since shifting a 32-bit value by 32 is undefined; the calls here pass
// constants in that range.
inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void PortableCompress(uint32_t* state, const uint8_t* block) {
  uint32_t w[64];
  // Words are assembled most significant byte first, whatever the host's byte order: 61 62 63 80
  // becomes 0x61626380.
  for (int i = 0; i < 16; ++i)
    w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 |
           uint32_t(block[4 * i + 2]) << 8 | uint32_t(block[4 * i + 3]);
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int i = 0; i < 64; ++i) {
    uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                  kRoundConstants[i] + w[i];
    uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // Adding to the old state chains the blocks, so they must be compressed in message order.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ZW_SHA_EXTENSIONS 1

// A failed __get_cpuid means the processor lacks that leaf and counts as no extensions. SSSE3 and
// SSE4.1 are required too, because ExtensionCompress uses their shuffles and blends.
bool ProcessorHasShaExtensions() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  const bool ssse3 = (ecx & (1u << 9)) != 0, sse41 = (ecx & (1u << 19)) != 0;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  const bool sha = (ebx & (1u << 29)) != 0;
  return ssse3 && sse41 && sha;
}

// The state is kept as the instructions want it: ABEF and CDGH. Each group of four
// rounds takes four message words; from the fifth group on, the words come from the
// four groups before it (the schedule's recurrence, in the instructions' terms).
__attribute__((target("sha,sse4.1,ssse3"))) void ExtensionCompress(uint32_t* state, const uint8_t* blocks,
                                                                    size_t count) {
  // Reverses the bytes within each 32-bit lane, as message words are big-endian and the lanes
  // little-endian.
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  // The variable names list the lanes from high to low. These two shuffles arrange the halves so
  // that one align gives ABEF and one blend gives CDGH.
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; count > 0; --count, blocks += 64) {
    const __m128i abefBefore = abef, cdghBefore = cdgh;
    __m128i words[4];
#pragma GCC unroll 16
    for (int group = 0; group < 16; ++group) {
      // The four slots form a ring: from group 4 on, current still holds the words 16 back. Group
      // 5 reads w[4..7] from slot 1 and replaces them with w[20..23].
      __m128i& current = words[group & 3];
      if (group < 4) {
        current = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * group)), byteSwap);
      } else {
        const __m128i& last = words[(group - 1) & 3];
        // The words seven back from the four new ones: for group 4 these are w[9..12], taken from
        // groups 2 and 3.
        const __m128i sevenBack = _mm_alignr_epi8(last, words[(group - 2) & 3], 4);
        current = _mm_sha256msg2_epu32(
            _mm_add_epi32(_mm_sha256msg1_epu32(current, words[(group - 3) & 3]), sevenBack), last);
      }
      __m128i input = _mm_add_epi32(
          current, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * group)));
      // Each instruction does two rounds with the low two lanes of input and returns the new ABEF,
      // while the old ABEF becomes the new CDGH. The variables therefore swap roles here and swap
      // back in the second call, for which 0x0E moves the upper lanes down.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, input);
      input = _mm_shuffle_epi32(input, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, input);
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }
  // Undoes the reordering, so that m_state is in plain a to h order between calls.
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), hgfe);
}
#endif

bool ShaExtensionsPresent() {
#ifdef ZW_SHA_EXTENSIONS
  // The processor is asked once; a local static is initialised a single time even when several
  // threads arrive together.
  static const bool present = ProcessorHasShaExtensions();
  return present;
#else
  return false;
#endif
}

}  // namespace

Sha256::Sha256()
    : m_state{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c,
              0x1f83d9ab, 0x5be0cd19} {}

bool Sha256::UsesShaExtensions() { return ShaExtensionsPresent(); }

void Sha256::CompressBlocks(const uint8_t* blocks, size_t count) {
#ifdef ZW_SHA_EXTENSIONS
  if (!m_portableOnly && ShaExtensionsPresent()) {
    ExtensionCompress(m_state.data(), blocks, count);
    return;
  }
#endif
  for (; count > 0; --count, blocks += 64) PortableCompress(m_state.data(), blocks);
}

void Sha256::Update(const void* data, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  m_totalBytes += size;
  if (m_blockUsed) {
    // With 60 bytes held and 10 given, take is 4; the full block is compressed and the other 6
    // bytes go on below.
    size_t take = std::min(size, m_block.size() - m_blockUsed);
    memcpy(m_block.data() + m_blockUsed, bytes, take);
    m_blockUsed += take;
    bytes += take;
    size -= take;
    // A block that is still short must return here, because the end of the function would set
    // m_blockUsed to 0 and lose its bytes.
    if (m_blockUsed < m_block.size()) return;
    CompressBlocks(m_block.data(), 1);
    m_blockUsed = 0;
  }
  const size_t whole = size / 64;
  if (whole != 0) CompressBlocks(bytes, whole);
  bytes += whole * 64;
  size -= whole * 64;
  if (size) memcpy(m_block.data(), bytes, size);
  m_blockUsed = size;
}

Sha256Digest Sha256::Finish() {
  // Taken before the padding goes through Update, which adds to m_totalBytes.
  uint64_t bits = m_totalBytes * 8;
  uint8_t padding[72] = {0x80};
  // Pads up to 56 bytes modulo 64, leaving 8 for the length. With 3 bytes held this is 53, and 3 +
  // 53 + 8 = 64. With 56 held it is 64, and the 72 bytes then used fill the array exactly.
  size_t padLength = (m_blockUsed < 56 ? 56 : 120) - m_blockUsed;
  for (int i = 0; i < 8; ++i) padding[padLength + size_t(i)] = uint8_t(bits >> (56 - 8 * i));
  Update(padding, padLength + 8);
  Sha256Digest digest;
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) digest[size_t(4 * i + j)] = uint8_t(m_state[size_t(i)] >> (24 - 8 * j));
  return digest;
}

Sha256Digest Sha256::Of(const void* data, size_t size) {
  Sha256 hash;
  hash.Update(data, size);
  return hash.Finish();
}

Sha256Digest Sha256::PortableOf(const void* data, size_t size) {
  Sha256 hash;
  // Must be set before Update, which may already compress blocks.
  hash.m_portableOnly = true;
  hash.Update(data, size);
  return hash.Finish();
}

std::string DigestHex(const Sha256Digest& digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(64);
  for (uint8_t byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

}  // namespace vmr
