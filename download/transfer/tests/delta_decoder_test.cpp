/*
 * Runs vmr::DeltaDecoder on zstd frames built here: a good delta must give back the newer content,
 * a spoilt one its own failure code. MakeDelta compresses the newer bytes with the older ones as
 * prefix; Apply drives one decoder through Begin, Feed and Finish in that order and stops at the
 * first result that is not kOk. Collected receives the output and can refuse it. The fixture
 * builds both contents and their delta afresh before each of its tests.
 */
#include "download/transfer/delta_decoder.h"

#include <zstd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using vmr::DeltaResult;
using Bytes = std::vector<uint8_t>;

// The standard fixes what std::mt19937 yields for a seed, so runs repeat exactly. Random bytes
// hardly compress, which leaves the older content as the source of any large saving.
Bytes RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

// A delta as the publisher makes one: one frame, content size and checksum on, the
// older content as a raw prefix, long-distance matching.
Bytes MakeDelta(const Bytes& older, const Bytes& newer) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 3);
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 1);
  ZSTD_CCtx_setParameter(context, ZSTD_c_enableLongDistanceMatching, 1);
  // highbit(larger size) + 1, as the publisher chooses it.
  int windowLog = 0;
  // Counts the shifts down to 1, the floor of log2: the fixture's newer content has 3211264 bytes
  // and gives 21, so the window log is 22, or 4 MiB. The lower bound of 10 is zstd's smallest
  // window log and serves tiny or empty inputs.
  for (size_t larger = std::max(older.size(), newer.size()); larger > 1; larger >>= 1) ++windowLog;
  ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, std::max(windowLog + 1, 10));
  // zstd refers to the prefix in place, for the next frame only, so older must stay alive until
  // ZSTD_compress2 returns.
  ZSTD_CCtx_refPrefix(context, older.data(), older.size());
  Bytes delta(ZSTD_compressBound(newer.size()));
  const size_t size = ZSTD_compress2(context, delta.data(), delta.size(), newer.data(), newer.size());
  ZSTD_freeCCtx(context);
  EXPECT_FALSE(ZSTD_isError(size));
  // A zstd error is a huge size_t and EXPECT_FALSE does not stop the function, so a failed
  // compression yields an empty delta instead of an impossible resize.
  delta.resize(ZSTD_isError(size) ? 0 : size);
  return delta;
}

struct Collected : vmr::DeltaOutput {
  Bytes bytes;
  bool refuse = false;
  bool OnResultBytes(const uint8_t* data, size_t size) override {
    if (refuse) return false;
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
};

// Feeds `delta` in pieces of `step` bytes; the first failure, else Finish's verdict.
DeltaResult Apply(const Bytes& reference, const Bytes& delta, uint64_t resultSize, Collected& out,
                  size_t step = 4096) {
  vmr::DeltaDecoder decoder;
  DeltaResult result = decoder.Begin(reference.data(), reference.size(), resultSize, out);
  for (size_t at = 0; at < delta.size() && result == DeltaResult::kOk; at += step)
    result = decoder.Feed(delta.data() + at, std::min(step, delta.size() - at));
  return result == DeltaResult::kOk ? decoder.Finish() : result;
}

class DeltaDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    older = RandomBytes(3 << 20, 1);
    newer = older;
    const Bytes inserted = RandomBytes(64 << 10, 2);  // near the start: everything after it shifts
    newer.insert(newer.begin() + 4096, inserted.begin(), inserted.end());
    std::fill(newer.begin() + (2 << 20), newer.begin() + (2 << 20) + 1000, 0x5a);
    delta = MakeDelta(older, newer);
  }
  Bytes older, newer, delta;
};

TEST_F(DeltaDecoderTest, RebuildsTheNewContentInAnyPieces) {
  // The inserted random bytes must travel in the delta themselves and take about 65536 of the
  // 102400 bytes allowed here.
  ASSERT_LT(delta.size(), 100u << 10);  // the shifted rest is found in the reference
  for (size_t step : {size_t(1), size_t(7), size_t(65536), delta.size()}) {
    Collected out;
    EXPECT_EQ(DeltaResult::kOk, Apply(older, delta, newer.size(), out, step)) << step;
    EXPECT_TRUE(out.bytes == newer) << step;
  }
}

TEST_F(DeltaDecoderTest, RefusesWhatIsNotTheBodyOrNotItsResult) {
  Bytes corrupted = delta;
  corrupted[corrupted.size() / 2] ^= 0x40;
  Bytes trailing = delta;
  trailing.push_back(0);
  Bytes twoFrames = delta;
  twoFrames.insert(twoFrames.end(), delta.begin(), delta.end());
  const Bytes cut(delta.begin(), delta.end() - 10);
  Bytes otherBase = older;
  otherBase[100000] ^= 1;  // one byte differs: the frame's checksum tells
  const struct {
    const char* what;
    const Bytes& reference;
    const Bytes& body;
    uint64_t resultSize;
    DeltaResult expected;
  } cases[] = {
      {"corrupted byte", older, corrupted, newer.size(), DeltaResult::kBadFrame},
      {"another reference", otherBase, delta, newer.size(), DeltaResult::kBadFrame},
      {"no reference", Bytes(), delta, newer.size(), DeltaResult::kBadFrame},
      {"byte after the frame", older, trailing, newer.size(), DeltaResult::kTrailingBytes},
      {"a second frame", older, twoFrames, newer.size(), DeltaResult::kTrailingBytes},
      {"cut body", older, cut, newer.size(), DeltaResult::kIncomplete},
      {"result longer than expected", older, delta, newer.size() - 1, DeltaResult::kTooLong},
      {"result shorter than expected", older, delta, newer.size() + 1, DeltaResult::kSizeMismatch},
      {"not a frame", older, newer, newer.size(), DeltaResult::kBadFrame},
  };
  for (const auto& c : cases) {
    Collected out;
    EXPECT_EQ(c.expected, Apply(c.reference, c.body, c.resultSize, out)) << c.what;
    // On a failure too, the output may not have received more than the expected size.
    EXPECT_LE(out.bytes.size(), c.resultSize) << c.what;
  }
}

TEST_F(DeltaDecoderTest, StopsWhenTheOutputRefuses) {
  Collected out;
  out.refuse = true;
  EXPECT_EQ(DeltaResult::kOutputFailed, Apply(older, delta, newer.size(), out));
}

// A frame header asking for a 2 GiB window (no content size): refused before any
// buffer of that size is taken.
TEST(DeltaDecoder, RefusesAWindowBeyondTheLimit) {
  // The window byte holds log2 of the size less 10 in its top five bits, so (31 - 10) << 3 asks
  // for 2^31 bytes.
  const Bytes frame = {0x28, 0xb5, 0x2f, 0xfd, 0x00, (31 - 10) << 3, 0x09, 0x00, 0x00, 'x'};
  Collected out;
  EXPECT_EQ(DeltaResult::kBadFrame, Apply(Bytes(), frame, 1, out));
  EXPECT_TRUE(out.bytes.empty());
}

TEST(DeltaDecoder, FailureStays) {
  vmr::DeltaDecoder decoder;
  Collected out;
  const Bytes junk(64, 0xee);
  ASSERT_EQ(DeltaResult::kOk, decoder.Begin(nullptr, 0, 10, out));
  EXPECT_EQ(DeltaResult::kBadFrame, decoder.Feed(junk.data(), junk.size()));
  // Finish repeats the failure of Feed instead of reporting a size or an incomplete frame.
  EXPECT_EQ(DeltaResult::kBadFrame, decoder.Finish());
}

}  // namespace
