// The origin ("scheme://host[:port]") of the page that hosts the control, taken from
// the page's URL. Portable; no system calls; any thread.
#pragma once
#include <cstddef>

// Writes the origin of `url` into `out` (size bytes): scheme and host in lower case,
// user information dropped, the port kept unless it is the scheme's default (80 for
// http, 443 for https). URLs without a "//host" part (file:, about:, javascript:)
// and malformed ones give an empty origin, which no allowed-origin list matches.
// Returns false when the origin is empty or does not fit.
bool OriginFromUrl(const char* url, char* out, size_t size);
