// The portable half of the HTTP transfer: response-head parsing, request text,
// the size and redirect limits, and the path decisions of saving.
// Pure functions, no system calls, no allocation beyond the caller's buffers.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vmr {

// Field sizes of a transfer (each includes the terminating NUL).
constexpr size_t kUrlSize = 8192;           // url, host, request path, URL-path copy
constexpr size_t kLocalPathSize = 260;      // localName, localPathAtInit
constexpr size_t kRequestBufferSize = 32768;
constexpr size_t kReceiveBufferSize = 524288;

// Largest file a transfer accepts. An announced size above it fails the attempt
// before anything is allocated: the whole body is held in memory twice.
constexpr uint32_t kMaxAnnouncedSize = 1u << 30;  // 1 GiB

// Redirect answers one request attempt follows; the next 3xx is taken as the
// attempt's final answer (and then fails as "status not 200").
constexpr int kMaxRedirectsPerAttempt = 10;

// Outcome of reading the response head from the first receive.
enum class HeadStatus {
  kOk,
  kIncomplete,     // no empty line ending the head within the bytes received
  kBadStatusLine,  // no blank, or not three digits after it
  kBadLength,      // Content-Length / Content-Range not a plain decimal within 31 chars
  kTooLarge,       // announced size over kMaxAnnouncedSize
};

struct HttpHead {
  uint32_t status = 0;         // 3 for every 3xx answer
  uint32_t contentLength = 0;  // last Content-Length value, 0 when none
  uint32_t totalSize = 0;      // file size announced (200/203: content length, 206: range total)
  bool hasBody = false;        // body bytes start at bodyOffset
  size_t bodyOffset = 0;
  // 3xx with "Location: ": the target as an offset/length into the received bytes.
  bool hasLocation = false;
  size_t locationOffset = 0;
  size_t locationLength = 0;
};

// Reads the head of `data` (`size` bytes from the first receive; need not be
// NUL-terminated). Searches are case-sensitive with one blank after the colon,
// and look only inside the head.
HeadStatus ParseHttpHead(const char* data, size_t size, HttpHead* head);

// Text for a trace line about a refused head.
const char* HeadStatusText(HeadStatus status);

// Formats the GET request (with the closing empty line) into `out`.
// Returns its length, or 0 when it does not fit.
size_t FormatHttpRequest(char* out, size_t size, const char* requestPath, const char* host,
                         unsigned port);

// Request path as sent: `path` with backslashes turned into slashes, then `query`
// unchanged, cut to `size` - 1 bytes.
void BuildRequestPath(char* out, size_t size, const char* path, const char* query);

// Completes a local path that names a folder (ends in a backslash) with the text
// after the last slash of `urlPath`. Returns the completed length; `out` holds at
// most `size` - 1 bytes of it.
size_t CompleteLocalName(char* out, size_t size, const char* localPath, const char* urlPath);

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
