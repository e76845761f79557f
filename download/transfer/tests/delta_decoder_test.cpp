/*
 * Builds deltas with MakeDelta, feeds them to a DeltaDecoder in pieces, and checks both the
 * verdict and the bytes that reach the output. Begin ties the decoder to a reference, the expected
 * result size and an output; Feed then takes the body, and Finish judges a body that Feed accepted
 * whole. The fixture's cases share one large older/newer pair, while the later tests make small or
 * hand-built bodies to reach window limits, several segments and a failing reference.
 */
#include "download/transfer/delta_decoder.h"

#include "download/transfer/tests/delta_maker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using vmr::DeltaResult;
using delta_test::Bytes;
using delta_test::MakeDelta;

// The fixed seed gives the same bytes on each run. Random bytes do not compress, so a small delta
// can only come from matches in the reference.
Bytes RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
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
  vmr::MemoryReference older(reference.data(), reference.size());
  DeltaResult result = decoder.Begin(older, resultSize, out);
  // Stops at the first failure, so its verdict is not overwritten by a later piece. The last piece
  // is cut to what is left: 10000 bytes at step 4096 go as 4096, 4096 and 1808.
  for (size_t at = 0; at < delta.size() && result == DeltaResult::kOk; at += step)
    result = decoder.Feed(delta.data() + at, std::min(step, delta.size() - at));
  return result == DeltaResult::kOk ? decoder.Finish() : result;
}

class DeltaDecoderTest : public ::testing::Test {
 protected:
  // Runs before each test, so a test gets fresh copies. The new content is 3145728 + 65536 =
  // 3211264 bytes long.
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
  // The inserted 64 KiB cannot be compressed, which leaves about 36 KiB of the bound for all the
  // rest of the 3 MiB.
  ASSERT_LT(delta.size(), 100u << 10);  // the shifted rest is found in the reference
  // A step of 1 splits each header and block at every possible point; the last step hands over the
  // whole body at once.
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
  // Takes the frame's 4-byte checksum and the six bytes before it.
  const Bytes cut(delta.begin(), delta.end() - 10);
  Bytes otherBase = older;
  otherBase[100000] ^= 1;  // one byte differs: the frame's checksum tells
  const struct {
    const char* what;
    // References avoid copying megabytes per row. The temporary Bytes() of one row lives as long
    // as the array, because brace initialization of an aggregate extends it.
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
    // Whatever the verdict, the output must not be given more than the size named to Begin.
    EXPECT_LE(out.bytes.size(), c.resultSize) << c.what;
  }
}

TEST_F(DeltaDecoderTest, StopsWhenTheOutputRefuses) {
  Collected out;
  out.refuse = true;
  EXPECT_EQ(DeltaResult::kOutputFailed, Apply(older, delta, newer.size(), out));
}

// Segments that would make a client hold more than the format allows, or read outside
// its older content: refused before any buffer of that size is taken.
TEST(DeltaDecoder, RefusesWindowsBeyondTheLimits) {
  const Bytes reference(1000, 7);
  // Puts the frame naming the window before the given bytes, without checking either, so a row can
  // pair any window with any frame.
  auto segment = [](uint64_t offset, uint64_t length, const Bytes& frame) {
    uint8_t header[vmr::kDeltaReferenceFrameSize];
    vmr::EncodeDeltaReference({offset, length}, header);
    Bytes body(header, header + sizeof header);
    body.insert(body.end(), frame.begin(), frame.end());
    return body;
  };
  // A frame header asking for a 2 GiB window (no content size).
  const Bytes hugeWindow = {0x28, 0xb5, 0x2f, 0xfd, 0x00, (31 - 10) << 3, 0x09, 0x00, 0x00, 'x'};
  // Its window one log past the limit.
  const Bytes pastLimit = {0x28, 0xb5, 0x2f, 0xfd, 0x00, (vmr::kMaxDeltaWindowLog + 1 - 10) << 3, 0x09, 0x00, 0x00, 'x'};
  // A window frame with nothing after it; its first 8 + 16 bytes serve below as the wrong kind of
  // frame.
  Bytes skippable = segment(0, 10, {});
  const Bytes empty = MakeDelta(reference, Bytes(), {{0, 0, 0, 10}});
  const Bytes segmented = MakeDelta(reference, RandomBytes(100, 9));
  // Drops the leading window frame, so the body starts directly with its zstd frame.
  const Bytes bareFrame(segmented.begin() + vmr::kDeltaReferenceFrameSize, segmented.end());
  // The reference is 1000 bytes long, so offset 990 with length 11 ends at 1001, one byte too far.
  const struct {
    const char* what;
    Bytes body;
  } cases[] = {
      {"2 GiB zstd window", segment(0, 10, hugeWindow)},
      {"zstd window past the limit", segment(0, 10, pastLimit)},
      {"window past the older content", segment(990, 11, hugeWindow)},
      {"window offset past the end", segment(uint64_t(1) << 63, 1, hugeWindow)},
      {"window larger than the limit", segment(0, vmr::kMaxDeltaReference + 1, hugeWindow)},
      {"a skippable frame where the segment's frame belongs",
       segment(0, 10, Bytes(skippable.begin(), skippable.begin() + 8 + 16))},
      {"a frame of nothing", empty},
      {"a frame with no window named", bareFrame},
  };
  for (const auto& c : cases) {
    Collected out;
    EXPECT_EQ(DeltaResult::kBadFrame, Apply(reference, c.body, 1, out)) << c.what;
    EXPECT_TRUE(out.bytes.empty()) << c.what;
  }
}

// Segments against windows of their own, in any pieces: each decodes against its window
// alone, and a window the source cannot give stops the body.
TEST(DeltaDecoder, SegmentsDecodeAgainstTheirOwnWindows) {
  const Bytes older = RandomBytes(1 << 20, 5);
  // 1048576 - 600000 = 448576 bytes come first, then 300000 from the start: the two segments'
  // lengths below.
  Bytes newer(older.begin() + 600000, older.end());  // the older second half first
  newer.insert(newer.end(), older.begin(), older.begin() + 300000);
  const Bytes delta = MakeDelta(older, newer, {{0, 448576, 600000, 448576}, {448576, 300000, 0, 300000}});
  ASSERT_LT(delta.size(), 10000u);
  for (size_t step : {size_t(1), size_t(4099), delta.size()}) {
    Collected out;
    EXPECT_EQ(DeltaResult::kOk, Apply(older, delta, newer.size(), out, step)) << step;
    EXPECT_TRUE(out.bytes == newer) << step;
  }
  struct Refusing : vmr::MemoryReference {
    using vmr::MemoryReference::MemoryReference;
    int views = 0;
    const uint8_t* View(uint64_t offset, size_t length) override {
      // The first window is served as usual; the second is null, which the decoder must report as
      // kReferenceFailed.
      return ++views == 2 ? nullptr : vmr::MemoryReference::View(offset, length);
    }
  } refusing(older.data(), older.size());
  Collected out;
  vmr::DeltaDecoder decoder;
  ASSERT_EQ(DeltaResult::kOk, decoder.Begin(refusing, newer.size(), out));
  EXPECT_EQ(DeltaResult::kReferenceFailed, decoder.Feed(delta.data(), delta.size()));
  // The first segment's bytes were already delivered when the second failed, so output received
  // before Finish returns kOk may be only part of a result.
  EXPECT_EQ(out.bytes.size(), 448576u);
}

TEST(DeltaDecoder, FailureStays) {
  vmr::DeltaDecoder decoder;
  Collected out;
  const Bytes junk(64, 0xee);
  vmr::MemoryReference nothing(nullptr, 0);
  ASSERT_EQ(DeltaResult::kOk, decoder.Begin(nothing, 10, out));
  EXPECT_EQ(DeltaResult::kBadFrame, decoder.Feed(junk.data(), junk.size()));
  // Finish repeats the verdict Feed gave, rather than reporting the missing result as kIncomplete.
  EXPECT_EQ(DeltaResult::kBadFrame, decoder.Finish());
}

}  // namespace
