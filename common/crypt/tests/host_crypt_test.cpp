/*
 * Checks the host value decoder in three ways: the raw transformation against fixed answers,
 * decoding against the encoder, and the rules for length, hex digits and output bounds. Encode and
 * Decode carry most cases and themselves expect success, so refusals are tested by calling the
 * library directly. Keys are passed explicitly except in the last test, which changes the
 * process-wide key and puts the default back.
 */
#include "common/crypt/host_crypt.h"
#include "common/crypt/host_encode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> FromHex(const std::string& hex) {
  std::vector<unsigned char> bytes;
  // Stops before an unpaired last digit. std::stoi takes either letter case, so the vectors may
  // mix them.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

std::string Encode(const std::string& plain, const common::CipherKey& key = common::DefaultCipherKey()) {
  char hex[65];
  EXPECT_TRUE(common::EncodeHexText(plain.data(), plain.size(), key, hex, sizeof hex));
  return hex;
}

std::string Decode(const std::string& hex, const common::CipherKey& key = common::DefaultCipherKey()) {
  char out[512];
  // The filler makes a missing terminator show up as trailing x characters, while the zero in the
  // last byte still bounds the string that is returned.
  memset(out, 'x', sizeof out);
  out[sizeof out - 1] = '\0';
  EXPECT_TRUE(common::DecodeHexText(hex.c_str(), out, key));
  return out;
}

// Known answers computed with an independent implementation of the transformation.
struct KnownAnswer {
  common::CipherKey key;
  const char* input;
  const char* output;
};

TEST(CSIMCryptTest, MatchesIndependentReference) {
  const KnownAnswer cases[] = {
      {common::DefaultCipherKey(), "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
       "96d350e9e862985d61f5fbd9699449c1cb0ac613b0ec7a9ef28388559eaf9b90"},
      {common::CipherKey{0x01020304u, {1, 2, 3, 4, 5, 6}},
       "00112233445566778899AABBCCDDEEFF0123456789ABCDEFFEDCBA9876543210",
       "ffd83f074553ee062337f60642c3cfe3e39517c56061816874411d22157569bc"},
  };
  for (const KnownAnswer& c : cases) {
    std::vector<unsigned char> data = FromHex(c.input);
    common::CSIMCrypt crypt(data.data(), data.size(), c.key);
    crypt.Transform();
    // Compares bytes rather than text, so the lowercase spelling of the expected answers does not
    // matter.
    EXPECT_EQ(data, FromHex(c.output)) << c.input;
  }
}

// Covers both early returns of Transform: a null pointer with a nonzero length, and a valid
// pointer with length zero.
TEST(CSIMCryptTest, MissingOrEmptyDataIsLeftAlone) {
  common::CSIMCrypt nothing(nullptr, 32, common::DefaultCipherKey());
  nothing.Transform();
  unsigned char byte = 0x42;
  common::CSIMCrypt empty(&byte, 0, common::DefaultCipherKey());
  empty.Transform();
  EXPECT_EQ(byte, 0x42);
}

TEST(HostCipherTest, RoundTripsThroughTheEncoder) {
  const common::CipherKey other{0xDEADBEEFu, {0xFF, 0x00, 0x11, 0x80, 0x7F, 0x01}};
  const std::string values[] = {
      "127.0.0.1/",
      "127.0.0.1:8080/res/kvrq/",
      "http://127.0.0.1/login.html?x=1",   // 31 bytes
      "http://127.0.0.1/login.html?x=12",  // 32 bytes: no terminating zero enciphered
      "\xd7\xca\xd4\xb4/\xb7\xfe\xce\xf1",  // code page 936 bytes
  };
  for (const std::string& value : values) {
    EXPECT_EQ(Decode(Encode(value)), value);
    EXPECT_EQ(Decode(Encode(value, other), other), value);
    // Decoding has no integrity check: a wrong key still returns true and gives other bytes, so
    // only the text can tell the keys apart.
    EXPECT_NE(Decode(Encode(value, other)), value) << "a different key must not decode it";
  }
}

TEST(HostCipherTest, EncoderWritesUppercaseHexAndRefusesLongValues) {
  std::string hex = Encode("127.0.0.1/");
  ASSERT_EQ(hex.size(), 64u);
  EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);

  char out[65] = "untouched";
  std::string tooLong(33, 'a');
  EXPECT_FALSE(common::EncodeHexText(tooLong.data(), tooLong.size(), common::DefaultCipherKey(), out, sizeof out));
  // 64 bytes are one short, because the 64 digits need a terminator after them.
  EXPECT_FALSE(common::EncodeHexText("a", 1, common::DefaultCipherKey(), out, 64));
  EXPECT_STREQ(out, "untouched");
}

TEST(HostCipherTest, LengthRule) {
  const std::string hex = Encode("127.0.0.1/");
  struct Case {
    std::string text;
    bool accepted;
  };
  // The decoder halves the length and wants 32: 63 gives 31 and is refused, 64 and 65 both give
  // 32, and 66 gives 33.
  const Case cases[] = {
      {hex.substr(0, 63), false},
      {hex, true},
      {hex + "Z", true},  // a 65th character is ignored
      {hex + "00", false},
      {"", false},
  };
  for (const Case& c : cases) {
    char out[64] = "keep";
    EXPECT_EQ(common::DecodeHexText(c.text.c_str(), out, common::DefaultCipherKey()), c.accepted) << c.text.size();
    if (c.accepted) {
      EXPECT_STREQ(out, "127.0.0.1/");
    } else {
      EXPECT_STREQ(out, "keep") << "a refused value leaves the output untouched";
    }
  }
  char out[64] = "keep";
  EXPECT_FALSE(common::DecodeHexText(nullptr, out));
  EXPECT_FALSE(common::DecodeHexText(hex.c_str(), nullptr));
  EXPECT_STREQ(out, "keep");
}

// An empty value is enciphered as 32 zero bytes, so the decoded text ends at its first byte and
// only the terminator is written.
TEST(HostCipherTest, LeadingZeroByteGivesEmptyTextAndSuccess) {
  char out[64] = "keep";
  EXPECT_TRUE(common::DecodeHexText(Encode("").c_str(), out, common::DefaultCipherKey()));
  EXPECT_STREQ(out, "");
}

TEST(HostCipherTest, NeverWritesMoreThan33Bytes) {
  const std::string full(32, 'w');
  unsigned char out[48];
  // The 0xAA pattern reveals a write past the terminator at index 32, the furthest one a full
  // 32-byte value needs.
  memset(out, 0xAA, sizeof out);
  ASSERT_TRUE(common::DecodeHexText(Encode(full).c_str(), reinterpret_cast<char*>(out),
                            common::DefaultCipherKey()));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 32), full);
  EXPECT_EQ(out[32], 0);
  for (size_t i = 33; i < sizeof out; ++i) EXPECT_EQ(out[i], 0xAA) << i;
}

// A pair in a non-canonical spelling must decode exactly like its canonical value.
TEST(HostCipherTest, HexPairRule) {
  struct Case {
    const char* pair;
    const char* same_as;
  };
  const Case cases[] = {
      {"4f", "4F"}, {"aB", "AB"},  // case does not matter
      {"G7", "07"},                // a bad first character keeps the last one's value
      {"7G", "00"},                // a bad last character ends the reading at once
      {"zz", "00"}, {"-1", "01"}, {" 9", "09"},
  };
  const std::string hex = Encode("127.0.0.1:8080/");
  // Covers the first and last bytes, which the pre-scramble swaps, and byte 17, which lies in the
  // second cipher block.
  for (size_t position : {size_t(0), size_t(17), size_t(31)}) {
    for (const Case& c : cases) {
      std::string variant = hex, canonical = hex;
      variant.replace(2 * position, 2, c.pair);
      // Both strings differ from the valid text at the same byte, so they may decode to garbage;
      // what counts is that it is the same garbage.
      canonical.replace(2 * position, 2, c.same_as);
      EXPECT_EQ(Decode(variant), Decode(canonical)) << c.pair << " at byte " << position;
    }
  }
}

TEST(HostCipherTest, ProcessKeyIsUsedByTheShortForm) {
  const common::CipherKey other{0x11111111u, {1, 2, 3, 4, 5, 6}};
  const std::string hex = Encode("127.0.0.2/", other);
  common::SetProcessCipherKey(other);
  char out[64];
  // A non-fatal check on purpose: the test must go on to the next line, or later tests would run
  // with the changed key.
  EXPECT_TRUE(common::DecodeHexText(hex.c_str(), out));
  common::SetProcessCipherKey(common::DefaultCipherKey());
  EXPECT_STREQ(out, "127.0.0.2/");
  EXPECT_EQ(common::ProcessCipherKey().keyWord, common::DefaultCipherKey().keyWord);
}

}  // namespace
