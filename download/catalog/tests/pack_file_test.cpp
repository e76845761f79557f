/*
 * Checks the pack decoder against bodies built by the publishing writer, some of them damaged
 * afterwards byte by byte. A body is 5 LZMA property bytes, a 32-byte decimal size field and the
 * compressed stream; unpacked, it is a 4-byte entry count, a table of 268-byte entries and the
 * entries' data. DecodePackedFile takes a whole body and returns its entries, while
 * PackStreamDecoder takes pieces through Feed, then Finish, and hands entries to a PackSink. The
 * helpers at the top build bodies and payloads, and RecordingSink turns the sink calls into texts
 * that can be compared.
 */
#include "download/catalog/pack_file.h"
#include "tools/publish/pack_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Keeps only a pointer to the bytes, so `data` must live until the encoder has run. A temporary
// passed within the same encoding call lasts long enough.
publish::PackInput Input(const std::string& path, const Bytes& data) {
  publish::PackInput input;
  input.relativePath = path;
  input.data = data.data();
  input.size = data.size();
  return input;
}

// A served body of `payload` (any bytes) claiming `unpackedSize`.
Bytes BodyOf(const Bytes& payload, uint64_t unpackedSize) {
  // Filled by the compressor; the decoder needs these bytes to read the stream, so they are put
  // into the body with it.
  uint8_t properties[5];
  Bytes stream;
  std::string error;
  // EXPECT, not ASSERT: the fatal form returns without a value and does not compile in a function
  // that returns one.
  EXPECT_TRUE(publish::CompressLzma1(payload.data(), payload.size(), 6, properties, stream, error));
  return publish::AssemblePackBody(properties, unpackedSize, stream);
}

// Unpacked layout with one entry whose size field and name bytes are given.
Bytes OneEntryPayload(uint32_t declaredSize, const std::string& name, size_t dataBytes) {
  // The whole payload starts as 'd' and the count and table are then zeroed, which leaves 'd' in
  // the data alone and ends any name shorter than its field.
  Bytes payload(4 + vmr::kPackEntrySize + dataBytes, 'd');
  memset(payload.data(), 0, 4 + vmr::kPackEntrySize);
  payload[0] = 1;
  // The entry starts at byte 4 with four bytes left zero, its size is at 8 and its name at 12. The
  // declared size is independent of `dataBytes`, so a case can make the two disagree.
  memcpy(&payload[8], &declaredSize, 4);  // little-endian hosts only (x86)
  // The bound keeps a long name inside its field. A name of exactly 260 bytes fills it and leaves
  // no terminating zero, which one of the bad cases needs.
  memcpy(&payload[12], name.data(), std::min(name.size(), vmr::kPackEntryPathSize));
  return payload;
}

// The common starting point: entries of 10 and 20 bytes, one path with a backslash and one with
// slashes, 570 bytes unpacked. Several cases overwrite the size digits at byte 5 and rely on "570"
// being followed by zeros.
Bytes GoodPack() {
  Bytes ten = Text("0123456789"), twenty = Text("abcdefghijklmnopqrst");
  Bytes body;
  std::string error;
  EXPECT_TRUE(publish::EncodePackedFile({Input("Data\\ten.bin", ten), Input("Data/sub/twenty.bin", twenty)},
                                           6, body, error));
  return body;
}

TEST(PackFile, TwoEntriesDecodeToTheirBytes) {
  Bytes body = GoodPack();
  // 4 + 2 x 268 + 30 = 570, written as digits followed by zero bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&body[5]), 4), std::string("570\0", 4));
  // The digits take bytes 5 to 7, so the rest of the field, up to byte 36, must be zero.
  for (size_t i = 8; i < vmr::kPackHeaderSize; ++i) EXPECT_EQ(body[i], 0) << i;

  vmr::PackContents pack;
  ASSERT_EQ(vmr::DecodePackedFile(body.data(), body.size(), pack), vmr::kPackOk);
  EXPECT_EQ(pack.unpackedSize, 570u);
  ASSERT_EQ(pack.entries.size(), 2u);
  EXPECT_EQ(pack.entries[0].relativePath, "Data\\ten.bin");
  // Entry data carries its own length and no terminating zero, hence the string built from pointer
  // and size.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pack.entries[0].data), pack.entries[0].size),
            "0123456789");
  EXPECT_EQ(pack.entries[1].relativePath, "Data/sub/twenty.bin");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pack.entries[1].data), pack.entries[1].size),
            "abcdefghijklmnopqrst");
  EXPECT_TRUE(pack.entries[0].safePath && pack.entries[1].safePath);
}

TEST(PackFile, EmptyPackIsValid) {
  Bytes body;
  std::string error;
  // With no entries the payload is just the 4-byte count, the smallest size the decoder accepts; a
  // claimed size of 3 is refused in BadBodiesAreRefused.
  ASSERT_TRUE(publish::EncodePackedFile({}, 6, body, error));
  vmr::PackContents pack;
  EXPECT_EQ(vmr::DecodePackedFile(body.data(), body.size(), pack), vmr::kPackOk);
  EXPECT_TRUE(pack.entries.empty());
}

TEST(PackFile, LargeIncompressibleEntryRoundTrips) {
  Bytes data(1536 << 10);  // beyond the first 1 MiB output step
  uint32_t state = 12345;
  // A fixed seed gives the same bytes on every run. The top 8 bits are taken because the low bits
  // of such a generator repeat after short periods and would compress well.
  for (uint8_t& byte : data) byte = uint8_t((state = state * 1103515245u + 12345u) >> 24);
  Bytes body;
  std::string error;
  ASSERT_TRUE(publish::EncodePackedFile({Input("big.bin", data)}, 0, body, error));
  vmr::PackContents pack;
  ASSERT_EQ(vmr::DecodePackedFile(body.data(), body.size(), pack), vmr::kPackOk);
  ASSERT_EQ(pack.entries.size(), 1u);
  // The size is compared first so that memcmp cannot run past the shorter buffer, and a plain
  // truth check keeps a failure from printing megabytes.
  EXPECT_TRUE(pack.entries[0].size == data.size() &&
              memcmp(pack.entries[0].data, data.data(), data.size()) == 0);
}

struct BadCase {
  const char* shows;
  // A function rather than ready bytes: each case damages a new body of its own.
  std::function<Bytes()> make;
  vmr::PackResult expected;
};

TEST(PackFile, BadBodiesAreRefused) {
  // Worked limits: "100" is refused because two entries need 4 + 2 x 268 = 540 bytes before any
  // data; 1073741825 is one above 2^30; 225 is the first invalid properties byte, as LZMA packs
  // its three settings into 9 x 5 x 5 values, 0 to 224. A count of 2^32 - 1 times 268 does not fit
  // 32 bits, so a product kept in 32 bits would wrap and could pass the table check.
  const BadCase cases[] = {
      {"a body shorter than the 37-byte header",
       [] { Bytes b = GoodPack(); b.resize(36); return b; }, vmr::kPackTooShort},
      {"a size field without digits",
       [] { Bytes b = GoodPack(); memcpy(&b[5], "abc", 3); return b; }, vmr::kPackBadSizeField},
      {"a size field of blanks only",
       [] { Bytes b = GoodPack(); memset(&b[5], ' ', 32); return b; }, vmr::kPackBadSizeField},
      {"a size below the 4-byte entry count",
       [] { Bytes b = GoodPack(); memcpy(&b[5], "3\0\0", 3); return b; }, vmr::kPackBadSizeField},
      {"a size that cuts the entry table",
       [] { Bytes b = GoodPack(); memcpy(&b[5], "100", 3); return b; }, vmr::kPackBadTable},
      {"a size beyond the 1 GiB limit",
       [] { Bytes b = GoodPack(); memcpy(&b[5], "1073741825", 10); return b; }, vmr::kPackTooLarge},
      {"a properties byte of 225",
       [] { Bytes b = GoodPack(); b[0] = 225; return b; }, vmr::kPackUncompressFailed},
      {"a stream cut short",
       [] { Bytes b = GoodPack(); b.resize(vmr::kPackHeaderSize + 20); return b; },
       vmr::kPackUncompressFailed},
      {"a stream without any byte",
       [] { Bytes b = GoodPack(); b.resize(vmr::kPackHeaderSize); return b; },
       vmr::kPackUncompressFailed},
      {"an end marker before the claimed size",
       [] { Bytes p = OneEntryPayload(3, "a", 3); return BodyOf(p, p.size() + 1); },
       vmr::kPackUncompressFailed},
      {"an entry table longer than the data",
       [] { Bytes p(4, 0); p[0] = 2; return BodyOf(p, 4); }, vmr::kPackBadTable},
      {"an entry count of 2^32 - 1",
       [] { Bytes p(300, 0); memset(p.data(), 0xFF, 4); return BodyOf(p, p.size()); },
       vmr::kPackBadTable},
      {"entry sizes that run past the end",
       [] { Bytes p = OneEntryPayload(11, "a", 10); return BodyOf(p, p.size()); },
       vmr::kPackBadTable},
      {"an entry size of 2^32 - 1",
       [] { Bytes p = OneEntryPayload(0xFFFFFFFFu, "a", 10); return BodyOf(p, p.size()); },
       vmr::kPackBadTable},
      {"an entry name without a zero in its 260 bytes",
       [] { Bytes p = OneEntryPayload(1, std::string(260, 'n'), 1); return BodyOf(p, p.size()); },
       vmr::kPackBadEntryName},
  };
  for (const BadCase& c : cases) {
    Bytes body = c.make();
    vmr::PackContents pack;
    // The streamed message is evaluated only on failure, so the second decoding, done to name the
    // result, costs nothing when the case passes.
    EXPECT_EQ(vmr::DecodePackedFile(body.data(), body.size(), pack), c.expected)
        << c.shows << ": " << vmr::PackResultName(vmr::DecodePackedFile(body.data(), body.size(), pack));
    // A refusal must hand out no entries, even when it comes from the name inside a table that
    // otherwise fits.
    EXPECT_TRUE(pack.entries.empty()) << c.shows;
  }
}

TEST(PackFile, TooLargeSizeIsReportedWithItsValue) {
  Bytes body = GoodPack();
  // Ten digits cover the old "570", and the zeros behind them still end the number.
  memcpy(&body[5], "2000000000", 10);
  vmr::PackContents pack;
  EXPECT_EQ(vmr::DecodePackedFile(body.data(), body.size(), pack), vmr::kPackTooLarge);
  // The claimed size is filled in although the body is refused, so a caller can report it.
  EXPECT_EQ(pack.unpackedSize, 2000000000u);
  // The number now fills the field with no zero to end it, and its value is far beyond 64 bits; a
  // sum that wrapped could fall below the limit and be accepted.
  memset(&body[5], '9', 32);  // 32 nines: no overflow, still too large
  EXPECT_EQ(vmr::DecodePackedFile(body.data(), body.size(), pack), vmr::kPackTooLarge);
}

// The shortened claim is the tightest that still works: the payload is 4 + 268 + 10 = 282 bytes,
// and 282 - 6 = 276 leaves exactly the 4 data bytes the entry declares.
TEST(PackFile, AcceptedVariationsOfTheFormat) {
  struct GoodCase {
    const char* shows;
    std::function<Bytes()> make;
  } cases[] = {
      {"blanks before the size digits",
       [] {
         Bytes b = GoodPack();
         // Six bytes: two blanks, three digits and the literal's own zero, which ends the number.
         memcpy(&b[5], "  570", 6);
         return b;
       }},
      {"the stream goes on after the unpacked size",
       [] { Bytes b = GoodPack(); b.insert(b.end(), 100, 0x55); return b; }},
      {"a smaller claimed size still holding table and data: the rest is not read",
       [] { Bytes p = OneEntryPayload(4, "a", 10); return BodyOf(p, p.size() - 6); }},
      {"a dictionary size of 4 GiB costs only the unpacked size",
       [] { Bytes b = GoodPack(); memset(&b[1], 0xFF, 4); return b; }},
  };
  for (const GoodCase& c : cases) {
    Bytes body = c.make();
    vmr::PackContents pack;
    EXPECT_EQ(vmr::DecodePackedFile(body.data(), body.size(), pack), vmr::kPackOk) << c.shows;
  }
}

// A path passes when it is relative and each of its names holds something besides dots and blanks,
// with both separators counting. So "a\\. b" passes for its "b", while ". \\a" does not. "c:x" is
// refused too: Windows resolves it against the current folder of that drive, not the data folder.
TEST(PackFile, EntryPathSafety) {
  const struct {
    const char* path;
    bool safe;
  } cases[] = {
      {"Data\\ui.pak", true},       {"Data/sub/a.txt", true},   {"a..b\\c", true},
      {"..a\\b", true},             {".hidden\\a.b", true},     {"a\\. b", true},
      {"", false},
      {"..", false},                {"..\\x", false},           {"Data\\..\\..\\x", false},
      {"Data/../x", false},         {"Data\\..", false},        {"\\Windows\\x", false},
      {"/etc/x", false},            {"\\\\server\\share\\x", false},
      {"C:\\x", false},             {"c:x", false},
      // one spelling per file: no "." or dots-and-blanks name, no empty name
      {".\\a", false},             {".\\.\\version.cfg", false}, {".\\", false},
      {"Data\\.\\a", false},       {"Data/./a", false},         {"...\\a", false},
      {". \\a", false},            {" \\a", false},            {"Data\\", false},
      {"Data/", false},             {"Data\\\\a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(vmr::IsSafePackPath(c.path), c.safe) << c.path;

  // The decoder marks an unsafe entry and still returns it in its place.
  Bytes one = Text("1");
  Bytes body;
  std::string error;
  // The writer takes the second path without complaint, so the mark set on decoding is what tells
  // a caller not to create that file.
  ASSERT_TRUE(publish::EncodePackedFile({Input("ok.txt", one), Input("..\\evil.txt", one)}, 6,
                                           body, error));
  vmr::PackContents pack;
  ASSERT_EQ(vmr::DecodePackedFile(body.data(), body.size(), pack), vmr::kPackOk);
  ASSERT_EQ(pack.entries.size(), 2u);
  EXPECT_TRUE(pack.entries[0].safePath);
  EXPECT_FALSE(pack.entries[1].safePath);
}

// Records what a streaming decoder hands out, as one text per call.
class RecordingSink : public vmr::PackSink {
 public:
  // Counts the unpacked bytes reported, which include the entry count and table as well as file
  // data.
  void OnUnpackedBytes(const uint8_t*, size_t size) override { unpacked += size; }
  bool OnEntryBegin(const vmr::PackEntry& entry) override {
    // Recorded before the answer is given, so a refused entry still adds one call.
    calls.push_back("begin " + entry.relativePath + " " + std::to_string(entry.size));
    // Data is gathered per entry; without this the next "end" text would repeat the earlier
    // entries' bytes.
    current.clear();
    return refuseBegin.empty() || entry.relativePath != refuseBegin;
  }
  bool OnEntryData(const uint8_t* data, size_t size) override {
    // Adds no text to `calls`, since the number of data calls may vary with how the body is cut.
    // The bytes show up in the "end" text instead.
    current.append(reinterpret_cast<const char*>(data), size);
    return true;
  }
  bool OnEntryEnd() override {
    calls.push_back("end " + current);
    return true;
  }
  std::vector<std::string> calls;
  std::string current;
  // Path of the entry to refuse; empty refuses none.
  std::string refuseBegin;
  uint64_t unpacked = 0;
};

// The size is the sum of the entries' data without count and table: 30 for GoodPack, not 570.
vmr::PackLimits DataSize(uint64_t size) {
  vmr::PackLimits limits;
  limits.checkDataSize = true;
  limits.dataSize = size;
  return limits;
}

vmr::PackLimits Requested(const std::string& entry) {
  vmr::PackLimits limits;
  limits.requestedEntry = entry;
  return limits;
}

// Feeds the body in pieces of `piece` bytes, which must be above 0 or the loop would not advance.
// The first failure is returned at once; Finish is asked only when all pieces were accepted.
vmr::PackResult Stream(const Bytes& body, size_t piece, vmr::PackSink& sink,
                       const vmr::PackLimits& limits = vmr::PackLimits()) {
  vmr::PackStreamDecoder decoder(sink, limits);
  for (size_t at = 0; at < body.size(); at += piece) {
    // The last piece may be shorter, and the bound keeps the read inside the body.
    vmr::PackResult result = decoder.Feed(body.data() + at, std::min(piece, body.size() - at));
    if (result != vmr::kPackOk) return result;
  }
  return decoder.Finish();
}

TEST(PackStream, AnyPieceSizeGivesTheEntriesInOrder) {
  Bytes big(200000);
  // i * 7 alone repeats every 256 bytes; the slow i / 251 term shifts the pattern, so a chunk
  // delivered 256 bytes off or twice does not match.
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7 + i / 251);
  Bytes body;
  std::string error;
  ASSERT_TRUE(publish::EncodePackedFile({Input("a.txt", Text("first")), Input("empty.txt", {}),
                                         Input("Data\\big.bin", big), Input("z.txt", Text("last"))},
                                        6, body, error));
  // The empty entry still gets its begin and end, and its "end" text has nothing after the blank.
  const std::vector<std::string> expected = {
      "begin a.txt 5", "end first", "begin empty.txt 0", "end ",
      "begin Data\\big.bin 200000", "end " + std::string(big.begin(), big.end()),
      "begin z.txt 4", "end last"};
  // One byte splits every field, 37 ends the first piece exactly at the header, and the last size
  // feeds everything at once.
  for (size_t piece : {size_t(1), size_t(37), size_t(4096), body.size()}) {
    RecordingSink sink;
    EXPECT_EQ(Stream(body, piece, sink), vmr::kPackOk) << piece;
    EXPECT_EQ(sink.calls, expected) << piece;
    // 4 + 4 x 268 + 200009 = 201085, with the empty entry adding only its table row.
    EXPECT_EQ(sink.unpacked, 4 + 4 * vmr::kPackEntrySize + 5 + 200000 + 4) << piece;
  }
}

// A full run makes four calls, begin and end for both entries. A refused second begin stops after
// three, and a size mismatch after none, because the sizes in the table are judged before the
// first entry is handed out.
TEST(PackStream, LimitsAndRefusalsEndTheDecoding) {
  Bytes body = GoodPack();  // entries of 10 and 20 bytes
  struct Case {
    const char* shows;
    vmr::PackLimits limits;
    const char* refuse;
    vmr::PackResult expected;
    size_t calls;  // sink calls before the end
  } cases[] = {
      {"the data the caller expects", DataSize(30), "", vmr::kPackOk, 4},
      {"less data than expected", DataSize(31), "", vmr::kPackSizeMismatch, 0},
      {"more data than expected", DataSize(29), "", vmr::kPackSizeMismatch, 0},
      {"the sink refuses the second entry", {}, "Data/sub/twenty.bin", vmr::kPackSinkFailed, 3},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    sink.refuseBegin = c.refuse;
    vmr::PackStreamDecoder decoder(sink, c.limits);
    vmr::PackResult result = decoder.Feed(body.data(), body.size());
    if (result == vmr::kPackOk) result = decoder.Finish();
    EXPECT_EQ(result, c.expected) << c.shows;
    EXPECT_EQ(sink.calls.size(), c.calls) << c.shows;
    // A failure is final: more input delivers nothing.
    EXPECT_EQ(decoder.Feed(body.data(), body.size()), c.expected) << c.shows;
    // This holds for the successful case as well: feeding a finished decoder returns kPackOk again
    // and repeats no entry.
    EXPECT_EQ(sink.calls.size(), c.calls) << c.shows;
  }
}

// The same dictionary bytes are accepted by DecodePackedFile over a 570-byte pack; the large
// claimed size is what makes them count here.
TEST(PackStream, DictionaryOverTheLimitIsRefusedBeforeDecoding) {
  Bytes body = GoodPack();
  memset(&body[1], 0xFF, 4);                       // a 4 GiB dictionary ...
  memcpy(&body[5], "100000000\0", 10);            // ... over a 100 MB pack
  RecordingSink sink;
  EXPECT_EQ(Stream(body, body.size(), sink), vmr::kPackDictionaryTooLarge);
  // Nothing was unpacked, so the refusal rests on the header alone.
  EXPECT_EQ(sink.unpacked, 0u);
}

// The 260-byte name field must also hold a terminating zero, which leaves 259 bytes for the path.
TEST(PackFile, WriterRefusesPathsThatDoNotFit) {
  Bytes one = Text("1");
  Bytes body;
  std::string error;
  EXPECT_FALSE(publish::EncodePackedFile({Input(std::string(260, 'a'), one)}, 6, body, error));
  EXPECT_TRUE(publish::EncodePackedFile({Input(std::string(259, 'a'), one)}, 6, body, error));
}

}  // namespace

namespace {

TEST(PackPaths, SamePathAndTheEntryOfARequest) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } same[] = {
      {"DownloadCfg\\SrvResource.txt", "downloadcfg/srvresource.TXT", true},
      {"Data\\a.pak", "Data\\a.pak", true},
      {"Data\\a.pak", "Data\\b.pak", false},
      {"Data\\a.pak", "Data\\a.pak.", false},          // Windows' own spellings are not one
      {"\xc4" "A", "\xc4" "a", false},                 // a trail byte is no letter
  };
  // ASCII letter case and the kind of separator are ignored, and nothing else is: a trailing dot
  // makes another path, although Windows would open the same file.
  for (const auto& c : same) EXPECT_EQ(vmr::SamePackPath(c.a, c.b), c.same) << c.a << " / " << c.b;

  const struct {
    const char* local;
    const char* dataDir;
    const char* entry;  // null: refused
  } requests[] = {
      {"C:\\game\\DownloadCfg\\SrvResource.txt", "C:\\game", "DownloadCfg\\SrvResource.txt"},
      {"c:\\GAME\\a.txt", "C:\\game\\", "a.txt"},
      {"C:\\game/a/b.txt", "C:\\game", "a/b.txt"},
      {"C:\\\\a.txt", "C:\\", "a.txt"},                   // a drive's root and the join after it
      {"C:\\gamex\\a.txt", "C:\\game", nullptr},         // another folder that starts alike
      {"C:\\other\\a.txt", "C:\\game", nullptr},
      {"C:\\game\\", "C:\\game", nullptr},
      {"C:\\game", "C:\\game", nullptr},
      {"C:\\game\\.\\version.cfg", "C:\\game", nullptr},
      {"C:\\game\\..\\x.txt", "C:\\game", nullptr},
      {"C:\\game\\a.txt", "", nullptr},
  };
  for (const auto& c : requests) {
    // Starts non-empty so that a refusal is seen to clear it; otherwise a caller ignoring the
    // result could go on with an old path.
    std::string entry = "left over";
    EXPECT_EQ(vmr::PackEntryOfRequest(c.local, c.dataDir, &entry), c.entry != nullptr) << c.local;
    // An accepted entry keeps the spelling of the local path, separators included:
    // "C:\\game/a/b.txt" gives "a/b.txt".
    EXPECT_EQ(entry, c.entry ? c.entry : "") << c.local;
  }
}

// A pack fetched as one file must be that file alone, judged before any entry reaches
// the sink (where files would be made).
TEST(PackStream, ARequestedPackHoldsExactlyTheRequestedFile) {
  std::string error;
  Bytes one = Text("version 7"), body, two, none;
  ASSERT_TRUE(publish::EncodePackedFile({Input("DownloadCfg\\SrvResource.txt", one)}, 6, body, error));
  ASSERT_TRUE(publish::EncodePackedFile({Input("DownloadCfg\\SrvResource.txt", one), Input("version.cfg", one)},
                                        6, two, error));
  ASSERT_TRUE(publish::EncodePackedFile({}, 6, none, error));
  // A table that claims 200,000 entries: refused at its count, before any entry.
  Bytes manyPayload(4 + vmr::kPackEntrySize, 0);
  const uint32_t many = 200000;
  memcpy(manyPayload.data(), &many, 4);
  // The header claims the 53,600,004 bytes such a table would need, below the 1 GiB limit, while
  // the payload holds 272. Getting kPackEntryCount therefore shows that the decoder does not wait
  // for the table.
  const Bytes manyBody = BodyOf(manyPayload, 4 + uint64_t(many) * vmr::kPackEntrySize);

  const struct {
    const char* shows;
    // A reference, so the bodies above must outlive the table.
    const Bytes& body;
    std::string requested;
    vmr::PackResult expected;
    size_t calls;
  } cases[] = {
      {"the requested file", body, "DownloadCfg\\SrvResource.txt", vmr::kPackOk, 2},
      {"letter case and separator aside", body, "downloadcfg/srvresource.txt", vmr::kPackOk, 2},
      {"another file", body, "DownloadCfg\\EntryResource.txt", vmr::kPackWrongEntry, 0},
      {"the requested file and one more", two, "DownloadCfg\\SrvResource.txt", vmr::kPackEntryCount, 0},
      {"no entry", none, "DownloadCfg\\SrvResource.txt", vmr::kPackEntryCount, 0},
      {"200,000 entries", manyBody, "a.txt", vmr::kPackEntryCount, 0},
  };
  for (const auto& c : cases) {
    RecordingSink sink;
    vmr::PackStreamDecoder decoder(sink, Requested(c.requested));
    vmr::PackResult result = decoder.Feed(c.body.data(), c.body.size());
    if (result == vmr::kPackOk) result = decoder.Finish();
    EXPECT_EQ(result, c.expected) << c.shows;
    // Zero calls on every refusal is the point: a sink that creates files in OnEntryBegin would
    // have created none.
    EXPECT_EQ(sink.calls.size(), c.calls) << c.shows;
  }
  // Without a requested entry the format's own rules hold: any count is read.
  RecordingSink sink;
  EXPECT_EQ(Stream(two, two.size(), sink), vmr::kPackOk);
  EXPECT_EQ(sink.calls.size(), 4u);
}

}  // namespace
