/*
 * Checks the SHA-256 code against published digests, then against itself: the processor's
 * extensions against the portable rounds, and input given in pieces against the same input in one
 * call. Results are compared as hex text, so DigestHex is exercised along the way.
 */
#include "download/manifest/sha256.h"

#include <gtest/gtest.h>

namespace {

std::string Hex(const std::string& data) {
  return vmr::DigestHex(vmr::Sha256::Of(data.data(), data.size()));
}

// Keeps to the portable rounds on every processor, while Hex uses the extensions where there are
// any.
std::string PortableHex(const std::string& data) {
  return vmr::DigestHex(vmr::Sha256::PortableOf(data.data(), data.size()));
}

// FIPS 180-4 examples, and lengths around the padding's block boundaries.
TEST(Sha256, KnownDigests) {
  // Padding adds at least 9 bytes: 0x80 and an 8-byte length. So 55 bytes fill one block exactly
  // (55 + 9 = 64) and 56 need a second; 119 fill two and 120 need a third.
  const struct {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmn"
       "opqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
      {std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Hex(c.input), c.digest) << c.input.size() << " bytes";
    EXPECT_EQ(PortableHex(c.input), c.digest) << c.input.size() << " bytes, portable rounds";
  }
}

// The processor's SHA extensions and the portable rounds agree on every length and
// alignment (many blocks in one call, and the block kept between calls).
TEST(Sha256, ExtensionsAgreeWithThePortableRounds) {
  // Without the extensions both helpers would run the same rounds and the comparison would prove
  // nothing.
  if (!vmr::Sha256::UsesShaExtensions()) GTEST_SKIP() << "this processor has no SHA extensions";
  std::string data(70000, '\0');
  uint32_t seed = 2026;
  // A fixed seed gives the same bytes on every run; the top byte is taken because the low bits of
  // such a generator repeat quickly.
  for (char& c : data) c = char((seed = seed * 1103515245u + 12345u) >> 24);
  for (size_t length : {0u, 1u, 55u, 64u, 65u, 127u, 128u, 1000u, 4096u, 65537u, 69999u}) {
    for (size_t offset : {0u, 1u, 3u}) {
      // substr stops at the end of data: length 69999 at offset 3 gives 69997 bytes.
      const std::string slice = data.substr(offset, length);
      EXPECT_EQ(Hex(slice), PortableHex(slice)) << length << " bytes at " << offset;
    }
  }
}

// Pieces of any size give the digest of the whole.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  std::string data;
  for (int i = 0; i < 1000; ++i) data += char(i * 7 + 3);
  std::string whole = Hex(data);
  for (size_t piece : {1u, 3u, 63u, 64u, 65u, 200u}) {
    // A new object for each piece size, since Finish ends the use of one. Pieces of 63 and 65
    // shift against the 64-byte block at every call, and 200 completes a kept block and brings
    // whole ones in the same call.
    vmr::Sha256 hash;
    for (size_t at = 0; at < data.size(); at += piece)
      hash.Update(data.data() + at, std::min(piece, data.size() - at));
    EXPECT_EQ(vmr::DigestHex(hash.Finish()), whole) << piece;
  }
}

}  // namespace
