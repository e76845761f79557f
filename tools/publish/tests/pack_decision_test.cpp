#include "tools/publish/pack_decision.h"

#include "download/catalog/pack_file.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Noise(size_t size, uint32_t seed) {
  Bytes bytes(size);
  for (uint8_t& b : bytes) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
  return bytes;
}

Bytes Text(size_t size) {
  Bytes bytes;
  for (int i = 0; bytes.size() < size; ++i) {
    std::string line = "text resource line " + std::to_string(i % 97) + ";\n";
    bytes.insert(bytes.end(), line.begin(), line.end());
  }
  bytes.resize(size);
  return bytes;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Decisions of the auto mode, with the probe in front of the tenth rule.
TEST(PackDecision, ProbeAndTenthRule) {
  const size_t big = 3 * publish::kPackProbeSize;
  const struct {
    const char* what;
    Bytes content;
    bool packed;
  } cases[] = {
      {"empty", {}, false},
      {"small text", Text(5000), true},
      {"small noise", Noise(5000, 1), false},
      {"large text", Text(big), true},
      {"large noise", Noise(big, 2), false},
      // Packs well at the start, not overall: the full trial still applies the tenth rule.
      {"text start, noise rest", Concat(Text(publish::kPackProbeSize), Noise(4 * big, 3)), false},
      // Packs overall, but the probe sees only noise: served plain (the accepted cost).
      {"noise start, text rest", Concat(Noise(publish::kPackProbeSize, 4), Text(20 * big)), false},
      // A start that saves between the probe's bar and a tenth still gets its full trial.
      {"mostly noise start, text rest",
       Concat(Concat(Noise(publish::kPackProbeSize * 9 / 10, 5), Text(publish::kPackProbeSize / 10)),
              Text(4 * big)),
       true},
  };
  for (const auto& c : cases) {
    bool packed = true;
    Bytes body;
    std::string error;
    ASSERT_TRUE(publish::DecidePacking("Data\\f.dat", c.content, publish::PackMode::kAuto, 6,
                                       packed, body, error))
        << c.what << ": " << error;
    EXPECT_EQ(packed, c.packed) << c.what;
    if (!packed) {
      EXPECT_TRUE(body.empty()) << c.what;
      continue;
    }
    EXPECT_LE(body.size(), c.content.size() - c.content.size() / 10) << c.what;
    vmr::PackContents pack;
    ASSERT_EQ(vmr::DecodePackedFile(body.data(), body.size(), pack), vmr::kPackOk) << c.what;
    ASSERT_EQ(pack.entries.size(), 1u);
    EXPECT_EQ(pack.entries[0].relativePath, "Data\\f.dat");
    EXPECT_EQ(Bytes(pack.entries[0].data, pack.entries[0].data + pack.entries[0].size), c.content)
        << c.what;
  }
}

TEST(PackDecision, AllAndNoneIgnoreTheProbe) {
  Bytes noise = Noise(2 * publish::kPackProbeSize, 9), text = Text(1000), body;
  bool packed = false;
  std::string error;
  ASSERT_TRUE(publish::DecidePacking("n", noise, publish::PackMode::kAll, 6, packed, body, error));
  EXPECT_TRUE(packed);
  EXPECT_FALSE(body.empty());
  ASSERT_TRUE(publish::DecidePacking("t", text, publish::PackMode::kNone, 6, packed, body, error));
  EXPECT_FALSE(packed);
  EXPECT_TRUE(body.empty());
}

// One file fits a packed file while its table and data stay within what a client
// unpacks; the sizes past 2^31 and 2^32 that a 32-bit size field would wrap do not.
TEST(PackDecision, WhatFitsAPackedFile) {
  const uint64_t room = vmr::kMaxPackUnpackedSize - 4 - vmr::kPackEntrySize;
  const struct {
    uint64_t size;
    bool fits;
  } cases[] = {
      {0, true}, {room, true}, {room + 1, false}, {vmr::kMaxPackUnpackedSize, false},
      {0x80000000ull, false}, {0xFFFFFFFFull, false}, {0x100000000ull, false}, {0x100000001ull, false},
  };
  for (const auto& c : cases) EXPECT_EQ(publish::FitsPackedFile(c.size), c.fits) << c.size;
}

}  // namespace
