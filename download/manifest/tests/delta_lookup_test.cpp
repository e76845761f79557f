/*
 * Builds small manifests in memory and checks how the delta for a full file is found by its name:
 * the full file's served name with ".txf" replaced by a dot, 16 hex digits of the old content's
 * digest and ".txd". DeltaServedPath forms that name, FindDelta looks it up in a manifest, and
 * DeltaTargets gathers from a whole manifest which full files have some delta. The helpers make
 * digests and entries from plain strings, so no test touches a file.
 */
#include "download/manifest/delta_lookup.h"

#include <gtest/gtest.h>

namespace {

using vmr::ManifestEntry;
using vmr::Sha256Digest;

Sha256Digest DigestOf(const std::string& text) { return vmr::Sha256::Of(text.data(), text.size()); }

// The first 16 of the 64 digits, which are the first 8 bytes of the digest.
std::string H16(const Sha256Digest& digest) { return vmr::DigestHex(digest).substr(0, 16); }

ManifestEntry Line(const std::string& path, bool packed = false) {
  ManifestEntry entry;
  entry.servedPath = path;
  entry.servedSize = 10;
  // The digest is that of the path, so no entry holds the digest of a content passed to FindDelta:
  // a match can come only from the digits in the name.
  entry.servedDigest = DigestOf(path);
  entry.packed = packed;
  if (packed) {
    entry.unpackedSize = 20;
    entry.unpackedDigest = DigestOf(path + "!");
  }
  return entry;
}

TEST(DeltaLookup, ServedPathOfTheDelta) {
  const Sha256Digest old = DigestOf("old content");
  const struct {
    const char* served;
    std::string expected;
  } cases[] = {
      {"Data\\ui.pak.kvrq.4.txf", "Data\\ui.pak.kvrq.4." + H16(old) + ".txd"},
      {"a.kvrq.12.txf", "a.kvrq.12." + H16(old) + ".txd"},
      {"Data\\ui.pak.kvrq.4.TXF", ""},  // served names are written in lower case
      {"Data\\ui.pak", ""},
      {"DownloadCfg\\version.cfg", ""},
  };
  // An empty expected string means that the served name has no delta name.
  for (const auto& c : cases) EXPECT_EQ(c.expected, vmr::DeltaServedPath(c.served, old)) << c.served;
  EXPECT_EQ(16u, H16(old).size());
  EXPECT_EQ(H16(old), vmr::DigestHex(old).substr(0, 16));
}

TEST(DeltaLookup, FindsOnlyTheDeltaFromThatContent) {
  const Sha256Digest previous = DigestOf("version 3");
  const Sha256Digest older = DigestOf("version 1");
  const Sha256Digest other = DigestOf("something else");
  vmr::Manifest manifest;
  ASSERT_TRUE(manifest.Add(Line("Data\\ui.pak.kvrq.4.txf")));
  ASSERT_TRUE(manifest.Add(Line("Data\\ui.pak.kvrq.4." + H16(previous) + ".txd")));
  ASSERT_TRUE(manifest.Add(Line("Data\\ui.pak.kvrq.4." + H16(older) + ".txd")));
  ASSERT_TRUE(manifest.Add(Line("Data\\map.bin.kvrq.4.txf", true)));
  ASSERT_TRUE(manifest.Add(Line("Data\\map.bin.kvrq.4." + H16(previous) + ".txd", true)));  // packed: no delta

  const ManifestEntry* found = vmr::FindDelta(manifest, "Data\\ui.pak.kvrq.4.txf", previous);
  ASSERT_NE(nullptr, found);
  EXPECT_EQ("Data\\ui.pak.kvrq.4." + H16(previous) + ".txd", found->servedPath);
  ASSERT_NE(nullptr, vmr::FindDelta(manifest, "data\\UI.pak.kvrq.4.txf", older));  // letter case ignored
  EXPECT_EQ(nullptr, vmr::FindDelta(manifest, "Data\\ui.pak.kvrq.4.txf", other));
  EXPECT_EQ(nullptr, vmr::FindDelta(manifest, "Data\\ui.pak.kvrq.3.txf", previous));  // another version
  // Name and digits both match a line added above; the packed flag is what sets this pair apart
  // from ui.pak's.
  EXPECT_EQ(nullptr, vmr::FindDelta(manifest, "Data\\map.bin.kvrq.4.txf", previous));
  EXPECT_EQ(nullptr, vmr::FindDelta(manifest, "Data\\ui.pak", previous));
}

TEST(DeltaLookup, TargetsNameTheFilesThatHaveAnyDelta) {
  const Sha256Digest base = DigestOf("base");
  vmr::Manifest manifest;
  ASSERT_TRUE(manifest.Add(Line("Data\\ui.pak.kvrq.4.txf")));
  ASSERT_TRUE(manifest.Add(Line("Data\\ui.pak.kvrq.4." + H16(base) + ".txd")));
  ASSERT_TRUE(manifest.Add(Line("Data\\map.bin.kvrq.4.txf")));
  ASSERT_TRUE(manifest.Add(Line("Data\\odd.kvrq.4.0123.txd")));            // too few digits
  ASSERT_TRUE(manifest.Add(Line("Data\\odd.kvrq.4.0123456789ABCDEF.txd")));  // upper case
  ASSERT_TRUE(manifest.Add(Line("Data\\odd.kvrq.40123456789abcdef.txd")));   // no dot before
  const vmr::DeltaTargets targets(manifest);
  EXPECT_TRUE(targets.Any("Data\\ui.pak.kvrq.4.txf"));
  EXPECT_TRUE(targets.Any("DATA\\UI.PAK.kvrq.4.txf"));
  EXPECT_FALSE(targets.Any("Data\\map.bin.kvrq.4.txf"));
  // These two are the names a looser reading of the odd lines would give: cutting 16 digits leaves
  // "odd.kvrq.4", cutting at the last dot before them leaves "odd.kvrq".
  EXPECT_FALSE(targets.Any("Data\\odd.kvrq.4.txf"));
  EXPECT_FALSE(targets.Any("Data\\odd.kvrq.txf"));
  EXPECT_FALSE(targets.Empty());
  EXPECT_TRUE(vmr::DeltaTargets(vmr::Manifest()).Empty());
}

}  // namespace
