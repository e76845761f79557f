// Site lock of the script methods: a page may drive the plugin only when its origin
// is one of the allowed origins of the installation settings. Portable; any thread.
#pragma once
#include <string>
#include <vector>

namespace plugin_core {

// True when `origin` equals one of `allowed`. Scheme and host compare without regard
// to case; one trailing '/' on either side is ignored. A null or empty origin and an
// empty list allow nothing; "*" is not a wildcard.
bool IsOriginAllowed(const char* origin, const std::vector<std::string>& allowed);

// Copies `origin` for a log line: cut to size - 1 bytes, control characters and
// quotes replaced by '?', so page-supplied text cannot forge log lines.
void SanitizeForLog(const char* origin, char* out, size_t size);

}  // namespace plugin_core
