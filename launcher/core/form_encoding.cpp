/*
 * Encodes text byte by byte onto the end of a caller's string; FormValue is the same run started
 * on an empty one.
 */
#include "launcher/core/form_encoding.h"

namespace launcher {

namespace {

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.' || c == '_' || c == '~';
}

}  // namespace

void AppendFormValue(std::string& out, const char* value) {
  static const char kHex[] = "0123456789ABCDEF";
  if (!value) return;
  for (const char* at = value; *at; ++at) {
    // Unsigned, because a negative char would index outside kHex: 0xD5 gives 'D' from 13, '5' from
    // 5.
    unsigned char c = static_cast<unsigned char>(*at);
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
}

std::string FormValue(const char* value) {
  std::string out;
  AppendFormValue(out, value);
  return out;
}

}  // namespace launcher
