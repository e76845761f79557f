// What a kept part is tied to, and the verdict on a host's answer to a range request.
#include "download/transfer/resume_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vmr {
namespace {

// 8388608 bytes. The range answers below spell out this number and its half, 4194304, so they have
// to change together with it.
constexpr uint64_t kSize = 8u << 20;

// The record the tests start from: both validators set, no digest and not packed. Each test
// changes a copy of its own.
KeptPartRecord Kept() {
  KeptPartRecord kept;
  kept.url = "http://127.0.0.1:8/kvrq/Data/big%20one.pak.kvrq.3.txf";
  kept.servedSize = kSize;
  kept.etag = "\"64f0-800000\"";
  kept.lastModified = "Tue, 05 Mar 2024 10:00:00 GMT";
  return kept;
}

TEST(KeptPartRecordText, ReadsBackWhatIsWrittenAndRefusesTheRest) {
  KeptPartRecord record = Kept();
  record.digestHex = std::string(64, 'a');
  record.packed = true;
  const std::string text = FormatKeptPartRecord(record);
  KeptPartRecord read;
  ASSERT_TRUE(ParseKeptPartRecord(text, &read));
  // Comparing the texts covers all the fields that are written, without naming them one by one.
  EXPECT_EQ(FormatKeptPartRecord(read), text);
  EXPECT_TRUE(read.packed);
  EXPECT_EQ(read.servedSize, kSize);

  // A validator with a line break could forge the lines after it.
  KeptPartRecord forged = Kept();
  forged.etag = "\"x\"\npacked=1";
  // An empty text means that the record cannot be written; the parser refuses an empty text in
  // turn.
  EXPECT_EQ(FormatKeptPartRecord(forged), "");

  // The form is strict: six lines in a fixed order, each closed by a bare line feed, with nothing
  // after them. A URL and a plain size are required, and packed is 0 or 1.
  const std::vector<std::string> refused = {
      "",
      text.substr(0, text.size() - 1),               // cut before its last line ends
      text + "extra=1\n",                              // more than written
      "url=\nsize=9\ndigest=\netag=\"e\"\nmodified=\npacked=0\n",   // no URL
      "url=u\nsize=-9\ndigest=\netag=\"e\"\nmodified=\npacked=0\n",  // no size
      "url=u\nsize=9\ndigest=\netag=\"e\"\nmodified=\npacked=2\n",
      "size=9\nurl=u\ndigest=\netag=\"e\"\nmodified=\npacked=0\n",   // another order
      "url=u\r\nsize=9\ndigest=\netag=\"e\"\nmodified=\npacked=0\n",
  };
  for (const std::string& bad : refused) EXPECT_FALSE(ParseKeptPartRecord(bad, &read)) << bad;
}

TEST(KeptPartRecordMatch, OnlyTheSameServedBodyIsContinued) {
  struct Case {
    const char* name;
    // Applied to the wanted record, never to the kept one, so a case shows a single difference
    // between the two.
    void (*change)(KeptPartRecord*);
    bool matches;
  };
  // The host may change, since a spare one serves the same body, but the path with its version may
  // not. A wanted size of 0 means not known yet and matches any kept size.
  const Case cases[] = {
      {"same body", [](KeptPartRecord*) {}, true},
      {"size unknown before the answer", [](KeptPartRecord* w) { w->servedSize = 0; }, true},
      {"the spare host", [](KeptPartRecord* w) { w->url = "http://127.0.0.2:9/kvrq/Data/big%20one.pak.kvrq.3.txf"; }, true},
      {"another path", [](KeptPartRecord* w) { w->url = "http://127.0.0.1:8/kvrq/Data/big%20two.pak.kvrq.3.txf"; }, false},
      {"another version", [](KeptPartRecord* w) { w->url = "http://127.0.0.1:8/kvrq/Data/big%20one.pak.kvrq.4.txf"; }, false},
      {"another size", [](KeptPartRecord* w) { w->servedSize = kSize + 1; }, false},
      {"a manifest now checked", [](KeptPartRecord* w) { w->digestHex = std::string(64, 'b'); }, false},
      {"packed now", [](KeptPartRecord* w) { w->packed = true; }, false},
  };
  for (const Case& c : cases) {
    KeptPartRecord wanted = Kept();
    wanted.etag.clear();  // validators are judged on the answer, not here
    wanted.lastModified.clear();
    c.change(&wanted);
    // The kept record comes first and the wanted one second; the order matters, because an unknown
    // size is tried on the wanted side alone.
    EXPECT_EQ(KeptPartMatches(Kept(), wanted), c.matches) << c.name;
  }
  // A small body, or one the next answer could not be tied to, is not kept.
  KeptPartRecord small = Kept();
  // One byte under the minimum. The validators are still there, so the size alone decides.
  small.servedSize = kMinKeptBodySize - 1;
  EXPECT_FALSE(BodyMayBeKept(small));
  KeptPartRecord unconfirmable = Kept();
  unconfirmable.etag.clear();
  unconfirmable.lastModified.clear();
  EXPECT_FALSE(BodyMayBeKept(unconfirmable));
  // A digest is enough without validators: the finished body can be checked against it whatever
  // the host says.
  unconfirmable.digestHex = std::string(64, 'c');
  EXPECT_TRUE(BodyMayBeKept(unconfirmable));
}

TEST(RangeRequest, AsksForTheRestBeforeTheEmptyLine) {
  // The added lines must come before the empty line that closes the head, or a host would take
  // them for part of a body.
  const std::string request = "GET /a HTTP/1.0\r\nHost: h:1\r\nConnection: close\r\n\r\n";
  // Offsets count from 0, so with 4194304 bytes kept the first missing byte is number 4194304. The
  // range has no end and asks for all the rest.
  EXPECT_EQ(WithRangeLines(request, 4194304, Kept()),
            "GET /a HTTP/1.0\r\nHost: h:1\r\nConnection: close\r\n"
            "Range: bytes=4194304-\r\nIf-Range: \"64f0-800000\"\r\n\r\n");
  KeptPartRecord weak = Kept();
  weak.etag = "W/\"64f0\"";  // a weak tag cannot guard a range: the date does
  EXPECT_EQ(RangeRequestLines(7, weak), "Range: bytes=7-\r\nIf-Range: Tue, 05 Mar 2024 10:00:00 GMT\r\n");
  KeptPartRecord none = Kept();
  none.etag.clear();
  none.lastModified.clear();
  // Without a validator there is no If-Range line, and a host may answer with the rest of a
  // changed file; the verdict on the answer has to catch that.
  EXPECT_EQ(RangeRequestLines(7, none), "Range: bytes=7-\r\n");
}

TEST(RangeAnswerVerdict, AppendsOnlyToWhatTheHostConfirmed) {
  // Half of the body is there: bytes 0 to 4194303 are kept and 4194304 more are to come, up to
  // byte 8388607.
  const uint64_t from = kSize / 2;
  const std::string rest = "bytes 4194304-8388607/8388608";
  const std::string tags = "ETag: \"64f0-800000\"\r\nLast-Modified: Tue, 05 Mar 2024 10:00:00 GMT\r\n";
  struct Case {
    const char* name;
    std::string head;
    // Gives the kept record a digest, which makes an answer without validators acceptable.
    bool digestChecked;
    RangeVerdict verdict;
  };
  // To continue, a 206 must start at the byte asked for, end with the body's last byte, name the
  // kept total and carry matching validators. A length, if given, must be that of the rest. A 200
  // is no failure: its body is taken from the start instead.
  const Case cases[] = {
      {"the rest", "HTTP/1.1 206 Partial\r\nContent-Range: " + rest + "\r\nContent-Length: 4194304\r\n" + tags,
       false, RangeVerdict::kContinue},
      {"header names in any case", "HTTP/1.1 206 P\r\ncontent-range:" + rest + "\r\netag: \"64f0-800000\"\r\n"
       "LAST-MODIFIED: Tue, 05 Mar 2024 10:00:00 GMT\r\n", false, RangeVerdict::kContinue},
      {"200: the whole body instead", "HTTP/1.1 200 OK\r\nContent-Length: 8388608\r\n" + tags, false,
       RangeVerdict::kWhole},
      {"416", "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */8388608\r\n", false,
       RangeVerdict::kStartOver},
      {"206 without a range", "HTTP/1.1 206 P\r\n" + tags, false, RangeVerdict::kStartOver},
      {"another start", "HTTP/1.1 206 P\r\nContent-Range: bytes 4194305-8388607/8388608\r\n" + tags, false,
       RangeVerdict::kStartOver},
      {"from 0 in a 206", "HTTP/1.1 206 P\r\nContent-Range: bytes 0-8388607/8388608\r\n" + tags, false,
       RangeVerdict::kStartOver},
      {"ends before the body does", "HTTP/1.1 206 P\r\nContent-Range: bytes 4194304-5000000/8388608\r\n" + tags,
       false, RangeVerdict::kStartOver},
      {"another total", "HTTP/1.1 206 P\r\nContent-Range: bytes 4194304-8388608/8388609\r\n" + tags, false,
       RangeVerdict::kStartOver},
      {"a length that is not the rest", "HTTP/1.1 206 P\r\nContent-Range: " + rest + "\r\nContent-Length: 9\r\n" +
       tags, false, RangeVerdict::kStartOver},
      {"unit not bytes", "HTTP/1.1 206 P\r\nContent-Range: items 4194304-8388607/8388608\r\n" + tags, false,
       RangeVerdict::kStartOver},
      {"changed ETag", "HTTP/1.1 206 P\r\nContent-Range: " + rest + "\r\nETag: \"64f1-800000\"\r\n"
       "Last-Modified: Tue, 05 Mar 2024 10:00:00 GMT\r\n", false, RangeVerdict::kStartOver},
      {"changed Last-Modified", "HTTP/1.1 206 P\r\nContent-Range: " + rest + "\r\nETag: \"64f0-800000\"\r\n"
       "Last-Modified: Wed, 06 Mar 2024 10:00:00 GMT\r\n", false, RangeVerdict::kStartOver},
      {"validators gone", "HTTP/1.1 206 P\r\nContent-Range: " + rest + "\r\n", false, RangeVerdict::kStartOver},
      {"validators gone, the manifest judges", "HTTP/1.1 206 P\r\nContent-Range: " + rest + "\r\n", true,
       RangeVerdict::kContinue},
  };
  for (const Case& c : cases) {
    KeptPartRecord kept = Kept();
    if (c.digestChecked) kept.digestHex = std::string(64, 'd');
    // The heads end with the line break of their last header, so this one makes the empty line;
    // what follows is body.
    const std::string head = c.head + "\r\nbody";
    RangeAnswer answer;
    ASSERT_TRUE(ReadRangeAnswer(head.data(), head.size(), &answer)) << c.name;
    EXPECT_EQ(JudgeRangeAnswer(answer, from, kept), c.verdict) << c.name;
  }
  RangeAnswer answer;
  // A head without its empty line is not read at all, so half a Content-Range cannot be mistaken
  // for an answer.
  EXPECT_FALSE(ReadRangeAnswer("HTTP/1.1 206 P\r\nContent-Range: ", 32, &answer));
}

// A body past 4 GiB: the kept record, the range asked and the answer keep offsets and
// sizes around 2^31 and 2^32 whole; one byte off past 2^32 is another answer.
TEST(RangeAnswerVerdict, OffsetsPastFourGiBStayWhole) {
  // The start and the size fall on different sides of 2^31 or 2^32 in the first three bodies; in
  // the last one both lie beyond 2^32.
  const struct {
    uint64_t size, from;
  } bodies[] = {
      {0x80000001ull, 0x7FFFFFFFull}, {0x100000000ull, 0x80000000ull},
      {0x100000001ull, 0xFFFFFFFFull}, {5ull << 30, 0x100000001ull},
  };
  for (const auto& b : bodies) {
    SCOPED_TRACE(b.size);
    KeptPartRecord kept = Kept();
    kept.servedSize = b.size;
    // The answers below carry no validators, so without a digest they would all be refused and the
    // offsets would decide nothing.
    kept.digestHex = std::string(64, 'd');
    KeptPartRecord read;
    ASSERT_TRUE(ParseKeptPartRecord(FormatKeptPartRecord(kept), &read));
    EXPECT_EQ(read.servedSize, b.size);
    EXPECT_NE(RangeRequestLines(b.from, kept).find("Range: bytes=" + std::to_string(b.from) + "-\r\n"),
              std::string::npos);
    // The range's end is inclusive: a body of 0x80000001 bytes ends with byte 0x80000000.
    const std::string last = std::to_string(b.size - 1), total = std::to_string(b.size);
    // Three starts: the one asked for, the next byte, and the one asked for cut to 32 bits. For
    // 0x100000001 the cut gives 1, which a comparison in 32 bits would accept; the other starts
    // fit 32 bits and stay the same.
    const struct {
      std::string first;
      RangeVerdict verdict;
    } answers[] = {
        {std::to_string(b.from), RangeVerdict::kContinue},
        {std::to_string(b.from + 1), RangeVerdict::kStartOver},
        {std::to_string(b.from & 0xFFFFFFFFull), b.from >> 32 ? RangeVerdict::kStartOver : RangeVerdict::kContinue},
    };
    for (const auto& a : answers) {
      // The length is worked out from the start that is claimed, so the answer agrees with itself
      // and a refusal can come from the start alone.
      const std::string head = "HTTP/1.1 206 P\r\nContent-Range: bytes " + a.first + "-" + last + "/" + total +
                               "\r\nContent-Length: " + std::to_string(b.size - std::stoull(a.first)) + "\r\n\r\n";
      RangeAnswer answer;
      ASSERT_TRUE(ReadRangeAnswer(head.data(), head.size(), &answer)) << head;
      EXPECT_EQ(answer.total, b.size);
      EXPECT_EQ(JudgeRangeAnswer(answer, b.from, kept), a.verdict) << head;
    }
  }
}

TEST(KeptPartId, SameForEverySpellingOfOnePath) {
  // Case and the direction of the slashes do not count, so one file has one id however its path is
  // written.
  EXPECT_EQ(KeptPartId("C:\\Game\\Data\\big.pak"), KeptPartId("c:/game/data/BIG.PAK"));
  EXPECT_NE(KeptPartId("C:\\Game\\Data\\big.pak"), KeptPartId("C:\\Game\\Data\\big2.pak"));
}

}  // namespace
}  // namespace vmr
