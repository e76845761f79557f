// A delta body applied to the file on disk: the older content read one mapped window at
// a time (views that start off the allocation granularity), the result hashed and
// written on the pipeline's threads, put in place only when whole and right.
#include "download/transfer/body_sink.h"

#include <gtest/gtest.h>

#include <string>

#include "download/transfer/tests/delta_maker.h"
#include "download/transfer/wintests/transfer_fixture.h"
#include "testbed/testkit/file_text.h"

namespace vmr {
namespace {

using delta_test::Bytes;
using namespace xfer_test;

Bytes Pattern(size_t size, uint32_t seed) {
  Bytes bytes(size);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 23);
  return bytes;
}

std::string Str(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A file mapped one window at a time, and a small one read whole: the same bytes.
TEST(MappedReference, ViewsGiveTheFilesBytesAtAnyOffset) {
  for (const size_t size : {size_t(5 << 20) + 123, size_t(300000)}) {
    const std::string path = NewFolder("mr") + "\\older.bin";
    const Bytes content = Pattern(size, 1);
    ASSERT_TRUE(testbed::WriteWholeFile(path, Str(content)));
    MappedReference reference;
    DWORD systemError = 0;
    ASSERT_TRUE(reference.Open(path, &systemError)) << systemError;
    ASSERT_EQ(reference.Size(), content.size());
    const struct {
      uint64_t offset;
      size_t length;
    } views[] = {{0, size}, {65535, 3}, {65536, 70000}, {65537, size - 65537}, {size - 1, 1},
                 {size / 2 + 4097, size / 2 - 4097}, {123456, 0}};
    for (const auto& view : views) {
      const uint8_t* bytes = reference.View(view.offset, view.length);
      ASSERT_NE(bytes, nullptr) << size << " at " << view.offset;
      EXPECT_TRUE(std::equal(bytes, bytes + view.length, content.begin() + ptrdiff_t(view.offset)))
          << size << " at " << view.offset;
    }
    EXPECT_EQ(reference.View(size - 10, 11), nullptr) << size;
    EXPECT_EQ(reference.View(uint64_t(1) << 40, 1), nullptr) << size;
  }
}

class DeltaBodySinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = NewFolder("ds");
    target = folder + "\\big.dat";
    older = Pattern(6 << 20, 2);
    newer = older;  // 64 KiB inserted near the start: the rest shifts
    const Bytes inserted = Pattern(64 << 10, 3);
    newer.insert(newer.begin() + 5000, inserted.begin(), inserted.end());
    // Two segments, the second against a window that starts off the granularity.
    const size_t half = newer.size() / 2;
    delta = delta_test::MakeDelta(older, newer, {{0, half, 0, half + 4096},
                                                 {half, newer.size() - half, half - 70000 - 12345, older.size() - (half - 70000 - 12345)}});
    ASSERT_FALSE(delta.empty());
    ASSERT_TRUE(testbed::WriteWholeFile(target, Str(older)));
  }

  // Feeds the delta in pieces; the verdict of Finish and Commit.
  bool Apply(const Sha256Digest& digest, BodySink** sinkOut = nullptr) {
    DeltaTarget what;
    what.path = target;
    what.resultSize = newer.size();
    what.resultDigest = digest;
    sink.reset(new DeltaBodySink(nullptr, what));
    if (sinkOut != nullptr) *sinkOut = sink.get();
    if (!sink->Open()) return false;
    for (size_t at = 0; at < delta.size(); at += 3000)
      if (!sink->Write(delta.data() + at, std::min<size_t>(3000, delta.size() - at))) return false;
    return sink->Finish() && sink->Commit();
  }

  std::string folder, target;
  Bytes older, newer, delta;
  std::unique_ptr<DeltaBodySink> sink;
};

TEST_F(DeltaBodySinkTest, RebuildsTheFileInPlace) {
  ASSERT_LT(delta.size(), 100u << 10);
  ASSERT_TRUE(Apply(Sha256::Of(newer.data(), newer.size()))) << sink->ErrorText();
  sink.reset();
  EXPECT_TRUE(testbed::ReadWholeFile(target) == Str(newer));
}

TEST_F(DeltaBodySinkTest, AnotherResultLeavesTheFileAsItWas) {
  Sha256Digest wrong = Sha256::Of(newer.data(), newer.size());
  wrong[0] ^= 1;
  BodySink* applied = nullptr;
  EXPECT_FALSE(Apply(wrong, &applied));
  EXPECT_TRUE(applied->ContentRejected());
  sink.reset();
  EXPECT_TRUE(testbed::ReadWholeFile(target) == Str(older));
}

}  // namespace
}  // namespace vmr
