// Deltas as a client applies them: the engine's own delta decoder.
#include "tools/publish/delta_writer.h"
#include "tools/publish/host_files.h"
#include "tools/publish/publisher.h"

#include "download/catalog/pack_file.h"
#include "download/manifest/manifest.h"
#include "testbed/testkit/temp_folder.h"
#include "tools/publish/tests/publish_options.h"

#include "download/transfer/delta_decoder.h"
#include "tools/publish/delta_segments.h"

#include <gtest/gtest.h>
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getFrameHeader
#include <zstd.h>

#include <map>
#include <memory>
#include <set>

namespace {

using Bytes = std::vector<uint8_t>;
using testbed::TempFolder;
using publish_test::Options;

// The bytes depend on size and seed alone, so two calls with the same arguments give the same
// content. The multiplication wraps modulo 2^32, and bits 23 to 30 of the state are kept because
// the low bits of such a generator repeat after short periods. Noise does not compress by itself,
// so a small delta over it must come from the older content.
Bytes Noise(size_t size, uint32_t seed) {
  Bytes bytes(size);
  for (uint8_t& byte : bytes) byte = uint8_t((seed = seed * 1103515245u + 12345u) >> 23);
  return bytes;
}

// Text that packs to about a third: words drawn from a small list.
Bytes Words(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"sword ", "shield ", "river ", "tower ", "dragon ",
                                       "gold ",  "ember ",  "frost ", "gate ",  "lantern\n"};
  std::string text;
  while (text.size() < size) text += kWords[((seed = seed * 1103515245u + 12345u) >> 16) % 10];
  // The loop stops after the word that reaches or passes `size`, so the last word may be cut to
  // give the exact length.
  text.resize(size);
  return Bytes(text.begin(), text.end());
}

// Replaces `removed` bytes at `at` with `inserted`; the result has base.size() - removed +
// inserted.size() bytes. The caller must keep at + removed within base.size(), or the last
// iterator runs past the end. With `at` equal to the size and nothing removed it appends; with an
// empty `inserted` it cuts, so 300000 bytes less 50000 leave 250000.
Bytes Spliced(const Bytes& base, size_t at, size_t removed, const Bytes& inserted) {
  Bytes out(base.begin(), base.begin() + ptrdiff_t(at));
  out.insert(out.end(), inserted.begin(), inserted.end());
  out.insert(out.end(), base.begin() + ptrdiff_t(at + removed), base.end());
  return out;
}

std::string Str(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes FromStr(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Appends decoded bytes to a vector that the caller owns and must keep alive while decoding runs.
// It never clears the vector, so the caller has to start from an empty one.
struct Collected : vmr::DeltaOutput {
  Bytes* bytes;
  explicit Collected(Bytes& out) : bytes(&out) {}
  bool OnResultBytes(const uint8_t* data, size_t size) override {
    bytes->insert(bytes->end(), data, data + size);
    return true;
  }
};

// What a client rebuilds from its older content and a delta; false when the body does
// not decode to `expectedSize` bytes.
bool ApplyDelta(const Bytes& old, const Bytes& delta, Bytes& result, uint64_t expectedSize) {
  // Callers reuse one `result` for several deltas, and the output appends, so bytes left by an
  // earlier call would end up in front of the new ones.
  result.clear();
  vmr::MemoryReference reference(old.data(), old.size());
  Collected out(result);
  vmr::DeltaDecoder decoder;
  // The && chain keeps the decoder's order of calls and stops at the first failure. After a false
  // return, `result` still holds whatever was handed over before the failure.
  return decoder.Begin(reference, expectedSize, out) == vmr::DeltaResult::kOk &&
         decoder.Feed(delta.data(), delta.size()) == vmr::DeltaResult::kOk &&
         decoder.Finish() == vmr::DeltaResult::kOk;
}

// Sixteen hex digits are the first 8 bytes of the SHA-256 digest, the part that a delta's served
// name carries. The tests use it to build expected names from the older contents.
std::string H16(const Bytes& content) {
  return vmr::DigestHex(vmr::Sha256::Of(content.data(), content.size())).substr(0, 16);
}

// The size rules are tested on their functions: no test writes a file of 512 MiB.
TEST(DeltaRules, PairSizeWindowAndPayment) {
  const uint64_t limit = uint64_t(512) << 20;
  const struct {
    // Each size must be below the limit on its own: limit - 1 beside 1 fits although the two add
    // up to the limit, while one side at exactly 512 MiB is enough to refuse the pair.
    uint64_t oldSize, newSize;
    bool fits;
  } pairs[] = {
      {0, 0, true}, {100, 1000, true}, {limit - 1, 1, true}, {1, limit - 1, true},
      {limit, 1, false}, {1, limit, false}, {uint64_t(5) << 30, 1, false},
  };
  for (const auto& pair : pairs)
    EXPECT_EQ(publish::DeltaPairFits(pair.oldSize, pair.newSize), pair.fits) << pair.oldSize << " " << pair.newSize;
  // The window spans a segment and its window of the old content.
  const struct {
    // The expected value is the smallest power of two that holds reference + segment, but not less
    // than 10. So 100 + 1000 = 1100 passes 1024 and needs 11, 1000 + 24 fits 1024 exactly and
    // stays at 10, and one byte over 1 MiB moves from 20 to 21. The last row ties the constants
    // together: a full window with a full segment must land exactly on the decoder's limit.
    uint64_t reference, segment;
    int windowLog;
  } spans[] = {
      {0, 0, 10}, {100, 1000, 11}, {1000, 24, 10}, {1 << 20, 0, 20}, {1 << 20, 1, 21},
      {publish::kDeltaReferenceWindow, publish::kDeltaSegmentSize, vmr::kMaxDeltaWindowLog},
  };
  for (const auto& span : spans)
    EXPECT_EQ(publish::DeltaWindowLog(span.reference, span.segment), span.windowLog)
        << span.reference << " + " << span.segment;
  // Served only when smaller than half of the new file as served.
  const struct {
    // The comparison is strict and must not round: 50 of 100 is exactly half and does not pay,
    // while 50 of 101 does, since 100 < 101. Halving 101 in integers would give 50 and wrongly
    // refuse it. An empty delta for an empty file does not pay either, because 0 is not less than
    // 0.
    uint64_t delta, served;
    bool pays;
  } payments[] = {
      {0, 0, false}, {0, 1, true},    {1, 2, false},       {1, 3, true},
      {49, 100, true}, {50, 100, false}, {50, 101, true}, {uint64_t(1) << 40, uint64_t(2) << 40, false},
  };
  for (const auto& payment : payments)
    EXPECT_EQ(publish::DeltaPays(payment.delta, payment.served), payment.pays)
        << payment.delta << " of " << payment.served;

  // Bytes 0 to 7 make up the digits in the name, so 0xAB comes first and 0x01 last. The 0xFF in
  // byte 8 would show up if the name took more of the digest than it should.
  vmr::Sha256Digest digest{};
  digest[0] = 0xAB;
  digest[7] = 0x01;
  digest[8] = 0xFF;  // past the 16 digits
  EXPECT_EQ(publish::DeltaServedName("Data\\ui.pak", "kvrq", 12, digest),
            "Data\\ui.pak.kvrq.12.ab00000000000001.txd");
}

TEST(DeltaWriter, RebuildsTheNewContentWithThePrefixDecoder) {
  const Bytes old = Noise(300000, 1);
  const struct {
    const char* name;
    Bytes content;
  } changes[] = {
      {"overwrite in the middle", Spliced(old, 150000, 4000, Noise(4000, 2))},
      {"insertion near the start", Spliced(old, 1000, 0, Noise(20000, 3))},
      {"removal", Spliced(old, 5000, 50000, {})},
      {"appended", Spliced(old, old.size(), 0, Noise(10000, 4))},
      {"identical", old},
      {"empty old content", Noise(1000, 5)},
  };
  for (const auto& change : changes) {
    const Bytes& base = std::string(change.name) == "empty old content" ? Bytes() : old;
    Bytes delta, rebuilt;
    std::string error;
    const uint64_t served = change.content.size();
    publish::DeltaResult result = publish::MakeDelta(base, change.content, 3, served, delta, error);
    if (base.empty()) {  // nothing to refer to: a whole noisy file never pays
      // No delta exists for this case, so the checks below, which read its bytes, are skipped.
      EXPECT_EQ(result, publish::DeltaResult::kDoesNotPay) << change.name;
      continue;
    }
    ASSERT_EQ(result, publish::DeltaResult::kMade) << change.name << " " << error;
    // This is the payment rule seen from outside. For the insertion, 320000 bytes are served, so
    // the delta must stay under 160000, although the 20000 inserted noisy bytes have to travel
    // nearly whole.
    EXPECT_LT(delta.size() * 2, served) << change.name;
    ASSERT_TRUE(ApplyDelta(base, delta, rebuilt, change.content.size())) << change.name;
    EXPECT_TRUE(rebuilt == change.content) << change.name;

    // One segment: its window (the whole older content), then its frame.
    vmr::DeltaReference window;
    // The delta opens with a fixed-size record naming the range of older content to load. The
    // compressed frame starts kDeltaReferenceFrameSize bytes in, which is why the frame pointer
    // below skips that much.
    ASSERT_TRUE(vmr::DecodeDeltaReference(delta.data(), window)) << change.name;
    EXPECT_EQ(window.offset, 0u) << change.name;
    EXPECT_EQ(window.length, base.size()) << change.name;
    ZSTD_frameHeader header;
    const uint8_t* frame = delta.data() + vmr::kDeltaReferenceFrameSize;
    // Zero means the header was read completely; a positive value would ask for more input, and an
    // error code is nonzero too. The header fields checked next are valid only after a zero.
    ASSERT_EQ(ZSTD_getFrameHeader(&header, frame, delta.size() - vmr::kDeltaReferenceFrameSize), 0u)
        << change.name;
    // The frame has to state its content size; a frame written without one would report zstd's
    // unknown-size value here.
    EXPECT_EQ(header.frameContentSize, change.content.size()) << change.name;
    // The frame's checksum covers the decoded bytes, and the altered-content check below depends
    // on it.
    EXPECT_TRUE(header.checksumFlag) << change.name;
    EXPECT_LE(header.windowSize, uint64_t(1) << vmr::kMaxDeltaWindowLog) << change.name;

    // Against another older content, the frame fails its checksum: never a wrong file.
    Bytes other = old;
    // One flipped bit keeps the length, so the requested window still exists and nothing but the
    // content can give the mismatch away. Byte 200000 lies outside the ranges the cases overwrite
    // or remove (150000 to 153999 and 5000 to 54999), so it is part of each new content.
    other[200000] ^= 1;
    Bytes wrong;
    EXPECT_FALSE(ApplyDelta(other, delta, wrong, change.content.size())) << change.name;
  }

  // A new content unrelated to the old one does not pay.
  Bytes delta;
  std::string error;
  EXPECT_EQ(publish::MakeDelta(old, Noise(300000, 9), 3, 300000, delta, error),
            publish::DeltaResult::kDoesNotPay);
  // The attempt that was too large is not handed back: kDoesNotPay comes with an empty output.
  EXPECT_TRUE(delta.empty());
}

// The windows follow the content: after an insertion near the start, every later
// segment's window is shifted by its length and holds the segment's older bytes with room
// on both sides; an older content that fits one window is every segment's window.
TEST(DeltaSegments, WindowsFollowShiftedContent) {
  // Small sizes are passed in place of the publisher's constants, so 1 MiB of older content
  // already spans 16 segments of 64 KiB, with windows of 128 KiB.
  const uint64_t segment = 64 << 10, window = 128 << 10;
  const Bytes old = Noise(1 << 20, 31);
  const struct {
    const char* name;
    Bytes content;
    // Older offset minus newer offset of the same byte. After 20000 inserted bytes, newer byte x
    // was older byte x - 20000; after a removal of 30000 it was x + 30000.
    int64_t shift;  // of the older bytes behind segments past the change
  } changes[] = {
      {"insertion", Spliced(old, 5000, 0, Noise(20000, 32)), -20000},
      {"removal", Spliced(old, 5000, 30000, {}), 30000},
      {"overwrite", Spliced(old, 400000, 10000, Noise(10000, 33)), 0},
  };
  for (const auto& change : changes) {
    const std::vector<publish::DeltaSegment> plan =
        publish::PlanDeltaSegments(old.data(), old.size(), change.content.data(), change.content.size(), segment, window);
    // The count rounds up so that a short last segment is planned too: 1048576 + 20000 bytes over
    // 65536 give 17 segments, the last one partial.
    ASSERT_EQ(plan.size(), (change.content.size() + segment - 1) / segment) << change.name;
    for (size_t i = 0; i < plan.size(); ++i) {
      EXPECT_EQ(plan[i].offset, i * segment) << change.name;
      // The older content is larger than a window, so windows keep their full length even at the
      // ends; they are moved inward to stay within the older content rather than shortened.
      EXPECT_EQ(plan[i].reference.length, window) << change.name;
      EXPECT_LE(plan[i].reference.offset + plan[i].reference.length, old.size()) << change.name;
      if (i == 0 || plan[i].offset + plan[i].length + segment / 2 > old.size()) continue;  // clamped ends
      // The window is centred on the segment's older bytes. For segment 1 of the insertion: 65536
      // - 20000 = 45536, less half of the spare 65536 bytes, gives 12768. The arithmetic is signed
      // because the shift can be negative; window - length cannot wrap, as a segment is shorter
      // than the window.
      const int64_t expected = int64_t(plan[i].offset) + change.shift - int64_t(window - plan[i].length) / 2;
      EXPECT_EQ(int64_t(plan[i].reference.offset), expected) << change.name << " segment " << i;
    }
  }
  const Bytes small = Noise(1000, 34);
  // Here the older content is 1000 bytes against a window of 128 KiB, so there is nothing to slide
  // and the window shrinks to the content.
  const auto whole = publish::PlanDeltaSegments(small.data(), small.size(), old.data(), old.size(), segment, window);
  for (const auto& part : whole) {
    EXPECT_EQ(part.reference.offset, 0u);
    EXPECT_EQ(part.reference.length, small.size());
  }
}

// A content of several segments with 1 MiB inserted near the start: the delta is about
// the inserted bytes, no window is larger than the limit, and the engine's decoder
// rebuilds it holding one window at a time.
TEST(DeltaWriter, LargeShiftedContentRebuildsFromWindows) {
  const Bytes old = Noise(40 << 20, 41);
  const Bytes changed = Spliced(old, 4096, 0, Noise(1 << 20, 42));
  Bytes delta, rebuilt;
  std::string error;
  ASSERT_EQ(publish::MakeDelta(old, changed, 3, changed.size(), delta, error), publish::DeltaResult::kMade) << error;
  // The inserted 1 MiB is noise and cannot shrink, so the bound leaves 64 KiB for everything else:
  // window records, frame headers and the matches that copy the other 40 MiB. A segment whose
  // window missed its older bytes would break it at once.
  EXPECT_LT(delta.size(), (1u << 20) + (64u << 10));

  // Counts the decoder's requests for older content and records the longest one, then passes each
  // on to the real reference, so decoding itself is unchanged.
  struct CountingReference : vmr::MemoryReference {
    using vmr::MemoryReference::MemoryReference;
    size_t views = 0, largest = 0;
    const uint8_t* View(uint64_t offset, size_t length) override {
      ++views;
      largest = std::max(largest, length);
      return vmr::MemoryReference::View(offset, length);
    }
  } reference(old.data(), old.size());
  Collected out(rebuilt);
  vmr::DeltaDecoder decoder;
  ASSERT_EQ(decoder.Begin(reference, changed.size(), out), vmr::DeltaResult::kOk);
  // Pieces of 100000 bytes do not line up with segments, so records and frames are split between
  // calls and the decoder must carry its state from one Feed to the next. The minimum cuts the
  // last piece to what is left.
  for (size_t at = 0; at < delta.size(); at += 100000)
    ASSERT_EQ(decoder.Feed(delta.data() + at, std::min<size_t>(100000, delta.size() - at)), vmr::DeltaResult::kOk);
  ASSERT_EQ(decoder.Finish(), vmr::DeltaResult::kOk);
  EXPECT_TRUE(rebuilt == changed);
  // One view per segment, with the count rounded up for the partial last one: a window is fetched
  // once and not again while its segment is decoded.
  EXPECT_EQ(reference.views, (changed.size() + publish::kDeltaSegmentSize - 1) / publish::kDeltaSegmentSize);
  EXPECT_EQ(reference.largest, publish::kDeltaReferenceWindow);
}

// ---- Through the publisher -------------------------------------------------------

const publish::HostLayout kLayouts[] = {
    publish::HostLayout::kFolders,
#ifndef _WIN32
    publish::HostLayout::kBackslashNames,
#endif
};

Bytes ReadServed(const std::string& root, const std::string& servedPath, publish::HostLayout layout) {
  Bytes bytes;
  // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void. A failed
  // read is recorded and the test goes on with whatever `bytes` holds.
  EXPECT_TRUE(publish::ReadFileBytes(publish::ServedFilePath(root, servedPath, layout), bytes)) << servedPath;
  return bytes;
}

// The manifest is found by game name and version, and the name must match the one the shared test
// options set. As in ReadServed, a parse failure is recorded without ending the test.
vmr::Manifest ReadManifest(const std::string& root, int version, publish::HostLayout layout) {
  Bytes text = ReadServed(root, vmr::ManifestServedPath("kvrq", version), layout);
  vmr::Manifest manifest;
  EXPECT_EQ(vmr::ParseManifest(reinterpret_cast<const char*>(text.data()), text.size(), manifest),
            vmr::ManifestStatus::kOk);
  return manifest;
}

std::vector<std::string> DeltaFiles(const TempFolder& host) {
  std::vector<std::string> files, deltas;
  std::string error;
  EXPECT_TRUE(publish::ListFiles(host.Path(), files, error)) << error;
  // The length check keeps size() - 4 from wrapping on short names, and also leaves out a file
  // named just ".txd".
  for (const std::string& file : files)
    if (file.size() > 4 && file.compare(file.size() - 4, 4, ".txd") == 0) deltas.push_back(file);
  return deltas;
}

// A noisy file served plain and a text file served packed, both changed by an
// insertion that shifts everything after it, and a file rewritten whole.
TEST(PublisherDeltas, DeltasRebuildTheNewVersionAndAreListedInTheManifest) {
  for (publish::HostLayout layout : kLayouts) {
    // Fresh folders for each layout, so the first publication finds an empty host and the version
    // numbers start again at 1.
    TempFolder game, host;
    const Bytes noise = Noise(200000, 11), text = Words(120000, 12), rewritten = Noise(50000, 13);
    game.Write("Data\\noise.bin", Str(noise));
    game.Write("Data\\ui\\text.txt", Str(text));
    game.Write("rewritten.dat", Str(rewritten));
    game.Write("same.dat", "unchanged");
    publish::PublishReport report;
    std::string error;
    ASSERT_TRUE(publish::Publish(Options(game, host, layout), report, error)) << error;
    EXPECT_TRUE(report.deltas.empty());  // a first publication has nothing to start from
    ASSERT_EQ(report.packed, std::vector<std::string>{"Data\\ui\\text.txt"});

    const Bytes noise2 = Spliced(noise, 100, 0, Noise(3000, 21));
    const Bytes text2 = Spliced(text, 50, 0, FromStr("a new first line\n"));
    game.Write("Data\\noise.bin", Str(noise2));
    game.Write("Data\\ui\\text.txt", Str(text2));
    // Unrelated noise of the same length: a delta from the old bytes would not pay, so this file
    // must be absent from the expected list although it changed.
    game.Write("rewritten.dat", Str(Noise(50000, 22)));
    ASSERT_TRUE(publish::Publish(Options(game, host, layout), report, error)) << error;

    // The name joins the new version, 2, with the digest of the older content the delta starts
    // from, not of the content it produces.
    const std::string noiseDelta = "Data\\noise.bin.kvrq.2." + H16(noise) + ".txd";
    const std::string textDelta = "Data\\ui\\text.txt.kvrq.2." + H16(text) + ".txd";  // of the unpacked text
    // The vectors are compared whole, so an extra delta, for instance for the unchanged same.dat,
    // fails as well as a missing one, and the order counts too.
    EXPECT_EQ(report.deltas, (std::vector<std::string>{noiseDelta, textDelta}));
    Bytes rebuilt;
    Bytes delta = ReadServed(host.Path(), noiseDelta, layout);
    ASSERT_TRUE(ApplyDelta(noise, delta, rebuilt, noise2.size()));
    EXPECT_TRUE(rebuilt == noise2);
    uint64_t bytes = delta.size();
    delta = ReadServed(host.Path(), textDelta, layout);
    ASSERT_TRUE(ApplyDelta(text, delta, rebuilt, text2.size()));
    EXPECT_TRUE(rebuilt == text2);
    bytes += delta.size();
    EXPECT_EQ(report.deltaBytes, bytes);

    const vmr::Manifest manifest = ReadManifest(host.Path(), 2, layout);
    for (const std::string& served : report.deltas) {
      const vmr::ManifestEntry* entry = manifest.Find(served);
      // Fatal, because the entry is dereferenced below.
      ASSERT_NE(entry, nullptr) << served;
      const Bytes body = ReadServed(host.Path(), served, layout);
      // Size and digest describe the delta's own bytes as they lie on the host, not the file it
      // rebuilds.
      EXPECT_FALSE(entry->packed);
      EXPECT_EQ(entry->servedSize, body.size());
      EXPECT_EQ(entry->servedDigest, vmr::Sha256::Of(body.data(), body.size()));
    }
    // The four files include same.dat: an unchanged file is still listed in the new version's
    // manifest.
    EXPECT_EQ(manifest.Entries().size(), 3u + 4u + 2u);  // catalogs, version file, files, deltas
  }
}

// Versions 1..5 of a file in the previous tree: B C D A D (v5 repeats v3's content).
// Newest first the distinct contents are D, A, C, B: depth K takes the first K.
TEST(PublisherDeltas, DepthCountsDistinctOlderContentsNewestFirst) {
  TempFolder game, host;
  const Bytes base = Words(60000, 31);
  std::map<char, Bytes> contents;
  for (char name : {'A', 'B', 'C', 'D', 'N'})
    contents[name] = Spliced(base, size_t(name) * 100, 40, FromStr(std::string(40, name)));
  publish::PublishReport report;
  std::string error;
  for (char name : {'B', 'C', 'D', 'A', 'D'}) {
    game.Write("Data\\map.txt", Str(contents[name]));
    publish::PublishOptions options = Options(game, host);
    options.deltaDepth = 0;  // what the earlier publications add is not under test
    ASSERT_TRUE(publish::Publish(options, report, error)) << error;
  }
  ASSERT_EQ(report.version, 5);
  ASSERT_EQ(report.packed, std::vector<std::string>{"Data\\map.txt"});  // older files are unpacked
  EXPECT_TRUE(DeltaFiles(host).empty());
  game.Write("Data\\map.txt", Str(contents['N']));

  const struct {
    int depth;
    // The letters of the contents a delta is expected from. Depth 2 takes D from version 5 and A
    // from version 4; depth 3 passes over version 3, which repeats D, and goes on to C in version
    // 2. Depth 9 asks for more than the four distinct contents there are and gets those four.
    std::string from;
  } cases[] = {{0, ""}, {1, "D"}, {2, "DA"}, {3, "DAC"}, {4, "DACB"}, {9, "DACB"}};
  for (const auto& c : cases) {
    TempFolder out;
    publish::PublishOptions options = Options(game, out);
    // The older versions are read from `host` while the output goes to a new folder, so `host`
    // stays at five versions and each case publishes version 6 from the same history.
    options.previousDir = host.Path();
    options.deltaDepth = c.depth;
    ASSERT_TRUE(publish::Publish(options, report, error)) << error;
    std::set<std::string> expected;
    for (char name : c.from) expected.insert("Data\\map.txt.kvrq.6." + H16(contents[name]) + ".txd");
    EXPECT_EQ(std::set<std::string>(report.deltas.begin(), report.deltas.end()), expected)
        << "depth " << c.depth;
    std::vector<std::string> written = DeltaFiles(out);
    // The report and the tree must agree: a delta written but not reported, or reported but not
    // written, fails one of the two comparisons.
    EXPECT_EQ(std::set<std::string>(written.begin(), written.end()), expected) << "depth " << c.depth;
    for (char name : c.from) {
      Bytes rebuilt;
      ASSERT_TRUE(ApplyDelta(contents[name],
                             ReadServed(out.Path(), "Data\\map.txt.kvrq.6." + H16(contents[name]) + ".txd",
                                        options.layout),
                             rebuilt, contents['N'].size()));
      EXPECT_TRUE(rebuilt == contents['N']) << name;
    }
  }
}

// Deltas run on the publishing threads, larger files first: the served tree is the same
// byte for byte whatever their number.
TEST(PublisherDeltas, SameTreeWhateverTheThreadCount) {
  TempFolder game, previous;
  std::vector<Bytes> originals;
  for (int i = 0; i < 12; ++i) {
    // Odd files are noise of growing size, from 25000 to 75000 bytes, and even ones are text of
    // 30000, so the order by size differs from the order by name and the work per file is uneven.
    originals.push_back(i % 2 ? Noise(20000 + size_t(i) * 5000, uint32_t(i)) : Words(30000, uint32_t(i)));
    game.Write("Data\\f" + std::to_string(i) + ".dat", Str(originals.back()));
  }
  publish::PublishReport report;
  std::string error;
  ASSERT_TRUE(publish::Publish(Options(game, previous), report, error)) << error;
  for (int i = 0; i < 12; ++i)
    game.Write("Data\\f" + std::to_string(i) + ".dat",
               Str(Spliced(originals[size_t(i)], size_t(i) * 37, 10, Noise(500, uint32_t(100 + i)))));

  std::vector<std::unique_ptr<TempFolder>> outs;
  for (unsigned threads : {1u, 4u}) {
    // Both folders are kept past the loop, because the trees are compared after the second run.
    outs.push_back(std::make_unique<TempFolder>());
    publish::PublishOptions options = Options(game, *outs.back());
    options.previousDir = previous.Path();
    options.threads = threads;
    ASSERT_TRUE(publish::Publish(options, report, error)) << error;
    EXPECT_EQ(report.deltas.size(), 12u);
  }
  std::vector<std::string> first, second;
  ASSERT_TRUE(publish::ListFiles(outs[0]->Path(), first, error));
  ASSERT_TRUE(publish::ListFiles(outs[1]->Path(), second, error));
  // The listings must match before the contents are compared, as the loop below walks the first
  // one alone.
  EXPECT_EQ(first, second);
  for (const std::string& path : first) EXPECT_EQ(outs[0]->Read(path), outs[1]->Read(path)) << path;
}

#ifndef _WIN32
TEST(PublisherDeltas, CommandLineOptionsAndSummary) {
  const char* top = getenv("ZW_BINARY_DIR");
  // Ends the test when the variable is unset; building a std::string from a null pointer is
  // undefined.
  ASSERT_NE(top, nullptr);
  const std::string tool = std::string(top) + "/tools/publish/zarnpublish";
  TempFolder game, host;
  std::vector<std::string> base = {tool, "--game", "kvrq", "--source", game.Path(), "--out", host.Path()};
  game.Write("a.bin", Str(Noise(40000, 1)));
  ASSERT_EQ(publish::RunProgram(base), 0);
  game.Write("a.bin", Str(Spliced(Noise(40000, 1), 10, 0, FromStr("x"))));
  // A negative depth, a level on either side of the accepted range and an option without its value
  // must each give a nonzero exit code.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--delta-depth", "-1"}, {"--delta-level", "0"}, {"--delta-level", "20"},
        {"--delta-depth"}}) {
    std::vector<std::string> command = base;
    command.insert(command.end(), bad.begin(), bad.end());
    EXPECT_NE(publish::RunProgram(command), 0) << bad[0];
  }
  std::vector<std::string> command = base;
  for (const char* extra : {"--delta-depth", "2", "--delta-level", "5"}) command.push_back(extra);
  ASSERT_EQ(publish::RunProgram(command), 0);
  // Depth 2 would allow two deltas, but just one older content has been published, so there is
  // one.
  EXPECT_EQ(DeltaFiles(host).size(), 1u);
}
#endif

}  // namespace
