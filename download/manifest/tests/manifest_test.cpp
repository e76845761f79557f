/*
 * Checks the manifest's text form in both directions: FormatManifest turns a Manifest into text,
 * ParseManifest turns text back into a Manifest, and both report a ManifestStatus. Valid manifests
 * must survive the round trip unchanged, while each malformed text or entry must give its exact
 * status, for the reader also the line number, and leave the output empty. The constants and
 * helpers at the top are shared by the tests, and the expected line numbers depend on the layout
 * of kHeader. The size limits and the names under which a manifest and its signature are served
 * are checked as well.
 */
#include "download/manifest/manifest.h"

#include <gtest/gtest.h>

namespace {

using vmr::ManifestStatus;

// Two different digests of 64 digits each, so that a served digest exchanged with an unpacked one
// shows up in a comparison.
const std::string kDigestA(64, 'a');
const std::string kDigestB = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Takes two digits for each byte, the high one first: "0123" gives 0x01, 0x23. std::stoi accepts
// upper case too and throws on a pair that does not start as a number, so this is for the valid
// constants only; malformed digests are tested as text and never pass through here.
vmr::Sha256Digest Digest(const std::string& hex) {
  vmr::Sha256Digest digest{};
  for (size_t i = 0; i < 32; ++i) digest[i] = uint8_t(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  return digest;
}

// Leaves the packed flag and the unpacked fields at their defaults, which makes a line of three
// fields: path, size, digest.
vmr::ManifestEntry Plain(const std::string& path, uint64_t size, const std::string& hex) {
  vmr::ManifestEntry entry;
  entry.servedPath = path;
  entry.servedSize = size;
  entry.servedDigest = Digest(hex);
  return entry;
}

// Makes a line of five fields: the served size and digest, then the unpacked size and digest.
vmr::ManifestEntry Packed(const std::string& path, uint64_t size, uint64_t unpacked) {
  vmr::ManifestEntry entry = Plain(path, size, kDigestA);
  entry.packed = true;
  entry.unpackedSize = unpacked;
  entry.unpackedDigest = Digest(kDigestB);
  return entry;
}

const std::string kHeader = "zarn-manifest 1\ngame kvrq\nversion 7\n";

// A manifest as the publisher writes one, with every kind of line and an escaped path.
const std::string kSample = kHeader +
    "files 4\n"
    "DownloadCfg\\version.cfg 75 " + kDigestB + "\n"
    "DownloadCfg\\SrvResource.txt.kvrq.7.txf 300 " + kDigestA + " 1200 " + kDigestB + "\n"
    "Data\\my%20file.dds.kvrq.3.txf 0 " + kDigestB + "\n"
    "%D3%CE%CF%B7\\a.kvrq.7.txf 2147483647 " + kDigestA + " 0 " + kDigestB + "\n";

// Adds the entries in the order of kSample's lines, since the written text is compared with it
// byte for byte, count line included.
TEST(Manifest, WritesAndReadsEveryKindOfLine) {
  vmr::Manifest manifest;
  manifest.gameName = "kvrq";
  manifest.version = 7;
  ASSERT_TRUE(manifest.Add(Plain("DownloadCfg\\version.cfg", 75, kDigestB)));
  ASSERT_TRUE(manifest.Add(Packed("DownloadCfg\\SrvResource.txt.kvrq.7.txf", 300, 1200)));
  ASSERT_TRUE(manifest.Add(Plain("Data\\my file.dds.kvrq.3.txf", 0, kDigestB)));
  // The path begins with four bytes above 0x7F, each written as a percent sign and two upper-case
  // digits. The served size is the largest of 31 bits, and the unpacked size of 0 must still be
  // written, as the line has five fields even then.
  vmr::ManifestEntry gbk = Packed("\xD3\xCE\xCF\xB7\\a.kvrq.7.txf", 2147483647, 0);
  gbk.servedDigest = Digest(kDigestA);
  ASSERT_TRUE(manifest.Add(gbk));

  std::string text;
  ASSERT_EQ(vmr::FormatManifest(manifest, text), ManifestStatus::kOk);
  EXPECT_EQ(text, kSample);

  vmr::Manifest read;
  // 99 is not a line number any case expects, so the check for 0 proves that a successful parse
  // sets it.
  size_t line = 99;
  ASSERT_EQ(vmr::ParseManifest(text.data(), text.size(), read, &line), ManifestStatus::kOk);
  EXPECT_EQ(line, 0u);
  EXPECT_EQ(read.gameName, "kvrq");
  EXPECT_EQ(read.version, 7);
  EXPECT_EQ(read.Entries(), manifest.Entries());

  const vmr::ManifestEntry* found = read.Find("downloadcfg\\SRVRESOURCE.txt.kvrq.7.txf");
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(found->packed);
  EXPECT_EQ(found->unpackedSize, 1200u);
  EXPECT_EQ(read.Find("Data\\other.kvrq.7.txf"), nullptr);

  vmr::Manifest empty;
  // A count of 0 with nothing after it is a complete manifest, not a fault.
  std::string none = kHeader + "files 0\n";
  EXPECT_EQ(vmr::ParseManifest(none.data(), none.size(), empty), ManifestStatus::kOk);
  EXPECT_TRUE(empty.Entries().empty());
}

// Each case changes one thing of a valid text; the reader names the fault and its line.
TEST(Manifest, ReaderRefusesEveryFieldOutOfForm) {
  const std::string good = "a.txf 5 " + kDigestA;
  auto with = [&](const std::string& fileLine) { return kHeader + "files 1\n" + fileLine + "\n"; };
  // The large numbers are chosen to catch wrapping: version 4294967297 is 2^32 + 1 and would
  // become 1 in 32 bits, and size 18446744073709551617 is 2^64 + 1 and would become 1 in 64. A
  // count of 250001 is well formed but over the limit, hence kTooLarge, while 2147483648 does not
  // fit an int and is kBadHeader. The NUL case gives its length of 9, because a plain literal
  // would end at the NUL.
  const struct {
    const char* what;
    std::string text;
    ManifestStatus status;
    // Counted from 1; 0 where no single line is to blame, as when the text ends before the counted
    // files.
    size_t line;
  } cases[] = {
      {"empty text", "", ManifestStatus::kBadHeader, 1},
      {"other format", "zarn-manifest 2\ngame kvrq\nversion 7\nfiles 0\n", ManifestStatus::kBadHeader, 1},
      {"bad game", "zarn-manifest 1\ngame kv.rq\nversion 7\nfiles 0\n", ManifestStatus::kBadHeader, 2},
      {"long game", "zarn-manifest 1\ngame " + std::string(32, 'k') + "\nversion 7\nfiles 0\n",
       ManifestStatus::kBadHeader, 2},
      {"version 0", "zarn-manifest 1\ngame kvrq\nversion 0\nfiles 0\n", ManifestStatus::kBadHeader, 3},
      {"version with a sign", "zarn-manifest 1\ngame kvrq\nversion +7\nfiles 0\n", ManifestStatus::kBadHeader, 3},
      {"version too large", "zarn-manifest 1\ngame kvrq\nversion 2147483648\nfiles 0\n",
       ManifestStatus::kBadHeader, 3},
      {"version of 64 bits", "zarn-manifest 1\ngame kvrq\nversion 4294967297\nfiles 0\n", ManifestStatus::kBadHeader, 3},
      {"header out of order", "zarn-manifest 1\nversion 7\ngame kvrq\nfiles 0\n", ManifestStatus::kBadHeader, 2},
      {"no count", kHeader, ManifestStatus::kBadHeader, 4},
      {"count too large", kHeader + "files 250001\n", ManifestStatus::kTooLarge, 4},
      {"CR LF", "zarn-manifest 1\r\ngame kvrq\nversion 7\nfiles 0\n", ManifestStatus::kBadLine, 1},
      {"no final LF", kHeader + "files 1\n" + good, ManifestStatus::kBadLine, 5},
      {"NUL in a line", kHeader + "files 1\n" + std::string("a.txf\0 5 ", 9) + kDigestA + "\n",
       ManifestStatus::kBadLine, 5},
      {"two fields", with("a.txf 5"), ManifestStatus::kBadLine, 5},
      {"four fields", with(good + " 5"), ManifestStatus::kBadLine, 5},
      {"six fields", with(good + " 5 " + kDigestB + " 1"), ManifestStatus::kBadLine, 5},
      {"double blank", with("a.txf  5 " + kDigestA), ManifestStatus::kBadLine, 5},
      {"trailing blank", with(good + " "), ManifestStatus::kBadLine, 5},
      {"raw space in a path", kHeader + "files 1\na b.txf 5 " + kDigestA + "\n", ManifestStatus::kBadLine, 5},
      {"raw high byte", with("\xD3\xCE.txf 5 " + kDigestA), ManifestStatus::kBadPath, 5},
      {"escape not needed", with("%41.txf 5 " + kDigestA), ManifestStatus::kBadPath, 5},
      {"lower-case escape", with("%d3%ce.txf 5 " + kDigestA), ManifestStatus::kBadPath, 5},
      {"cut escape", with("a%2 5 " + kDigestA), ManifestStatus::kBadPath, 5},
      {"raw percent", with("a%.txf 5 " + kDigestA), ManifestStatus::kBadPath, 5},
      {"slash", with("Data/a.txf 5 " + kDigestA), ManifestStatus::kBadPath, 5},
      {"leading backslash", with("\\a.txf 5 " + kDigestA), ManifestStatus::kBadPath, 5},
      {"empty component", with("Data\\\\a.txf 5 " + kDigestA), ManifestStatus::kBadPath, 5},
      {"dot-dot component", with("Data\\..\\a.txf 5 " + kDigestA), ManifestStatus::kBadPath, 5},
      {"path too long", with(std::string(513, 'p') + " 5 " + kDigestA), ManifestStatus::kBadPath, 5},
      {"leading zero", with("a.txf 05 " + kDigestA), ManifestStatus::kBadNumber, 5},
      {"negative size", with("a.txf -5 " + kDigestA), ManifestStatus::kBadNumber, 5},
      {"size over 63 bits", with("a.txf 9223372036854775808 " + kDigestA), ManifestStatus::kBadNumber, 5},
      {"size of 20 digits", with("a.txf 18446744073709551617 " + kDigestA), ManifestStatus::kBadNumber, 5},
      {"unpacked over 63 bits", with(good + " 9223372036854775808 " + kDigestB), ManifestStatus::kBadNumber, 5},
      {"files of 11 digits", kHeader + "files 10000000000\n", ManifestStatus::kBadHeader, 4},
      {"files over int", kHeader + "files 2147483648\n", ManifestStatus::kBadHeader, 4},
      {"bad unpacked size", with(good + " x " + kDigestB), ManifestStatus::kBadNumber, 5},
      {"short digest", with("a.txf 5 " + kDigestA.substr(1)), ManifestStatus::kBadDigest, 5},
      {"upper-case digest", with("a.txf 5 " + std::string(64, 'A')), ManifestStatus::kBadDigest, 5},
      {"bad unpacked digest", with(good + " 5 " + std::string(64, 'g')), ManifestStatus::kBadDigest, 5},
      {"duplicate", kHeader + "files 2\n" + good + "\n" + good + "\n", ManifestStatus::kDuplicatePath, 6},
      {"duplicate in another case", kHeader + "files 2\n" + good + "\nA.TXF 6 " + kDigestB + "\n",
       ManifestStatus::kDuplicatePath, 6},
      {"more lines than counted", kHeader + "files 1\n" + good + "\nb.txf 5 " + kDigestA + "\n",
       ManifestStatus::kCountMismatch, 6},
      {"fewer lines than counted", kHeader + "files 2\n" + good + "\n", ManifestStatus::kCountMismatch, 0},
      {"blank line", kHeader + "files 1\n\n", ManifestStatus::kBadLine, 5},
  };
  for (const auto& c : cases) {
    vmr::Manifest manifest;
    manifest.gameName = "left over";
    size_t line = 99;
    // The message parses the text again to name the status it got; gtest evaluates it only when
    // the check fails, and it passes no line pointer, so the line checked next is from the first
    // call.
    EXPECT_EQ(vmr::ParseManifest(c.text.data(), c.text.size(), manifest, &line), c.status)
        << c.what << ": " << vmr::ManifestStatusText(vmr::ParseManifest(c.text.data(), c.text.size(), manifest));
    EXPECT_EQ(line, c.line) << c.what;
    EXPECT_TRUE(manifest.gameName.empty() && manifest.Entries().empty()) << c.what;
  }
  // Two-byte characters whose trail bytes differ only as ASCII letters are two names.
  std::string twoNames = kHeader + "files 2\n%C4A 1 " + kDigestA + "\n%C4a 1 " + kDigestA + "\n";
  // The names are the bytes C4 41 and C4 61. Folding every byte in the ASCII letter range would
  // make them equal and refuse the second as a duplicate, as happens rightly with A.TXF and a.txf.
  vmr::Manifest manifest;
  EXPECT_EQ(vmr::ParseManifest(twoNames.data(), twoNames.size(), manifest), ManifestStatus::kOk);

  // One byte over the limit. The text has no valid header either, so kTooLarge shows that the size
  // is judged before the content.
  std::string huge(vmr::kMaxManifestBytes + 1, 'x');
  EXPECT_EQ(vmr::ParseManifest(huge.data(), huge.size(), manifest), ManifestStatus::kTooLarge);
}

// A text of the largest size of empty lines (each line once cost a string of its own):
// refused at its first line that is not a file line, whatever the header counts.
TEST(Manifest, ATextOfEmptyLinesIsRefusedAtItsFirstLine) {
  for (const std::string& head : {std::string(), kHeader + "files 250000\n"}) {
    std::string text = head;
    // Fills up to exactly the limit, which is still allowed: the expected status is that of a
    // line, not kTooLarge.
    text.resize(vmr::kMaxManifestBytes, '\n');
    vmr::Manifest manifest;
    size_t line = 99;
    EXPECT_EQ(vmr::ParseManifest(text.data(), text.size(), manifest, &line),
              head.empty() ? ManifestStatus::kBadHeader : ManifestStatus::kBadLine);
    EXPECT_EQ(line, head.empty() ? 1u : 5u);
  }
  // A CR far down is found before any line is judged, as before.
  std::string crLate = kHeader + "files 1\nbad line\n" + std::string(1000, '\n') + "x\r\n";
  vmr::Manifest manifest;
  size_t line = 0;
  EXPECT_EQ(vmr::ParseManifest(crLate.data(), crLate.size(), manifest, &line), ManifestStatus::kBadLine);
  EXPECT_EQ(line, 5u + 1000u + 1u);
}

TEST(Manifest, WriterRefusesWhatTheReaderWould) {
  const struct {
    const char* what;
    std::string game;
    int version;
    vmr::ManifestEntry entry;
    ManifestStatus status;
  } cases[] = {
      {"bad game", "kv rq", 1, Plain("a", 1, kDigestA), ManifestStatus::kBadHeader},
      {"version 0", "kvrq", 0, Plain("a", 1, kDigestA), ManifestStatus::kBadHeader},
      {"empty path", "kvrq", 1, Plain("", 1, kDigestA), ManifestStatus::kBadPath},
      {"slash", "kvrq", 1, Plain("a/b", 1, kDigestA), ManifestStatus::kBadPath},
      {"size over 63 bits", "kvrq", 1, Plain("a", 1ull << 63, kDigestA), ManifestStatus::kBadNumber},
      {"unpacked over 63 bits", "kvrq", 1, Packed("a", 1, ~0ull), ManifestStatus::kBadNumber},
  };
  for (const auto& c : cases) {
    vmr::Manifest manifest;
    manifest.gameName = c.game;
    manifest.version = c.version;
    // Add does not stand in for the writer's checks: the bad path or size has to reach
    // FormatManifest, which names the status.
    manifest.Add(c.entry);
    std::string text = "left over";
    EXPECT_EQ(vmr::FormatManifest(manifest, text), c.status) << c.what;
    EXPECT_TRUE(text.empty()) << c.what;
  }
  vmr::Manifest manifest;
  EXPECT_TRUE(manifest.Add(Plain("Data\\A.txf", 1, kDigestA)));
  // The path differs only in letter case, so it counts as taken although size and digest are new.
  EXPECT_FALSE(manifest.Add(Plain("data\\a.TXF", 2, kDigestB)));
  EXPECT_EQ(manifest.Entries().size(), 1u);
}

// Sizes at the edges of 31, 32 and 63 bits are written and read back as they are, on
// every build (a 32-bit size_t or int on the way would cut them).
TEST(Manifest, SizesPastFourGiBRoundTrip) {
  // 0x100000001 cut to 32 bits would read as 1. The last value, 2^63 - 1, is the largest size the
  // writer takes; 2^63 is refused in the test above.
  const uint64_t sizes[] = {0x7FFFFFFFull, 0x80000000ull, 0xFFFFFFFFull, 0x100000000ull,
                            0x100000001ull, 5ull << 30, 0x7FFFFFFFFFFFFFFFull};
  for (const uint64_t size : sizes) {
    SCOPED_TRACE(size);
    vmr::Manifest manifest;
    manifest.gameName = "kvrq";
    manifest.version = 2;
    ASSERT_TRUE(manifest.Add(Plain("Data\big.bin.kvrq.2.txf", size, kDigestA)));
    ASSERT_TRUE(manifest.Add(Packed("Data\big.pak.kvrq.2.txf", size - 1, size)));
    std::string text;
    ASSERT_EQ(vmr::FormatManifest(manifest, text), ManifestStatus::kOk);
    // The blanks on both sides keep the digits from matching inside a longer number.
    EXPECT_NE(text.find(" " + std::to_string(size) + " "), std::string::npos) << text;
    vmr::Manifest read;
    ASSERT_EQ(vmr::ParseManifest(text.data(), text.size(), read), ManifestStatus::kOk) << text;
    ASSERT_EQ(read.Entries().size(), 2u);
    EXPECT_EQ(read.Entries()[0].servedSize, size);
    // The packed entry's served size is one less than its unpacked size, so the two fields cannot
    // be mixed up unnoticed, and each edge is tried from just below as well.
    EXPECT_EQ(read.Entries()[1].servedSize, size - 1);
    EXPECT_EQ(read.Entries()[1].unpackedSize, size);
  }
}

TEST(Manifest, ServedNamesNoResourceCanTake) {
  // The version is part of the name, so each version has a manifest path of its own; the
  // signature's path is the same with ".p7s" added.
  EXPECT_EQ(vmr::ManifestServedPath("kvrq", 12), "DownloadCfg\\Manifest.kvrq.12.txt");
  EXPECT_EQ(vmr::ManifestSignatureServedPath("kvrq", 12), "DownloadCfg\\Manifest.kvrq.12.txt.p7s");
}

}  // namespace
