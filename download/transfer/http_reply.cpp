#include "download/transfer/http_reply.h"

#include <cstdio>
#include <cstring>

namespace vmr {
namespace {

constexpr size_t kNotFound = static_cast<size_t>(-1);
constexpr size_t kMaxNumberChars = 31;
constexpr char kStatusLinePrefix[] = "HTTP/1.";
constexpr size_t kStatusLinePrefixSize = sizeof kStatusLinePrefix - 1;

// First occurrence of `needle` in [begin, end) of `text`, or kNotFound.
size_t Find(const char* text, size_t begin, size_t end, const char* needle) {
  const size_t length = strlen(needle);
  if (end < length) return kNotFound;
  for (size_t i = begin; i + length <= end; ++i) {
    if (memcmp(text + i, needle, length) == 0) return i;
  }
  return kNotFound;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool SameName(const char* text, size_t length, const char* name) {
  if (strlen(name) != length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (Lower(text[i]) != name[i]) return false;
  }
  return true;
}

// Value of the first header line named `name` (lower case) inside head [0, headEnd):
// offset and length from after the colon and its blanks up to the line's "\r\n".
// The status line is not a header. False when the header is absent.
bool FindHeaderValueFrom(const char* head, size_t headEnd, size_t from, const char* name, size_t* offset,
                         size_t* length) {
  size_t lineStart = Find(head, from, headEnd, "\r\n");
  while (lineStart != kNotFound && lineStart + 2 < headEnd) {
    lineStart += 2;
    const size_t lineEnd = Find(head, lineStart, headEnd, "\r\n");  // every head line ends in CRLF
    const void* colon = memchr(head + lineStart, ':', lineEnd - lineStart);
    if (colon != nullptr) {
      const size_t nameEnd = static_cast<size_t>(static_cast<const char*>(colon) - head);
      if (SameName(head + lineStart, nameEnd - lineStart, name)) {
        size_t start = nameEnd + 1;
        while (start < lineEnd && (head[start] == ' ' || head[start] == '\t')) ++start;
        *offset = start;
        *length = lineEnd - start;
        return true;
      }
    }
    lineStart = lineEnd;
  }
  return false;
}

bool FindHeaderValue(const char* head, size_t headEnd, const char* name, size_t* offset, size_t* length) {
  return FindHeaderValueFrom(head, headEnd, 0, name, offset, length);
}

// True when the comma-separated list `text` holds `token` (lower case), in any case.
bool ListHasToken(const char* text, size_t length, const char* token) {
  size_t start = 0;
  while (start <= length) {
    size_t end = start;
    while (end < length && text[end] != ',') ++end;
    size_t first = start, last = end;
    while (first < last && (text[first] == ' ' || text[first] == '\t')) ++first;
    while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
    if (SameName(text + first, last - first, token)) return true;
    start = end + 1;
  }
  return false;
}

// Whether the connection stays open after an answer with a length.
bool OffersKeepAlive(const char* head, size_t headEnd) {
  size_t offset = 0, length = 0;
  if (FindHeaderValue(head, headEnd, "transfer-encoding", &offset, &length)) return false;
  if (!FindHeaderValue(head, headEnd, "connection", &offset, &length)) return false;
  return ListHasToken(head + offset, length, "keep-alive") && !ListHasToken(head + offset, length, "close");
}

// A plain decimal of at most 31 characters, blanks around it allowed.
HeadStatus ParseSize(const char* text, size_t length, uint64_t limit, uint64_t* value) {
  if (length > kMaxNumberChars) return HeadStatus::kBadLength;
  size_t i = 0;
  while (i < length && text[i] == ' ') ++i;
  uint64_t number = 0;
  size_t digits = 0;
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    // Past the limit the number only has to stay past it: it saturates, never wraps.
    if (number > limit) continue;
    number = number > (UINT64_MAX - 9) / 10 ? UINT64_MAX : number * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  while (i < length && text[i] == ' ') ++i;
  if (digits == 0 || i != length) return HeadStatus::kBadLength;
  if (number > limit) return HeadStatus::kTooLarge;
  *value = number;
  return HeadStatus::kOk;
}

// Every Content-Length line of the head: the first value is the length; another line
// that names a different length makes the answer ambiguous (refused), one that repeats
// it is taken, but such an answer does not leave its connection for another request.
HeadStatus ReadContentLength(const char* data, size_t headEnd, uint64_t limit, HttpHead* head, bool* repeated) {
  size_t offset = 0, length = 0;
  size_t from = 0;
  while (FindHeaderValueFrom(data, headEnd, from, "content-length", &offset, &length)) {
    uint64_t value = 0;
    const HeadStatus parsed = ParseSize(data + offset, length, limit, &value);
    if (parsed != HeadStatus::kOk) return parsed;
    if (head->hasLength) {
      if (value != head->contentLength) return HeadStatus::kBadLength;
      *repeated = true;
    }
    head->contentLength = value;
    head->hasLength = true;
    from = offset + length;  // the line's own CRLF starts the next search
  }
  return HeadStatus::kOk;
}

}  // namespace

HeadStatus ParseHttpHead(const char* data, size_t size, HttpHead* head, uint64_t sizeLimit) {
  sizeLimit = std::min(sizeLimit, kMaxBodySizeLimit);
  *head = HttpHead();
  // The text ends at the first NUL, as the receive buffer is read as a string.
  const void* nul = memchr(data, 0, size);
  if (nul != nullptr) size = static_cast<size_t>(static_cast<const char*>(nul) - data);
  const size_t blankLine = Find(data, 0, size, "\r\n\r\n");
  if (blankLine == kNotFound) return HeadStatus::kIncomplete;
  const size_t headEnd = blankLine + 2;  // keeps the last line's CRLF

  // "HTTP/1.0" or "HTTP/1.1": anything else is no answer of the protocol spoken (on a
  // kept connection, it may be the stray end of an earlier body).
  if (headEnd < kStatusLinePrefixSize || memcmp(data, kStatusLinePrefix, kStatusLinePrefixSize) != 0)
    return HeadStatus::kBadStatusLine;
  const char* blank = static_cast<const char*>(memchr(data, ' ', headEnd));
  if (blank == nullptr) return HeadStatus::kBadStatusLine;
  const size_t statusAt = static_cast<size_t>(blank - data) + 1;
  if (statusAt + 3 > headEnd) return HeadStatus::kBadStatusLine;
  uint32_t status = 0;
  for (size_t i = statusAt; i < statusAt + 3; ++i) {
    if (data[i] < '0' || data[i] > '9') return HeadStatus::kBadStatusLine;
    status = status * 10 + static_cast<uint32_t>(data[i] - '0');
  }

  size_t offset = 0, length = 0;
  bool lengthRepeated = false;
  const HeadStatus lengthParsed = ReadContentLength(data, headEnd, sizeLimit, head, &lengthRepeated);
  if (lengthParsed != HeadStatus::kOk) return lengthParsed;

  if (status == 200 || status == 203) {
    head->totalSize = head->contentLength;
  } else if (status == 206 && FindHeaderValue(data, headEnd, "content-range", &offset, &length)) {
    const char* slash = static_cast<const char*>(memchr(data + offset, '/', length));
    if (slash == nullptr) return HeadStatus::kBadLength;
    const size_t totalAt = static_cast<size_t>(slash - data) + 1;
    const HeadStatus parsed = ParseSize(data + totalAt, offset + length - totalAt, sizeLimit, &head->totalSize);
    if (parsed != HeadStatus::kOk) return parsed;
  }

  if (status >= 300 && status <= 399) {
    head->status = 3;
    if (FindHeaderValue(data, headEnd, "location", &offset, &length)) {
      head->hasLocation = true;
      head->locationOffset = offset;
      head->locationLength = length;
    }
    return HeadStatus::kOk;
  }
  head->status = status;
  head->keepAlive = head->hasLength && !lengthRepeated && OffersKeepAlive(data, headEnd);
  if (!head->hasLength || head->contentLength != 0) {
    head->hasBody = true;
    head->bodyOffset = blankLine + 4;
  }
  return HeadStatus::kOk;
}

HeadEndScan::Result HeadEndScan::Scan(const char* data, size_t size) {
  for (; m_scanned < size; ++m_scanned) {
    ++m_examined;
    const size_t i = m_scanned;
    if (data[i] == '\0') return Result::kNul;
    if (i >= 3 && data[i] == '\n' && memcmp(data + i - 3, "\r\n\r\n", 4) == 0) {
      ++m_scanned;
      return Result::kWhole;
    }
  }
  return Result::kMore;
}

const char* HeadStatusText(HeadStatus status) {
  switch (status) {
    case HeadStatus::kOk: return "ok";
    case HeadStatus::kIncomplete: return "response head incomplete";
    case HeadStatus::kBadStatusLine: return "bad status line";
    case HeadStatus::kBadLength: return "bad length field";
    case HeadStatus::kTooLarge: return "announced size over the limit";
  }
  return "?";
}

std::string FormatHttpRequest(const std::string& requestPath, const std::string& host, unsigned port,
                              bool keepAlive) {
  std::string request = "GET " + requestPath + " HTTP/1.0\r\nHost: " + host + ":" + std::to_string(port) +
                        "\r\nAccept: */*\r\nUser-Agent: GeneralDownloadApplication\r\nConnection: " +
                        (keepAlive ? "keep-alive" : "close") + "\r\n\r\n";
  if (request.size() >= kRequestBufferSize) return std::string();
  return request;
}

std::string BuildRequestPath(const char* path, const char* query) {
  std::string out = path;
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  if (query != nullptr) out += query;
  return out;
}

bool IsFileLocalPath(const std::string& localPath) {
  return !localPath.empty() && localPath.back() != '\\' && localPath.back() != '/';
}

bool ForEachFolderPrefix(const char* path, bool (*visit)(const char*, void*), void* context) {
  char prefix[kUrlSize];
  size_t used = 0;
  bool first = true;
  const char* p = path;
  while (*p != '\0') {
    while (*p == '\\' || *p == '/') ++p;
    const char* start = p;
    while (*p != '\0' && *p != '\\' && *p != '/') ++p;
    const size_t length = static_cast<size_t>(p - start);
    if (length == 0) break;
    const bool last = (*p == '\0') || (strspn(p, "\\/") == strlen(p));
    const bool isDot = (length == 1 && start[0] == '.');
    const bool isFileName = last && memchr(start, '.', length) != nullptr;
    const bool skip = (first && isDot) || isFileName;
    first = false;
    if (skip) continue;
    if (used + length + 2 > sizeof prefix) return false;
    memcpy(prefix + used, start, length);
    used += length;
    prefix[used++] = '\\';
    prefix[used] = '\0';
    if (!visit(prefix, context)) return false;
  }
  return true;
}

}  // namespace vmr
