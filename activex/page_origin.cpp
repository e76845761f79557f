/*
 * Takes a URL apart from left to right into scheme, authority, host and port, and checks each
 * before the origin is put together. The output is emptied at the start and filled only after the
 * final size test, so a failure in between leaves an empty string and not a partial origin.
 */
#include "page_origin.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

bool IsSchemeChar(char c) {
  // The cast matters: isalnum is undefined for the negative values a plain char can have.
  return isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

bool IsHostChar(char c) {
  return isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '[' || c == ']' ||
         c == ':' || c == '_';
}

}  // namespace

bool OriginFromUrl(const char* url, char* out, size_t size) {
  if (!out || size == 0) return false;
  out[0] = '\0';
  if (!url) return false;
  std::string text(url);

  size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  for (size_t i = 0; i < colon; ++i) {
    if (!IsSchemeChar(text[i])) return false;
  }
  if (text.compare(colon, 3, "://") != 0) return false;
  std::string scheme = Lower(text.substr(0, colon));

  size_t start = colon + 3;
  // The backslash ends the authority as a slash does, the way browsers read it. From "a\@b/x" this
  // keeps "a"; otherwise the '@' step would keep "b".
  size_t end = text.find_first_of("/?#\\", start);
  std::string authority = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);
  if (authority.empty()) return false;

  // Split off the port (after the last ':' that follows any IPv6 literal).
  std::string host = authority, port;
  size_t portColon = authority.rfind(':');
  size_t bracket = authority.rfind(']');
  // In "[::1]:8080" the last colon follows the bracket and splits off 8080. In "[::1]" it lies
  // inside, so the whole text is the host.
  if (portColon != std::string::npos && (bracket == std::string::npos || portColon > bracket)) {
    host = authority.substr(0, portColon);
    port = authority.substr(portColon + 1);
    for (char c : port) {
      if (!isdigit(static_cast<unsigned char>(c))) return false;
    }
  }
  if (host.empty()) return false;
  for (char c : host) {
    if (!IsHostChar(c)) return false;
  }
  host = Lower(host);
  if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443")) port.clear();

  std::string origin = scheme + "://" + host;
  if (!port.empty()) origin += ":" + port;
  // The extra byte is the terminator.
  if (origin.size() + 1 > size) return false;
  memcpy(out, origin.c_str(), origin.size() + 1);
  return true;
}
