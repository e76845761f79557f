// Response heads, request text and the path and limit decisions of a transfer.
#include "download/transfer/http_reply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace vmr {
namespace {

// One reply and the fields it must give. When `result` is not kOk the loop stops there, so the
// remaining columns of such a case are filler.
struct HeadCase {
  const char* name;
  std::string reply;
  HeadStatus result;
  // Redirects are reported as the class 3, whether the reply said 301 or 302; other codes keep
  // their full number, such as 206 or 404.
  uint32_t status;
  // 0 stands both for a length of 0 and for no length at all; head.hasLength is what tells them
  // apart.
  uint32_t contentLength;
  // The size of the whole file: the length for a 200 or 203, the number after the slash for a 206.
  // It is 0 where that is not known, and for redirects and a 404.
  uint32_t totalSize;
  // A redirect has no body even when bytes follow its head, and neither has a 200 with length 0; a
  // 200 without a length has one.
  int bodyOffset;  // -1: no body; otherwise just behind the empty line
  const char* location;  // nullptr: none
};

// The cases go from accepted heads to unfinished ones, bad status lines and bad lengths. Replies
// that hold a NUL are built with an explicit size, since a plain literal would end at the NUL and
// lose what the case is about. The lengths 1073741824 and 1073741825 sit on either side of the
// limit that applies when none is passed.
std::vector<HeadCase> HeadCases() {
  return {
      {"plain 200", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", HeadStatus::kOk, 200, 5, 5, 38, nullptr},
      {"200 without length: body to the close", "HTTP/1.0 200 OK\r\nServer: x\r\n\r\nabc", HeadStatus::kOk, 200, 0, 0, 30, nullptr},
      {"200 length 0", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", HeadStatus::kOk, 200, 0, 0, -1, nullptr},
      {"203 counts like 200", "HTTP/1.0 203 X\r\nContent-Length: 7\r\n\r\n", HeadStatus::kOk, 203, 7, 7, 38, nullptr},
      {"206 total from range", "HTTP/1.1 206 P\r\nContent-Length: 10\r\nContent-Range: bytes 0-9/100\r\n\r\n",
       HeadStatus::kOk, 206, 10, 100, 73, nullptr},
      {"206 without range", "HTTP/1.1 206 P\r\nContent-Length: 10\r\n\r\n", HeadStatus::kOk, 206, 10, 0, 38, nullptr},
      {"404 keeps length, no total", "HTTP/1.0 404 NF\r\nContent-Length: 9\r\n\r\nnot found", HeadStatus::kOk, 404, 9, 0, 39, nullptr},
      {"302 with location", "HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:8/b\r\nContent-Length: 3\r\n\r\nabc",
       HeadStatus::kOk, 3, 3, 0, -1, "http://127.0.0.1:8/b"},
      {"301 without location", "HTTP/1.0 301 M\r\n\r\n", HeadStatus::kOk, 3, 0, 0, -1, nullptr},
      {"header names in any case", "HTTP/1.0 200 OK\r\ncontent-length: 5\r\n\r\nhello", HeadStatus::kOk, 200, 5, 5, 38, nullptr},
      {"no blank after the colon, upper case", "HTTP/1.0 200 OK\r\nCONTENT-LENGTH:5\r\n\r\nhello", HeadStatus::kOk, 200, 5, 5, 37, nullptr},
      {"tab after the colon", "HTTP/1.0 200 OK\r\nContent-length:\t5\r\n\r\nhello", HeadStatus::kOk, 200, 5, 5, 38, nullptr},
      {"a name that only ends like it", "HTTP/1.0 200 OK\r\nX-Content-Length: 5\r\n\r\n", HeadStatus::kOk, 200, 0, 0, 41, nullptr},
      {"the status line is no header", "HTTP/1.0 200 Content-Length: 5\r\n\r\n", HeadStatus::kOk, 200, 0, 0, 34, nullptr},
      {"lower-case location", "HTTP/1.0 302 F\r\nlocation: http://h/b\r\n\r\n", HeadStatus::kOk, 3, 0, 0, -1, "http://h/b"},
      {"length searched only in the head", "HTTP/1.0 200 OK\r\n\r\nContent-Length: 5\r\n", HeadStatus::kOk, 200, 0, 0, 19, nullptr},
      {"blanks around the number", "HTTP/1.0 200 OK\r\nContent-Length: 12 \r\n\r\n", HeadStatus::kOk, 200, 12, 12, 40, nullptr},
      {"head not complete", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n", HeadStatus::kIncomplete, 0, 0, 0, -1, nullptr},
      {"NUL ends the text", std::string("HTTP/1.0 200 OK\r\n\0\r\n\r\n", 23), HeadStatus::kIncomplete, 0, 0, 0, -1, nullptr},
      {"no blank in status line", "HTTP/1.0\r\n\r\n", HeadStatus::kBadStatusLine, 0, 0, 0, -1, nullptr},
      {"status not digits", "HTTP/1.0 2x0 OK\r\n\r\n", HeadStatus::kBadStatusLine, 0, 0, 0, -1, nullptr},
      {"status cut short", "HTTP/1.0 20\r\n\r\n", HeadStatus::kBadStatusLine, 0, 0, 0, -1, nullptr},
      // Only HTTP/1.x answers; bytes in front of one (the stray end of an earlier body on
      // a kept connection) make it none.
      {"another protocol", "ICY 200 OK\r\nContent-Length: 5\r\n\r\nhello", HeadStatus::kBadStatusLine, 0, 0, 0, -1, nullptr},
      {"HTTP/2", "HTTP/2 200\r\nContent-Length: 5\r\n\r\nhello", HeadStatus::kBadStatusLine, 0, 0, 0, -1, nullptr},
      {"bytes before the status line", "12345HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello",
       HeadStatus::kBadStatusLine, 0, 0, 0, -1, nullptr},
      {"HTTP/1.1 in lower case", "http/1.1 200 OK\r\n\r\n", HeadStatus::kBadStatusLine, 0, 0, 0, -1, nullptr},
      {"two lengths that disagree", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\ncontent-length: 7\r\n\r\n1234567",
       HeadStatus::kBadLength, 0, 0, 0, -1, nullptr},
      {"a second length that is no number", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: x\r\n\r\n",
       HeadStatus::kBadLength, 0, 0, 0, -1, nullptr},
      {"a length named twice alike", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length:  5\r\n\r\nhello",
       HeadStatus::kOk, 200, 5, 5, 57, nullptr},
      {"negative length", "HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\n", HeadStatus::kBadLength, 0, 0, 0, -1, nullptr},
      {"length with letters", "HTTP/1.0 200 OK\r\nContent-Length: 12abc\r\n\r\n", HeadStatus::kBadLength, 0, 0, 0, -1, nullptr},
      {"empty length", "HTTP/1.0 200 OK\r\nContent-Length: \r\n\r\n", HeadStatus::kBadLength, 0, 0, 0, -1, nullptr},
      {"length of 32 characters", "HTTP/1.0 200 OK\r\nContent-Length: 00000000000000000000000000000001\r\n\r\n",
       HeadStatus::kBadLength, 0, 0, 0, -1, nullptr},
      {"length over the cap", "HTTP/1.0 200 OK\r\nContent-Length: 1073741825\r\n\r\n", HeadStatus::kTooLarge, 0, 0, 0, -1, nullptr},
      {"length at the cap", "HTTP/1.0 200 OK\r\nContent-Length: 1073741824\r\n\r\n", HeadStatus::kOk, 200, 1u << 30, 1u << 30, 46, nullptr},
      {"length beyond 32 bits", "HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", HeadStatus::kTooLarge, 0, 0, 0, -1, nullptr},
      {"range without slash", "HTTP/1.1 206 P\r\nContent-Range: bytes 0-9\r\n\r\n", HeadStatus::kBadLength, 0, 0, 0, -1, nullptr},
      {"range total over the cap", "HTTP/1.1 206 P\r\nContent-Range: bytes 0-9/4294967296\r\n\r\n", HeadStatus::kTooLarge, 0, 0, 0, -1, nullptr},
      {"range total unknown", "HTTP/1.1 206 P\r\nContent-Range: bytes 0-9/*\r\n\r\n", HeadStatus::kBadLength, 0, 0, 0, -1, nullptr},
  };
}

TEST(ParseHttpHead, CannedRepliesGiveTheirFields) {
  for (const HeadCase& c : HeadCases()) {
    SCOPED_TRACE(c.name);
    HttpHead head;
    // An ASSERT, because the fields of a head that was judged wrongly mean nothing; the trace
    // names the case that ended the test.
    ASSERT_EQ(ParseHttpHead(c.reply.data(), c.reply.size(), &head), c.result);
    if (c.result != HeadStatus::kOk) continue;
    EXPECT_EQ(head.status, c.status);
    EXPECT_EQ(head.contentLength, c.contentLength);
    // Cut after the line break of the last header, so a Content-Length in the body is not seen.
    // The search below begins with a line break, which keeps out X-Content-Length and a name that
    // stands in the status line.
    std::string lowerHead = c.reply.substr(0, c.reply.find("\r\n\r\n") + 2);
    // tolower is undefined for negative values other than EOF, and char may be signed, hence the
    // cast.
    for (char& ch : lowerHead) ch = char(tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(head.hasLength, lowerHead.find("\r\ncontent-length:") != std::string::npos);
    EXPECT_EQ(head.totalSize, c.totalSize);
    EXPECT_EQ(head.hasBody, c.bodyOffset >= 0);
    if (c.bodyOffset >= 0) {
      EXPECT_EQ(head.bodyOffset, c.reply.find("\r\n\r\n") + 4);
    }
    EXPECT_EQ(head.hasLocation, c.location != nullptr);
    if (c.location != nullptr) {
      // The location is given as a place in the caller's buffer, not as a copy, so it is valid no
      // longer than that buffer and has no NUL at its end.
      EXPECT_EQ(c.reply.substr(head.locationOffset, head.locationLength), c.location);
    }
  }
}

TEST(ParseHttpHead, StaysInsideAFullBufferWithoutTerminator) {
  // A first receive that fills the whole buffer leaves no room for a NUL.
  std::vector<char> full(kReceiveBufferSize, 'A');
  // Copies 17 bytes of status line and 3 of "X: " without the literal's NUL, so the 'A's that
  // follow become one long header value.
  memcpy(full.data(), "HTTP/1.0 200 OK\r\nX: ", 20);
  HttpHead head;
  // With neither an empty line nor a NUL to stop at, the parser has just the given size to keep it
  // inside the buffer.
  EXPECT_EQ(ParseHttpHead(full.data(), full.size(), &head), HeadStatus::kIncomplete);
  const char tail[] = "\r\n\r\n";
  // Four of the literal's five bytes: the NUL stays out, and the empty line ends exactly where the
  // buffer does.
  memcpy(full.data() + full.size() - 4, tail, 4);
  EXPECT_EQ(ParseHttpHead(full.data(), full.size(), &head), HeadStatus::kOk);
  // An offset equal to the size is therefore valid and means that no body bytes are there; it must
  // not be used to read one.
  EXPECT_EQ(head.bodyOffset, full.size());  // a body to the close, none of it received yet
}

// Only an answer that says it keeps the connection, with a length to read it by, may
// leave the connection for the next request.
TEST(ParseHttpHead, KeepAliveOnlyWhenOfferedWithALength) {
  // The replies all parse as kOk, so a false concerns the connection alone. "close" outweighs
  // "keep-alive" in the same list, and a token must match as a whole. A length named twice alike
  // is accepted for reading the body but still rules out keeping the connection, as does a
  // transfer encoding.
  struct Case {
    const char* name;
    const char* reply;
    bool keepAlive;
  } const cases[] = {
      {"nginx's answer", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: keep-alive\r\n\r\n", true},
      {"any case, in a list", "HTTP/1.1 200 OK\r\ncontent-length: 5\r\nconnection: Upgrade ,\tKeep-Alive\r\n\r\n", true},
      {"404 with a length", "HTTP/1.1 404 NF\r\nContent-Length: 3\r\nConnection: keep-alive\r\n\r\n", true},
      {"no Connection header", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", false},
      {"close", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\n", false},
      {"close and keep-alive", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: keep-alive, close\r\n\r\n", false},
      {"no length", "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\n\r\n", false},
      {"chunked", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\nConnection: keep-alive\r\n\r\n",
       false},
      {"a token that only contains it", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: keep-alive-ish\r\n\r\n", false},
      {"a redirect", "HTTP/1.1 302 F\r\nLocation: http://h/b\r\nContent-Length: 0\r\nConnection: keep-alive\r\n\r\n", false},
      {"a length named twice", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: keep-alive\r\nContent-Length: 5\r\n\r\n",
       false},
      {"keep-alive in the body only", "HTTP/1.1 200 OK\r\nContent-Length: 22\r\n\r\nConnection: keep-alive", false},
  };
  for (const Case& c : cases) {
    HttpHead head;
    // The whole text is passed, body included, so the case with "keep-alive" behind the empty line
    // shows that the search ends with the head.
    ASSERT_EQ(ParseHttpHead(c.reply, strlen(c.reply), &head), HeadStatus::kOk) << c.name;
    EXPECT_EQ(head.keepAlive, c.keepAlive) << c.name;
  }
}

// The end of a head found in the pieces it arrives in, wherever they are cut.
TEST(HeadEndScan, FindsTheEndAcrossAnyCut) {
  const std::string reply = "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello";
  // 38 for this reply of 43 bytes, which leaves the five body bytes as something the scan could
  // wrongly run into.
  const size_t headEnd = reply.find("\r\n\r\n") + 4;
  // Tries every piece size from single bytes to the whole reply. With pieces of 5 the calls see 5,
  // 10 and so on; at 35 the end is still missing, and the eighth call, at 40, finds it.
  for (size_t piece = 1; piece <= reply.size(); ++piece) {
    SCOPED_TRACE(piece);
    // A scan remembers how far it has looked, so each piece size needs a new one.
    HeadEndScan scan;
    size_t received = 0;
    HeadEndScan::Result result = HeadEndScan::Result::kMore;
    while (result == HeadEndScan::Result::kMore && received < reply.size()) {
      // The last piece may be shorter than the others, so the total is held to the reply's size.
      received = std::min(reply.size(), received + piece);
      // Each call gets the buffer from its start and the total received so far, not just the new
      // piece. That is how an empty line cut in two is still recognised.
      result = scan.Scan(reply.data(), received);
    }
    EXPECT_EQ(result, HeadEndScan::Result::kWhole);
    EXPECT_EQ(scan.BytesExamined(), headEnd);  // nothing behind the empty line is looked at
  }
  // What ends a scan, and what does not. Two bare line feeds are no empty line. A NUL in front of
  // the end has a result of its own, whereas one behind the end is not reached and leaves the head
  // whole.
  struct Case {
    const char* shows;
    std::string bytes;
    HeadEndScan::Result result;
  } const cases[] = {
      {"no empty line", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n", HeadEndScan::Result::kMore},
      {"line feeds alone", "HTTP/1.0 200 OK\n\n", HeadEndScan::Result::kMore},
      {"a NUL before the end", std::string("HTTP/1.0 200 OK\r\n\0\r\n\r\n", 22), HeadEndScan::Result::kNul},
      {"a NUL after the end", std::string("HTTP/1.0 200 OK\r\n\r\n\0", 20), HeadEndScan::Result::kWhole},
  };
  for (const Case& c : cases) {
    HeadEndScan scan;
    EXPECT_EQ(scan.Scan(c.bytes.data(), c.bytes.size()), c.result) << c.shows;
  }
}

// A long head that arrives a byte at a time is looked at once, not again from its
// start after every receive.
TEST(HeadEndScan, ALongHeadInSingleBytesIsLookedAtOnce) {
  // Grows a head of at least 128 KiB from padding lines; the empty line is added last, so the scan
  // has to go through all of it.
  std::string reply = "HTTP/1.0 200 OK\r\n";
  while (reply.size() < 128 * 1024) reply += "X-Padding: " + std::string(100, 'p') + "\r\n";
  reply += "\r\n";
  HeadEndScan scan;
  HeadEndScan::Result result = HeadEndScan::Result::kMore;
  // Receives one byte more per turn, the worst case for a scan that began again each time: it
  // would look at about n * n / 2 bytes, over eight billion for this head.
  for (size_t received = 1; received <= reply.size() && result == HeadEndScan::Result::kMore; ++received) {
    result = scan.Scan(reply.data(), received);
  }
  EXPECT_EQ(result, HeadEndScan::Result::kWhole);
  // The count equals the size, so no byte was looked at twice and none was left out.
  EXPECT_EQ(scan.BytesExamined(), reply.size());
  HttpHead head;
  // The parser takes the same long head, so its length alone is no reason to refuse it.
  EXPECT_EQ(ParseHttpHead(reply.data(), reply.size(), &head), HeadStatus::kOk);
}

TEST(FormatHttpRequest, WritesTheFixedRequestWithPortAlways) {
  // The exact bytes sent, header order included. The port is written even when it is 80, and the
  // request closes with the empty line without which a host would wait for more headers.
  const std::string expected =
      "GET /res/a.pak?v=3 HTTP/1.0\r\nHost: 127.0.0.1:80\r\nAccept: */*\r\n"
      "User-Agent: GeneralDownloadApplication\r\nConnection: close\r\n\r\n";
  EXPECT_EQ(FormatHttpRequest("/res/a.pak?v=3", "127.0.0.1", 80), expected);
  // Asking to keep the connection changes that one header and nothing else.
  std::string keepAlive = expected;
  // "close" occurs once in the request, so the replacement touches the Connection header and
  // leaves the rest as it was.
  keepAlive.replace(keepAlive.find("close"), 5, "keep-alive");
  EXPECT_EQ(FormatHttpRequest("/res/a.pak?v=3", "127.0.0.1", 80, true), keepAlive);
  // The longest URL parts still fit; a request beyond the buffer is refused, not cut.
  EXPECT_FALSE(FormatHttpRequest(std::string(kUrlSize - 1, 'p'), std::string(kUrlSize - 1, 'h'), 65535).empty());
  // An empty string is the refusal, so a caller has to test for it before sending. The path alone
  // is as long as the buffer here, which leaves no room for the other lines.
  EXPECT_EQ(FormatHttpRequest(std::string(kRequestBufferSize, 'p'), "h", 1), "");
}

// Only the path has its backslashes turned: the query "?v=3\x" keeps its own. A null query counts
// as an empty one, and the query is appended as it stands, with its question mark.
TEST(BuildRequestPath, TurnsBackslashesAndKeepsTheQuery) {
  struct Case { const char* path; const char* query; const char* expected; };
  const Case cases[] = {
      {"/DownloadCfg\\version.cfg", "", "/DownloadCfg/version.cfg"},
      {"/res/a.pak", "?v=3\\x", "/res/a.pak?v=3\\x"},
      {"/a", nullptr, "/a"},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildRequestPath(c.path, c.query), c.expected);
}

TEST(IsFileLocalPath, AFolderIsNoLocalName) {
  // Nothing of the URL or a redirect ever completes a local name.
  struct Case { const char* local; bool file; };
  // A path that ends in either kind of slash names a folder, and an empty one names nothing; both
  // give false.
  const Case cases[] = {
      {"C:\\game\\data\\b.txt", true}, {"C:\\game\\data\\", false}, {"C:\\game/", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsFileLocalPath(c.local), c.file) << c.local;
}

// With a manifest's size as the limit, lengths and range totals past 2^31 and 2^32 are
// read whole; one byte over the limit, or a number no 64 bits hold, is too large.
TEST(ParseHttpHead, SizesPastFourGiBUnderAManifestLimit) {
  // 5368709120 bytes, past what 32 bits hold, so a size cut down anywhere on the way shows up as a
  // wrong total.
  const uint64_t fiveGiB = 5ull << 30;
  const struct {
    const char* name;
    const char* head;
    // The largest size accepted, itself included: 5368709120 passes under this limit and
    // 5368709121 does not.
    uint64_t limit;
    HeadStatus status;
    // Compared for accepted heads only. For a 206 it is the range's total, 5368709120 in the case
    // whose own length is 10.
    uint64_t totalSize;
  } cases[] = {
      {"2^31 - 1", "HTTP/1.1 200 OK\r\nContent-Length: 2147483647\r\n\r\n", fiveGiB, HeadStatus::kOk, 0x7FFFFFFFull},
      {"2^31", "HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n", fiveGiB, HeadStatus::kOk, 0x80000000ull},
      {"2^32 - 1", "HTTP/1.1 200 OK\r\nContent-Length: 4294967295\r\n\r\n", fiveGiB, HeadStatus::kOk, 0xFFFFFFFFull},
      {"2^32", "HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\n", fiveGiB, HeadStatus::kOk, 1ull << 32},
      {"2^32 + 1", "HTTP/1.1 200 OK\r\nContent-Length: 4294967297\r\n\r\n", fiveGiB, HeadStatus::kOk, (1ull << 32) + 1},
      {"at the limit", "HTTP/1.1 200 OK\r\nContent-Length: 5368709120\r\n\r\n", fiveGiB, HeadStatus::kOk, fiveGiB},
      {"one over the limit", "HTTP/1.1 200 OK\r\nContent-Length: 5368709121\r\n\r\n", fiveGiB, HeadStatus::kTooLarge, 0},
      {"range total past 2^32", "HTTP/1.1 206 P\r\nContent-Length: 10\r\nContent-Range: bytes 4294967296-4294967305/5368709120\r\n\r\n",
       fiveGiB, HeadStatus::kOk, fiveGiB},
      {"range total over the limit", "HTTP/1.1 206 P\r\nContent-Range: bytes 0-9/5368709121\r\n\r\n", fiveGiB,
       HeadStatus::kTooLarge, 0},
      {"2^63 - 1 at the widest limit", "HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775807\r\n\r\n",
       ~0ull, HeadStatus::kOk, 0x7FFFFFFFFFFFFFFFull},
      {"2^63 over the widest limit", "HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775808\r\n\r\n", ~0ull,
       HeadStatus::kTooLarge, 0},
      {"2^64 + 6 does not wrap", "HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551622\r\n\r\n", ~0ull,
       HeadStatus::kTooLarge, 0},
      {"no manifest: 2^32 over the cap", "HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\n",
       BodySizeLimit(false, fiveGiB), HeadStatus::kTooLarge, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpHead head;
    // The limit is passed explicitly here; without that argument the cases of the first table stop
    // at 1 GiB.
    EXPECT_EQ(ParseHttpHead(c.head, strlen(c.head), &head, c.limit), c.status);
    if (c.status == HeadStatus::kOk) {
      EXPECT_EQ(head.totalSize, c.totalSize);
    }
  }
  // The first argument says whether a manifest gives the size. If it does, that size is the limit,
  // above or below the general cap.
  EXPECT_EQ(BodySizeLimit(true, fiveGiB), fiveGiB);
  EXPECT_EQ(BodySizeLimit(true, 10), 10u);  // a manifest's small size is a limit too
  // Without a manifest the size passed in is ignored and the cap applies.
  EXPECT_EQ(BodySizeLimit(false, fiveGiB), kMaxAnnouncedSize);
}

// The argument is the number of redirects already followed: 0 to 9 allow one more and 10 does not,
// so an attempt follows ten at most.
TEST(Limits, RedirectBoundAndSizeCap) {
  EXPECT_TRUE(MayFollowRedirect(0));
  EXPECT_TRUE(MayFollowRedirect(kMaxRedirectsPerAttempt - 1));
  EXPECT_FALSE(MayFollowRedirect(kMaxRedirectsPerAttempt));
  // Written as plain numbers, since the checks above move along with the constant and would pass
  // for any positive bound.
  EXPECT_EQ(kMaxRedirectsPerAttempt, 10);
  EXPECT_EQ(kMaxAnnouncedSize, 1024u * 1024u * 1024u);
}

// Callback that notes each prefix in the vector behind `context`. It returns true to go on; false
// would end the walk.
bool Collect(const char* prefix, void* context) {
  static_cast<std::vector<std::string>*>(context)->push_back(prefix);
  return true;
}

// Prefixes come from the outermost folder inwards, each with a closing backslash, which is the
// order needed to create them one after another.
TEST(ForEachFolderPrefix, SplitsLikeMakeDirs) {
  struct Case { const char* path; std::vector<std::string> expected; };
  // A last part with a dot counts as a file and is left out, one without a dot as a folder.
  // "C:/game//sub/x.y" gives "C:\", "C:\game\" and "C:\game\sub\": slashes are turned and a
  // doubled one counts once. A leading ".\" disappears, while a "." further in stays.
  const Case cases[] = {
      {"C:\\game\\data\\a.txt", {"C:\\", "C:\\game\\", "C:\\game\\data\\"}},
      {"C:\\game\\data\\", {"C:\\", "C:\\game\\", "C:\\game\\data\\"}},
      {"C:\\game\\data", {"C:\\", "C:\\game\\", "C:\\game\\data\\"}},
      {"C:/game//sub/x.y", {"C:\\", "C:\\game\\", "C:\\game\\sub\\"}},
      {".\\a\\b.c", {"a\\"}},
      {"a\\.\\b", {"a\\", "a\\.\\", "a\\.\\b\\"}},
      {"file.txt", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<std::string> seen;
    // A path without any folder is a success too; it just makes no calls.
    EXPECT_TRUE(ForEachFolderPrefix(c.path, Collect, &seen));
    EXPECT_EQ(seen, c.expected);
  }
}

TEST(ForEachFolderPrefix, StopsAtTheFirstFailure) {
  int calls = 0;
  // Counts its calls through `context`, as a lambda used as a plain function pointer can capture
  // nothing. The first call gives 1 < 2 and goes on, the second 2 < 2 and fails.
  auto failSecond = [](const char*, void* context) { return ++*static_cast<int*>(context) < 2; };
  EXPECT_FALSE(ForEachFolderPrefix("a\\b\\c\\d", failSecond, &calls));
  // The path has four prefixes, so a count of 2 shows that the inner ones were not tried after the
  // failure.
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace vmr
