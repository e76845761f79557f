// The portable half of the HTTP transfer: response-head parsing, request text,
// the size and redirect limits, and the path decisions of saving.
// Pure functions, no system calls, no allocation beyond the caller's buffers.
#pragma once
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>

namespace vmr {

// Limits of a transfer (each includes the terminating NUL).
constexpr size_t kUrlSize = 8192;           // the URL being requested, a redirect target
constexpr size_t kLocalPathSize = 260;      // a local file name
constexpr size_t kRequestBufferSize = 32768;
constexpr size_t kReceiveBufferSize = 524288;

// Largest body a transfer accepts when no checked manifest gives its size. An announced
// size above the limit fails the attempt before a byte of the body is taken; a body
// without a length is cut off there. A manifest's size is the limit of the body it lists.
constexpr uint64_t kMaxAnnouncedSize = uint64_t(1) << 30;  // 1 GiB
// The largest size a head may announce at all: offsets stay signed 64-bit numbers.
constexpr uint64_t kMaxBodySizeLimit = (uint64_t(1) << 63) - 1;

// The size limit of a body: the checked manifest's size when one gives it, else the cap.
inline uint64_t BodySizeLimit(bool manifestChecked, uint64_t manifestSize) {
  return manifestChecked ? std::min(manifestSize, kMaxBodySizeLimit) : kMaxAnnouncedSize;
}

// Redirect answers one request attempt follows; the next 3xx is taken as the
// attempt's final answer (and then fails as "status not 200").
constexpr int kMaxRedirectsPerAttempt = 10;

// Outcome of reading the response head from the bytes received so far.
enum class HeadStatus {
  kOk,
  kIncomplete,     // no empty line ending the head within the bytes received
  kBadStatusLine,  // not "HTTP/1.", no blank, or not three digits after it
  kBadLength,      // Content-Length / Content-Range not a plain decimal within 31 chars,
                   // or two Content-Length lines that disagree
  kTooLarge,       // announced size over the size limit (kMaxAnnouncedSize by default)
};

struct HttpHead {
  uint32_t status = 0;         // 3 for every 3xx answer
  uint64_t contentLength = 0;  // first Content-Length value, 0 when none
  bool hasLength = false;      // a Content-Length was given
  uint64_t totalSize = 0;      // file size announced (200/203: content length, 206: range total)
  // Body bytes start at bodyOffset: every answer but a 3xx or a Content-Length of 0.
  // Without a length the body runs to the close of the connection.
  bool hasBody = false;
  size_t bodyOffset = 0;
  // 3xx with a Location: the target as an offset/length into the received bytes.
  bool hasLocation = false;
  size_t locationOffset = 0;
  size_t locationLength = 0;
  // The host keeps the connection open after this answer: a Connection header lists
  // "keep-alive" and not "close", the body has one length (named once), and no
  // Transfer-Encoding.
  bool keepAlive = false;
};

// Reads the head of `data` (`size` bytes received so far; need not be NUL-terminated;
// the text ends at a NUL). Header names are matched without regard to case, blanks
// and tabs after the colon are skipped, and only the head's own lines are searched.
// A length or range total above `sizeLimit` is kTooLarge.
HeadStatus ParseHttpHead(const char* data, size_t size, HttpHead* head, uint64_t sizeLimit = kMaxAnnouncedSize);

// Finds the end of a response head in bytes that arrive in pieces, looking at each byte
// once, so that the head is parsed (ParseHttpHead) once, when it is whole: a head that
// comes a few bytes at a time costs no more than one that comes at once.
class HeadEndScan {
 public:
  enum class Result {
    kMore,   // no empty line yet
    kWhole,  // the empty line that ends the head has come
    kNul,    // a NUL before the end: the head's text can never be whole
  };
  // `data` holds the `size` bytes received so far; those of earlier calls unchanged.
  Result Scan(const char* data, size_t size);
  size_t BytesExamined() const { return m_examined; }

 private:
  size_t m_scanned = 0;   // bytes looked at so far
  size_t m_examined = 0;  // the same, summed over every call (for tests)
};

// Text for a trace line about a refused head.
const char* HeadStatusText(HeadStatus status);

// The GET request (with the closing empty line); empty when it would not fit
// kRequestBufferSize - 1 bytes. HTTP/1.0 always; `keepAlive` asks the host to keep
// the connection for the next request ("Connection: keep-alive" instead of "close").
std::string FormatHttpRequest(const std::string& requestPath, const std::string& host, unsigned port,
                              bool keepAlive = false);

// Request path as sent: `path` with backslashes turned into slashes, then `query`
// unchanged.
std::string BuildRequestPath(const char* path, const char* query);

// True when `localPath` names a file: not empty and not ending in a separator. The
// local name is the requester's alone; nothing of the URL or a redirect completes it.
bool IsFileLocalPath(const std::string& localPath);

// True when the redirect number `redirectsSoFar` + 1 may still be followed.
inline bool MayFollowRedirect(int redirectsSoFar) {
  return redirectsSoFar < kMaxRedirectsPerAttempt;
}

// Folder prefixes of `path` to create, each ending in a backslash ("C:\", "C:\game\").
// A last component with a '.' is a file name and dropped; a leading "." component too.
// Calls `visit(prefix)` for each in order and stops at the first false. Returns
// false when a visit failed or a prefix would not fit `kUrlSize`.
bool ForEachFolderPrefix(const char* path, bool (*visit)(const char* prefix, void* context),
                         void* context);

}  // namespace vmr
