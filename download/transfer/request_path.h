// The request path as it goes on the request line: the bytes a URL may not carry raw
// are percent-encoded, so a published name with a blank, a '#' or code page 936
// characters reaches the host as the same bytes once the host decodes it.
// Portable; pure.
#pragma once
#include <string>

namespace vmr {

// `pathAndQuery` up to its first '?' with each blank, '%', '#', control character
// (below 0x20, and 0x7F) and byte from 0x80 up written as %XX (upper-case hex); the
// separators, the unreserved characters and every other byte stay as they are, so a
// path without those bytes is returned unchanged. From the first '?' on (a query; no
// published name holds one) nothing changes.
std::string EncodeRequestPath(const std::string& pathAndQuery);

}  // namespace vmr
