/*
 * Turns the facts about a kept part into text and back, and compares them with what is requested
 * and what the host answers. A record is formatted and parsed against one fixed key list. When a
 * part is continued, its size and validators go into the request through WithRangeLines,
 * ReadRangeAnswer extracts the matching fields from the reply, and JudgeRangeAnswer weighs those
 * against the same record. Doubtful input leads towards fetching the body again, not towards
 * joining bytes that may not belong together.
 */
#include "download/transfer/resume_rules.h"

#include <cctype>
#include <cstring>

namespace vmr {
namespace {

// The largest 19-digit number, 10^19 - 1, is below 2^64, so ParseNumber can multiply and add
// without an overflow check.
constexpr size_t kMaxNumberDigits = 19;  // every 64-bit size we take fits

// The order is part of the file format: both the writer and the parser pair these keys with values
// by index, so a change here makes records already on disk unreadable.
const char* const kRecordKeys[] = {"url", "size", "digest", "etag", "modified", "packed"};

bool HasLineBreak(const std::string& value) { return value.find_first_of("\r\n") != std::string::npos; }

bool ParseNumber(const std::string& text, uint64_t* value) {
  if (text.empty() || text.size() > kMaxNumberDigits) return false;
  uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<uint64_t>(c - '0');
  }
  *value = number;
  return true;
}

std::string Trimmed(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && (text[first] == ' ' || text[first] == '\t')) ++first;
  while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
  return text.substr(first, last - first);
}

// The value of the head line named `name` (lower case), blanks around it dropped.
bool HeaderValue(const std::string& head, const char* name, std::string* value) {
  // Starting at the first line break skips the status line, which is never taken for a header.
  size_t line = head.find("\r\n");
  const size_t nameLength = strlen(name);
  while (line != std::string::npos && line + 2 < head.size()) {
    line += 2;
    const size_t end = head.find("\r\n", line);
    if (end == std::string::npos) return false;
    const size_t colon = head.find(':', line);
    // The name must fill the line exactly up to the colon, so a longer name that merely ends or
    // begins the same does not match. A line without a colon finds one further down or none, and
    // fails the first test. The first matching line wins.
    if (colon < end && colon - line == nameLength) {
      bool same = true;
      for (size_t i = 0; i < nameLength && same; ++i)
        same = tolower(static_cast<unsigned char>(head[line + i])) == name[i];
      if (same) {
        *value = Trimmed(head.substr(colon + 1, end - colon - 1));
        return true;
      }
    }
    line = end;
  }
  return false;
}

// "bytes first-last/total", all three plain decimals.
bool ParseContentRange(const std::string& value, RangeAnswer* answer) {
  if (value.compare(0, 6, "bytes ") != 0) return false;
  const std::string spec = Trimmed(value.substr(6));
  const size_t dash = spec.find('-'), slash = spec.find('/');
  if (dash == std::string::npos || slash == std::string::npos || dash > slash) return false;
  return ParseNumber(spec.substr(0, dash), &answer->first) &&
         ParseNumber(spec.substr(dash + 1, slash - dash - 1), &answer->last) &&
         ParseNumber(spec.substr(slash + 1), &answer->total);
}

// The URL from its path on: the host (a spare one) may change, the served file may not.
std::string ServedPathOf(const std::string& url) {
  // The search for the path starts after "://", or the scheme's own slashes would be taken for it.
  // Hosts h1 and h2 serving /g/a.bin?v=2 both reduce to that text, query included. A URL without a
  // path gives an empty string.
  const size_t scheme = url.find("://");
  const size_t path = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return path == std::string::npos ? std::string() : url.substr(path);
}

// A "W/" prefix marks a weak ETag, which HTTP does not allow in If-Range.
bool StrongValidator(const std::string& etag) { return !etag.empty() && etag.compare(0, 2, "W/") != 0; }

}  // namespace

std::string FormatKeptPartRecord(const KeptPartRecord& record) {
  const std::string values[] = {record.url, std::to_string(record.servedSize), record.digestHex,
                                record.etag, record.lastModified, record.packed ? "1" : "0"};
  std::string text;
  for (size_t i = 0; i < sizeof kRecordKeys / sizeof kRecordKeys[0]; ++i) {
    // A line break inside a value would shift the lines after it, so the whole record is given up.
    if (HasLineBreak(values[i])) return std::string();
    text += std::string(kRecordKeys[i]) + "=" + values[i] + "\n";
  }
  return text;
}

bool ParseKeptPartRecord(const std::string& text, KeptPartRecord* record) {
  std::string values[sizeof kRecordKeys / sizeof kRecordKeys[0]];
  size_t at = 0;
  for (size_t i = 0; i < sizeof kRecordKeys / sizeof kRecordKeys[0]; ++i) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;
    const std::string line = text.substr(at, end - at);
    const std::string key = std::string(kRecordKeys[i]) + "=";
    // Each line must carry the key expected at its position; a missing, swapped or unknown key
    // refuses the record.
    if (line.compare(0, key.size(), key) != 0 || line.find('\r') != std::string::npos) return false;
    values[i] = line.substr(key.size());
    at = end + 1;
  }
  // Text after the last expected line refuses the record as well.
  if (at != text.size()) return false;
  KeptPartRecord read;
  read.url = values[0];
  if (read.url.empty() || !ParseNumber(values[1], &read.servedSize)) return false;
  read.digestHex = values[2];
  read.etag = values[3];
  read.lastModified = values[4];
  if (values[5] != "0" && values[5] != "1") return false;
  read.packed = values[5] == "1";
  *record = read;
  return true;
}

bool KeptPartMatches(const KeptPartRecord& kept, const KeptPartRecord& wanted) {
  if (ServedPathOf(kept.url) != ServedPathOf(wanted.url) || kept.packed != wanted.packed || kept.digestHex != wanted.digestHex) return false;
  if (wanted.servedSize != 0 && kept.servedSize != wanted.servedSize) return false;
  // The stored record is held to the keeping rules again, so one that is too short or has nothing
  // to confirm it by is not continued even if all else agrees.
  return BodyMayBeKept(kept);
}

bool BodyMayBeKept(const KeptPartRecord& record) {
  // The limit itself qualifies: 1,048,576 bytes may be kept, 1,048,575 may not.
  if (record.servedSize < kMinKeptBodySize) return false;
  return !record.digestHex.empty() || !record.etag.empty() || !record.lastModified.empty();
}

std::string RangeRequestLines(uint64_t from, const KeptPartRecord& kept) {
  std::string lines = "Range: bytes=" + std::to_string(from) + "-\r\n";
  // Only one If-Range line is sent, the strong ETag before the date. With neither, the range is
  // asked for unconditionally and JudgeRangeAnswer has to notice a changed file.
  if (StrongValidator(kept.etag)) {
    lines += "If-Range: " + kept.etag + "\r\n";
  } else if (!kept.lastModified.empty()) {
    lines += "If-Range: " + kept.lastModified + "\r\n";
  }
  return lines;
}

std::string WithRangeLines(const std::string& request, uint64_t from, const KeptPartRecord& kept) {
  // A request that does not end in an empty line, the empty string included, is returned as it
  // came.
  if (request.size() < 4 || request.compare(request.size() - 4, 4, "\r\n\r\n") != 0) return request;
  std::string text = request;
  // Two bytes before the end lies between the line break of the last header and the one forming
  // the empty line, so the new lines become the last headers.
  text.insert(text.size() - 2, RangeRequestLines(from, kept));
  return text;
}

bool ReadRangeAnswer(const char* data, size_t size, RangeAnswer* answer) {
  *answer = RangeAnswer();
  const void* nul = memchr(data, 0, size);
  if (nul != nullptr) size = static_cast<size_t>(static_cast<const char*>(nul) - data);
  const std::string text(data, size);
  const size_t blank = text.find("\r\n\r\n");
  if (blank == std::string::npos) return false;
  // The cut keeps the last header's own line break, without which HeaderValue would not find the
  // end of that line.
  const std::string head = text.substr(0, blank + 2);
  const size_t space = head.find(' ');
  // Three characters must follow the blank. A status that cannot be read stays 0, which
  // JudgeRangeAnswer answers with kStartOver.
  if (space != std::string::npos && space + 4 <= head.size()) {
    uint64_t status = 0;
    if (ParseNumber(head.substr(space + 1, 3), &status)) answer->status = static_cast<uint32_t>(status);
  }
  std::string value;
  if (HeaderValue(head, "content-range", &value)) answer->hasRange = ParseContentRange(value, answer);
  if (HeaderValue(head, "content-length", &value)) answer->hasLength = ParseNumber(value, &answer->contentLength);
  if (HeaderValue(head, "etag", &value)) answer->etag = value;
  if (HeaderValue(head, "last-modified", &value)) answer->lastModified = value;
  return true;
}

RangeVerdict JudgeRangeAnswer(const RangeAnswer& answer, uint64_t from, const KeptPartRecord& kept) {
  if (answer.status == 200) return RangeVerdict::kWhole;
  // A 206 without a usable range does not say where its bytes belong, so it is not appended.
  if (answer.status != 206 || !answer.hasRange) return RangeVerdict::kStartOver;
  // Exactly the rest: from where the part ends to the end of the same body.
  if (answer.first != from || answer.total != kept.servedSize || answer.last + 1 != kept.servedSize)
    return RangeVerdict::kStartOver;
  // For a body of 5,000,000 bytes with 2,000,000 kept, the answer must read
  // 2000000-4999999/5000000, and a length, if given, must be 3,000,000.
  if (answer.hasLength && answer.contentLength != kept.servedSize - from) return RangeVerdict::kStartOver;
  if (kept.digestHex.empty()) {
    // Without a manifest the host's validators are all that ties the rest to the part.
    if (!kept.etag.empty() && answer.etag != kept.etag) return RangeVerdict::kStartOver;
    // A header the answer omits reads as empty, so leaving out a validator that the record holds
    // also means starting over.
    if (!kept.lastModified.empty() && answer.lastModified != kept.lastModified) return RangeVerdict::kStartOver;
  }
  return RangeVerdict::kContinue;
}

uint32_t KeptPartId(const std::string& target) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (char c : target) {
    // Folding comes before hashing, so "C:/Game/A.bin" and "c:\game\a.bin" give the same id.
    // Changing the fold or the constants would make parts kept by earlier runs impossible to find.
    const char folded = c == '/' ? '\\' : static_cast<char>(tolower(static_cast<unsigned char>(c)));
    hash = (hash ^ static_cast<uint8_t>(folded)) * 16777619u;
  }
  return hash;
}

}  // namespace vmr
