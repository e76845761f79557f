/*
 * Percent-encodes the path byte by byte and appends everything from the first '?' untouched.
 */
#include "download/transfer/request_path.h"

namespace vmr {
namespace {

bool NeedsEncoding(unsigned char c) {
  // '%' itself is encoded, so the input must be a raw path: an already escaped "%20" would leave
  // as "%2520".
  return c <= 0x20 || c >= 0x7F || c == '%' || c == '#';
}

}  // namespace

std::string EncodeRequestPath(const std::string& pathAndQuery) {
  static const char kHex[] = "0123456789ABCDEF";
  const size_t queryStart = pathAndQuery.find('?');
  const size_t pathEnd = queryStart == std::string::npos ? pathAndQuery.size() : queryStart;
  std::string out;
  out.reserve(pathAndQuery.size());
  for (size_t i = 0; i < pathEnd; ++i) {
    const unsigned char c = static_cast<unsigned char>(pathAndQuery[i]);
    if (NeedsEncoding(c)) {
      out += '%';
      // High half first, then low half: byte 0xB0 becomes "%B0".
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += static_cast<char>(c);
    }
  }
  out.append(pathAndQuery, pathEnd, std::string::npos);
  return out;
}

}  // namespace vmr
