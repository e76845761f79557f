// The portable half of resuming a cut transfer: what is kept beside a partial body (its
// record, as text), when a kept part may be continued, the request lines that ask for
// the rest, and the verdict on the host's answer to them. Pure functions.
//
// A part is continued only when the request is still for the same served file (its
// URL names the path and version), the served size is the same, and, where the signed
// manifest is checked, its digest too. Without a manifest the host's validators
// (ETag, Last-Modified) stand in for it: a part without any is not kept.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace vmr {

// Bodies shorter than this are fetched whole again: the record costs more than it saves.
constexpr uint64_t kMinKeptBodySize = uint64_t(1) << 20;  // 1 MiB

// What a kept part belongs to.
struct KeptPartRecord {
  std::string url;           // as the requester asked; its path names the served file and version
  uint64_t servedSize = 0;   // the whole served body
  std::string digestHex;     // the manifest's SHA-256 of the served bytes; empty: none checked
  std::string etag;          // the host's validators of the body; empty: none given
  std::string lastModified;
  bool packed = false;       // the served body is a packed file
};

// One "key=value" line each, values without line breaks (refused otherwise).
std::string FormatKeptPartRecord(const KeptPartRecord& record);
// False for anything FormatKeptPartRecord does not write.
bool ParseKeptPartRecord(const std::string& text, KeptPartRecord* record);

// The kept record still describes the body now requested (from another host, too). `wanted.servedSize` 0: the
// size is not known before the answer (no catalog size); it is judged then.
bool KeptPartMatches(const KeptPartRecord& kept, const KeptPartRecord& wanted);

// A body may be kept for a later resume: long enough, and confirmable when continued.
bool BodyMayBeKept(const KeptPartRecord& record);

// "Range: bytes=N-\r\n" and, when a strong validator is known, "If-Range: ...\r\n" (a
// changed file then comes whole).
std::string RangeRequestLines(uint64_t from, const KeptPartRecord& kept);
// The request with those lines put before its closing empty line.
std::string WithRangeLines(const std::string& request, uint64_t from, const KeptPartRecord& kept);

// The fields of an answer to a range request.
struct RangeAnswer {
  uint32_t status = 0;
  bool hasRange = false;  // a well-formed "Content-Range: bytes first-last/total"
  uint64_t first = 0, last = 0, total = 0;
  bool hasLength = false;
  uint64_t contentLength = 0;
  std::string etag, lastModified;
};

// Reads Content-Range, ETag and Last-Modified of the head in `data` (whole, as
// ParseHttpHead took it). False when the head is not whole.
bool ReadRangeAnswer(const char* data, size_t size, RangeAnswer* answer);

enum class RangeVerdict {
  kContinue,   // 206 for exactly the rest of the kept body: append to the part
  kWhole,      // 200: the host sends the whole body; the part goes, the body is taken
  kStartOver,  // anything else: the part goes, the next request asks for the whole body
};

// The verdict on the answer to "bytes=from-" for the kept body. Validators are judged
// only where no manifest digest is checked (the digest judges the bytes then).
RangeVerdict JudgeRangeAnswer(const RangeAnswer& answer, uint64_t from, const KeptPartRecord& kept);

// The id of the part kept for `target` (a local path): the same for every spelling of
// it (case, slashes), so the next run finds it.
uint32_t KeptPartId(const std::string& target);

}  // namespace vmr
